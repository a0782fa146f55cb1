/*
 * Checks that the web view's data folder is the one named by LOCALAPPDATA, joined by a backslash
 * with the identifier passed in.
 */
#include "win/data_folder.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace murbo::win {
namespace {

TEST(DataFolder, IsLocalAppDataJoinedWithTheIdentifier) {
  const std::wstring folder = webview_data_folder("org.example.caller");
  wchar_t local[MAX_PATH] = {};
  ASSERT_GT(::GetEnvironmentVariableW(L"LOCALAPPDATA", local, MAX_PATH), 0u);
  EXPECT_EQ(folder, std::wstring(local) + L"\\org.example.caller");
}

}  // namespace
}  // namespace murbo::win
