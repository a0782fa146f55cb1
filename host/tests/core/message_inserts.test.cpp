/*
 * Tests how placeholders in system message texts are filled in, so that a message can be shown
 * without a stray %1. Each row gives a text, the names at hand and the expected result.
 */
#include "core/message_inserts.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace murbo {
namespace {

TEST(MessageInserts, NoPlaceholderIsLeftAndTheGivenNamesAreFilledIn) {
  const std::vector<std::string> dll = {"WebView2Loader.dll"};
  // Up to two digits form the number, so %12 is insert twelve and not insert one followed by a 2.
  // A number without a name becomes "it", and %0 ends the text.
  const struct {
    const char* text;
    std::vector<std::string> inserts;
    const char* filled;
  } cases[] = {
      // Wine's and Windows' texts for ERROR_BAD_EXE_FORMAT.
      {"Bad EXE format for %1.", dll, "Bad EXE format for WebView2Loader.dll."},
      {"%1 is not a valid Win32 application.", dll,
       "WebView2Loader.dll is not a valid Win32 application."},
      {"%1 is not a valid Win32 application.", {}, "it is not a valid Win32 application."},
      {"Copy %1!s! to %2!s!.", {"a", "b"}, "Copy a to b."},
      {"Copy %1 to %2.", {"a"}, "Copy a to it."},
      {"%12 and %9", {}, "it and it"},
      {"100%% done%.", {}, "100% done."},
      {"one%ntwo%rthree%tfour", {}, "one two three four"},
      {"kept%0 dropped", {}, "kept"},
      {"a plain text", dll, "a plain text"},
      {"ends in %", {}, "ends in %"},
      {"an open %1!s format", {"x"}, "an open x!s format"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fill_message_inserts(c.text, c.inserts), c.filled) << c.text;
  }
}

}  // namespace
}  // namespace murbo
