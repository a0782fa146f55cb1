#include "core/address_space.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace murbo {
namespace {

TEST(AddressSpace, OnlyALimitBelowWhatTheEngineReservesIsRefused) {
  constexpr std::uint64_t kib = 1024;
  EXPECT_EQ(address_space_refusal(std::nullopt), std::nullopt);
  EXPECT_EQ(address_space_refusal(engine_address_space_bytes), std::nullopt);
  EXPECT_EQ(address_space_refusal(std::uint64_t{64} << 30), std::nullopt);
  EXPECT_EQ(address_space_refusal(4000000 * kib),
            "the address-space limit (ulimit -v) of 4000000 KiB is below the 6291456 KiB that "
            "the web engine reserves as it starts");
  EXPECT_NE(address_space_refusal(engine_address_space_bytes - 1), std::nullopt);
  EXPECT_NE(address_space_refusal(0), std::nullopt);
  // What the engine was seen to abort at must be refused.
  EXPECT_NE(address_space_refusal(5820000 * kib), std::nullopt);
}

}  // namespace
}  // namespace murbo
