#include "win/icon.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace murbo::win {
namespace {

// A 16 x 16 picture, opaque white.
RgbaImage opaque_square() {
  return {16, 16, std::vector<std::uint8_t>(std::size_t{16} * 16 * 4, 0xFF)};
}

TEST(WindowIcon, AProgramWithoutIconGroup32512GetsNoIcon) {
  // This test program carries no icon resources.
  const IconLoad load = load_default_window_icon();
  EXPECT_FALSE(load.image);
  EXPECT_EQ(load.error, "icon group 32512 could not be loaded");
}

TEST(WindowIcon, AnRgbaImageBecomesAnIconOfItsSize) {
  const UniqueIcon icon = make_window_icon(opaque_square());
  ASSERT_TRUE(icon);
  ICONINFO info{};
  ASSERT_TRUE(::GetIconInfo(icon.get(), &info));
  const UniqueBitmap color(info.hbmColor);
  const UniqueBitmap mask(info.hbmMask);
  BITMAP bitmap{};
  ASSERT_TRUE(::GetObjectW(color.get(), sizeof bitmap, &bitmap));
  EXPECT_EQ(bitmap.bmWidth, 16);
  EXPECT_EQ(bitmap.bmHeight, 16);
  EXPECT_EQ(bitmap.bmBitsPixel, 32);

  RgbaImage wrong = opaque_square();
  wrong.pixels.pop_back();
  EXPECT_FALSE(make_window_icon(wrong));
}

}  // namespace
}  // namespace murbo::win
