/*
 * Tests how a window gets the lock that lets it save. Two tables cover the single decisions,
 * next_lock_step for one try and lock_file_action for what lies at the lock's path. The last test
 * runs wait_for_lock, which calls back for a try, a pause and the elapsed time, so the whole wait
 * runs on a simulated clock without sleeping.
 */
#include "core/game_lock_rules.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace murbo {
namespace {

using std::chrono::milliseconds;

TEST(GameLockRules, OnlyALockThisWindowHoldsLetsItSave) {
  struct Case {
    LockTry found;
    milliseconds waited;
    LockStep step;
  };
  const std::vector<Case> cases = {
      {LockTry::taken, milliseconds{0}, LockStep::save},
      // Taken at the last try of the wait: still this window's.
      {LockTry::taken, lock_wait_limit + milliseconds{1}, LockStep::save},
      // Held: a window closed just before may still be ending its engine.
      {LockTry::busy, milliseconds{0}, LockStep::try_again},
      {LockTry::busy, lock_wait_limit - milliseconds{1}, LockStep::try_again},
      {LockTry::busy, lock_wait_limit, LockStep::not_saving},
      // A lock that cannot be had is nobody's: never saving, never waited for.
      {LockTry::refused, milliseconds{0}, LockStep::not_saving},
      {LockTry::refused, lock_wait_limit, LockStep::not_saving},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(next_lock_step(c.found, c.waited), c.step)
        << static_cast<int>(c.found) << " after " << c.waited.count() << " ms";
  }
}

TEST(GameLockRules, ALockFileThatIsNotAFileOfTheUserIsReplacedUnlessThatLosesSomething) {
  struct Case {
    LockFileKind kind;
    LockFileAction action;
  };
  // The two folder kinds differ: empty_folder is removed before the replacement, while folder is
  // refused, so nothing in it is lost.
  const std::vector<Case> cases = {
      {LockFileKind::missing, LockFileAction::use},
      {LockFileKind::own_file, LockFileAction::use},
      {LockFileKind::foreign_file, LockFileAction::replace},
      {LockFileKind::link, LockFileAction::replace},
      {LockFileKind::other, LockFileAction::replace},
      {LockFileKind::empty_folder, LockFileAction::remove_then_replace},
      {LockFileKind::folder, LockFileAction::refuse},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lock_file_action(c.kind), c.action) << static_cast<int>(c.kind);
  }
}

TEST(GameLockRules, AWindowTriesAgainUntilTheLockIsItsOrTheWaitIsOver) {
  struct Case {
    const char* what;
    std::vector<LockTry> tries;  // the last one repeats
    bool stops_early;            // the window closes at the first pause
    bool saves;
    std::size_t tries_made;
  };
  // One try comes before the first pause and one after each pause. This count holds only while the
  // limit is a whole multiple of the interval: 1000 ms at 100 ms gives 11 tries, but 1000 ms at
  // 300 ms would divide to 4 although the fifth try, at 1200 ms, is the first past the limit.
  const std::size_t all_tries = lock_wait_limit / lock_retry_interval + 1;
  const std::vector<Case> cases = {
      {"free", {LockTry::taken}, false, true, 1},
      {"let go of after three tries",
       {LockTry::busy, LockTry::busy, LockTry::busy, LockTry::taken},
       false,
       true,
       4},
      {"kept for good", {LockTry::busy}, false, false, all_tries},
      {"refused", {LockTry::refused}, false, false, 1},
      {"held, and the window closes", {LockTry::busy}, true, false, 1},
  };
  for (const Case& c : cases) {
    // made counts every try, while the index stops at the last entry, so a list of one busy stands
    // for a lock that is never let go.
    std::size_t made = 0;
    milliseconds clock{0};
    const bool saves = wait_for_lock([&] { return c.tries[std::min(made++, c.tries.size() - 1)]; },
                                     [&] {
                                       // Time moves only here, so the number of pauses alone
                                       // decides when the wait is over. Returning false ends the
                                       // wait without another try.
                                       clock += lock_retry_interval;
                                       return !c.stops_early;
                                     },
                                     [&] { return clock; });
    EXPECT_EQ(saves, c.saves) << c.what;
    EXPECT_EQ(made, c.tries_made) << c.what;
  }
}

}  // namespace
}  // namespace murbo
