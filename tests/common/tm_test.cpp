/*
 * Checks a moving average and the timing record built on it, which keeps the latest, least,
 * greatest and average value. Samples enter through Add() directly or through Stop(), which
 * measures the time since Start(). Init() or InitNamed() has to come first, since the averaging
 * window does not exist before it.
 */
#include "common/tm.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/sync/sync.h"

namespace {

TEST(MvAvr, Sequences) {
  struct Case {
    int n;
    std::vector<int> samples, averages;
  };
  const Case cases[] = {
      {3, {10, 20, 30, 40}, {10, 15, 20, 30}},
      {4, {1, 2}, {1, 1}},
      {4, {-1, -2}, {-1, -1}},
      {1, {5, 7, -3}, {5, 7, -3}},
  };
  // Until the window is full the sum is divided by the samples so far, and division truncates
  // towards zero: 1 and 2 give 1, -1 and -2 give -1.
  for (const auto& c : cases) {
    MV_avr mv;
    mv.Init(c.n);
    for (size_t i = 0; i < c.samples.size(); ++i) EXPECT_EQ(mv.Add(c.samples[i]), c.averages[i]) << i;
  }
}

TEST(Tm, InitAndReset) {
  TM tm;
  EXPECT_EQ(tm.mv, nullptr);
  EXPECT_STREQ(tm.name, "");
  tm.Init(3);
  ASSERT_NE(tm.mv, nullptr);
  EXPECT_EQ(tm.min, 0xFFFFFFFFu);
  EXPECT_EQ(tm.max, 0u);
  EXPECT_EQ(tm.Add(10), 10);
  EXPECT_EQ(tm.Add(20), 15);
  tm.Reset();
  EXPECT_EQ(tm.min, 0xFFFFFFFFu);
  EXPECT_EQ(tm.max, 0u);
  EXPECT_EQ(tm.average, 0);
  EXPECT_EQ(tm.now, 0u);
  // The window keeps its samples across a reset.
  EXPECT_EQ(tm.Add(30), 20);
  EXPECT_EQ(tm.min, 30u);
  EXPECT_EQ(tm.max, 30u);
}

TEST(Tm, UnsignedMinMaxWithLargeSample) {
  TM tm;
  tm.Init(2);
  tm.Add(5);
  tm.Add(0x80000000u);
  EXPECT_EQ(tm.min, 5u);
  EXPECT_EQ(tm.max, 0x80000000u);
  // In the average the sample counts as a negative number.
  EXPECT_LT(tm.average, 0);
}

TEST(Tm, StopWithoutStartChangesNothing) {
  TM tm;
  tm.Init(4);
  tm.Stop();
  EXPECT_EQ(tm.min, 0xFFFFFFFFu);
  EXPECT_EQ(tm.mv->count, 0);
  tm.Start();
  Sleep(5);
  tm.Stop();
  uint32_t first = tm.now;
  // The bounds allow one millisecond less than the sleep.
  EXPECT_GE(first, 4u);
  Sleep(5);
  tm.Stop();  // measures from the same start
  EXPECT_GE(tm.now, first + 4);
  EXPECT_EQ(tm.mv->count, 2);
}

TEST(Tm, InitNamedCutsLongNames) {
  TM tm;
  tm.InitNamed(2, "a name of more than fifteen");
  EXPECT_STREQ(tm.name, "a name of more ");
}

}  // namespace
