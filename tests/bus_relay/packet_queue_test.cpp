/*
 * Checks a bounded ring of fixed-size record slots, in two shapes: 50 slots of 35 bytes and 1024
 * slots of 12. Put answers the number of bytes stored, or 0 when the ring is full; Get's second
 * argument is a wait in milliseconds, and its result is the stored length. Records carry counted
 * byte patterns, so a lost, torn or reordered one shows in a plain comparison. Some tests also
 * look at the queue's private semaphore, which has to stay in step with the records, and the last
 * ones run Put on other threads.
 */
#include "packet_queue.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "timing.h"

namespace {

using I2cQueue = PacketQueue<50, 35>;
using CanQueue = PacketQueue<1024, 12>;

// The queue's arrivals semaphore, reached without changing the class: an explicit instantiation
// may name a private member, and the friend it defines hands the pointer out.
template <typename Tag, typename Tag::type Member>
struct Expose {
  // Defined only when the template is instantiated, and found through its Tag argument.
  friend typename Tag::type member(Tag) { return Member; }
};
// Declares member() ahead of its definition, so that arrivals() can call it by argument-dependent
// lookup.
struct I2cArrivals {
  using type = kavo::Semaphore I2cQueue::*;
  friend type member(I2cArrivals);
};
struct CanArrivals {
  using type = kavo::Semaphore CanQueue::*;
  friend type member(CanArrivals);
};
// These two instantiations create the bodies of member(); without them arrivals() would compile
// but not link.
template struct Expose<I2cArrivals, &I2cQueue::arrivals_>;
template struct Expose<CanArrivals, &CanQueue::arrivals_>;

kavo::Semaphore& arrivals(I2cQueue& q) { return q.*member(I2cArrivals{}); }
kavo::Semaphore& arrivals(CanQueue& q) { return q.*member(CanArrivals{}); }

// Bytes count up from the seed and wrap at 256: seed 250 gives 250 to 255, then 0.
template <int N>
std::array<uint8_t, N> pattern(uint8_t seed) {
  std::array<uint8_t, N> a;
  for (int i = 0; i < N; ++i) a[i] = static_cast<uint8_t>(seed + i);
  return a;
}

TEST(PacketQueue, CutsRecordsToTheSlotSize) {
  auto q = std::make_unique<I2cQueue>();
  auto src = pattern<40>(1);
  struct Case {
    int32_t len;
    int32_t stored;
  };
  // A length of -1 stands for a whole slot. The source has 40 bytes, so even the uncut length
  // reads within it.
  for (Case c : {Case{40, 35}, Case{-1, 35}, Case{35, 35}, Case{34, 34}}) {
    SCOPED_TRACE(c.len);
    ASSERT_EQ(q->Put(src.data(), c.len), c.stored);
    std::array<uint8_t, 40> dst;
    dst.fill(0xEE);
    ASSERT_EQ(q->Get(dst.data(), 0), c.stored);
    EXPECT_EQ(std::memcmp(dst.data(), src.data(), c.stored), 0);
    EXPECT_EQ(dst[c.stored], 0xEE);  // never more than slot_size bytes copied
  }
}

TEST(PacketQueue, ShortRecordLeavesTheRestOfTheDestination) {
  auto q = std::make_unique<I2cQueue>();
  const uint8_t rec[3] = {7, 8, 9};
  ASSERT_EQ(q->Put(rec, 3), 3);
  std::array<uint8_t, 35> dst;
  dst.fill(0xAA);
  ASSERT_EQ(q->Get(dst.data(), 35), 3);
  EXPECT_EQ(dst[0], 7);
  EXPECT_EQ(dst[2], 9);
  for (int i = 3; i < 35; ++i) EXPECT_EQ(dst[i], 0xAA) << i;

  // A record of length 0 is stored like any other and comes out with result 0.
  ASSERT_EQ(q->Put(rec, 0), 0);
  EXPECT_EQ(q->count(), 1);
  // An empty queue answers 0 too, so only count() shows that a record was taken here.
  EXPECT_EQ(q->Get(dst.data(), 0), 0);
  EXPECT_EQ(q->count(), 0);
}

template <typename Q>
void expect_full_queue_drops_newest() {
  auto q = std::make_unique<Q>();
  for (int i = 0; i < Q::capacity; ++i) {
    // Seeds repeat every 256 records: in the 1024-slot queue, record 256 has the bytes of record
    // 0.
    auto rec = pattern<Q::slot_size>(static_cast<uint8_t>(i));
    ASSERT_EQ(q->Put(rec.data(), Q::slot_size), Q::slot_size);
  }
  EXPECT_EQ(arrivals(*q).count(), Q::capacity);
  // A consumer that has taken its arrival and not yet its record (the first step of Get): the
  // queue is still full, and a semaphore at its maximum no longer hides a stray release.
  ASSERT_TRUE(arrivals(*q).wait(0));
  auto extra = pattern<Q::slot_size>(0xF0);
  EXPECT_EQ(q->Put(extra.data(), Q::slot_size), 0);
  EXPECT_EQ(q->count(), Q::capacity);
  // A refused Put that still released the semaphore would bring this back to capacity.
  EXPECT_EQ(arrivals(*q).count(), Q::capacity - 1);
  // One arrival is already gone, so with 50 slots the last Get finds the semaphore at 0. It must
  // still hand out the record that is there, rather than trust the semaphore alone.
  for (int i = 0; i < Q::capacity; ++i) {
    std::array<uint8_t, Q::slot_size> dst{};
    ASSERT_EQ(q->Get(dst.data(), 0), Q::slot_size);
    ASSERT_EQ(dst, pattern<Q::slot_size>(static_cast<uint8_t>(i))) << i;
  }
  std::array<uint8_t, Q::slot_size> dst{};
  EXPECT_EQ(q->Get(dst.data(), 0), 0);
  EXPECT_EQ(arrivals(*q).count(), 0);
}

TEST(PacketQueue, FullQueueDropsTheNewRecord) {
  expect_full_queue_drops_newest<I2cQueue>();
  expect_full_queue_drops_newest<CanQueue>();
}

TEST(PacketQueue, EmptyGetReturnsZeroAfterItsWait) {
  auto q = std::make_unique<I2cQueue>();
  std::array<uint8_t, 35> dst;
  dst.fill(0x55);
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(q->Get(dst.data(), 0), 0);
  auto no_wait = std::chrono::steady_clock::now() - t0;
  t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(q->Get(dst.data(), 35), 0);
  auto waited = std::chrono::steady_clock::now() - t0;
  EXPECT_LT(no_wait, std::chrono::milliseconds(kavo::test::slack_ms(0)));
  // The lower bound is 5 ms under the 35 ms asked for, which tolerates a wait that ends slightly
  // early.
  EXPECT_GE(waited, std::chrono::milliseconds(30));
  EXPECT_LT(waited, std::chrono::milliseconds(kavo::test::slack_ms(35)));
  for (uint8_t b : dst) EXPECT_EQ(b, 0x55);
}

TEST(PacketQueue, GetWakesWhenARecordArrives) {
  auto q = std::make_unique<CanQueue>();
  auto rec = pattern<12>(3);
  std::thread producer([&] { q->Put(rec.data(), 12); });
  std::array<uint8_t, 12> dst{};
  int got = 0;
  ASSERT_TRUE(kavo::test::wait_until([&] { return (got = q->Get(dst.data(), 1000)) != 0; }, 2000));
  producer.join();
  EXPECT_EQ(got, 12);
  EXPECT_EQ(dst, rec);
}

TEST(PacketQueue, IndicesWrapAfterCapacityPutsAndGets) {
  auto q = std::make_unique<I2cQueue>();
  std::array<uint8_t, 35> dst{};
  // Keep two records in hand so the ring wraps with records on both sides of slot 0.
  uint8_t next_in = 0, next_out = 0;
  for (int i = 0; i < 2; ++i, ++next_in) ASSERT_EQ(q->Put(pattern<35>(next_in).data(), 35), 35);
  // 2 + 48 puts fill slots 0 to 49 once, and the gets trail by two until the loop below drains
  // them. Both indices have then moved 50 steps and are back at 0, so the record with seed 99
  // reuses slot 0.
  for (int i = 0; i < 48; ++i, ++next_in, ++next_out) {
    ASSERT_EQ(q->Put(pattern<35>(next_in).data(), 35), 35);
    ASSERT_EQ(q->Get(dst.data(), 0), 35);
    ASSERT_EQ(dst, pattern<35>(next_out));
  }
  for (int i = 0; i < 2; ++i, ++next_out) {
    ASSERT_EQ(q->Get(dst.data(), 0), 35);
    ASSERT_EQ(dst, pattern<35>(next_out));
  }
  EXPECT_EQ(q->head(), 0);
  EXPECT_EQ(q->tail(), 0);
  EXPECT_EQ(q->count(), 0);
  ASSERT_EQ(q->Put(pattern<35>(99).data(), 35), 35);
  ASSERT_EQ(q->Get(dst.data(), 0), 35);
  EXPECT_EQ(dst, pattern<35>(99));
}

TEST(PacketQueue, ProducersAndOneConsumerKeepEveryRecordInOrder) {
  auto q = std::make_unique<CanQueue>();
  // 2 * 400 = 800 records fit in 1024 slots even if the consumer never runs, so no Put can be
  // refused.
  constexpr int kPerProducer = 400;  // two producers: never more than capacity in flight
  auto produce = [&](uint8_t id) {
    for (int i = 0; i < kPerProducer; ++i) {
      uint8_t rec[12] = {id, static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8)};
      q->Put(rec, 12);
    }
  };
  std::thread a(produce, 1), b(produce, 2);
  // Next number expected from each producer, indexed by its id, 1 or 2. Order is promised per
  // producer; how the two interleave is open.
  int next[3] = {0, 0, 0};
  int taken = 0;
  ASSERT_TRUE(kavo::test::wait_until(
      [&] {
        uint8_t dst[12];
        // With a single consumer, a count above 0 cannot fall before the Get, so a zero wait is
        // enough.
        while (q->count() > 0) {
          if (q->Get(dst, 0) != 12) return false;
          int seq = dst[1] | dst[2] << 8;
          // A record out of order is used up without being counted, so taken can no longer reach
          // 800 and the wait fails.
          if (seq != next[dst[0]]++) return false;
          ++taken;
        }
        return taken == 2 * kPerProducer;
      },
      5000));
  a.join();
  b.join();
}

}  // namespace
