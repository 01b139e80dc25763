/*
 * Checks a bounded queue of byte messages, first from one thread and later with a putter and a
 * taker on two. The tests push messages in with Put, take them out with Get and compare lengths,
 * bytes, order and count. Both calls return a length, so 0 alone is ambiguous: it can mean a
 * refused message, a stored empty one or a wait that ran out, and Count tells these apart. Upper
 * time limits come from slack_ms.
 */
#include "msg_fifo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "timing.h"

namespace {

using Clock = std::chrono::steady_clock;

// Rounds down to whole milliseconds: 99.9 ms gives 99, so lower limits need a small margin.
int elapsed_ms(Clock::time_point since) {
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

class MsgFifoTest : public ::testing::Test {
 protected:
  std::unique_ptr<MsgFifo> q = std::make_unique<MsgFifo>();
  // Get is given no buffer size, so the destination must hold the longest message the queue can
  // return.
  uint8_t out[kFifoMsgMax] = {};
};

TEST_F(MsgFifoTest, FiftyFirstPutIsDroppedAndTheFiftyComeOutInOrder) {
  for (int i = 0; i < 50; ++i) {
    uint8_t m[3] = {static_cast<uint8_t>(i), 0, static_cast<uint8_t>(i + 1)};
    ASSERT_EQ(q->Put(m, 3), 3);
  }
  uint8_t extra[3] = {0xEE, 0xEE, 0xEE};
  EXPECT_EQ(q->Put(extra, 3), 0);
  EXPECT_EQ(q->Count(), 50);
  for (int i = 0; i < 50; ++i) {
    ASSERT_EQ(q->Get(out, 0), 3);
    EXPECT_EQ(out[0], i);
    EXPECT_EQ(out[2], i + 1);
  }
  EXPECT_EQ(q->Get(out, 0), 0);
  EXPECT_EQ(q->Count(), 0);
}

TEST_F(MsgFifoTest, LongMessageIsCutTo1024Bytes) {
  uint8_t big[2000];
  for (int i = 0; i < 2000; ++i) big[i] = static_cast<uint8_t>(i * 7);
  EXPECT_EQ(q->Put(big, 2000), 1024);
  uint8_t dst[kFifoMsgMax + 16];
  std::memset(dst, 0x5A, sizeof(dst));
  EXPECT_EQ(q->Get(dst, 0), 1024);
  EXPECT_EQ(std::memcmp(dst, big, 1024), 0);
  EXPECT_EQ(dst[1024], 0x5A);  // nothing past the 1024 bytes
}

TEST_F(MsgFifoTest, EmptyMessageIsKeptInItsPlace) {
  uint8_t m[4] = {1, 2, 3, 4};
  EXPECT_EQ(q->Put(m, 0), 0);
  // A negative length is stored as an empty message too, which is why Count reaches 3 below.
  EXPECT_EQ(q->Put(m, -5), 0);
  EXPECT_EQ(q->Put(m, 4), 4);
  EXPECT_EQ(q->Count(), 3);
  // An empty message at the front gives kind 0, the same answer as an empty queue.
  EXPECT_EQ(q->PeekKind(), 0);
  EXPECT_EQ(q->Get(out, 0), 0);
  EXPECT_EQ(q->Get(out, 0), 0);
  EXPECT_EQ(q->Count(), 1);
  EXPECT_EQ(q->Get(out, 0), 4);
  EXPECT_EQ(out[3], 4);
}

TEST_F(MsgFifoTest, IndicesWrapAfterSeventyFiveMessages) {
  for (int i = 0; i < 75; ++i) {
    uint8_t m[2] = {static_cast<uint8_t>(i), static_cast<uint8_t>(~i)};
    ASSERT_EQ(q->Put(m, 2), 2);
    ASSERT_EQ(q->Get(out, 0), 2);
    ASSERT_EQ(out[0], i);
  }
  EXPECT_EQ(q->Count(), 0);
  EXPECT_EQ(q->Get(out, 0), 0);
  // Past the wrap the queue still holds exactly 50.
  for (int i = 0; i < 50; ++i) ASSERT_EQ(q->Put(&i, 1), 1);
  EXPECT_EQ(q->Put(out, 1), 0);
  for (int i = 0; i < 50; ++i) {
    ASSERT_EQ(q->Get(out, 0), 1);
    // Put got the address of the int and length 1, so on a little-endian machine the stored byte
    // is i itself.
    ASSERT_EQ(out[0], i);
  }
}

TEST_F(MsgFifoTest, PeekKindLeavesTheMessage) {
  // The kind is the byte at index 2, here 0x21.
  uint8_t m[5] = {0x02, 0x00, 0x21, 0x03, 0x09};
  q->Put(m, 5);
  EXPECT_EQ(q->PeekKind(), 0x21);
  EXPECT_EQ(q->PeekKind(), 0x21);
  EXPECT_EQ(q->Get(out, 0), 5);
  EXPECT_EQ(q->PeekKind(), 0);
}

TEST_F(MsgFifoTest, GetWaitsForItsTimeoutOnEmptyQueue) {
  auto t0 = Clock::now();
  EXPECT_EQ(q->Get(out, 0), 0);
  EXPECT_LT(elapsed_ms(t0), kavo::test::slack_ms(0));
  t0 = Clock::now();
  EXPECT_EQ(q->Get(out, 100), 0);
  int took = elapsed_ms(t0);
  EXPECT_GE(took, 95);
  EXPECT_LT(took, kavo::test::slack_ms(100));
}

TEST_F(MsgFifoTest, WaitingGetReturnsAsSoonAsAMessageIsPut) {
  std::thread putter([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    uint8_t m[3] = {7, 8, 9};
    q->Put(m, 3);
  });
  auto t0 = Clock::now();
  int n = q->Get(out, 2000);
  int took = elapsed_ms(t0);
  putter.join();
  EXPECT_EQ(n, 3);
  EXPECT_EQ(out[2], 9);
  EXPECT_LT(took, kavo::test::slack_ms(30));
}

TEST_F(MsgFifoTest, PutterAndTakerOnTwoThreadsLoseNothingAndKeepOrder) {
  constexpr int kCount = 2000;
  auto deadline = Clock::now() + std::chrono::milliseconds(kavo::test::scaled_ms(20000));
  std::atomic<bool> give_up{false};
  std::thread putter([&] {
    for (int i = 0; i < kCount && !give_up.load() && Clock::now() < deadline;) {
      uint8_t m[4];
      std::memcpy(m, &i, 4);
      // A full queue refuses the message, so i advances only on success and the same number is
      // tried again.
      if (q->Put(m, 4) == 4)
        ++i;
      else
        std::this_thread::yield();
    }
  });
  int next = 0;
  bool in_order = true;
  while (next < kCount && in_order && Clock::now() < deadline) {
    // The short timeout brings the loop back to its deadline check even if nothing arrives.
    if (q->Get(out, 50) != 4) continue;
    int v;
    std::memcpy(&v, out, 4);
    in_order = v == next;
    ++next;
  }
  give_up.store(true);  // the putter stops too if the taker stopped early
  putter.join();
  EXPECT_TRUE(in_order);
  // Needed beside in_order, which stays true when the deadline ends the loop early.
  EXPECT_EQ(next, kCount);
}

}  // namespace
