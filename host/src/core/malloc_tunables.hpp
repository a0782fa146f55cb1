#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace murbo {

// One setting of glibc's allocator, by its tunable name (what GLIBC_TUNABLES
// takes) and by the older environment variable that sets the same thing.
struct MallocTunable {
  std::string_view name;
  std::string_view value;
  std::string_view variable;
};

// For the web engine's processes: every new number repaints a few megabytes
// through offscreen buffers, above glibc's mmap threshold, and a heap that
// gives them back to the kernel at once pays the page faults again at the
// next number. Kept in the heap instead, up to 256 MiB a block, 512 MiB free.
inline constexpr std::array<MallocTunable, 2> engine_malloc_tunables{{
    {"glibc.malloc.mmap_threshold", "268435456", "MALLOC_MMAP_THRESHOLD_"},
    {"glibc.malloc.trim_threshold", "536870912", "MALLOC_TRIM_THRESHOLD_"},
}};

// The GLIBC_TUNABLES value to give the engine's processes, from the user's
// own (nullopt: not set) and the older variables the user set: the user's
// entries first and unchanged, then each of `ours` that the user set neither
// way. nullopt when there is nothing to add, so the environment stays as it is.
std::optional<std::string> merged_malloc_tunables(std::optional<std::string_view> user,
                                                  std::span<const std::string_view> variables_set,
                                                  std::span<const MallocTunable> ours);

}  // namespace murbo
