#include "win/window.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cwchar>
#include <string>
#include <thread>

#include "core/window_definition.hpp"
#include "win/dpi.hpp"
#include "win/window_ops.hpp"

namespace murbo::win {
namespace {

void pump() {
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
}

SIZE client_size(HWND window) {
  RECT client{};
  ::GetClientRect(window, &client);
  return SIZE{client.right - client.left, client.bottom - client.top};
}

RgbaImage small_icon() {
  RgbaImage image{16, 16, std::vector<std::uint8_t>(std::size_t{16} * 16 * 4, 0)};
  for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
    image.pixels[i] = 0xBD;
    image.pixels[i + 3] = 0xFF;
  }
  return image;
}

TEST(MainWindow, FollowsTheWindowDefinition) {
  MainWindow window(main_window_definition(), std::nullopt);
  const UINT dpi = window_dpi(window.hwnd());
  EXPECT_EQ(window.dpi(), dpi);

  wchar_t title[64] = {};
  ::GetWindowTextW(window.hwnd(), title, 64);
  EXPECT_STREQ(title, L"MURBO BINGO");

  const LONG_PTR style = ::GetWindowLongPtrW(window.hwnd(), GWL_STYLE);
  EXPECT_EQ(style & WS_OVERLAPPEDWINDOW, WS_OVERLAPPEDWINDOW);
  EXPECT_FALSE(style & WS_VISIBLE);  // shown only by show()

  // Created at its restored size: 1440 x 950 logical pixels of client area.
  const SIZE client = client_size(window.hwnd());
  EXPECT_EQ(client.cx, scale_for_dpi(1440, dpi));
  EXPECT_EQ(client.cy, scale_for_dpi(950, dpi));

  // The system asks for the limits; the minimum is a client area of 800 x 600.
  MINMAXINFO limits{};
  ::SendMessageW(window.hwnd(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  RECT frame{0, 0, 0, 0};
  ::AdjustWindowRectEx(&frame, MainWindow::style, FALSE, MainWindow::ex_style);
  if (dpi == default_dpi) {
    EXPECT_EQ(limits.ptMinTrackSize.x, 800 + (frame.right - frame.left));
    EXPECT_EQ(limits.ptMinTrackSize.y, 600 + (frame.bottom - frame.top));
  }
  EXPECT_GT(limits.ptMinTrackSize.x, scale_for_dpi(800, dpi));
  EXPECT_GT(limits.ptMinTrackSize.y, scale_for_dpi(600, dpi));
}

TEST(MainWindow, FollowsAMoveToAMonitorOfAnotherScale) {
  MainWindow window(main_window_definition(), std::nullopt);
  // What the system sends when the window reaches a 150 % monitor.
  RECT suggested{50, 40, 50 + 2200, 40 + 1500};
  ::SendMessageW(window.hwnd(), WM_DPICHANGED, MAKEWPARAM(144, 144),
                 reinterpret_cast<LPARAM>(&suggested));
  EXPECT_EQ(window.dpi(), 144u);
  RECT placed{};
  ::GetWindowRect(window.hwnd(), &placed);
  EXPECT_EQ(placed.left, 50);
  EXPECT_EQ(placed.top, 40);
  EXPECT_EQ(placed.right - placed.left, 2200);
  EXPECT_EQ(placed.bottom - placed.top, 1500);

  // The minimum now is 1200 x 900 physical pixels of client area.
  MINMAXINFO limits{};
  ::SendMessageW(window.hwnd(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  const SIZE frame = outer_size_for_client({0, 0}, MainWindow::style, MainWindow::ex_style, 144);
  EXPECT_EQ(limits.ptMinTrackSize.x - frame.cx, 1200);
  EXPECT_EQ(limits.ptMinTrackSize.y - frame.cy, 900);
  EXPECT_EQ(window.restored_client_size().cx, 2160);
  EXPECT_EQ(window.restored_client_size().cy, 1425);
}

TEST(MainWindow, ShowsMaximizedWithTheIconItWasGiven) {
  MainWindow window(main_window_definition(), small_icon());
  EXPECT_TRUE(window.has_icon());
  EXPECT_NE(::SendMessageW(window.hwnd(), WM_GETICON, ICON_BIG, 0), 0);
  window.show();
  pump();
  EXPECT_TRUE(::IsWindowVisible(window.hwnd()));
  EXPECT_TRUE(::IsZoomed(window.hwnd()));
}

TEST(MainWindow, WithoutAnIconTheWindowHasNoneOfItsOwn) {
  MainWindow window(main_window_definition(), std::nullopt);
  EXPECT_FALSE(window.has_icon());
  EXPECT_EQ(::SendMessageW(window.hwnd(), WM_GETICON, ICON_BIG, 0), 0);
  EXPECT_EQ(::SendMessageW(window.hwnd(), WM_GETICON, ICON_SMALL, 0), 0);
}

TEST(MainWindow, ClosingDestroysItAndEndsTheLoopWithZero) {
  pump();  // a quit left by the windows of earlier tests
  MainWindow window(main_window_definition(), std::nullopt);
  window.show();
  const HWND hwnd = window.hwnd();
  ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
  EXPECT_EQ(run_message_loop(), 0);
  EXPECT_FALSE(::IsWindow(hwnd));
  EXPECT_EQ(window.hwnd(), nullptr);
}

TEST(MainWindowOps, AnswersForItsOwnLabelOnly) {
  MainWindow window(main_window_definition(), std::nullopt);
  const auto ops = main_window_ops(window);
  EXPECT_TRUE(ops->has_window("main"));
  EXPECT_FALSE(ops->has_window("other"));
  EXPECT_FALSE(ops->has_window(""));
  EXPECT_FALSE(ops->is_fullscreen("main"));
  ops->set_fullscreen("other", true);
  EXPECT_FALSE(ops->is_fullscreen("main"));
}

TEST(MainWindowOps, AChangeFromAWorkerThreadIsSeenByTheNextQuery) {
  MainWindow window(main_window_definition(), std::nullopt);
  window.show();
  const auto ops = main_window_ops(window);
  std::atomic<bool> done{false};
  bool after_enter = false;
  bool after_leave = true;
  std::thread worker([&] {
    ops->set_fullscreen("main", true);
    after_enter = ops->is_fullscreen("main");
    ops->set_fullscreen("main", false);
    after_leave = ops->is_fullscreen("main");
    done = true;
  });
  for (int i = 0; i < 500 && !done; ++i) {
    pump();
    ::Sleep(10);
  }
  worker.join();
  EXPECT_TRUE(after_enter);
  EXPECT_FALSE(after_leave);
  pump();
  EXPECT_TRUE(::IsZoomed(window.hwnd()));  // back to the maximized start state
}

}  // namespace
}  // namespace murbo::win
