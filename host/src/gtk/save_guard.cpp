#include "gtk/save_guard.hpp"

#include <sys/statvfs.h>

#include <exception>
#include <utility>

#include "bridge/injected_script.hpp"
#include "bridge/save_status.hpp"
#include "gtk/data_folder.hpp"

namespace murbo::gtk {
namespace {

FolderSpace look_at(const std::string& folder) {
  struct statvfs info {};
  if (::statvfs(folder.c_str(), &info) != 0) return {};
  return {static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize,
          (info.f_flag & ST_RDONLY) != 0};
}

bool folder_takes_writes(const std::string& folder) {
  // The write test is small and rare (a nearly full disk only), so it runs
  // here on the main thread rather than racing the window's end from another.
  return takes_writes(look_at(folder), [&folder] {
    try {
      check_data_folder_writable(folder, running_check_bytes);
      return true;
    } catch (const std::exception&) {
      return false;
    }
  });
}

}  // namespace

struct SaveGuard::State {
  std::string folder;
  SaveWatch watch;
  SaveStatus told_at_start = SaveStatus::saving;  // what the document-start script says
  WebKitWebView* view = nullptr;
  guint timer = 0;
  gulong on_load = 0;
  gulong on_destroy = 0;

  State(std::string path, bool holds) : folder(std::move(path)), watch(holds) {}
  ~State() { stop(); }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  void tell_page() {
    if (view == nullptr) return;
    const std::string message = bridge::save_status_message(watch.status());
    const std::string receiver(bridge::save_status_receiver);
    // The message travels as an argument, never pasted into script source.
    GVariantBuilder arguments;
    g_variant_builder_init(&arguments, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&arguments, "{sv}", "name", g_variant_new_string(receiver.c_str()));
    g_variant_builder_add(&arguments, "{sv}", "message", g_variant_new_string(message.c_str()));
    webkit_web_view_call_async_javascript_function(
        view, "return window[name](message);", -1, g_variant_builder_end(&arguments), nullptr,
        nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer) {
          // A document still loading, or gone, is told again at its load.
          Error error;
          JSCValue* done = webkit_web_view_call_async_javascript_function_finish(
              WEBKIT_WEB_VIEW(source), result, error.out());
          if (done) g_object_unref(done);
        },
        nullptr);
  }

  void check() {
    if (watch.observe(folder_takes_writes(folder))) tell_page();
  }

  void stop() {
    if (timer != 0) g_source_remove(timer);
    timer = 0;
    if (view != nullptr) {
      g_signal_handler_disconnect(view, on_load);
      g_signal_handler_disconnect(view, on_destroy);
    }
    view = nullptr;
  }
};

SaveGuard::SaveGuard(std::string folder, bool holds_game)
    : state_(std::make_unique<State>(std::move(folder), holds_game)) {}

SaveGuard::~SaveGuard() = default;

SaveStatus SaveGuard::status() const { return state_->watch.status(); }

void SaveGuard::attach(const HostWindow& host) {
  State& state = *state_;
  state.told_at_start = state.watch.status();
  const std::string script = bridge::save_status_script(
      state.told_at_start, bridge::FallbackChannel::webkit_message_handler);
  auto* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(host.content_manager, user_script);
  webkit_user_script_unref(user_script);
  if (!state.watch.watching()) return;

  state.view = host.web_view;
  state.on_load = g_signal_connect(
      host.web_view, "load-changed",
      G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        auto& self = *static_cast<State*>(data);
        if (event == WEBKIT_LOAD_FINISHED && self.watch.status() != self.told_at_start) {
          self.tell_page();
        }
      }),
      &state);
  state.on_destroy = g_signal_connect(
      host.web_view, "destroy",
      G_CALLBACK(+[](GtkWidget*, gpointer data) { static_cast<State*>(data)->stop(); }), &state);
  // Whole seconds let the system wake the process for it together with others.
  state.timer = g_timeout_add_seconds(save_check_interval_seconds,
                                      G_SOURCE_FUNC(+[](gpointer data) -> gboolean {
                                        static_cast<State*>(data)->check();
                                        return G_SOURCE_CONTINUE;
                                      }),
                                      &state);
}

}  // namespace murbo::gtk
