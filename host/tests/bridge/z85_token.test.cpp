#include <gtest/gtest.h>

#include <array>
#include <stdexcept>

#include "bridge/token.hpp"
#include "bridge/z85.hpp"

namespace murbo::bridge {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Z85, EncodesTheReferenceVector) {
  const Bytes hello = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  EXPECT_EQ(z85_encode(hello), "HelloWorld");
  EXPECT_EQ(z85_decode("HelloWorld"), hello);
}

TEST(Z85, RoundTripsEdgeValues) {
  const std::vector<Bytes> cases = {
      {},
      {0, 0, 0, 0},
      {0xFF, 0xFF, 0xFF, 0xFF},
      {0x00, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFE},
      {0x8E, 0x0B, 0xDD, 0x69, 0x76, 0x28, 0xB9, 0x1D, 0x8F, 0x24, 0x55, 0x87, 0xEE, 0x95, 0xC5,
       0xB0},
  };
  for (const Bytes& bytes : cases) {
    const std::string text = z85_encode(bytes);
    EXPECT_EQ(text.size(), bytes.size() / 4 * 5);
    EXPECT_EQ(z85_decode(text), bytes) << text;
  }
  EXPECT_EQ(z85_encode(Bytes{0, 0, 0, 0}), "00000");
  EXPECT_EQ(z85_encode(Bytes{0xFF, 0xFF, 0xFF, 0xFF}), "%nSc0");
}

TEST(Z85, RefusesWhatNoBytesEncodeTo) {
  EXPECT_THROW(z85_encode(Bytes{1, 2, 3}), std::invalid_argument);
  for (const char* text : {"Hell", "HelloWorl", "Hello World", "Hell\"", "hello\x80",
                           "%nSc1",  // one past 2^32 - 1
                           "#####"}) {
    EXPECT_EQ(z85_decode(text), std::nullopt) << text;
  }
}

std::array<std::uint8_t, 16> sample_bytes(std::uint8_t seed) {
  std::array<std::uint8_t, 16> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<std::uint8_t>(seed * std::size_t{37} + i);
  return bytes;
}

TEST(BridgeToken, IsTheZ85TextOfItsBytes) {
  const auto bytes = sample_bytes(3);
  const BridgeToken token(bytes);
  ASSERT_EQ(token.text().size(), BridgeToken::text_length);
  EXPECT_EQ(z85_decode(token.text()), Bytes(bytes.begin(), bytes.end()));
  EXPECT_NE(token.text(), BridgeToken(sample_bytes(4)).text());
}

TEST(BridgeToken, MatchesOnlyItsOwnText) {
  const BridgeToken token(sample_bytes(9));
  // A copy on purpose: the match is by content, not by being the token's own string.
  const std::string text = token.text();  // NOLINT(performance-unnecessary-copy-initialization)
  EXPECT_TRUE(token.matches(text));
  EXPECT_FALSE(token.matches(""));
  EXPECT_FALSE(token.matches(text.substr(0, 19)));
  EXPECT_FALSE(token.matches(text + "0"));
  // A difference at any single position is seen, first and last included.
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::string other = text;
    other[i] = other[i] == '0' ? '1' : '0';
    EXPECT_FALSE(token.matches(other)) << i;
  }
}

}  // namespace
}  // namespace murbo::bridge
