/*
 * Checks how choose_webview2_data_folder picks one folder from policy values, an environment
 * variable and the host's own named folder. Each case starts from with_named, overrides some
 * sources and compares the single path that comes back. Further tests cover how a relative
 * override is joined to the program's folder, and is_absolute_windows_path on its own.
 */
#include "core/webview2_data_folder.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace murbo {
namespace {

const std::wstring named = L"C:\\Users\\ann\\AppData\\Local\\org.example.caller";
// Must stay defined above runtime_default, which is built from it: namespace-scope objects in one
// source file are initialised in the order of their definitions.
const std::wstring program = L"C:\\Games\\MURBO BINGO";

WebView2DataFolderSources with_named() {
  WebView2DataFolderSources sources;
  sources.named = named;
  sources.program_folder = program;
  sources.program_name = L"murbo-bingo.exe";
  return sources;
}

// The runtime's own folder when the loader names none.
const std::wstring runtime_default = program + L"\\murbo-bingo.exe.WebView2";

// The rows fix this order: the machine's value for the program, then the user's value for the
// program or the variable, then the machine's *, the user's *, and last the named folder. An empty
// value means different things by source: for the program it selects runtime_default and stops the
// search, while an empty machine * or an empty variable counts as not set.
TEST(WebView2DataFolder, TheFolderTheRuntimeGetsInEveryCaseOfPolicyAndVariable) {
  using V = std::optional<std::wstring>;
  const V none;
  const struct {
    const char* name = "";
    V machine_program, machine_all, user_program, user_all, environment;
    // True in the rows with machine policy alone, which shows that those values still apply at
    // high integrity. The last row sets the user's values and the variable too, and still gets the
    // named folder.
    bool high_integrity = false;
    std::wstring chosen;
  } cases[] = {
      {"nothing set", none, none, none, none, none, false, named},
      {"machine: only *", none, L"D:\\all", none, none, none, true, L"D:\\all"},
      {"machine: the program's value", L"D:\\exe", none, none, none, none, true, L"D:\\exe"},
      {"machine: the program's value before *", L"D:\\exe", L"D:\\all", none, none, none, true,
       L"D:\\exe"},
      {"machine: an empty value for the program, with *", L"", L"D:\\all", none, none, none, true,
       runtime_default},
      {"machine: an empty value for the program alone", L"", none, none, none, none, true,
       runtime_default},
      {"machine: an empty *", none, L"", none, none, none, true, named},
      // The loader replaces the folder by the user's value for the program,
      // whatever * the host would name.
      {"user's value for the program before the machine's *", none, L"D:\\all", L"D:\\user-exe",
       none, none, false, L"D:\\user-exe"},
      {"an empty user value for the program", none, none, L"", L"D:\\user-all", none, false,
       runtime_default},
      {"the variable before any *", none, L"D:\\all", none, L"D:\\user-all", L"D:\\env", false,
       L"D:\\env"},
      {"an empty variable is unset", none, none, none, none, L"", false, named},
      {"machine's * before the user's", none, L"D:\\all", none, L"D:\\user-all", none, false,
       L"D:\\all"},
      {"user's * alone", none, none, none, L"D:\\user-all", none, false, L"D:\\user-all"},
      {"machine's value before the user's", L"D:\\exe", none, L"D:\\user-exe", none, L"D:\\env",
       false, L"D:\\exe"},
      // At high integrity the loader reads the machine's policy only; the
      // host follows it.
      {"high integrity: the user's values and the variable unread", none, none, L"D:\\user-exe",
       L"D:\\user-all", L"D:\\env", true, named},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WebView2DataFolderSources sources = with_named();
    sources.machine_policy_for_program = c.machine_program;
    sources.machine_policy_for_all = c.machine_all;
    sources.user_policy_for_program = c.user_program;
    sources.user_policy_for_all = c.user_all;
    sources.environment = c.environment;
    sources.high_integrity = c.high_integrity;
    EXPECT_EQ(choose_webview2_data_folder(sources), c.chosen);
  }
}

// Only the join is checked, not any tidying: "..\data" keeps its dots after the program's folder,
// and "e:/data" keeps its forward slash.
TEST(WebView2DataFolder, ARelativeOverrideIsTakenFromTheProgramsFolder) {
  const struct {
    std::wstring value;
    std::wstring chosen;
  } cases[] = {
      {L"data", program + L"\\data"},
      {L"..\\data", program + L"\\..\\data"},
      {L"E:\\data", L"E:\\data"},
      {L"e:/data", L"e:/data"},
      {L"\\\\?\\C:\\data", L"\\\\?\\C:\\data"},
  };
  for (const auto& c : cases) {
    WebView2DataFolderSources sources = with_named();
    sources.machine_policy_for_all = c.value;
    EXPECT_EQ(choose_webview2_data_folder(sources), c.chosen);
  }
  // A program folder that already ends in a backslash gets no second one: "C:\" and "data" give
  // "C:\data". The value comes from the variable here, so the joining is not special to policy
  // values.
  WebView2DataFolderSources trailing = with_named();
  trailing.program_folder = L"C:\\";
  trailing.environment = L"data";
  EXPECT_EQ(choose_webview2_data_folder(trailing), L"C:\\data");
}

// A drive needs a letter, a colon and a separator. "C:data" depends on the current folder of drive
// C and "\data" on the current drive, so both count as relative, and "1:\data" fails because a
// digit is no drive letter.
TEST(WebView2DataFolder, AbsoluteWindowsPaths) {
  const struct {
    const wchar_t* path;
    bool absolute;
  } cases[] = {
      {L"C:\\data", true},    {L"z:/data", true}, {L"\\\\server\\share", true},
      {L"\\\\?\\C:\\", true}, {L"C:data", false}, {L"\\data", false},
      {L"data", false},       {L"", false},       {L"1:\\data", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_absolute_windows_path(c.path), c.absolute) << std::wstring(c.path).size();
  }
}

}  // namespace
}  // namespace murbo
