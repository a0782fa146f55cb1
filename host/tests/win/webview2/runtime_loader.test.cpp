#include "win/webview2/runtime_loader.hpp"

#include <windows.h>

#include <string>

#include "test_runner.hpp"

namespace {

using murbo::win::find_webview2_runtime;

// The fake loader sits next to this program.
std::wstring fake_loader_path() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, length);
  folder.erase(folder.find_last_of(L"\\/") + 1);
  return folder + L"FakeWebView2Loader.dll";
}

void set_fake_version(const wchar_t* value) {
  SetEnvironmentVariableW(L"MURBO_FAKE_WEBVIEW2_VERSION", value);
}

MURBO_TEST(no_loader_means_no_runtime) {
  CHECK(!find_webview2_runtime(L"NoSuchWebView2Loader.dll").has_value());
  CHECK(murbo::win::WebView2Loader::load(L"NoSuchWebView2Loader.dll") == nullptr);
}

MURBO_TEST(a_dll_without_the_loader_exports_is_no_loader) {
  // kernel32 loads fine but has neither export.
  CHECK(murbo::win::WebView2Loader::load(L"kernel32.dll") == nullptr);
  CHECK(!find_webview2_runtime(L"kernel32.dll").has_value());
}

MURBO_TEST(the_loader_answer_decides_whether_a_runtime_exists) {
  const std::wstring dll = fake_loader_path();
  REQUIRE(murbo::win::WebView2Loader::load(dll.c_str()) != nullptr);

  set_fake_version(L"131.0.2903.70");
  const auto found = find_webview2_runtime(dll.c_str());
  CHECK(found.has_value() && *found == L"131.0.2903.70");

  set_fake_version(nullptr);  // the loader fails: nothing installed
  CHECK(!find_webview2_runtime(dll.c_str()).has_value());

  set_fake_version(L"<null>");  // success, but no version named
  CHECK(!find_webview2_runtime(dll.c_str()).has_value());
  set_fake_version(nullptr);
}

MURBO_TEST(the_loader_stays_loaded_once_the_runtime_has_been_started) {
  // The runtime answers environment creation later, through the loader's
  // own completion wrapper: the DLL must outlive the object that loaded it.
  const std::wstring dll = fake_loader_path();
  REQUIRE(GetModuleHandleW(dll.c_str()) == nullptr);
  {
    const auto probe = murbo::win::WebView2Loader::load(dll.c_str());
    REQUIRE(probe != nullptr);
  }
  // Only looked at, never started: unloaded with its object.
  CHECK(GetModuleHandleW(dll.c_str()) == nullptr);
  {
    const auto loader = murbo::win::WebView2Loader::load(dll.c_str());
    REQUIRE(loader != nullptr);
    CHECK_EQ(loader->create_environment(L"C:\\data", nullptr, nullptr), E_NOTIMPL);
  }
  const HMODULE still = GetModuleHandleW(dll.c_str());
  CHECK(still != nullptr);
  // Not even an explicit FreeLibrary can take it away now.
  if (still) FreeLibrary(still);
  CHECK(GetModuleHandleW(dll.c_str()) != nullptr);
}

MURBO_TEST(runtime_version_decision) {
  using murbo::win::runtime_version_from;
  CHECK(runtime_version_from(S_OK, L"120.0.1") == std::wstring(L"120.0.1"));
  CHECK(!runtime_version_from(S_OK, nullptr).has_value());
  CHECK(!runtime_version_from(S_OK, L"").has_value());
  CHECK(!runtime_version_from(E_FAIL, L"120.0.1").has_value());
  CHECK(!runtime_version_from(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), nullptr).has_value());
}

}  // namespace
