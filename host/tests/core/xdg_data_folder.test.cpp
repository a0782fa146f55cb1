/*
 * Checks how choose_xdg_data_folder turns XDG_DATA_HOME, HOME and the account's home into a data
 * folder or a refusal. Sources are tried in that order and one that is not an absolute path is
 * passed over. A result carries either a path with an empty refusal, or an empty path with a
 * refusal text and the check that refused. The last test holds the finished path to
 * max_data_folder_bytes.
 */
#include "core/xdg_data_folder.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace murbo {
namespace {

using Value = std::optional<std::string_view>;
// Kept apart from an empty string, because the refusal text reports "unset" and "empty" as
// different findings.
constexpr Value unset = std::nullopt;

// XDG_DATA_HOME gets only the name appended, while either home gets "/.local/share" first. A
// trailing slash must not be doubled: "/data/share/" gives the same folder as "/data/share", and
// the root "/" gives "/org.example.caller".
TEST(DataFolderRules, TheFolderComesFromAnAbsoluteXdgDataHomeElseAnAbsoluteHome) {
  struct Case {
    Value xdg_data_home, home, account_home;
    const char* expected = nullptr;
  };
  const Case cases[] = {
      {"/data/share", "/home/op", "/home/op", "/data/share/org.example.caller"},
      {"/data/share/", "/home/op", "/home/op", "/data/share/org.example.caller"},
      {"/", "/home/op", "/home/op", "/org.example.caller"},
      {unset, "/home/op", "/home/account", "/home/op/.local/share/org.example.caller"},
      {unset, "/home/op/", "/home/account", "/home/op/.local/share/org.example.caller"},
      {unset, "/", "/home/account", "/.local/share/org.example.caller"},
      // A relative XDG_DATA_HOME is ignored, as the XDG rules say.
      {"", "/home/op", "/home/account", "/home/op/.local/share/org.example.caller"},
      {"share", "/home/op", "/home/account", "/home/op/.local/share/org.example.caller"},
      {"./share", "/home/op", "/home/account", "/home/op/.local/share/org.example.caller"},
      {"~/share", "/home/op", "/home/account", "/home/op/.local/share/org.example.caller"},
      // An empty, relative or missing HOME: the user database's home, never the current folder.
      {unset, "", "/home/account", "/home/account/.local/share/org.example.caller"},
      {unset, ".", "/home/account", "/home/account/.local/share/org.example.caller"},
      {unset, "home/op", "/home/account", "/home/account/.local/share/org.example.caller"},
      {"relative", unset, "/home/account", "/home/account/.local/share/org.example.caller"},
      // An absolute XDG_DATA_HOME needs no home at all.
      {"/data", "", unset, "/data/org.example.caller"},
  };
  for (const auto& c : cases) {
    const auto choice =
        choose_xdg_data_folder({c.xdg_data_home, c.home, c.account_home}, "org.example.caller");
    // An unset value is printed as "(unset)", so a failing row can be told from one with an empty
    // string.
    EXPECT_EQ(choice.path, c.expected)
        << c.xdg_data_home.value_or("(unset)") << " | " << c.home.value_or("(unset)") << " | "
        << c.account_home.value_or("(unset)") << ": " << choice.refusal;
    EXPECT_EQ(choice.refusal, "");
  }
}

// A refusal needs all three sources to fail, and its text then names each as unset, empty or the
// quoted relative value, so that the user can see which one to set.
TEST(DataFolderRules, WithoutAnyAbsoluteHomeTheStartIsRefusedSayingWhatWasFound) {
  struct Case {
    Value xdg_data_home, home, account_home;
    const char* refusal = nullptr;
  };
  const Case cases[] = {
      {unset, "", unset,
       "no home folder for the data folder: HOME is empty, the user database gives unset and "
       "XDG_DATA_HOME is unset (none of them an absolute path)"},
      {"share", "op", "",
       "no home folder for the data folder: HOME is \"op\", the user "
       "database gives empty and XDG_DATA_HOME is \"share\" (none of them an "
       "absolute path)"},
      {unset, unset, "relative",
       "no home folder for the data folder: HOME is unset, the user "
       "database gives \"relative\" and XDG_DATA_HOME is unset (none "
       "of them an absolute path)"},
  };
  for (const auto& c : cases) {
    const auto choice =
        choose_xdg_data_folder({c.xdg_data_home, c.home, c.account_home}, "org.example.caller");
    EXPECT_EQ(choice.path, "");
    EXPECT_EQ(choice.refusal, c.refusal);
    EXPECT_EQ(choice.refused_by, StartupCheck::no_home_folder);
  }
}

// The limit applies to the whole folder path, with the name included, and is inclusive: a path of
// exactly max_data_folder_bytes is accepted and one byte more is refused.
TEST(DataFolderRules, AFolderTooLongForTheEnginesDatabasesIsRefused) {
  const std::string_view name = "org.example.caller";
  // The data home that makes the folder exactly `length` bytes long.
  const auto home_for = [&](std::size_t length) {
    // The 2 stands for the leading slash and the one before the name. With a length of 100 and the
    // 18-character name this makes 80 letters: 1 + 80 + 1 + 18 = 100. The length must be at least
    // name.size() + 2, or the unsigned subtraction wraps to a huge count.
    return "/" + std::string(length - name.size() - 2, 'd');
  };
  for (const std::size_t length : {max_data_folder_bytes - 1, max_data_folder_bytes}) {
    const auto home = home_for(length);
    const auto choice = choose_xdg_data_folder({home, "/home/op", unset}, name);
    EXPECT_EQ(choice.path.size(), length);
    EXPECT_EQ(choice.refusal, "");
  }
  // Measured: a folder of 461 bytes loses every save, one of 460 keeps them.
  static_assert(max_data_folder_bytes < 460);
  // Starts at the first refused length, so together with the loop above it pins the limit from
  // both sides.
  for (const std::size_t length :
       {max_data_folder_bytes + 1, std::size_t{461}, std::size_t{4096}}) {
    const auto home = home_for(length);
    const auto choice = choose_xdg_data_folder({home, "/home/op", unset}, name);
    EXPECT_EQ(choice.path, "") << length;
    EXPECT_EQ(choice.refused_by, StartupCheck::data_folder_too_long);
    // The refused path appears in the text although choice.path is empty, so the message is where
    // the user learns which folder was meant.
    EXPECT_EQ(choice.refusal, "the data folder " + home + "/" + std::string(name) +
                                  " is too long for the web view's storage (" +
                                  std::to_string(length) + " bytes; at most " +
                                  std::to_string(max_data_folder_bytes) + ")");
  }
  // The same limit whichever source the folder came from.
  const auto long_home =
      home_for(max_data_folder_bytes + 1 - std::string_view("/.local/share").size());
  // "/.local/share" is 13 characters, so long_home is built 13 shorter and the finished folder is
  // again one byte over the limit. The next line leaves HOME empty to reach the same length
  // through the account's home.
  EXPECT_EQ(choose_xdg_data_folder({unset, long_home, unset}, name).path, "");
  EXPECT_EQ(choose_xdg_data_folder({unset, "", long_home}, name).path, "");
}

}  // namespace
}  // namespace murbo
