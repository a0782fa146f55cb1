#include "win/window_tasks.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "win/win_handles.hpp"
#include "win/window_ops.hpp"

namespace murbo::win {
namespace {

// A message-only window whose procedure runs posted tasks, as the main
// window's does.
LRESULT CALLBACK task_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WindowTaskQueue::message) {
    WindowTaskQueue::run_posted(lparam);
    return 0;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

UniqueWindow make_task_window() {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = &task_window_proc;
  window_class.hInstance = ::GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"MurboTaskTestWindow";
  ::RegisterClassExW(&window_class);
  return UniqueWindow(::CreateWindowExW(0, window_class.lpszClassName, L"", 0, 0, 0, 0, 0,
                                        HWND_MESSAGE, nullptr, ::GetModuleHandleW(nullptr),
                                        nullptr));
}

// Pumps this thread's messages until `done` or about five seconds passed.
template <class Done>
bool pump_until(Done done) {
  for (int i = 0; i < 500 && !done(); ++i) {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
    if (!done()) ::Sleep(10);
  }
  return done();
}

TEST(WindowTasks, OnTheWindowThreadATaskRunsAtOnce) {
  const UniqueWindow window = make_task_window();
  ASSERT_TRUE(window);
  WindowTaskQueue tasks(window.get());
  bool ran = false;
  EXPECT_TRUE(tasks.post([&] { ran = true; }));
  EXPECT_TRUE(ran);
  EXPECT_EQ(tasks.call([] { return 7; }), 7);
}

TEST(WindowTasks, TasksFromAnotherThreadRunOnTheWindowThreadInOrder) {
  const UniqueWindow window = make_task_window();
  ASSERT_TRUE(window);
  WindowTaskQueue tasks(window.get());
  const DWORD window_thread = ::GetCurrentThreadId();
  std::vector<int> order;
  std::vector<DWORD> threads;
  std::atomic<bool> posted{false};
  std::thread worker([&] {
    for (int i = 0; i < 20; ++i) {
      tasks.post([&, i] {
        order.push_back(i);
        threads.push_back(::GetCurrentThreadId());
      });
    }
    posted = true;
  });
  ASSERT_TRUE(pump_until([&] { return posted && order.size() == 20; }));
  worker.join();
  for (int i = 0; i < 20; ++i) EXPECT_EQ(order[i], i);
  for (DWORD thread : threads) EXPECT_EQ(thread, window_thread);
}

TEST(WindowTasks, CallFromAnotherThreadWaitsForTheAnswerAfterEarlierPosts) {
  const UniqueWindow window = make_task_window();
  ASSERT_TRUE(window);
  WindowTaskQueue tasks(window.get());
  int state = 0;
  std::optional<int> seen;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    tasks.post([&] { state = 42; });
    seen = tasks.call([&] { return state; });  // queued behind the change
    done = true;
  });
  ASSERT_TRUE(pump_until([&] { return done.load(); }));
  worker.join();
  EXPECT_EQ(seen, 42);
}

TEST(WindowTasks, AGoneWindowRunsNothingAndCallGivesNoAnswer) {
  UniqueWindow window = make_task_window();
  ASSERT_TRUE(window);
  WindowTaskQueue tasks(window.get());
  window.reset();
  std::optional<int> seen = 1;
  bool ran = false;
  std::thread worker([&] {
    EXPECT_FALSE(tasks.post([&] { ran = true; }));
    seen = tasks.call([] { return 5; });
  });
  worker.join();
  EXPECT_FALSE(ran);
  EXPECT_EQ(seen, std::nullopt);
}

TEST(WindowTasks, QueuedTasksAreFreedUnrunWhenDiscarded) {
  const UniqueWindow window = make_task_window();
  ASSERT_TRUE(window);
  WindowTaskQueue tasks(window.get());
  auto token = std::make_shared<int>(0);
  bool ran = false;
  std::thread worker([&] {
    // The worker's own reference, taken on its thread, as a real caller's would be.
    auto copy = token;  // NOLINT(performance-unnecessary-copy-initialization)
    tasks.post([&ran, copy] { ran = true; });
  });
  worker.join();
  EXPECT_EQ(token.use_count(), 2);  // held by the queued task
  tasks.discard_pending();
  EXPECT_EQ(token.use_count(), 1);
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace murbo::win
