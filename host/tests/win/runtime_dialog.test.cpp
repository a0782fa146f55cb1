#include "win/runtime_dialog.hpp"

#include <gtest/gtest.h>

#include <string>

namespace murbo::win {
namespace {

TEST(MissingRuntimeDialog, ThreeParagraphsWithTheLinkAsTargetAndText) {
  const std::wstring text = missing_runtime_text();
  const std::wstring link = std::wstring(webview2_download_page);
  EXPECT_EQ(text,
            L"Could not find the WebView2 Runtime.\n\n"
            L"Make sure it is installed or download it from <a href=\"" +
                link + L"\">" + link +
                L"</a>\n\n"
                L"You may have it installed on another user account, but it is not available "
                L"for this one.");
  EXPECT_EQ(link.rfind(L"https://", 0), 0u);
  EXPECT_EQ(missing_runtime_title, L"Error");
}

}  // namespace
}  // namespace murbo::win
