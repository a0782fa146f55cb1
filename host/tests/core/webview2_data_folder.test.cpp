#include "core/webview2_data_folder.hpp"

#include <gtest/gtest.h>

#include <string>

namespace murbo {
namespace {

const std::wstring named = L"C:\\Users\\ann\\AppData\\Local\\org.example.caller";
const std::wstring program = L"C:\\Games\\MURBO BINGO";

WebView2DataFolderSources with_named() {
  WebView2DataFolderSources sources;
  sources.named = named;
  sources.program_folder = program;
  return sources;
}

TEST(WebView2DataFolder, EachOverrideWinsOverEverythingBelowIt) {
  // Filled from the lowest to the highest: each step must take over.
  WebView2DataFolderSources sources = with_named();
  EXPECT_EQ(choose_webview2_data_folder(sources), named);
  sources.environment = L"D:\\env";
  EXPECT_EQ(choose_webview2_data_folder(sources), L"D:\\env");
  sources.user_policy_for_all = L"D:\\user-all";
  EXPECT_EQ(choose_webview2_data_folder(sources), L"D:\\user-all");
  sources.user_policy_for_program = L"D:\\user-program";
  EXPECT_EQ(choose_webview2_data_folder(sources), L"D:\\user-program");
  sources.machine_policy_for_all = L"D:\\machine-all";
  EXPECT_EQ(choose_webview2_data_folder(sources), L"D:\\machine-all");
  sources.machine_policy_for_program = L"D:\\machine-program";
  EXPECT_EQ(choose_webview2_data_folder(sources), L"D:\\machine-program");
}

TEST(WebView2DataFolder, AtHighIntegrityOnlyTheMachinesPolicyCounts) {
  WebView2DataFolderSources sources = with_named();
  sources.high_integrity = true;
  sources.environment = L"D:\\env";
  sources.user_policy_for_program = L"D:\\user-program";
  sources.user_policy_for_all = L"D:\\user-all";
  EXPECT_EQ(choose_webview2_data_folder(sources), named);
  sources.machine_policy_for_all = L"D:\\machine-all";
  EXPECT_EQ(choose_webview2_data_folder(sources), L"D:\\machine-all");
  sources.machine_policy_for_program = L"D:\\machine-program";
  EXPECT_EQ(choose_webview2_data_folder(sources), L"D:\\machine-program");
}

TEST(WebView2DataFolder, EmptyValuesAreNoOverride) {
  WebView2DataFolderSources sources = with_named();
  sources.machine_policy_for_program = L"";
  sources.user_policy_for_program = L"";
  sources.environment = L"";
  EXPECT_EQ(choose_webview2_data_folder(sources), named);
  sources.user_policy_for_all = L"\\\\server\\share\\bingo";
  EXPECT_EQ(choose_webview2_data_folder(sources), L"\\\\server\\share\\bingo");
}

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
  WebView2DataFolderSources trailing = with_named();
  trailing.program_folder = L"C:\\";
  trailing.environment = L"data";
  EXPECT_EQ(choose_webview2_data_folder(trailing), L"C:\\data");
}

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
