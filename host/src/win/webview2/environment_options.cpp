/*
 * Keeps the WebView2 environment options in plain members: a put stores its own copy, a string
 * getter hands out a new one, so no string memory is shared with the caller.
 */
#include "win/webview2/environment_options.hpp"

#include <utility>

#include "win/co_task_string.hpp"

namespace murbo::win {
namespace {

// The caller owns the copy and frees it with CoTaskMemFree, as COM expects; when the copy fails,
// `*out` is null.
HRESULT copy_out(const std::wstring& value, LPWSTR* out) {
  if (!out) return E_POINTER;
  *out = co_task_copy(value);
  return *out ? S_OK : E_OUTOFMEMORY;
}

// The runtime version the SDK was built for, which the loader compares with
// the installed one.
std::wstring default_target_version() { return CORE_WEBVIEW_TARGET_PRODUCT_VERSION; }

}  // namespace

EnvironmentOptions::EnvironmentOptions(std::wstring additional_browser_arguments)
    : arguments_(std::move(additional_browser_arguments)),
      target_version_(default_target_version()) {}

HRESULT EnvironmentOptions::get_AdditionalBrowserArguments(LPWSTR* value) {
  return copy_out(arguments_, value);
}
HRESULT EnvironmentOptions::put_AdditionalBrowserArguments(LPCWSTR value) {
  // A std::wstring must not be assigned a null pointer, so null is stored as the empty string,
  // here and in the other string setters.
  arguments_ = value ? value : L"";
  return S_OK;
}
HRESULT EnvironmentOptions::get_Language(LPWSTR* value) { return copy_out(language_, value); }
HRESULT EnvironmentOptions::put_Language(LPCWSTR value) {
  language_ = value ? value : L"";
  return S_OK;
}
HRESULT EnvironmentOptions::get_TargetCompatibleBrowserVersion(LPWSTR* value) {
  return copy_out(target_version_, value);
}
HRESULT EnvironmentOptions::put_TargetCompatibleBrowserVersion(LPCWSTR value) {
  target_version_ = value ? value : L"";
  return S_OK;
}
HRESULT EnvironmentOptions::get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) {
  if (!allow) return E_POINTER;
  *allow = single_sign_on_;
  return S_OK;
}
HRESULT EnvironmentOptions::put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) {
  // Stored as given, not reduced to TRUE or FALSE: a put of 2 reads back as 2.
  single_sign_on_ = allow;
  return S_OK;
}

}  // namespace murbo::win
