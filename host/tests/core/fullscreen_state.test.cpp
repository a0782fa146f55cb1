/*
 * Tests the choice between entering fullscreen, leaving it and doing nothing: fullscreen_step
 * through a table of state, wish and monitor, then FullscreenTracker through a run of requests on
 * one object. The order of those requests matters, since each answer depends on the state the one
 * before it left.
 */
#include "core/fullscreen_state.hpp"

#include <gtest/gtest.h>

namespace murbo {
namespace {

using enum FullscreenAction;
using enum FullscreenState;

TEST(FullscreenState, Table) {
  struct Case {
    FullscreenState from;
    bool want;
    bool same_monitor;
    FullscreenStep step;
  };
  // With fullscreen both on and wanted, a changed monitor means entering again; with neither, it
  // changes nothing.
  const Case cases[] = {
      {normal, true, true, {enter, fullscreen}},      {normal, false, true, {none, normal}},
      {fullscreen, false, true, {leave, normal}},     {fullscreen, true, true, {none, fullscreen}},
      {fullscreen, true, false, {enter, fullscreen}},  // moved to another monitor
      {normal, false, false, {none, normal}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fullscreen_step(c.from, c.want, c.same_monitor), c.step)
        << static_cast<int>(c.from) << " want " << c.want;
  }
}

TEST(FullscreenTracker, RecordsTheNewStateAtOnce) {
  FullscreenTracker tracker;
  EXPECT_FALSE(tracker.is_fullscreen());
  EXPECT_EQ(tracker.request(false), none);
  EXPECT_EQ(tracker.request(true), enter);
  EXPECT_TRUE(tracker.is_fullscreen());
  EXPECT_EQ(tracker.request(true), none);  // repeated: nothing to do
  EXPECT_EQ(tracker.request(false), leave);
  EXPECT_FALSE(tracker.is_fullscreen());
  EXPECT_EQ(tracker.request(false), none);
}

}  // namespace
}  // namespace murbo
