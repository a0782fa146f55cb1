#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>

#include "win/webview2/webview2_api.hpp"

namespace murbo::win {

// Microsoft's WebView2 loader, loaded at run time so that a machine without
// it still starts far enough to tell the user what is missing.
class WebView2Loader {
 public:
  static constexpr const wchar_t* default_dll = L"WebView2Loader.dll";

  // nullptr when the DLL cannot be loaded or lacks either export; `error`
  // (when given) then receives why: the load's Win32 error (ERROR_MOD_NOT_FOUND
  // when there is no such file) or ERROR_PROC_NOT_FOUND. The DLL is looked up
  // in the program's folder and the system folders only, never the current
  // directory or PATH.
  static std::unique_ptr<WebView2Loader> load(const wchar_t* dll = default_dll,
                                              DWORD* error = nullptr);

  ~WebView2Loader();
  WebView2Loader(const WebView2Loader&) = delete;
  WebView2Loader& operator=(const WebView2Loader&) = delete;

  // The version of the runtime the loader would start (honouring its own
  // environment and policy overrides), or nullopt when there is none.
  std::optional<std::wstring> available_browser_version() const;

  // Starts the runtime (CreateCoreWebView2EnvironmentWithOptions, no browser
  // folder). First pins the loader DLL for the life of the process: the
  // runtime calls back into the loader's own wrappers long after this call,
  // and an unloaded loader would make those calls land in unmapped memory.
  HRESULT create_environment(
      const wchar_t* user_data_folder, ICoreWebView2EnvironmentOptions* options,
      ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) const;

 private:
  WebView2Loader(HMODULE module, GetAvailableBrowserVersionFn version,
                 CreateEnvironmentWithOptionsFn create)
      : module_(module), version_(version), create_(create) {}

  HMODULE module_;
  GetAvailableBrowserVersionFn version_;
  CreateEnvironmentWithOptionsFn create_;
};

// Whether a WebView2 runtime is available to this user: its version, or
// nullopt when the loader is missing, the call fails or it names no version.
// nullopt means the host shows the missing-runtime dialog.
std::optional<std::wstring> find_webview2_runtime(const wchar_t* dll = WebView2Loader::default_dll);

// Whether the loader's failure to create an environment means that no
// runtime this user can run is there (none found, or only one of a version
// it will not use), which the user can mend by installing the runtime,
// rather than a fault of the start itself.
bool means_no_usable_runtime(HRESULT result);

// The decision on the loader's answer, apart from the call itself.
std::optional<std::wstring> runtime_version_from(HRESULT result, const wchar_t* version);

}  // namespace murbo::win
