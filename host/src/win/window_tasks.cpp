#include "win/window_tasks.hpp"

#include <memory>

namespace murbo::win {

using Task = std::function<void()>;

bool WindowTaskQueue::post(Task task) {
  if (on_window_thread()) {
    task();
    return true;
  }
  auto owned = std::make_unique<Task>(std::move(task));
  if (!::PostMessageW(window_, message, 0, reinterpret_cast<LPARAM>(owned.get()))) return false;
  // The message owns it now; run_posted() or discard_pending() deletes it,
  // which neither check can see.
  // NOLINTBEGIN(bugprone-unused-return-value,clang-analyzer-cplusplus.NewDeleteLeaks)
  owned.release();
  return true;
  // NOLINTEND(bugprone-unused-return-value,clang-analyzer-cplusplus.NewDeleteLeaks)
}

void WindowTaskQueue::run_posted(LPARAM task) {
  const std::unique_ptr<Task> owned(reinterpret_cast<Task*>(task));
  if (owned && *owned) (*owned)();
}

void WindowTaskQueue::discard_pending() {
  MSG msg;
  while (::PeekMessageW(&msg, window_, message, message, PM_REMOVE)) {
    delete reinterpret_cast<Task*>(msg.lParam);
  }
}

}  // namespace murbo::win
