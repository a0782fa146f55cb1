#pragma once

// The one place that decides which WebView2 declarations the host compiles
// against: Microsoft's SDK header when the build was given its folder
// (MURBO_WEBVIEW2_SDK_DIR defines MURBO_HAVE_WEBVIEW2_SDK), our stand-in
// otherwise. Everything else includes this header, never either of those.

#include <windows.h>

#if defined(MURBO_HAVE_WEBVIEW2_SDK)
#include <WebView2.h>
#else
#include "win/webview2/webview2_standin.hpp"
#endif

namespace murbo::win {

// True only when the declarations match the real runtime's binary layout.
#if defined(MURBO_HAVE_WEBVIEW2_SDK)
inline constexpr bool webview2_sdk_available = true;
#else
inline constexpr bool webview2_sdk_available = false;
#endif

// The interface identifier of a WebView2 interface, from whichever
// declarations are in use (both name them IID_<interface>).
template <class T>
const IID& iid_of();

#define MURBO_WEBVIEW2_IID_OF(name)  \
  template <>                        \
  inline const IID& iid_of<name>() { \
    return IID_##name;               \
  }
MURBO_WEBVIEW2_IID_OF(ICoreWebView2EnvironmentOptions)
MURBO_WEBVIEW2_IID_OF(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler)
MURBO_WEBVIEW2_IID_OF(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler)
MURBO_WEBVIEW2_IID_OF(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler)
MURBO_WEBVIEW2_IID_OF(ICoreWebView2ExecuteScriptCompletedHandler)
MURBO_WEBVIEW2_IID_OF(ICoreWebView2WebResourceRequestedEventHandler)
MURBO_WEBVIEW2_IID_OF(ICoreWebView2WebMessageReceivedEventHandler)
MURBO_WEBVIEW2_IID_OF(ICoreWebView2ContentLoadingEventHandler)
MURBO_WEBVIEW2_IID_OF(ICoreWebView2Environment)
MURBO_WEBVIEW2_IID_OF(ICoreWebView2Controller)
MURBO_WEBVIEW2_IID_OF(ICoreWebView2Controller2)
MURBO_WEBVIEW2_IID_OF(ICoreWebView2Controller4)
MURBO_WEBVIEW2_IID_OF(ICoreWebView2Settings)
MURBO_WEBVIEW2_IID_OF(ICoreWebView2Settings5)
MURBO_WEBVIEW2_IID_OF(ICoreWebView2Settings6)
MURBO_WEBVIEW2_IID_OF(ICoreWebView2WebResourceRequest)
MURBO_WEBVIEW2_IID_OF(ICoreWebView2WebResourceResponse)
MURBO_WEBVIEW2_IID_OF(ICoreWebView2WebResourceRequestedEventArgs)
MURBO_WEBVIEW2_IID_OF(ICoreWebView2WebMessageReceivedEventArgs)
MURBO_WEBVIEW2_IID_OF(ICoreWebView2HttpRequestHeaders)
MURBO_WEBVIEW2_IID_OF(ICoreWebView2Deferral)
MURBO_WEBVIEW2_IID_OF(ICoreWebView2)
#undef MURBO_WEBVIEW2_IID_OF

// Signatures of the two loader exports the host resolves at run time.
using GetAvailableBrowserVersionFn = HRESULT(STDAPICALLTYPE*)(PCWSTR browserExecutableFolder,
                                                              LPWSTR* versionInfo);
using CreateEnvironmentWithOptionsFn = HRESULT(STDAPICALLTYPE*)(
    PCWSTR browserExecutableFolder, PCWSTR userDataFolder,
    ICoreWebView2EnvironmentOptions* environmentOptions,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* environmentCreatedHandler);

}  // namespace murbo::win
