#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "identity_values.h"

namespace murbo {

// A failed start writes this one line (and a newline) to standard error
// before it exits with exit_startup_failure.
inline constexpr std::string_view startup_failure_prefix =
    "Unable to start " MURBO_PRODUCT_NAME ": ";

inline std::string startup_failure_message(std::string_view reason) {
  std::string message(startup_failure_prefix);
  message += reason;
  return message;
}

// The program's own start-up checks, by what stopped the start.
enum class StartupCheck {
  data_folder_unwritable,   // cannot be made, is not a folder, or takes no write (full, read-only)
  data_folder_not_private,  // others may read it, and it cannot be closed to them
  data_folder_too_long,     // too long a path for the web view's storage
  address_space_limit,      // an address-space limit too low for the engine
  no_home_folder,           // no absolute home folder in the session or the user database
};

// A check that refused the start: the reason (for the failure line) and
// which check it was.
class StartupRefusal : public std::runtime_error {
 public:
  StartupRefusal(StartupCheck check, const std::string& reason)
      : std::runtime_error(reason), check_(check) {}
  StartupCheck check() const { return check_; }

 private:
  StartupCheck check_;
};

// Whether the user can mend what `check` refused (free some room, fix the
// folder's rights, set a shorter folder, raise the limit) and so must see
// it: a program started from a menu has no terminal for the failure line.
// A refusal that only a broken session or system gives stays on standard
// error.
bool user_can_fix(StartupCheck check);

// What a failed start shows on the screen besides the failure line: the
// product's name as the title and the failure line as the text.
struct StartupNotice {
  std::string title;
  std::string text;
  bool operator==(const StartupNotice&) const = default;
};

// The notice for `error` (what ended the start), or nullopt when nothing is
// shown: anything but a refusal the user can mend.
std::optional<StartupNotice> startup_notice(const std::exception& error);

}  // namespace murbo
