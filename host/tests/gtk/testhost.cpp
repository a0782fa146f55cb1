// The Linux host with test hooks, for the end-to-end tests and the start-up
// benchmark; never installed. It runs the same platform layer as the
// program and adds, as JSON lines on standard output:
//   {"event":"request","uri":…}            every resource the web view loads
//   {"event":"load","uri":…,"time_ms":…}   each finished page load (Unix ms)
//   {"event":"web-process-terminated","reason":…}
//   {"event":"context-menu","actions":[…]}  the menu a right click opens, as shown
//   {"id":…,"ok":true,"value":…} / {"id":…,"ok":false,"error":…}
// the last for each line {"id":…,"body":"…"} read from standard input, whose
// body runs in the page as an async function (it may await and return).
// Option: --policy TEXT replaces the configured Content-Security-Policy.
#include <gio/gunixinputstream.h>
#include <jsc/jsc.h>

#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/app_context.hpp"
#include "gtk/app.hpp"
#include "gtk/gobject_ptr.hpp"

namespace {

using murbo::gtk::adopt;
using murbo::gtk::GCharPtr;
using murbo::gtk::GObjectPtr;
using Json = nlohmann::json;

void emit(const Json& line) {
  std::fputs((line.dump() + "\n").c_str(), stdout);
  std::fflush(stdout);
}

struct Session {
  WebKitWebView* view = nullptr;
  GObjectPtr<GDataInputStream> input;
};

void on_resource(WebKitWebView*, WebKitWebResource* resource, WebKitURIRequest*, gpointer) {
  emit({{"event", "request"}, {"uri", webkit_web_resource_get_uri(resource)}});
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  emit({{"event", "load"},
        {"uri", webkit_web_view_get_uri(view)},
        {"time_ms", g_get_real_time() / 1000}});
}

void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer) {
  emit({{"event", "web-process-terminated"},
        {"reason", reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "other"}});
}

// Connected after the host's own handler, so it sees the menu as the user will.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                         gpointer) {
  auto* actions = static_cast<GEnumClass*>(g_type_class_ref(WEBKIT_TYPE_CONTEXT_MENU_ACTION));
  Json names = Json::array();
  for (GList* node = webkit_context_menu_get_items(menu); node != nullptr; node = node->next) {
    const auto action =
        webkit_context_menu_item_get_stock_action(static_cast<WebKitContextMenuItem*>(node->data));
    const GEnumValue* value = g_enum_get_value(actions, action);
    names.push_back(value ? value->value_nick : "unknown");
  }
  g_type_class_unref(actions);
  emit({{"event", "context-menu"}, {"actions", names}});
  return FALSE;
}

void read_next_line(Session& session);

void on_script_done(GObject* source, GAsyncResult* result, gpointer data) {
  const auto id = *static_cast<Json*>(data);
  delete static_cast<Json*>(data);
  murbo::gtk::Error error;
  auto value = adopt(webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                           result, error.out()));
  if (error || !value) {
    emit({{"id", id}, {"ok", false}, {"error", error ? error.message() : "no value"}});
    return;
  }
  Json out = nullptr;
  if (!jsc_value_is_undefined(value.get())) {
    GCharPtr text(jsc_value_to_json(value.get(), 0));
    if (text) out = Json::parse(text.get(), nullptr, false);
  }
  emit({{"id", id}, {"ok", true}, {"value", out}});
}

void on_line(GObject* source, GAsyncResult* result, gpointer data) {
  auto& session = *static_cast<Session*>(data);
  GCharPtr line(g_data_input_stream_read_line_finish_utf8(G_DATA_INPUT_STREAM(source), result,
                                                          nullptr, nullptr));
  if (!line) return;  // end of input: no more scripts
  const auto request = Json::parse(line.get(), nullptr, false);
  if (request.is_object() && request.contains("body") && request["body"].is_string()) {
    const auto body = request["body"].get<std::string>();
    webkit_web_view_call_async_javascript_function(session.view, body.c_str(), -1, nullptr, nullptr,
                                                   nullptr, nullptr, on_script_done,
                                                   new Json(request.value("id", Json())));
  } else {
    emit({{"id", nullptr}, {"ok", false}, {"error", "not a {\"id\",\"body\"} line"}});
  }
  read_next_line(session);
}

void read_next_line(Session& session) {
  g_data_input_stream_read_line_async(session.input.get(), G_PRIORITY_DEFAULT, nullptr, on_line,
                                      &session);
}

}  // namespace

int main(int argc, char** argv) {
  murbo::AppContext context;
  try {
    context = murbo::make_app_context(murbo::TargetPlatform::linux_gtk, murbo::embedded_assets());
  } catch (const std::exception& error) {
    return murbo::report_startup_failure(error.what());
  }
  std::optional<murbo::gtk::Compositing> compositing;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--policy") == 0 && i + 1 < argc) {
      context.policy = argv[++i];
    } else if (std::strcmp(argv[i], "--compositing") == 0 && i + 1 < argc &&
               (std::strcmp(argv[i + 1], "off") == 0 || std::strcmp(argv[i + 1], "default") == 0)) {
      // Either drawing path, whatever GL this machine has.
      compositing = std::strcmp(argv[++i], "off") == 0 ? murbo::gtk::Compositing::off
                                                       : murbo::gtk::Compositing::engine_default;
    } else {
      std::fprintf(stderr, "usage: %s [--policy TEXT] [--compositing off|default]\n", argv[0]);
      return 2;
    }
  }

  Session session;
  murbo::gtk::HostHooks hooks;
  hooks.compositing = compositing;
  hooks.before_load = [&session](const murbo::gtk::HostWindow& host) {
    session.view = host.web_view;
    g_signal_connect(host.web_view, "resource-load-started", G_CALLBACK(on_resource), nullptr);
    g_signal_connect(host.web_view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
    g_signal_connect(host.web_view, "web-process-terminated", G_CALLBACK(on_terminated), nullptr);
    g_signal_connect(host.web_view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
    auto stdin_stream = adopt(g_unix_input_stream_new(0, FALSE));
    session.input = adopt(g_data_input_stream_new(stdin_stream.get()));
    read_next_line(session);
  };
  return murbo::gtk::run_host(context, hooks);
}
