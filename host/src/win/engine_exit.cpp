#include "win/engine_exit.hpp"

namespace murbo::win {

bool wait_for_engine_exit(HANDLE process, std::chrono::milliseconds limit) {
  if (process == nullptr) return true;
  const ULONGLONG end = ::GetTickCount64() + static_cast<ULONGLONG>(limit.count());
  for (;;) {
    const ULONGLONG now = ::GetTickCount64();
    if (now >= end) return false;
    const DWORD woke =
        ::MsgWaitForMultipleObjects(1, &process, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
    if (woke == WAIT_OBJECT_0) return true;
    if (woke != WAIT_OBJECT_0 + 1) return false;  // the limit, or a handle that cannot be waited on
    MSG msg;
    // The loop has ended: a quit message left now has nothing more to end.
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
  }
}

}  // namespace murbo::win
