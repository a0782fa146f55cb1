#include "win/save_guard.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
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

// A small file written, flushed to the disk and removed: the one way to
// know that the folder takes writes now.
bool synced_write(const std::wstring& folder, std::size_t bytes) {
  try {
    check_data_folder_writable(folder, bytes);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool folder_takes_writes(const std::wstring& folder, const std::wstring& volume, bool real_write) {
  if (real_write) return synced_write(folder, proof_write_bytes);
  return takes_writes(look_at(folder, volume),
                      [&folder] { return synced_write(folder, running_check_bytes); });
}

FILETIME after_milliseconds(std::int64_t milliseconds) {
  ULARGE_INTEGER due{};
  due.QuadPart = static_cast<ULONGLONG>(-std::max<std::int64_t>(milliseconds, 0) * 10'000LL);
  return FILETIME{due.LowPart, due.HighPart};
}

}  // namespace

// The watch itself lives on the window's thread: the pool's callbacks only
// touch the disk and hand what they found to the window's thread.
struct FolderWatch::State {
  std::wstring folder;
  std::wstring volume;
  SaveWatch watch;  // the window's thread only
  WindowTaskQueue* tasks;
  std::function<void(SaveStatus)> tell;
  PTP_TIMER timer = nullptr;     // the periodic look
  PTP_TIMER deadline = nullptr;  // the deadline of the latest save's proof
  std::mutex mutex;              // guards `stopping` and the timers' arming
  bool stopping = false;
  std::atomic<bool> real_write{false};  // a look must write: a save failed
  // The window's thread only.
  bool proving = false;
  bool proof_waiting = false;
  bool stopped = false;

  State(std::wstring path, SaveStatus start, WindowTaskQueue& queue,
        std::function<void(SaveStatus)> told)
      : folder(std::move(path)),
        volume(volume_of(folder)),
        watch(start != SaveStatus::held_elsewhere),
        tasks(&queue),
        tell(std::move(told)) {}

  // On the window's thread.
  void apply(std::optional<SaveStatus> changed) {
    real_write = watch.write_test_needed();
    if (changed) tell(*changed);
    arm_deadline();
  }

  void arm_deadline() {
    const std::lock_guard<std::mutex> hold(mutex);
    if (stopping || deadline == nullptr) return;
    const auto due = watch.deadline();
    if (!due) {
      ::SetThreadpoolTimer(deadline, nullptr, 0, 0);
      return;
    }
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(*due - SaveWatch::Clock::now()).count();
    FILETIME when = after_milliseconds(left);
    ::SetThreadpoolTimer(deadline, &when, 0, 0);
  }

  // One look at a time: the next is armed only when this one is done, so a
  // slow disk never has two write tests racing each other.
  void arm() {
    FILETIME due = after_milliseconds(std::int64_t{save_check_interval_seconds} * 1000);
    // A second of slack lets the system wake the process together with others.
    ::SetThreadpoolTimer(timer, &due, 0, 1000);
  }

  // Posts `work` to the window's thread, where it runs unless the watch has
  // stopped by then.
  static void on_window_thread(const std::shared_ptr<State>& self,
                               std::function<void(State&)> work) {
    self->tasks->post([self, work = std::move(work)] {
      if (!self->stopped) work(*self);
    });
  }

  void look(const std::shared_ptr<State>& self) {
    const bool writable = folder_takes_writes(folder, volume, real_write);
    const std::lock_guard<std::mutex> hold(mutex);
    if (stopping) return;
    on_window_thread(self,
                     [writable](State& state) { state.apply(state.watch.observe(writable)); });
    arm();
  }

  // On the window's thread: the proof of the latest save, off it.
  void prove(const std::shared_ptr<State>& self, std::uint64_t save) {
    proving = true;
    auto* context = new std::shared_ptr<State>(self);
    const auto run = [](PTP_CALLBACK_INSTANCE, PVOID data) {
      const std::unique_ptr<std::shared_ptr<State>> owner(
          static_cast<std::shared_ptr<State>*>(data));
      const std::shared_ptr<State> state = *owner;
      const std::uint64_t id = state->proving_save;
      // The runtime's store is not ours to read here: the synced write is the proof.
      const ProofResult found =
          proof_result(synced_write(state->folder, proof_write_bytes), std::nullopt);
      on_window_thread(state, [id, found, state](State& self_) { self_.proved(state, id, found); });
    };
    proving_save = save;
    if (!::TrySubmitThreadpoolCallback(run, context, nullptr)) {
      delete context;
      proving = false;
    }
  }

  void proved(const std::shared_ptr<State>& self, std::uint64_t id, ProofResult found) {
    proving = false;
    apply(watch.proved(id, found));
    if (proof_waiting) {
      proof_waiting = false;
      prove(self, latest_save);
    }
  }

  std::uint64_t latest_save = 0;
  std::uint64_t proving_save = 0;  // set before the proof is handed to the pool

  static void CALLBACK on_timer(PTP_CALLBACK_INSTANCE, PVOID context, PTP_TIMER) {
    auto& self = *static_cast<std::shared_ptr<State>*>(context);
    self->look(self);
  }

  static void CALLBACK on_deadline(PTP_CALLBACK_INSTANCE, PVOID context, PTP_TIMER) {
    auto& self = *static_cast<std::shared_ptr<State>*>(context);
    const std::lock_guard<std::mutex> hold(self->mutex);
    if (self->stopping) return;
    on_window_thread(
        self, [](State& state) { state.apply(state.watch.expire(SaveWatch::Clock::now())); });
  }
};

FolderWatch::FolderWatch(std::wstring folder, SaveStatus start, WindowTaskQueue& tasks,
                         std::function<void(SaveStatus)> tell)
    : state_(std::make_shared<State>(std::move(folder), start, tasks, std::move(tell))) {
  if (!state_->watch.watching()) return;
  state_->timer = ::CreateThreadpoolTimer(&State::on_timer, &state_, nullptr);
  state_->deadline = ::CreateThreadpoolTimer(&State::on_deadline, &state_, nullptr);
  // Without a timer the page keeps its start status: saving, as before.
  if (state_->timer != nullptr) state_->arm();
}

void FolderWatch::saved() {
  State& state = *state_;
  if (!state.watch.watching()) return;
  state.latest_save = state.watch.saved(SaveWatch::Clock::now());
  state.arm_deadline();
  if (state.proving) {
    state.proof_waiting = true;
    return;
  }
  state.prove(state_, state.latest_save);
}

FolderWatch::~FolderWatch() {
  state_->stopped = true;
  {
    const std::lock_guard<std::mutex> hold(state_->mutex);
    state_->stopping = true;
    for (PTP_TIMER each : {state_->timer, state_->deadline}) {
      if (each != nullptr) ::SetThreadpoolTimer(each, nullptr, 0, 0);
    }
  }
  for (PTP_TIMER each : {state_->timer, state_->deadline}) {
    if (each == nullptr) continue;
    ::WaitForThreadpoolTimerCallbacks(each, TRUE);
    ::CloseThreadpoolTimer(each);
  }
  // A proof still under way holds the state itself and finds it stopped.
}

}  // namespace murbo::win
