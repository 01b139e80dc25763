#include "platform/mmtimer/mmtimer.h"

#include <gtest/gtest.h>

#include "platform/sync/sync.h"

namespace {

TEST(MmTimer, CountsMillisecondsMonotonically) {
  uint32_t a = timeGetTime();
  Sleep(20);
  uint32_t b = timeGetTime();
  EXPECT_GE(b - a, 19u);
  EXPECT_LT(b - a, 1000u);
  EXPECT_EQ(timeBeginPeriod(1), TIMERR_NOERROR);
  EXPECT_EQ(timeEndPeriod(1), TIMERR_NOERROR);
}

TEST(MmTimer, OffsetFromEnvironmentWraps) {
  // Must be set before the first call in this process (each test is its own process).
  setenv("KAVO_TIMER_OFFSET_MS", "4294967000", 1);
  uint32_t a = timeGetTime();
  Sleep(5);
  uint32_t b = timeGetTime();
  EXPECT_GE(static_cast<uint32_t>(b - a), 4u);
  EXPECT_LT(static_cast<uint32_t>(b - a), 1000u);
}

}  // namespace
