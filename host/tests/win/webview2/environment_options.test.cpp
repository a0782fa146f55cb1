#include "win/webview2/environment_options.hpp"

#include <gtest/gtest.h>

#include <string>

#include "win/co_task_string.hpp"

namespace {

using murbo::win::CoTaskString;
using murbo::win::EnvironmentOptions;
using murbo::win::make_com;

TEST(EnvironmentOptions, OptionsCarryTheSdkTargetVersionAndTheStartArguments) {
  auto options = make_com<EnvironmentOptions>(L"--autoplay-policy=no-user-gesture-required");
  CoTaskString version;
  ASSERT_TRUE(SUCCEEDED(options->get_TargetCompatibleBrowserVersion(version.put())));
  ASSERT_TRUE(version.get() != nullptr);
  // The loader compares this with the installed runtime; an empty text
  // would claim compatibility with any runtime at all.
  EXPECT_TRUE(std::wstring(version.get()) == CORE_WEBVIEW_TARGET_PRODUCT_VERSION);
  EXPECT_TRUE(std::wstring(version.get()) == MURBO_TEST_SDK_RUNTIME_VERSION);

  CoTaskString arguments;
  ASSERT_TRUE(SUCCEEDED(options->get_AdditionalBrowserArguments(arguments.put())));
  EXPECT_TRUE(std::wstring(arguments.get()) == L"--autoplay-policy=no-user-gesture-required");
  CoTaskString language;
  ASSERT_TRUE(SUCCEEDED(options->get_Language(language.put())));
  EXPECT_TRUE(std::wstring(language.get()).empty());  // the engine follows the system
  BOOL sign_on = TRUE;
  ASSERT_TRUE(SUCCEEDED(options->get_AllowSingleSignOnUsingOSPrimaryAccount(&sign_on)));
  EXPECT_TRUE(sign_on == FALSE);
  EXPECT_TRUE(options->get_TargetCompatibleBrowserVersion(nullptr) == E_POINTER);
}

}  // namespace
