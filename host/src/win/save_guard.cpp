#include "win/save_guard.hpp"

#include <exception>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "win/data_folder.hpp"

namespace murbo::win {
namespace {

// The volume that holds `folder` ("C:\\"), for its read-only mark; empty
// when the system cannot say.
std::wstring volume_of(const std::wstring& folder) {
  std::vector<wchar_t> root(MAX_PATH + 1);
  if (!::GetVolumePathNameW(folder.c_str(), root.data(), static_cast<DWORD>(root.size()))) {
    return {};
  }
  return root.data();
}

FolderSpace look_at(const std::wstring& folder, const std::wstring& volume) {
  FolderSpace space;
  ULARGE_INTEGER available{};
  if (::GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr)) {
    space.free_bytes = available.QuadPart;
  }
  DWORD flags = 0;
  if (!volume.empty() &&
      ::GetVolumeInformationW(volume.c_str(), nullptr, 0, nullptr, nullptr, &flags, nullptr, 0)) {
    space.read_only = (flags & FILE_READ_ONLY_VOLUME) != 0;
  }
  return space;
}

bool folder_takes_writes(const std::wstring& folder, const std::wstring& volume) {
  return takes_writes(look_at(folder, volume), [&folder] {
    try {
      check_data_folder_writable(folder, running_check_bytes);
      return true;
    } catch (const std::exception&) {
      return false;
    }
  });
}

// A relative due time for the thread pool, in 100-nanosecond units.
FILETIME after_seconds(unsigned seconds) {
  ULARGE_INTEGER due{};
  due.QuadPart = static_cast<ULONGLONG>(-static_cast<LONGLONG>(seconds) * 10'000'000LL);
  return FILETIME{due.LowPart, due.HighPart};
}

}  // namespace

struct FolderWatch::State {
  std::wstring folder;
  std::wstring volume;
  SaveWatch watch;
  WindowTaskQueue* tasks;
  std::function<void(SaveStatus)> tell;
  PTP_TIMER timer = nullptr;
  std::mutex mutex;  // guards `stopping` and the timer's re-arming
  bool stopping = false;

  State(std::wstring path, SaveStatus start, WindowTaskQueue& queue,
        std::function<void(SaveStatus)> told)
      : folder(std::move(path)),
        volume(volume_of(folder)),
        watch(start != SaveStatus::held_elsewhere),
        tasks(&queue),
        tell(std::move(told)) {}

  // One look at a time: the next is armed only when this one is done, so a
  // slow disk never has two write tests racing each other.
  void arm() {
    FILETIME due = after_seconds(save_check_interval_seconds);
    // A second of slack lets the system wake the process together with others.
    ::SetThreadpoolTimer(timer, &due, 0, 1000);
  }

  void look() {
    const std::optional<SaveStatus> changed = watch.observe(folder_takes_writes(folder, volume));
    const std::lock_guard<std::mutex> hold(mutex);
    if (stopping) return;
    if (changed) tasks->post([tell = tell, status = *changed] { tell(status); });
    arm();
  }

  static void CALLBACK on_timer(PTP_CALLBACK_INSTANCE, PVOID context, PTP_TIMER) {
    static_cast<State*>(context)->look();
  }
};

FolderWatch::FolderWatch(std::wstring folder, SaveStatus start, WindowTaskQueue& tasks,
                         std::function<void(SaveStatus)> tell)
    : state_(std::make_unique<State>(std::move(folder), start, tasks, std::move(tell))) {
  if (!state_->watch.watching()) return;
  state_->timer = ::CreateThreadpoolTimer(&State::on_timer, state_.get(), nullptr);
  // Without a timer the page keeps its start status: saving, as before.
  if (state_->timer != nullptr) state_->arm();
}

FolderWatch::~FolderWatch() {
  if (state_->timer == nullptr) return;
  {
    const std::lock_guard<std::mutex> hold(state_->mutex);
    state_->stopping = true;
    ::SetThreadpoolTimer(state_->timer, nullptr, 0, 0);
  }
  ::WaitForThreadpoolTimerCallbacks(state_->timer, TRUE);
  ::CloseThreadpoolTimer(state_->timer);
}

}  // namespace murbo::win
