// The Windows host: start-up in the fixed order, then the message loop.
#include <windows.h>

#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "bridge/save_status.hpp"
#include "bridge/token.hpp"
#include "core/app_context.hpp"
#include "core/asset_store.hpp"
#include "platform.hpp"
#include "win/data_folder.hpp"
#include "win/dpi.hpp"
#include "win/engine_exit.hpp"
#include "win/game_lock.hpp"
#include "win/icon.hpp"
#include "win/program_path.hpp"
#include "win/random.hpp"
#include "win/runtime_dialog.hpp"
#include "win/save_guard.hpp"
#include "win/startup_notice.hpp"
#include "win/webview2/runtime_loader.hpp"
#include "win/webview2/web_view.hpp"
#include "win/win_error.hpp"
#include "win/win_handles.hpp"
#include "win/window.hpp"
#include "win/window_ops.hpp"

namespace murbo {

namespace {

int run() {
  // Before any window, so every size below is in physical pixels of the
  // window's own monitor.
  win::enable_per_monitor_dpi_awareness();
  const win::ComApartment com;
  if (FAILED(com.result()) && com.result() != RPC_E_CHANGED_MODE) {
    return report_startup_failure(win::describe_hresult("CoInitializeEx", com.result()));
  }

  // The token of this run, drawn before any web view exists.
  const bridge::BridgeToken token(win::system_random_bytes<bridge::BridgeToken::byte_count>());

  const AppContext context = make_app_context(TargetPlatform::windows, embedded_assets());
  // An icon that cannot be loaded is no failure: the window goes without.
  const std::optional<win::RgbaImage> icon = win::load_default_window_icon().image;

  {
    // The loader ships beside the program; without it the fault is how the
    // program was copied, not a runtime the user lacks.
    DWORD loader_error = ERROR_SUCCESS;
    const auto loader = win::WebView2Loader::load(win::WebView2Loader::default_dll, &loader_error);
    if (!loader) {
      win::show_missing_dll_dialog(win::WebView2Loader::default_dll, loader_error);
      return report_startup_failure(win::describe_win32_error(
          "loading WebView2Loader.dll from " + win::wide_to_utf8(win::program_folder()),
          loader_error, {"WebView2Loader.dll"}));
    }
    if (!loader->available_browser_version()) {
      win::show_missing_runtime_dialog();
      return report_startup_failure("could not find the WebView2 runtime");
    }
  }

  // Before the web view opens its storage, which a full disk could cost the saved game.
  const std::wstring data_folder =
      win::effective_data_folder(win::webview_data_folder(context.data_folder_name));
  win::check_data_folder_writable(data_folder);
  // Before the web view reads the saved game: a window opened right after
  // another closed waits for that one's browser process to end, and one
  // that does not get the game knows it before its page starts. Let go of
  // last, after this window's own browser process has ended.
  win::GameLock game_lock(data_folder);
  const SaveStatus start_status =
      win::wait_for_game_lock(game_lock) ? SaveStatus::saving : SaveStatus::held_elsewhere;

  win::MainWindow window(context.main_window, icon);
  const auto window_ops = win::main_window_ops(window);

  std::optional<std::string> failure;
  std::optional<HRESULT> environment_failure;
  win::WebViewHostConfig config;
  config.context = &context;
  config.token = token;
  config.windows = window_ops.get();
  // The folder checked and guarded above, named to the loader: where it
  // applies no override of its own, the runtime gets this very folder.
  config.user_data_folder = data_folder;
  config.on_environment_failure = [&environment_failure](HRESULT result) {
    environment_failure = result;
  };
  // What the page was last told of its saves; a document loaded later (a
  // reload after a failure) starts from the status of the run's start.
  SaveStatus said = start_status;
  win::WebViewHost* view = nullptr;
  win::FolderWatch* watch = nullptr;
  config.page_script =
      bridge::save_status_script(said, bridge::FallbackChannel::webview2_post_message);
  config.on_page_loaded = [&said, &view, start = said] {
    if (view && said != start) view->post_json(bridge::save_status_message(said));
  };
  config.on_page_json = [&watch](const std::string& json) {
    if (watch && bridge::save_notice_text(json)) watch->saved();
  };
  config.on_failure = [&failure, &window](const std::string& description) {
    if (failure) return;
    failure = description;
    // Nothing to show: the window goes before any dialog.
    ::ShowWindow(window.hwnd(), SW_HIDE);
    ::PostQuitMessage(exit_startup_failure);
  };
  // Shown once the web view exists, never before: a runtime that cannot
  // start ends in its dialog with no window ever seen. Visibility and full
  // screen at start follow the definition, as on Linux.
  config.on_web_view_ready = [&window, &context, &failure, shown = false]() mutable {
    if (shown || failure || !context.main_window.visible) return;
    shown = true;
    window.show();
    if (context.main_window.fullscreen) window.fullscreen().set(true);
  };
  win::WebViewHost webview(window.hwnd(), std::move(config));
  view = &webview;
  win::FolderWatch folder_watch(data_folder, start_status, window.tasks(),
                                [&said, &webview](SaveStatus status) {
                                  said = status;
                                  webview.post_json(bridge::save_status_message(status));
                                });
  watch = &folder_watch;
  window.on_resize([&webview] { webview.resize(); });
  window.on_focus([&webview] { webview.focus(); });

  const int code = win::run_message_loop();
  // The page's last notices find no watch while the window's parts go.
  watch = nullptr;
  // Microsoft's rule for a user data folder: used again only once its
  // browser process has exited. The game stays this window's until then.
  webview.close();
  win::wait_for_engine_exit(webview.browser_process(), engine_exit_limit);
  if (failure) {
    // A runtime the loader found at first but then could not start (or
    // would not use) is, for the user, no runtime.
    if (environment_failure && win::means_no_usable_runtime(*environment_failure)) {
      win::show_missing_runtime_dialog();
    }
    return report_startup_failure(*failure);
  }
  return code;
}

}  // namespace

int run_application() {
  try {
    return run();
  } catch (const std::exception& error) {
    const int code = report_startup_failure(error.what());
    // A refusal the user can mend is said on the screen too: a program
    // started from the Start menu has no console for the line.
    if (const auto notice = startup_notice(error)) win::show_startup_notice(*notice);
    return code;
  }
}

}  // namespace murbo
