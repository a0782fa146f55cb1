/*
 * Draws two tokens and requires that they differ and that the first is not all zero bytes.
 */
#include "gtk/random.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace murbo::gtk {
namespace {

TEST(DrawTokenBytes, AreFreshEachTime) {
  const auto first = draw_token_bytes();
  const auto second = draw_token_bytes();
  EXPECT_NE(first, second);
  EXPECT_FALSE(std::all_of(first.begin(), first.end(), [](auto b) { return b == 0; }));
}

}  // namespace
}  // namespace murbo::gtk
