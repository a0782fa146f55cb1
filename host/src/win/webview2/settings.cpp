#include "win/webview2/settings.hpp"

#include "win/com_ptr.hpp"

namespace murbo::win {

HRESULT apply_settings(ICoreWebView2* webview, ICoreWebView2Controller* controller,
                       const WebViewConfig& wanted) {
  ComPtr<ICoreWebView2Settings> settings;
  const HRESULT got = webview->get_Settings(settings.put());
  if (FAILED(got) || !settings) return FAILED(got) ? got : E_POINTER;
  auto flag = [](bool on) { return on ? TRUE : FALSE; };
  settings->put_IsScriptEnabled(flag(wanted.javascript));
  settings->put_IsWebMessageEnabled(TRUE);  // the bridge's fallback channel
  settings->put_IsStatusBarEnabled(flag(wanted.status_bar));
  settings->put_AreDevToolsEnabled(flag(wanted.dev_tools));
  settings->put_AreDefaultContextMenusEnabled(flag(wanted.default_context_menu));
  settings->put_IsZoomControlEnabled(flag(wanted.zoom));
  // Newer settings: a runtime without them has no such gesture to turn off.
  if (auto settings5 = settings.query<ICoreWebView2Settings5>(iid_of<ICoreWebView2Settings5>())) {
    settings5->put_IsPinchZoomEnabled(flag(wanted.pinch_zoom));
  }
  if (auto settings6 = settings.query<ICoreWebView2Settings6>(iid_of<ICoreWebView2Settings6>())) {
    settings6->put_IsSwipeNavigationEnabled(flag(wanted.swipe_navigation));
  }

  const auto owner = ComPtr<ICoreWebView2Controller>::retain(controller);
  // Seen before the first paint and wherever the page is transparent.
  if (auto controller2 =
          owner.query<ICoreWebView2Controller2>(iid_of<ICoreWebView2Controller2>())) {
    const Rgba& c = wanted.background;
    controller2->put_DefaultBackgroundColor(COREWEBVIEW2_COLOR{c.a, c.r, c.g, c.b});
  }
  // Off: a file dropped on the page must not navigate away from it.
  if (auto controller4 =
          owner.query<ICoreWebView2Controller4>(iid_of<ICoreWebView2Controller4>())) {
    controller4->put_AllowExternalDrop(wanted.external_drop ? TRUE : FALSE);
  }
  return S_OK;
}

}  // namespace murbo::win
