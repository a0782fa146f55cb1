/*
 * Runs sample startup failures through startup_notice and checks which of them yield a notice for
 * the screen. A StartupRefusal is judged by the check it carries, so a refusal can still go
 * without a notice, as the one for a missing home folder does. When there is a notice, its text
 * must equal what startup_failure_message builds from the same reason.
 */
#include "core/startup_refusal.hpp"

#include <gtest/gtest.h>

#include <new>
#include <optional>
#include <stdexcept>
#include <string>

namespace murbo {
namespace {

TEST(StartupRefusal, OnlyWhatTheUserCanMendIsShownOnTheScreen) {
  const std::string reason = "cannot write to the data folder /home/ann/x (write): No space left";
  const struct {
    const char* name = "";
    std::optional<StartupCheck> check;  // nullopt: a plain failure of the system
    bool shown = false;
  } cases[] = {
      {"full or read-only data folder", StartupCheck::data_folder_unwritable, true},
      {"data folder open to others", StartupCheck::data_folder_not_private, true},
      {"data folder path too long", StartupCheck::data_folder_too_long, true},
      {"address-space limit too low", StartupCheck::address_space_limit, true},
      {"no home folder at all", StartupCheck::no_home_folder, false},
      {"any other failure", std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both branches get the same reason, so a differing result comes from the exception's type or
    // its check, not its wording.
    const auto notice = c.check ? startup_notice(StartupRefusal(*c.check, reason))
                                : startup_notice(std::runtime_error(reason));
    ASSERT_EQ(notice.has_value(), c.shown);
    if (!notice) continue;
    // The very line that goes to standard error, under the product's name.
    EXPECT_EQ(notice->title, "MURBO BINGO");
    EXPECT_EQ(notice->text, "Unable to start MURBO BINGO: " + reason);
    EXPECT_EQ(notice->text, startup_failure_message(reason));
  }
  // std::bad_alloc does not derive from std::runtime_error, so this covers a failure outside the
  // types used in the table.
  EXPECT_EQ(startup_notice(std::bad_alloc()), std::nullopt);
}

}  // namespace
}  // namespace murbo
