#pragma once

// The scripts every document runs before its own: the bridge's, then the
// page's extra script (the save status).

#include <string>

#include "win/webview2/webview2_api.hpp"

namespace murbo::win {

// Hands `bridge_script` followed by `page_script` to the runtime to run at
// the start of every document; `added` hears when the runtime has taken
// them (the page must not load before). The joined text, which holds the
// bridge token, is wiped once handed over, and so is `bridge_script`.
HRESULT inject_scripts(ICoreWebView2* webview, std::wstring bridge_script,
                       const std::string& page_script,
                       ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* added);

}  // namespace murbo::win
