#include "win/webview2/environment_options.hpp"

#include <string>

#include "test_runner.hpp"
#include "win/webview2/wide_text.hpp"

namespace {

using murbo::win::CoTaskString;
using murbo::win::EnvironmentOptions;
using murbo::win::make_com;

MURBO_TEST(options_carry_the_sdk_target_version_and_the_start_arguments) {
  auto options = make_com<EnvironmentOptions>(L"--autoplay-policy=no-user-gesture-required");
  CoTaskString version;
  REQUIRE(SUCCEEDED(options->get_TargetCompatibleBrowserVersion(version.put())));
  REQUIRE(version.get() != nullptr);
  // The loader compares this with the installed runtime; an empty text
  // would claim compatibility with any runtime at all.
  CHECK(std::wstring(version.get()) == CORE_WEBVIEW_TARGET_PRODUCT_VERSION);
  CHECK(std::wstring(version.get()) == MURBO_TEST_SDK_RUNTIME_VERSION);

  CoTaskString arguments;
  REQUIRE(SUCCEEDED(options->get_AdditionalBrowserArguments(arguments.put())));
  CHECK(std::wstring(arguments.get()) == L"--autoplay-policy=no-user-gesture-required");
  CoTaskString language;
  REQUIRE(SUCCEEDED(options->get_Language(language.put())));
  CHECK(std::wstring(language.get()).empty());  // the engine follows the system
  BOOL sign_on = TRUE;
  REQUIRE(SUCCEEDED(options->get_AllowSingleSignOnUsingOSPrimaryAccount(&sign_on)));
  CHECK(sign_on == FALSE);
  CHECK(options->get_TargetCompatibleBrowserVersion(nullptr) == E_POINTER);
}

}  // namespace
