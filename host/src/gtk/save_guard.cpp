#include "gtk/save_guard.hpp"

#include <sys/statvfs.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include "bridge/injected_script.hpp"
#include "bridge/save_status.hpp"
#include "core/local_storage.hpp"
#include "gtk/data_folder.hpp"
#include "gtk/gobject_ptr.hpp"
#include "gtk/stored_value.hpp"

namespace murbo::gtk {
namespace {

FolderSpace look_at(const std::string& folder) {
  struct statvfs info {};
  if (::statvfs(folder.c_str(), &info) != 0) return {};
  return {static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize,
          (info.f_flag & ST_RDONLY) != 0};
}

// A small file written, flushed to the disk and removed: the one way to
// know that the folder takes writes now (a file system that turned
// read-only after an error says so in neither its free space nor its flags).
bool synced_write(const std::string& folder, std::size_t bytes) {
  try {
    check_data_folder_writable(folder, bytes);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// One piece of disk work, done off the main thread (a slow or failing disk
// may take seconds), its outcome read back on the main thread.
struct DiskWork {
  // What to do.
  std::string folder;
  std::string database;             // the engine's store; empty: not read
  std::uint64_t save = 0;           // the save this proves; 0: none
  std::optional<std::string> text;  // the text whose commit is awaited
  bool look = false;                // a periodic look rather than a save's proof
  bool real_write = true;  // false: free space and flags, a real write only if they cannot tell
  std::chrono::milliseconds wait{0};
  // Set on the main thread when a later save makes this proof's wait moot.
  std::shared_ptr<std::atomic<bool>> superseded = std::make_shared<std::atomic<bool>>(false);
  // What it found.
  bool writable = false;
  std::optional<bool> committed;

  void run(GCancellable* cancellable) {
    writable = real_write ? synced_write(folder, proof_write_bytes) : takes_writes_by_look();
    if (text && !database.empty()) {
      const auto stop = [this, cancellable] {
        return *superseded || g_cancellable_is_cancelled(cancellable);
      };
      committed = writable && wait_for_stored_value(database, std::string(bridge::saved_game_key),
                                                    *text, wait, stop);
    }
  }

  bool takes_writes_by_look() const {
    return murbo::takes_writes(look_at(folder),
                               [this] { return synced_write(folder, running_check_bytes); });
  }
};

}  // namespace

struct SaveGuard::State {
  std::string folder;
  SaveWatch watch;
  SaveStatus told_at_start = SaveStatus::saving;  // what the document-start script says
  WebKitWebView* view = nullptr;
  guint timer = 0;
  gulong on_load = 0;
  gulong on_destroy = 0;

  // The proofs of the page's saves.
  WebKitUserContentManager* content_manager = nullptr;
  gulong on_notice = 0;
  std::string database;     // the engine's local-storage file; empty: not known
  std::string latest_text;  // what the page stored last
  std::uint64_t latest_save = 0;
  bool working = false;        // one piece of disk work at a time
  bool proof_waiting = false;  // a save came while it ran: prove the latest next
  std::shared_ptr<std::atomic<bool>> running_proof;  // the superseded flag of the work under way
  guint deadline_timer = 0;
  // Cancelled when the web view goes: work still under way then finds no one to tell.
  GObjectPtr<GCancellable> cancellable = adopt(g_cancellable_new());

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

  void apply(std::optional<SaveStatus> changed) {
    if (changed) tell_page();
  }

  // The page stored its game: prove that it reached the disk.
  void on_saved(std::string text) {
    latest_save = watch.saved(SaveWatch::Clock::now());
    latest_text = std::move(text);
    arm_deadline();
    if (working) {
      // The proof under way no longer counts: let it end its wait.
      if (running_proof) *running_proof = true;
      proof_waiting = true;
      return;
    }
    prove_latest();
  }

  void prove_latest() {
    auto work = std::make_unique<DiskWork>();
    work->folder = folder;
    work->database = database;
    work->save = latest_save;
    work->text = latest_text;
    work->wait = commit_wait;
    start(std::move(work));
  }

  // Every few seconds: is there room still, or again? After a failure a real
  // write answers, and a commit that came late is looked for once more.
  void look() {
    if (working) return;
    auto work = std::make_unique<DiskWork>();
    work->folder = folder;
    work->look = true;
    work->real_write = watch.write_test_needed();
    if (const auto awaited = watch.awaited_commit(); awaited && *awaited == latest_save) {
      work->database = database;
      work->save = latest_save;
      work->text = latest_text;
    }
    start(std::move(work));
  }

  void start(std::unique_ptr<DiskWork> work) {
    working = true;
    running_proof = work->superseded;
    GTask* task = g_task_new(nullptr, cancellable.get(), &State::on_work_done, this);
    g_task_set_task_data(task, work.release(),
                         [](gpointer data) { delete static_cast<DiskWork*>(data); });
    g_task_run_in_thread(task, [](GTask* t, gpointer, gpointer data, GCancellable* cancel) {
      static_cast<DiskWork*>(data)->run(cancel);
      g_task_return_boolean(t, TRUE);
    });
    g_object_unref(task);
  }

  // On the main thread. The state is touched only while the web view lives
  // (stop() cancels first), so a window closed mid-proof is left alone.
  static void on_work_done(GObject*, GAsyncResult* result, gpointer data) {
    GCancellable* cancel = g_task_get_cancellable(G_TASK(result));
    if (cancel != nullptr && g_cancellable_is_cancelled(cancel)) return;
    auto& self = *static_cast<State*>(data);
    const auto& work = *static_cast<DiskWork*>(g_task_get_task_data(G_TASK(result)));
    self.working = false;
    self.running_proof.reset();
    if (work.look) {
      self.apply(self.watch.observe(work.writable));
      // A commit that came after its proof gave up: the save is on the disk after all.
      if (work.save != 0 && work.committed.value_or(false)) {
        self.apply(self.watch.proved(work.save, ProofResult::on_disk));
      }
    } else {
      self.apply(self.watch.proved(work.save, proof_result(work.writable, work.committed)));
    }
    self.arm_deadline();
    if (self.proof_waiting) {
      self.proof_waiting = false;
      self.prove_latest();
    }
  }

  void arm_deadline() {
    if (deadline_timer != 0) g_source_remove(deadline_timer);
    deadline_timer = 0;
    const auto due = watch.deadline();
    if (!due) return;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*due - SaveWatch::Clock::now());
    deadline_timer = g_timeout_add(static_cast<guint>(std::max<std::int64_t>(left.count(), 0)),
                                   G_SOURCE_FUNC(+[](gpointer data) -> gboolean {
                                     auto& self = *static_cast<State*>(data);
                                     self.deadline_timer = 0;
                                     self.apply(self.watch.expire(SaveWatch::Clock::now()));
                                     return G_SOURCE_REMOVE;
                                   }),
                                   this);
  }

  void stop() {
    g_cancellable_cancel(cancellable.get());
    if (timer != 0) g_source_remove(timer);
    timer = 0;
    if (deadline_timer != 0) g_source_remove(deadline_timer);
    deadline_timer = 0;
    if (content_manager != nullptr && on_notice != 0) {
      g_signal_handler_disconnect(content_manager, on_notice);
    }
    on_notice = 0;
    content_manager = nullptr;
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

void SaveGuard::attach(const HostWindow& host, const std::string& page_origin) {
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

  if (const auto name = local_storage_file_name(page_origin)) {
    state.database = state.folder + "/" + std::string(local_storage_folder) + "/" + *name;
  }
  const std::string notice(bridge::save_notice_name);
  // Without the channel the page's saves go unproved, and the looks alone watch the folder.
  if (webkit_user_content_manager_register_script_message_handler(host.content_manager,
                                                                  notice.c_str())) {
    state.content_manager = host.content_manager;
    state.on_notice = g_signal_connect(
        host.content_manager, ("script-message-received::" + notice).c_str(),
        G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
          JSCValue* value = webkit_javascript_result_get_js_value(result);
          if (value == nullptr || !jsc_value_is_string(value)) return;
          GCharPtr text(jsc_value_to_string(value));
          static_cast<State*>(data)->on_saved(text ? text.get() : "");
        }),
        &state);
  }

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
                                        static_cast<State*>(data)->look();
                                        return G_SOURCE_CONTINUE;
                                      }),
                                      &state);
}

}  // namespace murbo::gtk
