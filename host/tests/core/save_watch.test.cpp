#include "core/save_watch.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace murbo {
namespace {

TEST(SaveWatch, JudgesTheFreeSpaceWithoutWritingWhenItCan) {
  struct Case {
    FolderSpace space;
    SpaceVerdict verdict;
  };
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
  const std::vector<Case> cases = {
      {{ample_free_bytes, false}, false, false, true},
      {{std::uint64_t{1} << 40, true}, true, false, false},
      {{0, false}, true, true, true},
      {{0, false}, false, true, false},
      {{std::nullopt, false}, false, true, false},
  };
  for (const Case& c : cases) {
    bool wrote = false;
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
  const std::vector<std::pair<bool, std::optional<SaveStatus>>> steps = {
      {true, std::nullopt},       {false, SaveStatus::disk_full}, {false, std::nullopt},
      {true, SaveStatus::saving}, {true, std::nullopt},           {false, SaveStatus::disk_full},
  };
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(watch.observe(steps[i].first), steps[i].second) << "step " << i;
  }
  EXPECT_EQ(watch.status(), SaveStatus::disk_full);
}

TEST(SaveWatch, AWindowWithoutTheGameNeverComesToSave) {
  SaveWatch watch(/*holds_game=*/false);
  EXPECT_EQ(watch.status(), SaveStatus::held_elsewhere);
  EXPECT_FALSE(watch.watching());
  EXPECT_EQ(watch.observe(true), std::nullopt);
  EXPECT_EQ(watch.observe(false), std::nullopt);
  EXPECT_EQ(watch.status(), SaveStatus::held_elsewhere);
}

}  // namespace
}  // namespace murbo
