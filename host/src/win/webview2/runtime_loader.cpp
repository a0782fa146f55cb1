#include "win/webview2/runtime_loader.hpp"

#include "win/co_task_string.hpp"

namespace murbo::win {
namespace {

template <class Fn>
Fn export_of(HMODULE module, const char* name) {
  // GetProcAddress returns a generic function pointer; the loader's exports
  // have the documented signatures.
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

std::unique_ptr<WebView2Loader> WebView2Loader::load(const wchar_t* dll, DWORD* error) {
  HMODULE module = LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  if (!module) {
    if (error) *error = GetLastError();
    return nullptr;
  }
  auto version = export_of<GetAvailableBrowserVersionFn>(
      module, "GetAvailableCoreWebView2BrowserVersionString");
  auto create =
      export_of<CreateEnvironmentWithOptionsFn>(module, "CreateCoreWebView2EnvironmentWithOptions");
  if (!version || !create) {
    if (error) *error = ERROR_PROC_NOT_FOUND;
    FreeLibrary(module);
    return nullptr;
  }
  return std::unique_ptr<WebView2Loader>(new WebView2Loader(module, version, create));
}

WebView2Loader::~WebView2Loader() { FreeLibrary(module_); }

HRESULT WebView2Loader::create_environment(
    const wchar_t* user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) const {
  HMODULE pinned = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                          reinterpret_cast<LPCWSTR>(reinterpret_cast<void*>(create_)), &pinned)) {
    return HRESULT_FROM_WIN32(GetLastError());
  }
  return create_(nullptr, user_data_folder, options, handler);
}

std::optional<std::wstring> WebView2Loader::available_browser_version() const {
  CoTaskString version;
  const HRESULT result = version_(nullptr, version.put());
  return runtime_version_from(result, version.get());
}

bool means_no_usable_runtime(HRESULT result) {
  // The loader's documented answers for "no installed runtime it can use":
  // none found (also what it makes of a runtime whose entry fails), or
  // only versions older than it accepts.
  return result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) ||
         result == HRESULT_FROM_WIN32(ERROR_PRODUCT_VERSION);
}

std::optional<std::wstring> runtime_version_from(HRESULT result, const wchar_t* version) {
  if (FAILED(result) || version == nullptr || *version == L'\0') return std::nullopt;
  return std::wstring(version);
}

std::optional<std::wstring> find_webview2_runtime(const wchar_t* dll) {
  const auto loader = WebView2Loader::load(dll);
  if (!loader) return std::nullopt;
  return loader->available_browser_version();
}

}  // namespace murbo::win
