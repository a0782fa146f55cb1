#include "win/webview2/runtime_loader.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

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

TEST(RuntimeLoader, NoLoaderMeansNoRuntime) {
  EXPECT_TRUE(!find_webview2_runtime(L"NoSuchWebView2Loader.dll").has_value());
  DWORD error = ERROR_SUCCESS;
  EXPECT_TRUE(murbo::win::WebView2Loader::load(L"NoSuchWebView2Loader.dll", &error) == nullptr);
  // What tells "the file is not there" apart from a file that is unusable.
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST(RuntimeLoader, ADllWithoutTheLoaderExportsIsNoLoader) {
  // kernel32 loads fine but has neither export.
  DWORD error = ERROR_SUCCESS;
  EXPECT_TRUE(murbo::win::WebView2Loader::load(L"kernel32.dll", &error) == nullptr);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  EXPECT_TRUE(!find_webview2_runtime(L"kernel32.dll").has_value());
}

TEST(RuntimeLoader, WhichEnvironmentFailuresMeanNoUsableRuntime) {
  using murbo::win::means_no_usable_runtime;
  const struct {
    HRESULT result;
    bool no_runtime;
  } cases[] = {
      {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), true},   // none found, or its entry failed
      {HRESULT_FROM_WIN32(ERROR_PRODUCT_VERSION), true},  // only too old a version
      {HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), false},  // e.g. a data folder's path
      {HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), false},   // the data folder refused
      {HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED), false},   // a browser folder it refuses
      {E_FAIL, false},
      {E_OUTOFMEMORY, false},
      {RPC_E_CHANGED_MODE, false},
      {static_cast<HRESULT>(ERROR_FILE_NOT_FOUND), false},  // a bare Win32 code is no HRESULT
      {S_OK, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(means_no_usable_runtime(c.result), c.no_runtime) << std::hex << c.result;
  }
}

TEST(RuntimeLoader, TheLoaderAnswerDecidesWhetherARuntimeExists) {
  const std::wstring dll = fake_loader_path();
  ASSERT_TRUE(murbo::win::WebView2Loader::load(dll.c_str()) != nullptr);

  set_fake_version(L"131.0.2903.70");
  const auto found = find_webview2_runtime(dll.c_str());
  EXPECT_TRUE(found.has_value() && *found == L"131.0.2903.70");

  set_fake_version(nullptr);  // the loader fails: nothing installed
  EXPECT_TRUE(!find_webview2_runtime(dll.c_str()).has_value());

  set_fake_version(L"<null>");  // success, but no version named
  EXPECT_TRUE(!find_webview2_runtime(dll.c_str()).has_value());
  set_fake_version(nullptr);
}

TEST(RuntimeLoader, TheLoaderStaysLoadedOnceTheRuntimeHasBeenStarted) {
  // The runtime answers environment creation later, through the loader's
  // own completion wrapper: the DLL must outlive the object that loaded it.
  const std::wstring dll = fake_loader_path();
  ASSERT_TRUE(GetModuleHandleW(dll.c_str()) == nullptr);
  {
    const auto probe = murbo::win::WebView2Loader::load(dll.c_str());
    ASSERT_TRUE(probe != nullptr);
  }
  // Only looked at, never started: unloaded with its object.
  EXPECT_TRUE(GetModuleHandleW(dll.c_str()) == nullptr);
  {
    const auto loader = murbo::win::WebView2Loader::load(dll.c_str());
    ASSERT_TRUE(loader != nullptr);
    EXPECT_EQ(loader->create_environment(L"C:\\data", nullptr, nullptr), E_NOTIMPL);
  }
  const HMODULE still = GetModuleHandleW(dll.c_str());
  EXPECT_TRUE(still != nullptr);
  // Not even an explicit FreeLibrary can take it away now.
  if (still) FreeLibrary(still);
  EXPECT_TRUE(GetModuleHandleW(dll.c_str()) != nullptr);
}

TEST(RuntimeLoader, RuntimeVersionDecision) {
  using murbo::win::runtime_version_from;
  EXPECT_TRUE(runtime_version_from(S_OK, L"120.0.1") == std::wstring(L"120.0.1"));
  EXPECT_TRUE(!runtime_version_from(S_OK, nullptr).has_value());
  EXPECT_TRUE(!runtime_version_from(S_OK, L"").has_value());
  EXPECT_TRUE(!runtime_version_from(E_FAIL, L"120.0.1").has_value());
  EXPECT_TRUE(!runtime_version_from(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), nullptr).has_value());
}

}  // namespace
