#include "win/random.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace murbo::win {
namespace {

TEST(SystemRandom, DrawsFreshBytesEveryTime) {
  // Sixteen zero bytes, or the same bytes twice, would mean no real source.
  const auto first = system_random_bytes<16>();
  const auto second = system_random_bytes<16>();
  EXPECT_NE(first, second);
  EXPECT_NE(first, (std::array<std::uint8_t, 16>{}));
}

}  // namespace
}  // namespace murbo::win
