#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace murbo::win {

// Bytes from the system's preferred cryptographic generator (BCryptGenRandom).
// Throws std::runtime_error when the generator fails.
void fill_system_random(std::uint8_t* bytes, std::size_t count);

template <std::size_t N>
std::array<std::uint8_t, N> system_random_bytes() {
  std::array<std::uint8_t, N> bytes{};
  fill_system_random(bytes.data(), bytes.size());
  return bytes;
}

}  // namespace murbo::win
