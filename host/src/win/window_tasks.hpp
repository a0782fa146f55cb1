#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace murbo::win {

// Hands work to the thread that owns a window: a posted message carries the
// task, so tasks run in the order they were handed over, between the
// window's other messages. Work handed over on the window's own thread runs
// at once.
class WindowTaskQueue {
 public:
  static constexpr UINT message = WM_APP + 1;

  // `window` must belong to the calling thread.
  explicit WindowTaskQueue(HWND window)
      : window_(window), thread_(::GetWindowThreadProcessId(window, nullptr)) {}

  bool on_window_thread() const { return ::GetCurrentThreadId() == thread_; }

  // False when the task could not be queued (the window is gone); it is then
  // dropped without running.
  bool post(std::function<void()> task);

  // Runs `work` on the window's thread and waits for its result; nullopt when
  // the window went away before running it. Never call it from a thread the
  // window's thread waits on.
  template <class Work>
  auto call(Work work) -> std::optional<std::invoke_result_t<Work&>> {
    using Result = std::invoke_result_t<Work&>;
    if (on_window_thread()) return work();
    auto promise = std::make_shared<std::promise<Result>>();
    std::future<Result> result = promise->get_future();
    if (!post([promise, work = std::move(work)]() mutable { promise->set_value(work()); })) {
      return std::nullopt;
    }
    // A window destroyed with the task still queued never runs it; stop
    // waiting once the window is gone.
    while (result.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
      if (!::IsWindow(window_)) return std::nullopt;
    }
    try {
      return result.get();
    } catch (const std::future_error&) {
      return std::nullopt;  // dropped unrun: broken promise
    }
  }

  // For the window procedure: runs the task carried by a `message`.
  static void run_posted(LPARAM task);

  // For WM_DESTROY: frees the tasks still queued, unrun.
  void discard_pending();

 private:
  HWND window_;
  DWORD thread_;
};

}  // namespace murbo::win
