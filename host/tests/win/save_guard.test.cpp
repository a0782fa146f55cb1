#include "win/save_guard.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "test_folder.hpp"
#include "win/win_handles.hpp"

namespace murbo::win {
namespace {

std::wstring fresh_folder(const wchar_t* name) { return fresh_test_folder(L"save-guard", name); }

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
  window_class.lpszClassName = L"MurboSaveGuardTestWindow";
  ::RegisterClassExW(&window_class);
  return UniqueWindow(::CreateWindowExW(0, window_class.lpszClassName, L"", 0, 0, 0, 0, 0,
                                        HWND_MESSAGE, nullptr, ::GetModuleHandleW(nullptr),
                                        nullptr));
}

// Pumps this thread's messages for `ms` milliseconds.
void pump_for(DWORD ms) {
  const ULONGLONG end = ::GetTickCount64() + ms;
  while (::GetTickCount64() < end) {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
    ::Sleep(10);
  }
}

struct Told {
  std::vector<SaveStatus> statuses;
  std::vector<DWORD> threads;
};

TEST(FolderWatch, AFolderThatTakesNoWriteIsToldOnTheWindowThreadOnceWithinSeconds) {
  // A folder below a file can be neither made nor written.
  const std::wstring base = fresh_folder(L"watch");
  const std::wstring file = base + L"\\a-file";
  const UniqueWindow window = make_task_window();
  ASSERT_TRUE(window);
  HANDLE made = ::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(made, INVALID_HANDLE_VALUE);
  ::CloseHandle(made);

  WindowTaskQueue tasks(window.get());
  Told unwritable;
  Told writable;
  Told held;
  auto recorder = [](Told& told) {
    return [&told](SaveStatus status) {
      told.statuses.push_back(status);
      told.threads.push_back(::GetCurrentThreadId());
    };
  };
  {
    const FolderWatch a(file + L"\\folder", SaveStatus::saving, tasks, recorder(unwritable));
    const FolderWatch b(base, SaveStatus::saving, tasks, recorder(writable));
    const FolderWatch c(file + L"\\folder", SaveStatus::held_elsewhere, tasks, recorder(held));
    pump_for((save_check_interval_seconds * 2 + 2) * 1000);
  }
  EXPECT_EQ(unwritable.statuses, std::vector<SaveStatus>{SaveStatus::disk_full});
  for (const DWORD thread : unwritable.threads) EXPECT_EQ(thread, ::GetCurrentThreadId());
  // Nothing changed for a folder with room, and a window without the game never looks.
  EXPECT_TRUE(writable.statuses.empty());
  EXPECT_TRUE(held.statuses.empty());
}

}  // namespace
}  // namespace murbo::win
