#include "win/icon_pixels.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace murbo::win {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A reader that counts its calls, so a test can see whether the mask was used.
struct MaskSource {
  std::optional<Bytes> mask;
  int reads = 0;
  MaskReader reader() {
    return [this] {
      ++reads;
      return mask;
    };
  }
};

TEST(IconPixels, AlphaOfItsOwnIsKeptAndTheMaskIsNotRead) {
  // 2 x 1: an opaque blue pixel and a half-transparent red one, in BGRA.
  MaskSource source{Bytes(8, 0xFF)};
  const auto image =
      icon_bits_to_rgba(2, 1, {0xFF, 0x00, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0x80}, source.reader());
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 2);
  EXPECT_EQ(image->height, 1);
  EXPECT_EQ(image->pixels, (Bytes{0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x80}));
  EXPECT_EQ(source.reads, 0);
}

TEST(IconPixels, OneNonZeroAlphaAnywhereKeepsEveryAlpha) {
  // Only the last pixel has alpha: the fully transparent others stay so.
  Bytes color(std::size_t{4} * 4, 0x10);
  for (std::size_t p = 0; p < 4; ++p) color[p * 4 + 3] = 0;
  color[15] = 1;
  MaskSource source{Bytes(16, 0)};
  const auto image = icon_bits_to_rgba(2, 2, color, source.reader());
  ASSERT_TRUE(image);
  EXPECT_EQ(source.reads, 0);
  EXPECT_EQ(image->pixels[3], 0);
  EXPECT_EQ(image->pixels[15], 1);
}

TEST(IconPixels, WithoutAlphaTheMaskDecides) {
  // 3 x 1 without alpha; the mask marks the middle pixel transparent
  // (non-zero first byte). Only the first byte of a mask pixel counts.
  MaskSource source{Bytes{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x12, 0x34, 0x56}};
  const auto image = icon_bits_to_rgba(
      3, 1, {0x01, 0x02, 0x03, 0x00, 0x04, 0x05, 0x06, 0x00, 0x07, 0x08, 0x09, 0x00},
      source.reader());
  ASSERT_TRUE(image);
  EXPECT_EQ(source.reads, 1);
  EXPECT_EQ(image->pixels,
            (Bytes{0x03, 0x02, 0x01, 0xFF, 0x06, 0x05, 0x04, 0x00, 0x09, 0x08, 0x07, 0xFF}));
}

TEST(IconPixels, RefusesBuffersThatDoNotFitTheSizeOrAMissingMask) {
  struct Case {
    const char* what;
    int width, height;
    Bytes color;
    std::optional<Bytes> mask;
  };
  const Case cases[] = {
      {"colour too short", 2, 2, Bytes(12, 0xFF), Bytes(16, 0)},
      {"colour too long", 1, 1, Bytes(8, 0xFF), Bytes(4, 0)},
      {"zero width", 0, 1, Bytes{}, Bytes{}},
      {"negative height", 1, -1, Bytes(4, 0xFF), Bytes(4, 0)},
      {"mask unreadable", 1, 1, Bytes{1, 2, 3, 0}, std::nullopt},
      {"mask too short", 2, 1, Bytes(8, 0), Bytes(4, 0)},
  };
  for (const Case& c : cases) {
    MaskSource source{c.mask};
    EXPECT_FALSE(icon_bits_to_rgba(c.width, c.height, c.color, source.reader())) << c.what;
  }
}

TEST(IconPixels, SwapIsItsOwnInverseAndLeavesGreenAndAlpha) {
  Bytes pixels{1, 2, 3, 4, 5, 6, 7, 8};
  swap_red_blue(pixels);
  EXPECT_EQ(pixels, (Bytes{3, 2, 1, 4, 7, 6, 5, 8}));
  swap_red_blue(pixels);
  EXPECT_EQ(pixels, (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
}

}  // namespace
}  // namespace murbo::win
