#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace murbo {

// Hash-and-displace minimal perfect hash. A key first picks a bucket with
// seed 0, then its slot with that bucket's seed. The build tool finds the
// seeds; lookup is two hashes and one comparison.

std::uint64_t perfect_hash_mix(std::string_view key, std::uint32_t seed);

// Slot of `key` among `slot_count` slots; 0 when there are no slots or seeds.
std::size_t perfect_hash_slot(std::string_view key, std::span<const std::uint32_t> seeds,
                              std::size_t slot_count);

struct PerfectHashLayout {
  std::vector<std::uint32_t> seeds;
  std::vector<std::size_t> slot_of;  // slot_of[i] is the slot of keys[i]
};

// nullopt if keys repeat (no perfect hash exists) or no seeds were found.
std::optional<PerfectHashLayout> build_perfect_hash(std::span<const std::string_view> keys);

}  // namespace murbo
