#include "core/address_space.hpp"

namespace murbo {

std::optional<std::string> address_space_refusal(std::optional<std::uint64_t> limit_bytes) {
  if (!limit_bytes || *limit_bytes >= engine_address_space_bytes) return std::nullopt;
  return "the address-space limit (ulimit -v) of " + std::to_string(*limit_bytes / 1024) +
         " KiB is below the " + std::to_string(engine_address_space_bytes / 1024) +
         " KiB that the web engine reserves as it starts";
}

}  // namespace murbo
