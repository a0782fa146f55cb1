#include "core/perfect_hash.hpp"

#include <algorithm>
#include <numeric>

namespace murbo {

std::uint64_t perfect_hash_mix(std::string_view key, std::uint32_t seed) {
  // FNV-1a over the bytes, started from the seed, then a splitmix64 finish so
  // that nearby seeds give unrelated slots.
  std::uint64_t h =
      0xcbf29ce484222325ULL ^ (static_cast<std::uint64_t>(seed) * 0x9e3779b97f4a7c15ULL);
  for (unsigned char c : key) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  h ^= h >> 30;
  h *= 0xbf58476d1ce4e5b9ULL;
  h ^= h >> 27;
  h *= 0x94d049bb133111ebULL;
  h ^= h >> 31;
  return h;
}

std::size_t perfect_hash_slot(std::string_view key, std::span<const std::uint32_t> seeds,
                              std::size_t slot_count) {
  if (seeds.empty() || slot_count == 0) return 0;
  const std::uint32_t seed = seeds[perfect_hash_mix(key, 0) % seeds.size()];
  return perfect_hash_mix(key, seed) % slot_count;
}

std::optional<PerfectHashLayout> build_perfect_hash(std::span<const std::string_view> keys) {
  const std::size_t n = keys.size();
  PerfectHashLayout layout;
  layout.slot_of.assign(n, 0);
  if (n == 0) return layout;

  {
    std::vector<std::string_view> sorted(keys.begin(), keys.end());
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return std::nullopt;
  }

  // About four keys a bucket keeps the seed table small; the largest buckets
  // are placed first, while most slots are still free.
  const std::size_t bucket_count = (n + 3) / 4;
  std::vector<std::vector<std::size_t>> buckets(bucket_count);
  for (std::size_t i = 0; i < n; ++i)
    buckets[perfect_hash_mix(keys[i], 0) % bucket_count].push_back(i);
  std::vector<std::size_t> order(bucket_count);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return buckets[a].size() > buckets[b].size();
  });

  layout.seeds.assign(bucket_count, 0);
  std::vector<bool> taken(n, false);
  std::vector<std::size_t> trial;
  constexpr std::uint32_t max_seed = 1u << 24;
  for (std::size_t b : order) {
    const auto& members = buckets[b];
    if (members.empty()) continue;
    bool placed = false;
    for (std::uint32_t seed = 1; seed < max_seed && !placed; ++seed) {
      trial.clear();
      bool ok = true;
      for (std::size_t i : members) {
        const std::size_t slot = perfect_hash_mix(keys[i], seed) % n;
        if (taken[slot] || std::find(trial.begin(), trial.end(), slot) != trial.end()) {
          ok = false;
          break;
        }
        trial.push_back(slot);
      }
      if (!ok) continue;
      for (std::size_t k = 0; k < members.size(); ++k) {
        taken[trial[k]] = true;
        layout.slot_of[members[k]] = trial[k];
      }
      layout.seeds[b] = seed;
      placed = true;
    }
    if (!placed) return std::nullopt;
  }
  return layout;
}

}  // namespace murbo
