#include "core/app_context.hpp"

#include <gtest/gtest.h>

#include "core/asset_handler.hpp"
#include "core/csp.hpp"
#include "identity_values.h"

namespace murbo {
namespace {

TEST(WindowDefinition, MainWindow) {
  const WindowDefinition w = main_window_definition();
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.title, "MURBO BINGO");
  EXPECT_EQ(w.page, "index.html");
  EXPECT_EQ(w.inner_size, (LogicalSize{1440, 950}));
  EXPECT_EQ(w.min_inner_size, (LogicalSize{800, 600}));
  EXPECT_FALSE(w.max_inner_size);
  EXPECT_TRUE(w.maximized);
  EXPECT_FALSE(w.fullscreen);
  EXPECT_FALSE(w.centered);
  EXPECT_TRUE(w.decorations && w.resizable && w.maximizable && w.minimizable && w.closable);
  EXPECT_FALSE(w.transparent || w.always_on_top || w.always_on_bottom || w.skip_taskbar);
  EXPECT_EQ(w.background, (Rgba{189, 32, 53, 255}));
  EXPECT_TRUE(w.drag_drop_handler);
  EXPECT_FALSE(w.zoom_hotkeys);
  EXPECT_FALSE(w.dev_tools);
  EXPECT_FALSE(w.webview.dev_tools || w.webview.zoom_control || w.webview.pinch_zoom ||
               w.webview.status_bar || w.webview.swipe_navigation || w.webview.external_drop);
  EXPECT_TRUE(w.webview.default_context_menu);
  EXPECT_EQ(w.webview.default_background, w.background);
  EXPECT_EQ(w.webview.engine_arguments,
            "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
            "--autoplay-policy=no-user-gesture-required");
}

TEST(WindowDefinition, TheWebViewsSettingsFollowOneRuleOnBothPlatforms) {
  // Either of two flags that mean the same turns the feature on.
  struct Case {
    const char* name;
    void (*set)(WindowDefinition&);
    bool dev_tools;
    bool zoom;
  };
  const Case cases[] = {
      {"neither", [](WindowDefinition&) {}, false, false},
      {"window dev_tools", [](WindowDefinition& w) { w.dev_tools = true; }, true, false},
      {"webview dev_tools", [](WindowDefinition& w) { w.webview.dev_tools = true; }, true, false},
      {"zoom hotkeys", [](WindowDefinition& w) { w.zoom_hotkeys = true; }, false, true},
      {"zoom control", [](WindowDefinition& w) { w.webview.zoom_control = true; }, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WindowDefinition w = main_window_definition();
    c.set(w);
    const WebViewConfig config = web_view_config(w);
    EXPECT_EQ(config.dev_tools, c.dev_tools);
    EXPECT_EQ(config.zoom, c.zoom);
  }
  // The rest is taken as it is.
  const WebViewConfig main = web_view_config(main_window_definition());
  EXPECT_TRUE(main.javascript && main.default_context_menu && main.visible_after_creation &&
              main.focused_after_creation);
  EXPECT_FALSE(main.pinch_zoom || main.swipe_navigation || main.status_bar || main.external_drop);
  EXPECT_EQ(main.background, main_window_definition().webview.default_background);
}

TEST(AppContext, OriginsPerPlatform) {
  const AssetStore& store = embedded_assets();
  const struct {
    TargetPlatform platform;
    std::string_view origin;
    std::string_view start;
    std::string_view bridge;
  } cases[] = {
      {TargetPlatform::linux_gtk, "murbo://localhost", "murbo://localhost/index.html",
       "ipc://localhost/"},
      {TargetPlatform::windows, "http://murbo.localhost", "http://murbo.localhost/index.html",
       "http://ipc.localhost/"},
  };
  for (const auto& c : cases) {
    const AppContext context = make_app_context(c.platform, store);
    EXPECT_EQ(context.platform, c.platform);
    EXPECT_EQ(context.page_origin, c.origin);
    EXPECT_EQ(context.start_url, c.start);
    EXPECT_EQ(context.bridge_endpoint, c.bridge);
    EXPECT_EQ(context.asset_scheme, "murbo");
    EXPECT_EQ(context.asset_prefix, asset_prefix);
    EXPECT_EQ(context.bridge_scheme, "ipc");
    EXPECT_EQ(context.policy, page_policy);
    EXPECT_EQ(context.data_folder_name, MURBO_IDENTIFIER);
    EXPECT_TRUE(context.global_bridge);
    EXPECT_EQ(context.assets, &store);
    EXPECT_EQ(context.identity.product_name, context.main_window.title);
    // The start page is served as the document.
    const Response start = serve_asset(store, context.asset_prefix + "/" + context.main_window.page,
                                       context.page_origin, context.policy);
    EXPECT_EQ(start.status, 200);
  }
  // The policy admits the bridge endpoint of both platforms.
  EXPECT_NE(std::string_view(page_policy).find("connect-src ipc: http://ipc.localhost"),
            std::string_view::npos);
}

}  // namespace
}  // namespace murbo
