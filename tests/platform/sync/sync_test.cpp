/*
 * Checks the semaphore's counting and the thread's start and join through their return values, and
 * uses a steady clock to tell waits that block from waits that return at once. Lower time bounds
 * sit one millisecond under the nominal wait, while upper bounds come from slack_ms.
 */
#include "platform/sync/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "timing.h"

namespace {

using Clock = std::chrono::steady_clock;

int elapsed_ms(Clock::time_point since) {
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

TEST(Semaphore, ReleaseBeyondMaximumHasNoEffect) {
  kavo::Semaphore sem(0, 2);
  EXPECT_TRUE(sem.release());
  EXPECT_TRUE(sem.release());
  EXPECT_FALSE(sem.release());
  EXPECT_EQ(sem.count(), 2);
  // Releasing zero is refused as well and leaves the count at 2, so the next wait brings it to 1.
  EXPECT_FALSE(sem.release(0));
  EXPECT_TRUE(sem.wait(0));
  EXPECT_FALSE(sem.release(2));  // 1 + 2 would pass 2: all or nothing
  EXPECT_EQ(sem.count(), 1);
  EXPECT_TRUE(sem.wait(0));
  EXPECT_FALSE(sem.wait(0));
}

TEST(Semaphore, InitialCountIsAvailable) {
  kavo::Semaphore sem(3, 5);
  EXPECT_TRUE(sem.wait(0));
  EXPECT_TRUE(sem.wait(0));
  EXPECT_TRUE(sem.wait(0));
  EXPECT_FALSE(sem.wait(0));
}

TEST(Semaphore, TimedWaitReturnsWithinItsBound) {
  kavo::Semaphore sem(0, 1);
  auto start = Clock::now();
  EXPECT_FALSE(sem.wait(0));
  EXPECT_LT(elapsed_ms(start), kavo::test::slack_ms(5));
  start = Clock::now();
  EXPECT_FALSE(sem.wait(30));
  int waited = elapsed_ms(start);
  EXPECT_GE(waited, 29);
  EXPECT_LT(waited, kavo::test::slack_ms(30));
}

TEST(Semaphore, WaiterWakesAtOnceOnRelease) {
  kavo::Semaphore sem(0, 1);
  // Stays -1 if the wait fails, which the lower bound below then catches.
  std::atomic<int> woke_after{-1};
  kavo::Thread waiter;
  // Taken before the thread starts, so the measured time includes the whole 20 ms sleep before the
  // release.
  auto start = Clock::now();
  ASSERT_TRUE(waiter.start([&] {
    if (sem.wait(kInfinite)) woke_after = elapsed_ms(start);
  }));
  Sleep(20);
  EXPECT_TRUE(sem.release());
  waiter.join();
  EXPECT_GE(woke_after.load(), 19);
  EXPECT_LT(woke_after.load(), kavo::test::slack_ms(20));
}

TEST(Thread, StartsOnceAndJoins) {
  std::atomic<int> runs{0};
  kavo::Thread t;
  EXPECT_FALSE(t.running());
  ASSERT_TRUE(t.start([&] {
    ++runs;
    Sleep(10);
  }));
  // A second start is refused until the thread is joined, and the final count of 1 shows its
  // function never ran.
  EXPECT_FALSE(t.start([&] { ++runs; }));
  t.join();
  EXPECT_FALSE(t.running());
  t.join();
  EXPECT_EQ(runs.load(), 1);
}

}  // namespace
