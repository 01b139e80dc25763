/*
 * Exercises the CAN calls of the relay library against a simulated board over TCP, judging them by
 * their return values and by the exact bytes that cross the connection. A test starts a board,
 * initialises the library with its address and retries a send until one is accepted, because init
 * returns before the connection is known to be up. Accepted frames are appended to an expected
 * stream that is compared with what the board has read, so a lost or reordered frame shows. In the
 * other direction the board sends and the test polls for records. The library keeps one state per
 * process, so it has to be closed between tests.
 */
#include "XBUSCAN.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "board_tcp.h"
#include "test_hosts.h"
#include "timing.h"

namespace {

using board_sim::BoardTcp;
using board_sim::RelayBus;
using kavo::test::host;
using kavo::test::slack_ms;
using kavo::test::wait_until;
using Clock = std::chrono::steady_clock;

// 12 bytes: 4 header bytes, with the length in byte 1, then 8 data bytes.
constexpr size_t kRec = sizeof(xbus_can_str);

// Gives every byte of the record its own value, so a shifted, mixed or altered record compares
// unequal. The length byte gets a pattern value too: frame(0x20) has length 0x21 until a send
// overwrites it.
xbus_can_str frame(uint8_t seed) {
  xbus_can_str r;
  uint8_t* b = reinterpret_cast<uint8_t*>(&r);
  for (size_t i = 0; i < kRec; ++i) b[i] = static_cast<uint8_t>(seed + i);
  return r;
}

std::vector<uint8_t> raw(const xbus_can_str& r) {
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&r);
  return {b, b + kRec};
}

int64_t ms_since(Clock::time_point t0) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
}

class CanRelay : public ::testing::Test {
 protected:
  // Runs even when an ASSERT ended the test early, and before board_ is destroyed, so the library
  // lets go while its board still exists.
  void TearDown() override { XBUSCAN_close(); }

  // Refusal is set before the board starts, so that not even the first connection attempt can get
  // through. A failed ASSERT in here leaves only this helper; the test itself goes on.
  void start(const char* address, bool refusing = false) {
    board_ = std::make_unique<BoardTcp>(address);
    board_->set_refusing(RelayBus::kCan, refusing);
    ASSERT_TRUE(board_->start());
    EXPECT_EQ(XBUSCAN_init(address), 0);
  }

  // Waits until the library takes frames; the first one taken goes out as the board's first
  // record.
  void connect_with_frame(xbus_can_str rec, int len) {
    // The accepted call writes the length into rec, so the expected bytes must be taken after it.
    // len has to be 1 to 8: the zero fill starts at byte 4 + len and the record ends at 12.
    ASSERT_TRUE(wait_until([&] { return XBUSCAN_Send_data(&rec, len) != 0; }, 2000));
    std::vector<uint8_t> want = raw(rec);
    std::fill(want.begin() + 4 + len, want.end(), 0);
    expect_wire(want);
  }

  // The bytes read since the board was created, across reconnects; they are not cleared between
  // checks.
  std::vector<uint8_t> wire() { return board_->received(RelayBus::kCan); }

  // Waits for enough bytes, then compares them all. Surplus bytes that arrive after the comparison
  // go unnoticed, which is why some tests send one more valid frame after refused calls.
  void expect_wire(const std::vector<uint8_t>& want) {
    ASSERT_TRUE(wait_until([&] { return wire().size() >= want.size(); }, 2000));
    EXPECT_EQ(wire(), want);
  }

  std::unique_ptr<BoardTcp> board_;
};

TEST_F(CanRelay, FramesGoOutWithTheCutLengthAndZeroFill) {
  start(host("can.cut_length"));
  connect_with_frame(frame(0x20), 8);
  std::vector<uint8_t> want = wire();

  xbus_can_str rec = frame(0x40);
  // A length above 8 is cut to 8 and written back to the record. The return value is 10 plus the
  // cut length: 18 here, 13 for three data bytes.
  EXPECT_EQ(XBUSCAN_Send_data(&rec, 12), 18);
  EXPECT_EQ(rec.length, 8);
  std::vector<uint8_t> expected = raw(rec);  // 4 header bytes and all 8 data bytes
  want.insert(want.end(), expected.begin(), expected.end());
  expect_wire(want);

  rec = frame(0x60);
  EXPECT_EQ(XBUSCAN_Send_data(&rec, 3), 13);
  EXPECT_EQ(rec.length, 3);
  expected = raw(rec);
  // Three data bytes end at byte 7 (4 + 3); the remaining five go out as zeros.
  std::fill(expected.begin() + 7, expected.end(), 0);
  want.insert(want.end(), expected.begin(), expected.end());
  expect_wire(want);

  // Refused: nothing sent, the record untouched.
  for (int len : {0, -1}) {
    rec = frame(0x70);
    EXPECT_EQ(XBUSCAN_Send_data(&rec, len), 0);
    EXPECT_EQ(raw(rec), raw(frame(0x70)));
  }
  EXPECT_EQ(XBUSCAN_Send_data(nullptr, 4), 0);
  // Had a refused call sent anything, it would stand ahead of this frame in the stream.
  rec = frame(0x10);
  EXPECT_EQ(XBUSCAN_Send_data(&rec, 8), 18);
  expected = raw(rec);
  want.insert(want.end(), expected.begin(), expected.end());
  expect_wire(want);
}

// Frames sent faster than the sender runs: every one goes out, oldest first, without waiting
// for a later call.
TEST_F(CanRelay, EveryAcceptedFrameGoesOutWithoutAFurtherCall) {
  start(host("can.every_frame_out"));
  connect_with_frame(frame(0x20), 8);
  std::vector<uint8_t> want = wire();
  for (int n = 0; n < 300; ++n) {
    xbus_can_str rec{};
    rec.tag = 2;
    // The frame number is split low byte first: 299 gives 43 and 1. The unused data bytes are
    // already zero, so raw(rec) needs no fill to match the wire.
    rec.data[0] = static_cast<uint8_t>(n);
    rec.data[1] = static_cast<uint8_t>(n >> 8);
    ASSERT_EQ(XBUSCAN_Send_data(&rec, 2), 12);
    auto b = raw(rec);
    want.insert(want.end(), b.begin(), b.end());
  }
  expect_wire(want);
}

// A board that reads nothing for a while, with small socket buffers: once the send queue is
// full, frames are refused, and every frame accepted reaches the board, in order.
TEST_F(CanRelay, FramesThatFindTheSendQueueFullAreRefused) {
  board_ = std::make_unique<BoardTcp>(host("can.full_send_queue"));
  board_->set_receive_buffer(4096);
  ASSERT_TRUE(board_->start());
  EXPECT_EQ(XBUSCAN_init(host("can.full_send_queue")), 0);
  // The connection is up before the board stalls, so a 0 below means a full queue and not a
  // missing connection.
  connect_with_frame(frame(0x20), 8);
  std::vector<uint8_t> want = wire();
  board_->set_stalled(RelayBus::kCan, true);
  int refused = 0;
  for (int n = 0; n < 5000; ++n) {
    xbus_can_str rec{};
    rec.tag = 3;
    rec.data[0] = static_cast<uint8_t>(n);
    rec.data[1] = static_cast<uint8_t>(n >> 8);
    const int r = XBUSCAN_Send_data(&rec, 2);
    if (r == 0) {
      ++refused;
      continue;
    }
    ASSERT_EQ(r, 12);
    auto b = raw(rec);
    want.insert(want.end(), b.begin(), b.end());
  }
  EXPECT_GT(refused, 0);
  board_->set_stalled(RelayBus::kCan, false);
  expect_wire(want);
}

TEST_F(CanRelay, FramesAreRefusedWithoutConnection) {
  start(host("can.refused_without_connection"), /*refusing=*/true);
  xbus_can_str rec = frame(1);
  EXPECT_FALSE(wait_until([&] { return XBUSCAN_Send_data(&rec, 12) != 0; }, 200));
  // An accepted send would have changed the length byte from 2 to 8, so this also shows that
  // refusal comes before the record is written.
  EXPECT_EQ(raw(rec), raw(frame(1)));
  ASSERT_TRUE(board_->set_refusing(RelayBus::kCan, false));
  connect_with_frame(frame(2), 5);
}

TEST_F(CanRelay, ReceivedFramesAreReassembledAndNeverWaitedFor) {
  xbus_can_str dst = frame(0xA0);
  EXPECT_EQ(XBUSCAN_Recv_data(&dst), 0);  // not initialised
  start(host("can.reassembled"));
  auto t0 = Clock::now();
  EXPECT_EQ(XBUSCAN_Recv_data(&dst), 0);
  EXPECT_LT(ms_since(t0), kavo::test::scaled_ms(8));  // not the 12 ms queue wait
  EXPECT_EQ(raw(dst), raw(frame(0xA0)));              // untouched
  EXPECT_EQ(XBUSCAN_Recv_data(nullptr), 0);

  ASSERT_TRUE(wait_until([&] { return board_->connected(RelayBus::kCan); }, 2000));
  std::vector<uint8_t> stream = raw(frame(0x01));
  auto second = raw(frame(0x81));
  stream.insert(stream.end(), second.begin(), second.end());
  // The pieces are 5, 10 and the last 9 bytes: the middle one ends the first record and begins the
  // second.
  ASSERT_TRUE(board_->send(RelayBus::kCan, stream.data(), stream.size(), {5, 10}));  // 5+7 | 3+9
  for (uint8_t seed : {0x01, 0x81}) {
    ASSERT_TRUE(wait_until([&] { return XBUSCAN_Recv_data(&dst) == 12; }, 2000));
    EXPECT_EQ(raw(dst), raw(frame(seed)));
  }
  EXPECT_EQ(XBUSCAN_Recv_data(&dst), 0);
}

// More frames than the receive queue holds, while nobody takes any: the first 1024 are always
// kept, in order; what comes while the queue is full is dropped, never reordered or mixed.
TEST_F(CanRelay, FramesBeyondAFullReceiveQueueAreDropped) {
  start(host("can.full_receive_queue"));
  ASSERT_TRUE(wait_until([&] { return board_->connected(RelayBus::kCan); }, 2000));
  constexpr int kQueued = 1024;
  // Six more than fit. Some of them may still get in, since draining frees places while the rest
  // arrive.
  constexpr int kSent = kQueued + 6;
  std::vector<uint8_t> stream;
  for (int i = 0; i < kSent; ++i) {
    xbus_can_str f{};
    f.tag = 1;
    f.data[0] = static_cast<uint8_t>(i);
    f.data[1] = static_cast<uint8_t>(i >> 8);
    auto b = raw(f);
    stream.insert(stream.end(), b.begin(), b.end());
  }
  ASSERT_TRUE(board_->send(RelayBus::kCan, stream.data(), stream.size()));
  xbus_can_str dst{};
  // Starts below the first number, so that frame 0 passes the rising-order check.
  int last = -1;
  int taken = 0;
  // Drain until the newest frame sent has come out or the queue stays empty.
  while (last < kSent - 1 && wait_until([&] { return XBUSCAN_Recv_data(&dst) == 12; }, 500)) {
    int seq = dst.data[0] | dst.data[1] << 8;
    ASSERT_EQ(dst.tag, 1);
    // The first 1024 must come without a gap; after them numbers may be missing but must still
    // rise.
    if (taken < kQueued) {
      ASSERT_EQ(seq, taken);
    }
    ASSERT_GT(seq, last);
    last = seq;
    ++taken;
  }
  EXPECT_GE(taken, kQueued);
  EXPECT_LE(taken, kSent);
}

TEST_F(CanRelay, InitAndCloseAnswerZeroAndRestart) {
  EXPECT_EQ(XBUSCAN_close(), 0);
  // Init answers 0 for a null address as well, so only a send that is accepted proves that the
  // library runs.
  EXPECT_EQ(XBUSCAN_init(nullptr), 0);
  xbus_can_str rec = frame(3);
  EXPECT_EQ(XBUSCAN_Send_data(&rec, 4), 0);

  start(host("can.init_close_restart"));
  EXPECT_EQ(XBUSCAN_init(host("can.second_init")), 0);  // already running: still this board
  connect_with_frame(frame(4), 8);
  EXPECT_EQ(XBUSCAN_close(), 0);
  EXPECT_EQ(XBUSCAN_Send_data(&rec, 4), 0);
  // The old connection must be gone before the restart, so that the second accept counted below is
  // the new one.
  ASSERT_TRUE(wait_until([&] { return !board_->connected(RelayBus::kCan); }, 2000));

  EXPECT_EQ(XBUSCAN_init(host("can.init_close_restart")), 0);
  ASSERT_TRUE(wait_until([&] { return board_->accepted(RelayBus::kCan) == 2; }, 2000));
  ASSERT_TRUE(wait_until([&] { return XBUSCAN_Send_data(&rec, 8) == 18; }, 2000));
  auto want = raw(frame(4));
  // The send replaced the pattern's length byte, 5 in frame(4), with 8. Both frames are expected
  // because the board's record spans the two connections.
  want[1] = 8;
  auto second = raw(rec);
  want.insert(want.end(), second.begin(), second.end());
  expect_wire(want);
}

TEST_F(CanRelay, ReconnectsWhenTheBoardClosesAndClosesPromptly) {
  start(host("can.reconnect"));
  connect_with_frame(frame(5), 8);
  // Taken before the drop, so the limit covers noticing the loss as well as connecting again.
  auto t0 = Clock::now();
  board_->drop(RelayBus::kCan);
  ASSERT_TRUE(wait_until([&] { return board_->accepted(RelayBus::kCan) == 2; }, 2000));
  EXPECT_LT(ms_since(t0), slack_ms(20));
  ASSERT_TRUE(wait_until([&] { return board_->connected(RelayBus::kCan); }, 2000));
  auto f = raw(frame(0x33));
  ASSERT_TRUE(board_->send(RelayBus::kCan, f.data(), f.size()));
  xbus_can_str dst{};
  ASSERT_TRUE(wait_until([&] { return XBUSCAN_Recv_data(&dst) == 12; }, 2000));
  EXPECT_EQ(raw(dst), f);

  // The receiver is waiting for data: close ends that wait.
  t0 = Clock::now();
  EXPECT_EQ(XBUSCAN_close(), 0);
  EXPECT_LT(ms_since(t0), slack_ms(20));
}

TEST_F(CanRelay, BlanksAroundTheAddressStillReachTheBoard) {
  board_ = std::make_unique<BoardTcp>(host("can.blanks_around_address"));
  ASSERT_TRUE(board_->start());
  // The temporary string ends with this statement, so the send that follows cannot depend on the
  // caller's buffer.
  EXPECT_EQ(XBUSCAN_init((std::string(" ") + host("can.blanks_around_address") + "\t ").c_str()), 0);
  connect_with_frame(frame(3), 8);
}

// Uses no fixture, so it has to close the library itself. Init still answers 0 for such an
// address; the fault shows only in sends that stay refused.
TEST(CanRelayAddress, AnAddressThatIsNotDottedDecimalNeverConnects) {
  EXPECT_EQ(XBUSCAN_init("board.local"), 0);
  xbus_can_str rec = frame(1);
  EXPECT_FALSE(wait_until([&] { return XBUSCAN_Send_data(&rec, 1) != 0; }, 250));
  auto t0 = Clock::now();
  EXPECT_EQ(XBUSCAN_close(), 0);
  EXPECT_LT(ms_since(t0), slack_ms(100));  // at most one retry pause
  // A second close is refused in the same way; a restart works.
  EXPECT_EQ(XBUSCAN_close(), 0);
}

TEST(CanRelayExit, AProcessMayEndWithoutClose) {
  // In this style the child process runs the test binary afresh instead of continuing from a fork,
  // so it starts without threads left from earlier tests. Only exit code 3 passes: a crash during
  // exit fails the test.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        XBUSCAN_init(host("can.exit_without_close"));
        std::exit(3);
      },
      testing::ExitedWithCode(3), "");
}

}  // namespace
