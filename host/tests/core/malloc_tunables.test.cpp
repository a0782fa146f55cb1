#include "core/malloc_tunables.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murbo {
namespace {

constexpr std::string_view ours =
    "glibc.malloc.mmap_threshold=268435456:glibc.malloc.trim_threshold=536870912";

TEST(MallocTunables, TheUsersOwnSettingsStayAndComeFirst) {
  struct Case {
    std::optional<std::string_view> user;
    std::vector<std::string_view> variables;
    std::optional<std::string> want;
  };
  const std::vector<Case> cases = {
      {std::nullopt, {}, std::string(ours)},
      {"", {}, std::string(ours)},
      // Another tunable of the user's: kept, ours after it.
      {"glibc.malloc.tcache_count=0", {}, "glibc.malloc.tcache_count=0:" + std::string(ours)},
      {"glibc.malloc.check=3:", {}, "glibc.malloc.check=3:" + std::string(ours)},
      // One of ours set by the user, in either place: theirs alone counts.
      {"glibc.malloc.mmap_threshold=65536", {},
       "glibc.malloc.mmap_threshold=65536:glibc.malloc.trim_threshold=536870912"},
      {"a=1:glibc.malloc.trim_threshold=0", {},
       "a=1:glibc.malloc.trim_threshold=0:glibc.malloc.mmap_threshold=268435456"},
      {std::nullopt, {"MALLOC_TRIM_THRESHOLD_"}, "glibc.malloc.mmap_threshold=268435456"},
      {"glibc.malloc.mmap_threshold=1", {"MALLOC_TRIM_THRESHOLD_"}, std::nullopt},
      {std::nullopt, {"MALLOC_MMAP_THRESHOLD_", "MALLOC_TRIM_THRESHOLD_"}, std::nullopt},
      {ours, {}, std::nullopt},
      // Names that merely begin like ours, or lack a value, set nothing.
      {"glibc.malloc.mmap_threshold_x=1:glibc.malloc.trim_threshold", {},
       "glibc.malloc.mmap_threshold_x=1:glibc.malloc.trim_threshold:" + std::string(ours)},
      {"x.glibc.malloc.mmap_threshold=1", {}, "x.glibc.malloc.mmap_threshold=1:" + std::string(ours)},
      // Variables other than the two are not ours to read.
      {std::nullopt, {"MALLOC_ARENA_MAX"}, std::string(ours)},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(std::string(each.user.value_or("(unset)")));
    EXPECT_EQ(merged_malloc_tunables(each.user, each.variables, engine_malloc_tunables), each.want);
  }
}

}  // namespace
}  // namespace murbo
