#include "win/game_lock.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "test_folder.hpp"

namespace murbo::win {
namespace {

std::wstring fresh_folder(const std::wstring& name) {
  return fresh_test_folder(L"game-lock", name);
}

std::wstring lock_in(const std::wstring& folder) { return folder + L"\\" + game_lock_name; }

void write_file(const std::wstring& name, DWORD attributes = FILE_ATTRIBUTE_NORMAL) {
  HANDLE file =
      ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, attributes, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ::WriteFile(file, "mine", 4, &written, nullptr);
  ::CloseHandle(file);
}

TEST(GameLock, TheFirstHoldsTheGameUntilItGoesAndASecondMeanwhileDoesNot) {
  const std::wstring folder = fresh_folder(L"two");
  std::optional<GameLock> first(std::in_place, folder);
  EXPECT_EQ(first->try_take(), LockTry::taken);
  GameLock second(folder);
  EXPECT_EQ(second.try_take(), LockTry::busy);
  // Held with no sharing: not even deleted under the holder.
  EXPECT_FALSE(::DeleteFileW(lock_in(folder).c_str()));
  first.reset();
  EXPECT_EQ(second.try_take(), LockTry::taken);
}

TEST(GameLock, ALockFileThatIsNotAPlainFileOfTheUserIsReplacedWhereThatLosesNothing) {
  struct Case {
    const wchar_t* what;
    std::function<void(const std::wstring& lock)> make;
    LockTry first;
  };
  const std::vector<Case> cases = {
      {L"empty-folder", [](const std::wstring& lock) { ::CreateDirectoryW(lock.c_str(), nullptr); },
       LockTry::taken},
      {L"read-only", [](const std::wstring& lock) { write_file(lock, FILE_ATTRIBUTE_READONLY); },
       LockTry::taken},
      {L"full-folder",
       [](const std::wstring& lock) {
         ::CreateDirectoryW(lock.c_str(), nullptr);
         write_file(lock + L"\\keep");
       },
       LockTry::refused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::wstring folder = fresh_folder(c.what);
    c.make(lock_in(folder));
    GameLock first(folder);
    EXPECT_EQ(first.try_take(), c.first);
    GameLock second(folder);
    // Never two windows with the game, whatever the first found.
    EXPECT_NE(second.try_take(), LockTry::taken);
    const DWORD attributes = ::GetFileAttributesW(lock_in(folder).c_str());
    if (c.first == LockTry::taken) {
      EXPECT_EQ(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY), 0u);
    } else {
      EXPECT_NE(::GetFileAttributesW((lock_in(folder) + L"\\keep").c_str()),
                INVALID_FILE_ATTRIBUTES)
          << "what was in the folder is kept";
    }
  }
}

TEST(GameLock, AFolderWhereNoLockCanBeMadeIsRefusedNotTakenForSaving) {
  GameLock lock(fresh_folder(L"none") + L"\\missing\\deeper");
  EXPECT_EQ(lock.try_take(), LockTry::refused);
  EXPECT_FALSE(wait_for_game_lock(lock));
}

TEST(GameLock, AWindowWaitsForALockLetGoOfWithinTheWaitAndGivesUpOnOneKept) {
  const std::wstring folder = fresh_folder(L"wait");
  {
    std::optional<GameLock> closing(std::in_place, folder);
    ASSERT_EQ(closing->try_take(), LockTry::taken);
    std::thread ends([&closing] {
      ::Sleep(400);
      closing.reset();
    });
    GameLock next(folder);
    EXPECT_TRUE(wait_for_game_lock(next));
    ends.join();
  }
  GameLock running(folder);
  ASSERT_EQ(running.try_take(), LockTry::taken);
  GameLock next(folder);
  const ULONGLONG start = ::GetTickCount64();
  EXPECT_FALSE(wait_for_game_lock(next));
  EXPECT_GE(::GetTickCount64() - start, static_cast<ULONGLONG>(lock_wait_limit.count()));
}

}  // namespace
}  // namespace murbo::win
