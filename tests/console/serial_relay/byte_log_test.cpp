/*
 * Checks a bounded log of tagged bytes, where push stores one pair and read_last copies out the
 * newest pairs, oldest first. Entries are kept only once create has given the log a buffer. The
 * tests cover wrap-around, a log without a buffer, a second create with a smaller capacity, and
 * reads that race a pushing thread.
 */
#include "byte_log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// The tag sits in the high byte, as read_last returns it: entry(30, 3) is 7683.
uint16_t entry(int tag, int byte) { return static_cast<uint16_t>(tag * 256 + byte); }

TEST(ByteLog, RingKeepsTheNewestEntriesOldestFirst) {
  ByteLog log;
  log.create(4);
  for (int i = 1; i <= 6; ++i) log.push(static_cast<uint8_t>(i * 10), static_cast<uint8_t>(i));
  EXPECT_EQ(log.count(), 4);

  uint16_t out[10] = {};
  ASSERT_EQ(log.read_last(out, 10), 4);
  EXPECT_EQ(std::vector<uint16_t>(out, out + 4),
            (std::vector<uint16_t>{entry(30, 3), entry(40, 4), entry(50, 5), entry(60, 6)}));

  ASSERT_EQ(log.read_last(out, 2), 2);
  EXPECT_EQ(out[0], entry(50, 5));
  EXPECT_EQ(out[1], entry(60, 6));
  EXPECT_EQ(log.read_last(out, 0), 0);
  EXPECT_EQ(log.read_last(nullptr, 4), 0);
}

TEST(ByteLog, WithoutBufferHoldsNothing) {
  ByteLog log;
  log.push(1, 2);
  uint16_t out[4] = {};
  EXPECT_EQ(log.count(), 0);
  EXPECT_EQ(log.read_last(out, 4), 0);

  // A smaller buffer than before never leaves the index or count past its end.
  log.create(8);
  for (int i = 0; i < 7; ++i) log.push(0, static_cast<uint8_t>(i));
  log.create(3);
  // The count of 7 is cut to the new capacity of 3.
  EXPECT_EQ(log.count(), 3);
  log.push(0, 99);
  EXPECT_EQ(log.read_last(out, 4), 3);
}

// Reads taken while another thread pushes are whole: each is a run of consecutive pushes.
TEST(ByteLog, ReadsWhileAnotherThreadPushes) {
  ByteLog log;
  log.create(64);
  std::atomic<bool> done{false};
  std::thread pusher([&] {
    // Tag and byte together spell the low 16 bits of i, so whole reads step by 1 and a torn or
    // gapped one does not.
    for (int i = 0; i < 20000; ++i) log.push(static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i));
    done = true;
  });
  uint16_t out[64];
  int reads = 0;
  while (!done || reads == 0) {
    const int n = log.read_last(out, 64);
    for (int k = 1; k < n; ++k) ASSERT_EQ(static_cast<uint16_t>(out[k - 1] + 1), out[k]) << "read " << reads;
    ++reads;
  }
  pusher.join();
  ASSERT_EQ(log.read_last(out, 64), 64);
  EXPECT_EQ(out[63], static_cast<uint16_t>(19999));
}

}  // namespace
