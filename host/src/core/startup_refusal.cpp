#include "core/startup_refusal.hpp"

namespace murbo {

bool user_can_fix(StartupCheck check) {
  switch (check) {
    case StartupCheck::data_folder_unwritable:
    case StartupCheck::data_folder_not_private:
    case StartupCheck::data_folder_too_long:
    case StartupCheck::address_space_limit:
      return true;
    case StartupCheck::no_home_folder:
      return false;
  }
  return false;
}

std::optional<StartupNotice> startup_notice(const std::exception& error) {
  const auto* refusal = dynamic_cast<const StartupRefusal*>(&error);
  if (refusal == nullptr || !user_can_fix(refusal->check())) return std::nullopt;
  return StartupNotice{MURBO_PRODUCT_NAME, startup_failure_message(refusal->what())};
}

}  // namespace murbo
