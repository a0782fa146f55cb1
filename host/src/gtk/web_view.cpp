#include "gtk/web_view.hpp"

#include <algorithm>
#include <cstdio>

#include "gtk/gobject_ptr.hpp"

namespace murbo::gtk {

bool is_page_address(std::string_view uri, std::string_view page_origin) {
  if (page_origin.empty() || !uri.starts_with(page_origin)) return false;
  const auto rest = uri.substr(page_origin.size());
  // "murbo://localhost.example/" or "murbo://localhost:8080/" is another origin.
  return rest.empty() || rest.front() == '/';
}

namespace {

WebKitSettings* page_settings(const WebViewConfig& config, Compositing compositing) {
  auto* settings = webkit_settings_new();
  if (compositing == Compositing::off) {
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  webkit_settings_set_enable_javascript(settings, config.javascript);
  webkit_settings_set_enable_developer_extras(settings, config.dev_tools);
  // The page's sounds start from key presses and timers, not only clicks.
  webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
  webkit_settings_set_enable_webaudio(settings, TRUE);
  webkit_settings_set_enable_html5_local_storage(settings, TRUE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, config.swipe_navigation);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  return settings;
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                         gpointer user_data) {
  // Without the default menu, none at all.
  if (!static_cast<const PageGuard*>(user_data)->context_menu) return TRUE;
  // The engine's standard menu stays, without a way into the inspector.
  for (GList* node = webkit_context_menu_get_items(menu); node != nullptr;) {
    auto* item = static_cast<WebKitContextMenuItem*>(node->data);
    node = node->next;
    if (webkit_context_menu_item_get_stock_action(item) ==
        WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT) {
      webkit_context_menu_remove(menu, item);
    }
  }
  return FALSE;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer user_data) {
  const auto& guard = *static_cast<const PageGuard*>(user_data);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (is_page_address(uri ? uri : "", guard.page_origin)) return FALSE;
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      // One window only.
      webkit_policy_decision_ignore(decision);
      return TRUE;
    default:
      return FALSE;
  }
}

gboolean on_scroll(GtkWidget*, GdkEventScroll* event, gpointer) {
  // Ctrl with the wheel (or a touchpad's scroll) never zooms the page.
  return (event->state & GDK_CONTROL_MASK) != 0;
}

void on_zoom_changed(WebKitWebView* view, GParamSpec*, gpointer) {
  if (webkit_web_view_get_zoom_level(view) != 1.0) webkit_web_view_set_zoom_level(view, 1.0);
}

struct ReloadRequest {
  WebKitWebView* view;
  PageGuard* guard;
};

gboolean reload_page(gpointer data) {
  auto& request = *static_cast<ReloadRequest*>(data);
  request.guard->pending_reload = 0;
  webkit_web_view_load_uri(request.view, request.guard->start_url.c_str());
  return G_SOURCE_REMOVE;
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                               gpointer user_data) {
  auto& guard = *static_cast<PageGuard*>(user_data);
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  // The saved game lives in local storage, so loading the page again brings it back.
  const auto delay = guard.backoff.next_delay_ms(g_get_monotonic_time() / 1000);
  std::fprintf(stderr, "MURBO BINGO: the page's process ended (%s); reloading in %lld ms\n",
               reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "out of memory",
               static_cast<long long>(delay));
  if (guard.pending_reload != 0) g_source_remove(guard.pending_reload);
  guard.pending_reload = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(delay), reload_page, new ReloadRequest{view, &guard},
      [](gpointer data) { delete static_cast<ReloadRequest*>(data); });
}

void on_destroy(GtkWidget*, gpointer user_data) {
  auto& guard = *static_cast<PageGuard*>(user_data);
  if (guard.pending_reload != 0) g_source_remove(guard.pending_reload);
  guard.pending_reload = 0;
}

GdkRGBA to_gdk(const Rgba& colour) {
  return GdkRGBA{colour.r / 255.0, colour.g / 255.0, colour.b / 255.0, colour.a / 255.0};
}

}  // namespace

WebKitWebView* create_web_view(GtkContainer* parent, WebKitWebContext* web_context,
                               WebKitUserContentManager* content_manager,
                               const WindowDefinition& definition, Compositing compositing,
                               PageGuard& guard) {
  const WebViewConfig config = web_view_config(definition);
  guard.context_menu = config.default_context_menu;
  auto settings = adopt(page_settings(config, compositing));
  auto policies =
      adopt(webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr));
  auto* view = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager", content_manager,
      "settings", settings.get(), "website-policies", policies.get(), nullptr));
  const auto background = to_gdk(config.background);
  webkit_web_view_set_background_color(view, &background);
  webkit_web_view_set_zoom_level(view, 1.0);

  if (!config.external_drop) {
    // Files dropped on the window are not taken in; the navigation guard
    // below refuses their addresses should one arrive anyway.
    gtk_drag_dest_unset(GTK_WIDGET(view));
  }
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), &guard);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &guard);
  if (!config.zoom) {
    g_signal_connect(view, "scroll-event", G_CALLBACK(on_scroll), nullptr);
    g_signal_connect(view, "notify::zoom-level", G_CALLBACK(on_zoom_changed), nullptr);
  }
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), &guard);
  g_signal_connect(view, "destroy", G_CALLBACK(on_destroy), &guard);

  gtk_container_add(parent, GTK_WIDGET(view));
  if (config.visible_after_creation) gtk_widget_show(GTK_WIDGET(view));
  if (config.focused_after_creation) gtk_widget_grab_focus(GTK_WIDGET(view));
  return view;
}

}  // namespace murbo::gtk
