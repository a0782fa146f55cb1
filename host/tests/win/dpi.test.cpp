#include "win/dpi.hpp"

#include <gtest/gtest.h>

#include "win/window.hpp"

namespace murbo::win {
namespace {

TEST(Dpi, LogicalSizesScaleWithTheMonitorFactor) {
  struct Case {
    UINT dpi;
    int logical, physical;
  };
  const Case cases[] = {{96, 1440, 1440}, {144, 1440, 2160}, {144, 950, 1425}, {144, 800, 1200},
                        {144, 600, 900},  {120, 950, 1188},  {192, 600, 1200}};
  for (const Case& c : cases) {
    EXPECT_EQ(scale_for_dpi(c.logical, c.dpi), c.physical) << c.logical << " at " << c.dpi;
  }
  // The frame is added around the client area, more of it at a higher DPI.
  const SIZE at_96 = outer_size_for_client({800, 600}, MainWindow::style, 0, 96);
  EXPECT_GT(at_96.cx, 800);
  EXPECT_GT(at_96.cy, 600);
}

}  // namespace
}  // namespace murbo::win
