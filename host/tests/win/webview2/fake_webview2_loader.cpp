// FakeWebView2Loader.dll: a stand-in for Microsoft's WebView2Loader.dll with
// the two exports the host resolves, so the run-time loading and the
// "is there a runtime" decision run for real. Its answer comes from the
// environment variable MURBO_FAKE_WEBVIEW2_VERSION: unset means "no
// runtime" (a failure), "<null>" means success without a version, anything
// else is the version reported.

#include <objbase.h>
#include <windows.h>

#include <cwchar>

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    GetAvailableCoreWebView2BrowserVersionString(PCWSTR, LPWSTR* version) {
  *version = nullptr;
  wchar_t value[128];
  const DWORD length = GetEnvironmentVariableW(L"MURBO_FAKE_WEBVIEW2_VERSION", value, 128);
  if (length == 0 || length >= 128) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  if (std::wcscmp(value, L"<null>") == 0) return S_OK;
  const std::size_t bytes = (length + 1) * sizeof(wchar_t);
  *version = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  std::wmemcpy(*version, value, length + 1);
  return S_OK;
}

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    CreateCoreWebView2EnvironmentWithOptions(PCWSTR, PCWSTR, void*, void*) {
  return E_NOTIMPL;
}
