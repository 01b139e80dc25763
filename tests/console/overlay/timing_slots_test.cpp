// The timing statistics slots: created by the first reset, reset in place afterwards.
#include "timing_slots.h"

#include <gtest/gtest.h>

#include "tests/console/overlay/region.h"

namespace {

using kavo::test::differing;
using kavo::test::kSentinel;
using kavo::test::Surface;
using kavo::test::text;

// Follows the global timing slots through their life: null at first, created by reset_timers,
// cleared in place by a second reset and null again after free_timers. Both tests end with
// free_timers, because the first one expects to find the slots empty whichever test ran before it.
TEST(TimingSlots, FirstResetCreatesLaterResetsKeep) {
  for (TM* slot : timing_slots) EXPECT_EQ(slot, nullptr);
  Surface s(800, 100);
  draw_timing_slot0(s.dc);
  draw_timing_slot1(s.dc);
  draw_timing_slot2(s.dc);
  EXPECT_EQ(s.count(kSentinel), 800 * 100);  // empty slots draw nothing

  reset_timers();
  TM* first[TIMING_SLOT_COUNT];
  for (int k = 0; k < TIMING_SLOT_COUNT; ++k) {
    first[k] = timing_slots[k];
    ASSERT_NE(first[k], nullptr) << k;
    ASSERT_NE(first[k]->mv, nullptr) << k;
    EXPECT_EQ(first[k]->mv->n, TIMING_WINDOW);
    // One sample per slot gives the second reset something to clear, and leaves a window count of
    // 1 to recognise afterwards.
    first[k]->Add(500);
  }
  reset_timers();
  for (int k = 0; k < TIMING_SLOT_COUNT; ++k) {
    EXPECT_EQ(timing_slots[k], first[k]) << k;
    // The largest unsigned value is the empty minimum, since no sample can exceed it.
    EXPECT_EQ(timing_slots[k]->min, 0xFFFFFFFFu);
    EXPECT_EQ(timing_slots[k]->max, 0u);
    EXPECT_EQ(timing_slots[k]->average, 0);
    EXPECT_EQ(timing_slots[k]->now, 0u);
    EXPECT_EQ(timing_slots[k]->mv->count, 1);  // the window keeps its samples
  }
  EXPECT_EQ(jpeg_size, 0);
  free_timers();
  for (TM* slot : timing_slots) EXPECT_EQ(slot, nullptr);
}

TEST(TimingSlots, DrawPlacesAndSize) {
  reset_timers();
  EXPECT_EQ(set_jpeg_size(12345), 12345);
  Surface s(800, 100), ref(800, 100);
  draw_timing_slot0(s.dc);
  draw_timing_slot1(s.dc);
  draw_timing_slot2(s.dc);
  for (int x : {260, 500, 0}) {
    // The empty minimum 0xFFFFFFFF is printed as a signed number, hence -1.
    text(ref.dc, x, 0, "Min:  -1  Max:   0  Ave:   0 ");
    text(ref.dc, x, 20, "Now:   0 ");
  }
  text(ref.dc, 100, 40, "JPEG size:12345 ");
  EXPECT_EQ(differing(s, ref, RECT{0, 0, 800, 100}), 0);
  set_jpeg_size(0);
  free_timers();
}

}  // namespace
