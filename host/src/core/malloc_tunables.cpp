#include "core/malloc_tunables.hpp"

#include <algorithm>

namespace murbo {
namespace {

// Whether `list` ("name=value:name=value", as glibc reads it) sets `name`.
bool sets(std::string_view list, std::string_view name) {
  while (!list.empty()) {
    const auto end = std::min(list.find(':'), list.size());
    const auto entry = list.substr(0, end);
    if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=') {
      return true;
    }
    list.remove_prefix(std::min(end + 1, list.size()));
  }
  return false;
}

}  // namespace

std::optional<std::string> merged_malloc_tunables(std::optional<std::string_view> user,
                                                  std::span<const std::string_view> variables_set,
                                                  std::span<const MallocTunable> ours) {
  const std::string_view own = user.value_or("");
  std::string added;
  for (const auto& tunable : ours) {
    if (sets(own, tunable.name)) continue;
    if (std::ranges::find(variables_set, tunable.variable) != variables_set.end()) continue;
    if (!added.empty()) added += ':';
    added.append(tunable.name).append("=").append(tunable.value);
  }
  if (added.empty()) return std::nullopt;
  // glibc skips empty entries, so a separator after one of the user's own is harmless.
  if (own.empty() || own.ends_with(':')) return std::string(own) + added;
  return std::string(own) + ":" + added;
}

}  // namespace murbo
