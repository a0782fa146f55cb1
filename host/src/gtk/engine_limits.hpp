#pragma once

// sigaction is POSIX, declared by <signal.h>; <csignal> promises only ISO C.
#include <signal.h>  // NOLINT(modernize-deprecated-headers)

namespace murbo::gtk {

// Throws std::runtime_error when the process's address-space limit (the soft
// RLIMIT_AS, what `ulimit -v` sets) is too small for the web engine to start
// (core/address_space.hpp). Call before anything is shown.
void check_address_space();

// While it lives, an abort (SIGABRT) of the process ends it with the
// start-up failure line and exit code 101 instead of a silent signal death:
// the web engine aborts when it cannot set itself up (too little address
// space for its reservations, say) and writes nothing. Scope it to the
// engine's set-up; the handler that was there before comes back afterwards.
class EngineStartAbortReport {
 public:
  EngineStartAbortReport();
  ~EngineStartAbortReport();
  EngineStartAbortReport(const EngineStartAbortReport&) = delete;
  EngineStartAbortReport& operator=(const EngineStartAbortReport&) = delete;

 private:
  struct sigaction previous_ {};
};

}  // namespace murbo::gtk
