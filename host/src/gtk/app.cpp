#include "gtk/app.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>

#include "core/app_context.hpp"
#include "core/asset_store.hpp"
#include "gtk/announcer.hpp"
#include "gtk/asset_scheme.hpp"
#include "gtk/audio_warmup.hpp"
#include "gtk/bridge.hpp"
#include "gtk/data_folder.hpp"
#include "gtk/engine_exit.hpp"
#include "gtk/engine_limits.hpp"
#include "gtk/game_lock.hpp"
#include "gtk/gobject_ptr.hpp"
#include "gtk/icon.hpp"
#include "gtk/random.hpp"
#include "gtk/save_guard.hpp"
#include "gtk/session.hpp"
#include "gtk/startup_notice.hpp"
#include "gtk/web_view.hpp"
#include "gtk/window.hpp"
#include "platform.hpp"

namespace murbo::gtk {
namespace {

std::string no_display_reason() {
  const char* wayland = g_getenv("WAYLAND_DISPLAY");
  const char* x11 = g_getenv("DISPLAY");
  if ((x11 == nullptr || *x11 == '\0') && (wayland == nullptr || *wayland == '\0')) {
    return "no display to open (neither DISPLAY nor WAYLAND_DISPLAY is set)";
  }
  std::string reason = "cannot open the display";
  if (x11 != nullptr && *x11 != '\0') reason += std::string(" \"") + x11 + "\"";
  return reason;
}

// Runs the main loop until `window` has painted once (or is closed), for at
// most 300 ms should the window manager never map it.
void wait_for_first_paint(GtkWindow* window, const bool& closed) {
  bool painted = false;
  const auto on_draw = g_signal_connect_after(
      window, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return FALSE;
      }),
      &painted);
  bool late = false;
  const auto limit = g_timeout_add(300, G_SOURCE_FUNC(+[](gpointer flag) -> gboolean {
                                     *static_cast<bool*>(flag) = true;
                                     return G_SOURCE_REMOVE;
                                   }),
                                   &late);
  while (!painted && !closed && !late) g_main_context_iteration(nullptr, TRUE);
  if (!late) g_source_remove(limit);
  if (!closed) g_signal_handler_disconnect(window, on_draw);
}

// The failure line, then, for a refusal the user can mend, the same line on
// the screen: a program started from the menu has no terminal.
int fail_start(const std::exception& error) {
  const int code = report_startup_failure(error.what());
  if (const auto notice = startup_notice(error)) show_startup_notice(*notice);
  return code;
}

struct MainLoopUnref {
  void operator()(GMainLoop* loop) const { g_main_loop_unref(loop); }
};

}  // namespace

int run_host(const AppContext& context, const HostHooks& hooks) {
  try {
    // Caught from here on, so that none can end the process the abrupt way
    // during start-up; acted on once the loop runs, by then with the window.
    std::function<void()> end_session;
    const SessionEndWatch session_watch([&end_session] {
      if (end_session) end_session();
    });
    // Decided while this is still the only thread: it may set the engine's environment.
    const auto compositing =
        hooks.compositing ? *hooks.compositing : choose_compositing(probe_gl());
    apply_renderer_environment(compositing);
    // Before any window shows: the engine would abort later without a word.
    check_address_space();
    // The run's bridge token comes first, before any web view exists.
    bridge::BridgeToken token(draw_token_bytes());
    // The desktop file's name, whatever the binary is called: the Wayland app id
    // and both parts of the X11 WM_CLASS, which docks and menus match against it.
    g_set_prgname(context.identity.identifier.c_str());
    g_set_application_name(context.identity.product_name.c_str());
    if (!gtk_init_check(nullptr, nullptr)) throw std::runtime_error(no_display_reason());
    // After start-up, which sets it to the name with a capital first letter.
    gdk_set_program_class(context.identity.identifier.c_str());
    report_lost_display();
    if (context.assets == nullptr) throw std::runtime_error("the page's assets are missing");

    const auto folder = data_folder_path(context.data_folder_name);
    ensure_data_folder(folder);
    // Before the web view opens its storage, which it would delete on a full disk.
    check_data_folder_writable(folder);
    // Taken below, let go of last: after the engine's processes have ended.
    // After the check, so a refused start leaves the folder as it was.
    GameLock game_lock(folder);

    std::unique_ptr<GMainLoop, MainLoopUnref> loop(g_main_loop_new(nullptr, FALSE));
    // Declared before the window: the web view's handlers use it until the window is gone.
    PageGuard guard{context.page_origin, context.start_url, {}, 0};
    // Before the window too: its destroy handler sets it.
    bool closed = false;
    auto window = create_main_window(context.main_window);
    // Closing is never vetoed: the window goes, and with it the run.
    g_signal_connect_swapped(window.get(), "destroy", G_CALLBACK(g_main_loop_quit), loop.get());
    g_signal_connect(
        window.get(), "destroy",
        G_CALLBACK(+[](GtkWidget*, gpointer flag) { *static_cast<bool*>(flag) = true; }), &closed);
    // A session end closes the window as the user would: exit code 0, storage committed.
    end_session = [&window, &loop] {
      gtk_widget_destroy(GTK_WIDGET(window.get()));
      g_main_loop_quit(loop.get());
    };
    if (context.main_window.visible) {
      // The red window at once: WebKit's own start-up (its GL, its processes)
      // holds the main thread for a good part of a second.
      gtk_widget_show(GTK_WIDGET(window.get()));
      wait_for_first_paint(window.get(), closed);
      if (closed) return exit_success;
    }
    // Before the web view reads the saved game: a window opened right after
    // another closed waits for that one's engine to end, and one that does
    // not get the game knows it before its page starts.
    const bool holds_game = wait_for_game_lock(game_lock, closed);
    if (closed) return exit_success;
    SaveGuard save_guard(folder, holds_game);

    std::optional<EngineStartAbortReport> abort_report(std::in_place);
    auto web_context = create_web_context(folder);
    register_asset_scheme(web_context.get(), context);
    auto content_manager = adopt(webkit_user_content_manager_new());
    Announcer announcer(window.get());
    auto* view = create_web_view(announcer.holder(), web_context.get(), content_manager.get(),
                                 context.main_window, compositing, guard);
    const HostWindow host{window.get(), view, web_context.get(), content_manager.get()};

    // The one place the page bridge and full screen join the window (host_window.hpp).
    install_bridge(host, context, std::move(token));
    save_guard.attach(host, context.page_origin);
    announcer.attach(host, context.page_origin);
    warm_audio_after_load(view);
    if (hooks.before_load) hooks.before_load(host);

    // In a window that already has its final size, so the page lays out once.
    webkit_web_view_load_uri(view, context.start_url.c_str());

    load_window_icon(window.get(), *context.assets, context.identity.identifier);
    abort_report.reset();

    g_main_loop_run(loop.get());
    // The window and its web view are gone; without their context the
    // engine's processes commit the page's storage and end. The game stays
    // this window's until then.
    content_manager.reset();
    web_context.reset();
    wait_for_engine_exit(engine_exit_limit);
  } catch (const std::exception& error) {
    return fail_start(error);
  }
  return exit_success;
}

}  // namespace murbo::gtk

namespace murbo {

int run_application() {
  try {
    const auto context = make_app_context(TargetPlatform::linux_gtk, embedded_assets());
    return gtk::run_host(context);
  } catch (const std::exception& error) {
    return report_startup_failure(error.what());
  }
}

}  // namespace murbo
