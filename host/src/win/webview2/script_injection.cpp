#include "win/webview2/script_injection.hpp"

#include "bridge/host.hpp"
#include "win/text.hpp"

namespace murbo::win {

HRESULT inject_scripts(ICoreWebView2* webview, std::wstring bridge_script,
                       const std::string& page_script,
                       ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* added) {
  const std::wstring page = utf8_to_wide(page_script);
  // Sized once, so that no copy of the token is left behind by a growing
  // buffer.
  std::wstring text;
  text.reserve(bridge_script.size() + page.size());
  text += bridge_script;
  text += page;
  bridge::wipe(bridge_script);
  const HRESULT queued = webview->AddScriptToExecuteOnDocumentCreated(text.c_str(), added);
  // The runtime has its own copy now.
  bridge::wipe(text);
  return queued;
}

}  // namespace murbo::win
