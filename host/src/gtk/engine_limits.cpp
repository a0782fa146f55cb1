#include "gtk/engine_limits.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/address_space.hpp"
#include "core/startup_refusal.hpp"
#include "platform.hpp"

namespace murbo::gtk {

void check_address_space() {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0) return;  // nothing known: let the engine try
  std::optional<std::uint64_t> bytes;
  if (limit.rlim_cur != RLIM_INFINITY) bytes = limit.rlim_cur;
  if (const auto refusal = address_space_refusal(bytes)) {
    throw StartupRefusal(StartupCheck::address_space_limit, *refusal);
  }
}

namespace {

// Written by the handler, so composed beforehand: a signal handler may not allocate.
std::array<char, 256> abort_line{};
std::size_t abort_line_size = 0;

void on_abort(int) {
  [[maybe_unused]] const auto written = ::write(STDERR_FILENO, abort_line.data(), abort_line_size);
  _exit(exit_startup_failure);
}

}  // namespace

EngineStartAbortReport::EngineStartAbortReport() {
  std::string limit = "none";
  if (rlimit as{}; getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY) {
    limit = std::to_string(as.rlim_cur / 1024) + " KiB";
  }
  const auto reason =
      "the web engine aborted while setting itself up (address-space limit: " + limit + ")";
  const auto line = startup_failure_message(reason) + "\n";
  abort_line_size = std::min(line.size(), abort_line.size());
  line.copy(abort_line.data(), abort_line_size);
  struct sigaction action {};
  action.sa_handler = on_abort;
  sigemptyset(&action.sa_mask);
  sigaction(SIGABRT, &action, &previous_);
}

EngineStartAbortReport::~EngineStartAbortReport() { sigaction(SIGABRT, &previous_, nullptr); }

}  // namespace murbo::gtk
