#include "platform/mmtimer/mmtimer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "fresh_process.h"
#include "platform/sync/sync.h"
#include "timer_offset.h"
#include "timing.h"

namespace {

TEST(MmTimer, CountsMillisecondsMonotonically) {
  uint32_t a = timeGetTime();
  Sleep(20);
  uint32_t b = timeGetTime();
  EXPECT_GE(b - a, 19u);
  EXPECT_LT(b - a, static_cast<uint32_t>(kavo::test::slack_ms(20)));
  EXPECT_EQ(timeBeginPeriod(1), TIMERR_NOERROR);
  EXPECT_EQ(timeEndPeriod(1), TIMERR_NOERROR);
}

// Reads the timer just before its wrap and again after it: it counts on through zero.
void expect_counts_across_the_wrap() {
  const uint32_t a = timeGetTime();
  Sleep(30);
  const uint32_t b = timeGetTime();
  EXPECT_GE(a, 0xFFFFFFFFu - 1000u) << "not near the wrap";
  EXPECT_LT(b, 1000u) << "did not wrap";
  EXPECT_GE(static_cast<uint32_t>(b - a), 29u);
  EXPECT_LT(static_cast<uint32_t>(b - a), static_cast<uint32_t>(kavo::test::slack_ms(30)));
}

// The environment gives the offset the process starts with: the first call already has it.
TEST(MmTimer, OffsetFromEnvironmentWraps) {
  if (kavo::test::ran_in_new_process()) return;
  setenv("KAVO_TIMER_OFFSET_MS", std::to_string(kavo::test::offset_reading(0xFFFFFFFFu - 10u)).c_str(), 1);
  expect_counts_across_the_wrap();
}

TEST(MmTimer, OffsetSetWhileRunningWraps) {
  const uint32_t before = timeGetTime();
  {
    kavo::test::TimerAt at(0xFFFFFFFFu - 10u);
    expect_counts_across_the_wrap();
  }
  // The offset before is back.
  EXPECT_LT(static_cast<uint32_t>(timeGetTime() - before), static_cast<uint32_t>(kavo::test::slack_ms(30)));
}

}  // namespace
