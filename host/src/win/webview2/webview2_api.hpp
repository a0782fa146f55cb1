#pragma once

// Microsoft's WebView2 declarations, with what the host adds to them: the
// SDK's target runtime version and the signatures of the loader's exports.
// Everything of the glue includes this header, never WebView2.h itself.

#include <WebView2.h>
#include <windows.h>

#include "webview2_sdk_version.h"

namespace murbo::win {

// The interface identifier of a WebView2 interface (the SDK names them
// IID_<interface>).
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
MURBO_WEBVIEW2_IID_OF(ICoreWebView2ProcessFailedEventHandler)
MURBO_WEBVIEW2_IID_OF(ICoreWebView2NewWindowRequestedEventHandler)
MURBO_WEBVIEW2_IID_OF(ICoreWebView2NavigationCompletedEventHandler)
MURBO_WEBVIEW2_IID_OF(ICoreWebView2Environment)
MURBO_WEBVIEW2_IID_OF(ICoreWebView2Controller)
MURBO_WEBVIEW2_IID_OF(ICoreWebView2Controller2)
MURBO_WEBVIEW2_IID_OF(ICoreWebView2Controller3)
MURBO_WEBVIEW2_IID_OF(ICoreWebView2Controller4)
MURBO_WEBVIEW2_IID_OF(ICoreWebView2Settings)
MURBO_WEBVIEW2_IID_OF(ICoreWebView2Settings2)
MURBO_WEBVIEW2_IID_OF(ICoreWebView2Settings3)
MURBO_WEBVIEW2_IID_OF(ICoreWebView2Settings4)
MURBO_WEBVIEW2_IID_OF(ICoreWebView2Settings5)
MURBO_WEBVIEW2_IID_OF(ICoreWebView2Settings6)
MURBO_WEBVIEW2_IID_OF(ICoreWebView2WebResourceRequest)
MURBO_WEBVIEW2_IID_OF(ICoreWebView2WebResourceResponse)
MURBO_WEBVIEW2_IID_OF(ICoreWebView2WebResourceRequestedEventArgs)
MURBO_WEBVIEW2_IID_OF(ICoreWebView2WebMessageReceivedEventArgs)
MURBO_WEBVIEW2_IID_OF(ICoreWebView2ProcessFailedEventArgs)
MURBO_WEBVIEW2_IID_OF(ICoreWebView2NewWindowRequestedEventArgs)
MURBO_WEBVIEW2_IID_OF(ICoreWebView2ContentLoadingEventArgs)
MURBO_WEBVIEW2_IID_OF(ICoreWebView2NavigationCompletedEventArgs)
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
