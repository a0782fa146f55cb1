/*
 * Tests how a window knows whether the game is really reaching the disk. The free functions judge
 * a folder's space and combine the two checks of a save; SaveWatch holds the status and takes in
 * looks at the folder, saves, their proofs and the passing of time. Its methods return a status
 * only when it changed. Times are passed in as arguments, so deadlines are tested without waiting.
 */
#include "core/save_watch.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace murbo {
namespace {

// The step tables hold times as plain int milliseconds, so the deadline is converted once here.
constexpr int proof_deadline_ms = static_cast<int>(proof_deadline.count());

TEST(SaveWatch, JudgesTheFreeSpaceWithoutWritingWhenItCan) {
  struct Case {
    FolderSpace space;
    SpaceVerdict verdict;
  };
  // The limit itself still counts as room: ample_free_bytes passes, one byte less needs a write
  // test. Read-only is decided before the number of free bytes is looked at.
  const std::vector<Case> cases = {
      {{ample_free_bytes, false}, SpaceVerdict::room},
      {{std::uint64_t{1} << 40, false}, SpaceVerdict::room},
      // Low or unknown: only a real write tells.
      {{ample_free_bytes - 1, false}, SpaceVerdict::write_test},
      {{0, false}, SpaceVerdict::write_test},
      {{std::nullopt, false}, SpaceVerdict::write_test},
      // A read-only mount takes nothing, whatever it says is free.
      {{std::uint64_t{1} << 40, true}, SpaceVerdict::no_room},
      {{std::nullopt, true}, SpaceVerdict::no_room},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(judge_space(c.space), c.verdict)
        << (c.space.free_bytes ? std::to_string(*c.space.free_bytes) : "unknown") << " free, "
        << (c.space.read_only ? "read-only" : "writable");
  }
}

TEST(SaveWatch, WritesToTestOnlyWhereTheLookCannotTell) {
  struct Case {
    FolderSpace space;
    bool write_succeeds;
    bool writes;
    bool takes;
  };
  // In the first two rows the write would give the opposite of the expected answer, so they would
  // fail if takes_writes used its result where the look already decides.
  const std::vector<Case> cases = {
      {{ample_free_bytes, false}, false, false, true},
      {{std::uint64_t{1} << 40, true}, true, false, false},
      {{0, false}, true, true, true},
      {{0, false}, false, true, false},
      {{std::nullopt, false}, false, true, false},
  };
  for (const Case& c : cases) {
    bool wrote = false;
    // The callback records that it ran, which separates a verdict reached by writing from one
    // reached by looking alone.
    const bool takes = takes_writes(c.space, [&] {
      wrote = true;
      return c.write_succeeds;
    });
    EXPECT_EQ(wrote, c.writes);
    EXPECT_EQ(takes, c.takes);
  }
}

TEST(SaveWatch, TellsEachChangeOnceAndNothingForRepeats) {
  SaveWatch watch(/*holds_game=*/true);
  EXPECT_EQ(watch.status(), SaveStatus::saving);
  EXPECT_TRUE(watch.watching());
  // The watch starts out as saving, so the first true is already a repeat and tells nothing.
  const std::vector<std::pair<bool, std::optional<SaveStatus>>> steps = {
      {true, std::nullopt},       {false, SaveStatus::disk_full}, {false, std::nullopt},
      {true, SaveStatus::saving}, {true, std::nullopt},           {false, SaveStatus::disk_full},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(watch.observe(steps[i].first), steps[i].second) << "step " << i;
  }
  EXPECT_EQ(watch.status(), SaveStatus::disk_full);
}

// held_elsewhere is final: neither a good nor a bad look moves the watch out of it, and watching()
// is false from the start.
TEST(SaveWatch, AWindowWithoutTheGameNeverComesToSave) {
  SaveWatch watch(/*holds_game=*/false);
  EXPECT_EQ(watch.status(), SaveStatus::held_elsewhere);
  EXPECT_FALSE(watch.watching());
  EXPECT_EQ(watch.observe(true), std::nullopt);
  EXPECT_EQ(watch.observe(false), std::nullopt);
  EXPECT_EQ(watch.status(), SaveStatus::held_elsewhere);
}

// One step of a run: what happened, and the status the page is told (or
// nothing when it did not change).
struct Step {
  // proof answers the latest save, proof_of_earlier the one before it. The fields below are shared
  // by all kinds, and play reads just those that belong to the kind at hand.
  enum Kind { save, proof, proof_of_earlier, look, clock } kind;
  ProofResult result;
  bool writable;
  int at_ms;  // save, clock: time since the run's start
  std::optional<SaveStatus> told;
};

using Told = std::optional<SaveStatus>;
// A save never tells a status by itself, as saved() returns only the save's number; the news comes
// from a later proof, look or clock step.
Step save_at(int ms) { return {Step::save, ProofResult::on_disk, true, ms, std::nullopt}; }
Step proof(ProofResult result, Told told = std::nullopt) {
  return {Step::proof, result, true, 0, told};
}
Step proof_of_earlier(ProofResult result) {
  return {Step::proof_of_earlier, result, true, 0, std::nullopt};
}
Step look(bool writable, Told told = std::nullopt) {
  return {Step::look, ProofResult::on_disk, writable, 0, told};
}
Step clock_at(int ms, Told told = std::nullopt) {
  return {Step::clock, ProofResult::on_disk, true, ms, told};
}

// Runs one list of steps against a fresh watch that holds the game, and compares what each step
// tells. The numbers returned by saved() are kept here, so the tables can speak of the latest or
// the earlier save without knowing them.
void play(const std::string& name, const std::vector<Step>& steps) {
  SaveWatch watch(/*holds_game=*/true);
  const SaveWatch::Clock::time_point start{};
  std::uint64_t latest = 0;
  std::uint64_t earlier = 0;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    std::optional<SaveStatus> told;
    switch (step.kind) {
      case Step::save:
        // The old number must be moved before the new one overwrites it, or a proof of the earlier
        // save would be taken for one of the latest.
        earlier = latest;
        latest = watch.saved(start + std::chrono::milliseconds(step.at_ms));
        break;
      case Step::proof:
        told = watch.proved(latest, step.result);
        break;
      case Step::proof_of_earlier:
        told = watch.proved(earlier, step.result);
        break;
      case Step::look:
        told = watch.observe(step.writable);
        break;
      case Step::clock:
        told = watch.expire(start + std::chrono::milliseconds(step.at_ms));
        break;
    }
    EXPECT_EQ(told, step.told) << name << ", step " << i;
  }
}

// Two kinds of failure clear differently. After folder_refused a good look at the folder is
// enough, while after not_committed or a missed deadline only a proof on the disk brings saving
// back, be it of the same save or a later one.
TEST(SaveWatch, FollowsTheProofOfEachSave) {
  constexpr auto full = SaveStatus::disk_full;
  constexpr auto saving = SaveStatus::saving;
  // The deadline is reached at exactly this time, not just after it: one millisecond earlier tells
  // nothing. A save at 500 moves the end to 500 + deadline, so the clock at deadline is then still
  // silent.
  constexpr int deadline = proof_deadline_ms;
  using R = ProofResult;
  const std::vector<std::pair<std::string, std::vector<Step>>> runs = {
      {"a proved save changes nothing", {save_at(0), proof(R::on_disk), clock_at(5000)}},
      {"the folder refuses the synced write: failure at once, room again clears it",
       {save_at(0), proof(R::folder_refused, full), look(true, saving)}},
      {"a look that finds the folder still refusing keeps the failure",
       {save_at(0), proof(R::folder_refused, full), look(false), look(true, saving)}},
      {"a commit that never comes: a look at the folder does not clear it, a later proved save "
       "does",
       {save_at(0), proof(R::not_committed, full), look(true), save_at(3000),
        proof(R::on_disk, saving)}},
      {"a late commit of the same save clears it",
       {save_at(0), proof(R::not_committed, full), proof(R::on_disk, saving)}},
      {"no answer by the deadline counts as not on the disk; a later answer still counts",
       {save_at(0), clock_at(deadline - 1), clock_at(deadline, full), clock_at(deadline + 1),
        proof(R::on_disk, saving)}},
      {"a newer save moves the deadline on, and the earlier proof no longer counts",
       {save_at(0), save_at(500), proof_of_earlier(R::folder_refused), clock_at(deadline),
        clock_at(500 + deadline, full)}},
      {"a later save that fails after a proved one",
       {save_at(0), proof(R::on_disk), save_at(1000), proof(R::not_committed, full)}},
      {"a full folder seen by the look, then a save proved once there is room",
       {look(false, full), save_at(0), proof(R::on_disk, saving)}},
      {"a proved save after the deadline's failure, and no further deadline",
       {save_at(0), clock_at(deadline, full), save_at(deadline + 500), proof(R::on_disk, saving),
        clock_at(9000)}},
  };
  for (const auto& [name, steps] : runs) play(name, steps);
}

TEST(SaveWatch, ASaveIsOnTheDiskOnlyWhenBothChecksSaySo) {
  struct Case {
    bool synced_write;
    std::optional<bool> committed;
    ProofResult result;
  };
  const std::vector<Case> cases = {
      {true, true, ProofResult::on_disk},
      // No store to read (Windows): the synced write is the proof.
      {true, std::nullopt, ProofResult::on_disk},
      {true, false, ProofResult::not_committed},
      // A refused write counts first: whatever the store holds, the next save may not fit.
      {false, true, ProofResult::folder_refused},
      {false, std::nullopt, ProofResult::folder_refused},
      {false, false, ProofResult::folder_refused},
  };
  // The committed value matters only once the synced write went through. Its absence is then
  // accepted as proof, unlike a false, which gives not_committed.
  for (const Case& c : cases) {
    EXPECT_EQ(proof_result(c.synced_write, c.committed), c.result)
        << c.synced_write << " " << (c.committed ? (*c.committed ? "committed" : "not") : "-");
  }
}

// Checks what the watch asks of its caller between events: until when to wait for a proof, whether
// the next look must really write, and which save's commit is still worth looking for.
TEST(SaveWatch, SaysWhatTheNextLookMustDo) {
  SaveWatch watch(/*holds_game=*/true);
  const SaveWatch::Clock::time_point start{};
  EXPECT_FALSE(watch.write_test_needed());
  EXPECT_EQ(watch.deadline(), std::nullopt);
  const std::uint64_t first = watch.saved(start);
  // The deadline counts from the time given to saved(), and it is gone once a proof of that save
  // arrives, even a bad one.
  EXPECT_EQ(watch.deadline(), start + proof_deadline);
  watch.proved(first, ProofResult::not_committed);
  // Failed: only a real write can say the folder is fine, and the commit may still come.
  EXPECT_EQ(watch.deadline(), std::nullopt);
  EXPECT_TRUE(watch.write_test_needed());
  EXPECT_EQ(watch.awaited_commit(), first);
  const std::uint64_t second = watch.saved(start + std::chrono::seconds(1));
  // A newer save ends the wait for the older one's commit, since from now on only the newer save's
  // proof counts.
  EXPECT_EQ(watch.awaited_commit(), std::nullopt);
  // A good proof also lifts the need for a write test that the failed first save had left.
  watch.proved(second, ProofResult::on_disk);
  EXPECT_FALSE(watch.write_test_needed());
}

TEST(SaveWatch, AWindowWithoutTheGameIgnoresItsSaves) {
  SaveWatch watch(/*holds_game=*/false);
  // saved() may be called here too and still returns a number, but it sets no deadline. A refused
  // proof and an hour on the clock therefore change nothing.
  const std::uint64_t id = watch.saved(SaveWatch::Clock::time_point{});
  EXPECT_EQ(watch.deadline(), std::nullopt);
  EXPECT_EQ(watch.proved(id, ProofResult::folder_refused), std::nullopt);
  EXPECT_EQ(watch.expire(SaveWatch::Clock::time_point{} + std::chrono::hours(1)), std::nullopt);
  EXPECT_EQ(watch.status(), SaveStatus::held_elsewhere);
}

}  // namespace
}  // namespace murbo
