// The flat link functions, used as an application would, against the stand-in board.
// One engine per process: each test starts at most one board link.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "VLNK3.h"
#include "board_ctrl.h"
#include "board_tcp.h"
#include "board_video.h"
#include "kavo_platform.h"
#include "test_hosts.h"
#include "timing.h"

namespace {

using board_sim::BoardCtrl;
using board_sim::BoardTcp;
using board_sim::BoardVideo;
using board_sim::RelayBus;

struct Board {
  // EXPECT is used because a constructor cannot return from a fatal assertion; a part that fails
  // to start is reported here, and the waits in start_link then fail as well.
  explicit Board(const char* ip) : ctrl(ip), tcp(ip), video(ip, 0), address(ip) {
    EXPECT_TRUE(ctrl.ok());
    EXPECT_TRUE(tcp.start());
    EXPECT_TRUE(video.Start());
  }
  BoardCtrl ctrl;
  BoardTcp tcp;
  BoardVideo video;
  // A string and not the pointer passed in, because VLNK_init_ex is given a writable char pointer.
  std::string address;
};

// Starts the engine and returns once the control link is up and the board sees both relay
// connections. The asserts leave only this function, so a test goes on after a failed start and
// reports further errors.
void start_link(Board& board) {
  VLNK_init_ex(board.address.data(), nullptr, 3);
  ASSERT_TRUE(kavo::test::wait_until([] { return VLNK_get_com_mode() >= 2; }, 3000));
  ASSERT_TRUE(kavo::test::wait_until([&] { return board.tcp.connected(RelayBus::kCan); }, 3000));
  ASSERT_TRUE(kavo::test::wait_until([&] { return board.tcp.connected(RelayBus::kI2c); }, 3000));
}

// The answers of the flat functions while no engine exists. It runs before the first init, after a
// close without init and after a real close, so closing has to bring back exactly this state.
void expect_not_initialised() {
  EXPECT_EQ(VLNK_get_com_mode(), 0);
  int size = -7;
  EXPECT_EQ(VLNK_get_jpeg_file(0, 0, &size), nullptr);
  mctrl_can_str can{};
  EXPECT_EQ(VLNK_Send_CANdata(-1, &can, 3), 0);
  EXPECT_EQ(VLNK_Recv_CANdata(-1, &can), 0);
  char data[32] = {};
  int addr = 0, len = 0;
  EXPECT_EQ(VLNK_Send_I2Cdata(-1, data, 1, 1), 0);
  EXPECT_EQ(VLNK_Req_Recv_I2Cdata(-1, 1, 1), 0);
  EXPECT_EQ(VLNK_Recv_I2Cdata(-1, data, &addr, &len), 0);
  EXPECT_EQ(VLNK_set_com_req(1, 0), 0);
  EXPECT_EQ(VLNK_get_cam_no(), 0);
  EXPECT_EQ(VLNK_JF_get_stamp(), 0u);
  OUT_DT_STR out[4] = {};
  VLNK_set_ctrl(out, sizeof(out));
  INP_DT_STR in[4];
  // With no engine the sensor call must leave the caller's buffer alone, so the filler has to
  // survive.
  std::memset(in, 0x5A, sizeof(in));
  VLNK_get_sens(in, sizeof(in));
  EXPECT_EQ(reinterpret_cast<uint8_t*>(in)[0], 0x5A);
}

TEST(VlnkApi, ResultsWithoutEngine) {
  expect_not_initialised();
  VLNK_close();  // before init: does nothing
  expect_not_initialised();
  Board board(kavo::test::host("link_api.without_engine"));
  // Proves that the results after the close below come from a torn-down engine and not from one
  // that never ran.
  start_link(board);
  EXPECT_GE(VLNK_get_com_mode(), 2);
  VLNK_close();
  expect_not_initialised();
}

// True once the board has received a control record whose first block has DO1 on.
bool received_do1(const BoardCtrl& ctrl) {
  for (const board_sim::PcDatagram& d : ctrl.Received()) {
    // The first block starts after the 32-byte header and a 6-byte message header, and its second
    // byte, 32 + 6 + 1 = 39, holds the bit. Asking for 40 bytes skips 38-byte keep-alives, which
    // also begin with 0x07, before byte 39 is read.
    if (d.len >= 32 + 6 + 2 && d.data[32] == 0x07 && (d.data[32 + 6 + 1] & 1) != 0) return true;
  }
  return false;
}

// A second init, at another board, leaves the engine and both relays with the first board.
TEST(VlnkApi, SecondInitChangesNothing) {
  Board board(kavo::test::host("link_api.second_init"));
  Board other(kavo::test::host("link_api.second_init_other"));
  start_link(board);
  // The engine already runs with the first board, so this address must be ignored.
  VLNK_init_ex(other.address.data(), nullptr, 3);
  OUT_DT_STR out[4] = {};
  out[0].digital = 1;
  VLNK_set_ctrl(out, sizeof(out));
  // The output written after the second init still has to reach the first board.
  EXPECT_TRUE(kavo::test::wait_until([&] { return received_do1(board.ctrl); }, 1000));
  // Relays that reconnect go back to the address they started with.
  board.tcp.drop(RelayBus::kCan);
  board.tcp.drop(RelayBus::kI2c);
  // Two accepted connections per relay mean the first one and the reconnection after the drop.
  EXPECT_TRUE(kavo::test::wait_until(
      [&] { return board.tcp.accepted(RelayBus::kCan) == 2 && board.tcp.accepted(RelayBus::kI2c) == 2; },
      2000))
      << board.tcp.accepted(RelayBus::kCan) << " " << board.tcp.accepted(RelayBus::kI2c);
  char data[2] = {1, 2};
  // Sending is retried because the board can count a connection before the relay side accepts
  // sends on it.
  EXPECT_TRUE(kavo::test::wait_until([&] { return VLNK_Send_I2Cdata(-1, data, 0x20, 2) != 0; }, 2000));
  EXPECT_TRUE(kavo::test::wait_until([&] { return !board.tcp.received(RelayBus::kI2c).empty(); }, 2000));
  // Checked only after the reconnections and the sends, when a switch to the other board would
  // have had time to show.
  EXPECT_EQ(other.ctrl.ReceivedCount(), 0);
  EXPECT_EQ(other.video.requests(), 0);
  EXPECT_EQ(other.tcp.accepted(RelayBus::kCan), 0);
  EXPECT_EQ(other.tcp.accepted(RelayBus::kI2c), 0);
  VLNK_close();
}

TEST(VlnkApi, CanRelayRoute) {
  Board board(kavo::test::host("link_api.can_route"));
  start_link(board);
  uint8_t rec[14];
  // Each byte has its own value, so a byte copied from the wrong place is noticed. Byte 2 is the
  // length and differs on purpose from the 3 passed to the send.
  for (int i = 0; i < 14; ++i) rec[i] = static_cast<uint8_t>(0x10 + i);
  rec[2] = 5;
  uint8_t copy[14];
  std::memcpy(copy, rec, sizeof(rec));
  auto* can = reinterpret_cast<mctrl_can_str*>(rec);
  // The board may see the connection a moment before the relay library marks it connected;
  // refused sends queue nothing.
  int sent = 0;
  ASSERT_TRUE(kavo::test::wait_until([&] { return (sent = VLNK_Send_CANdata(-1, can, 3)) != 0; }, 2000));
  // The result is 10 header bytes plus the data bytes: 10 + 3 = 13.
  EXPECT_EQ(sent, 13);
  // The length is replaced in the record that goes out, never in the caller's copy.
  EXPECT_EQ(std::memcmp(rec, copy, sizeof(rec)), 0);
  ASSERT_TRUE(kavo::test::wait_until([&] { return board.tcp.received(RelayBus::kCan).size() >= 12; }, 2000));
  // A length of 20 is cut to the 8 bytes a record can hold, which gives 10 + 8 = 18.
  EXPECT_EQ(VLNK_Send_CANdata(-1, can, 20), 18);
  ASSERT_TRUE(kavo::test::wait_until([&] { return board.tcp.received(RelayBus::kCan).size() >= 24; }, 2000));
  std::vector<uint8_t> wire = board.tcp.received(RelayBus::kCan);
  // Relay record: bytes 1, 2, 4..13 of the link record, length replaced, data zero after it.
  const uint8_t first[12] = {0x11, 3, 0x14, 0x15, 0x16, 0x17, 0x18, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(wire.data(), first, 12), 0);
  // Relay records are 12 bytes long, so the second one starts at 12 and its length byte is at 13.
  EXPECT_EQ(wire[12 + 1], 8);
  EXPECT_EQ(VLNK_Send_CANdata(-1, nullptr, 3), 0);

  const uint8_t incoming[12] = {0x07, 0x02, 0x34, 0x12, 0xAA, 0xBB, 0, 0, 0, 0, 0, 0};
  ASSERT_TRUE(board.tcp.send(RelayBus::kCan, incoming, sizeof(incoming), {5}));
  uint8_t got[14];
  std::memset(got, 0xEE, sizeof(got));
  int r = 0;
  ASSERT_TRUE(kavo::test::wait_until(
      [&] { return (r = VLNK_Recv_CANdata(-1, reinterpret_cast<mctrl_can_str*>(got))) != 0; }, 2000));
  EXPECT_EQ(r, 2);
  // Bytes 0 and 3 of the link record have no counterpart in the relay record and keep the caller's
  // 0xEE. The rest moves over: 0x07 and 0x02 to bytes 1 and 2, 0x34 and 0x12 to 4 and 5, the data
  // from 6 on.
  const uint8_t expected[14] = {0xEE, 0x07, 0x02, 0xEE, 0x34, 0x12, 0xAA, 0xBB, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(got, expected, sizeof(got)), 0);
  VLNK_close();
}

// The record holds 8 data bytes, whatever length byte the board sends: the result is at most 8,
// as on the board-link route; the record carries the length byte as received.
TEST(VlnkApi, CanRelayReceiveReportsAtMostEightBytes) {
  Board board(kavo::test::host("link_api.can_relay_length"));
  start_link(board);
  // 8 is the largest honest length and 9 the first one too long. 0x80 and 0xFF would turn negative
  // if the byte were read as signed.
  for (uint8_t length : {uint8_t{8}, uint8_t{9}, uint8_t{0x80}, uint8_t{0xFF}}) {
    SCOPED_TRACE(static_cast<int>(length));
    uint8_t incoming[12] = {0x05, length, 0x21, 0x43};
    for (int i = 0; i < 8; ++i) incoming[4 + i] = static_cast<uint8_t>(0xC0 + i);
    ASSERT_TRUE(board.tcp.send(RelayBus::kCan, incoming, sizeof(incoming)));
    uint8_t got[14];
    std::memset(got, 0xEE, sizeof(got));
    int r = 0;
    ASSERT_TRUE(kavo::test::wait_until(
        [&] { return (r = VLNK_Recv_CANdata(-1, reinterpret_cast<mctrl_can_str*>(got))) != 0; }, 2000));
    EXPECT_EQ(r, 8);
    // The length byte reaches the caller unchanged, so code that uses the record has to bound its
    // copies by the result and not by this byte.
    const uint8_t expected[14] = {0xEE, 0x05, length, 0xEE, 0x21, 0x43, 0xC0,
                                  0xC1, 0xC2, 0xC3,   0xC4, 0xC5, 0xC6, 0xC7};
    EXPECT_EQ(std::memcmp(got, expected, sizeof(got)), 0);
  }
  VLNK_close();
}

TEST(VlnkApi, CanReceiveManyHasAnElementLimit) {
  Board board(kavo::test::host("link_api.can_receive_many"));
  start_link(board);
  // 1100 records of 12 bytes, more than the 1024 elements one call may return. The first byte
  // numbers them modulo 256 and the second gives each one data byte.
  std::vector<uint8_t> stream(12 * 1100);
  for (size_t i = 0; i < 1100; ++i) {
    stream[i * 12] = static_cast<uint8_t>(i);
    stream[i * 12 + 1] = 1;
  }
  ASSERT_TRUE(board.tcp.send(RelayBus::kCan, stream.data(), 12 * 10));
  // The limit argument counts bytes: 2000 elements of 14 bytes are the 28000 passed below.
  std::vector<mctrl_can_str> buf(2000);
  // Channel 0 never takes relay records.
  ASSERT_TRUE(kavo::test::wait_until([&] { return VLNK_Recv_CANdata_ex(0, buf.data(), 28000) == 0; }, 100));
  int got = 0;
  ASSERT_TRUE(kavo::test::wait_until(
      [&] {
        // Results are appended behind those already taken. The ten records may arrive in several
        // pieces, so one call can return fewer than the seven that fit.
        got += VLNK_Recv_CANdata_ex(-1, buf.data() + got, 100);
        return got >= 10;
      },
      2000));
  EXPECT_EQ(got, 10);  // 100 bytes hold 7 elements: two calls at least, never more than queued
  // The tenth record sits in the tenth place, so order is kept across calls.
  EXPECT_EQ(buf[9].tag, 9);

  ASSERT_TRUE(board.tcp.send(RelayBus::kCan, stream.data(), stream.size()));
  int total = 0, largest = 0;
  ASSERT_TRUE(kavo::test::wait_until(
      [&] {
        int n = VLNK_Recv_CANdata_ex(-1, buf.data(), 28000);
        largest = std::max(largest, n);
        total += n;
        // The loop is content with 1024 of the 1100 records, so up to 76 may be absent without
        // failing here.
        return total >= 1024;
      },
      3000));
  // The buffer has room for 2000, so the bound comes from the function's own limit.
  EXPECT_LE(largest, 1024);
  EXPECT_EQ(VLNK_Recv_CANdata_ex(-1, nullptr, 28000), 0);
  VLNK_close();
}

TEST(VlnkApi, I2cRelayRoute) {
  Board board(kavo::test::host("link_api.i2c_route"));
  start_link(board);
  uint8_t incoming[70] = {0, 0x48, 2, 0x12, 0x34};
  incoming[35 + 1] = 0x49;
  incoming[35 + 2] = 1;
  incoming[35 + 3] = 0x56;
  ASSERT_TRUE(board.tcp.send(RelayBus::kI2c, incoming, sizeof(incoming), {10, 30}));
  char data[32] = {};
  int addr = -1, len = -1;
  int r = 0;
  ASSERT_TRUE(
      kavo::test::wait_until([&] { return (r = VLNK_Recv_I2Cdata(-1, data, &addr, &len)) != 0; }, 2000));
  EXPECT_EQ(r, 2);
  EXPECT_EQ(addr, 0x48);
  EXPECT_EQ(len, 2);
  EXPECT_EQ(static_cast<uint8_t>(data[0]), 0x12);
  EXPECT_EQ(static_cast<uint8_t>(data[1]), 0x34);
  // A missing out-pointer takes nothing: the second record is still there afterwards.
  EXPECT_EQ(VLNK_Recv_I2Cdata(-1, data, nullptr, &len), 0);
  ASSERT_TRUE(
      kavo::test::wait_until([&] { return (r = VLNK_Recv_I2Cdata(-1, data, &addr, &len)) != 0; }, 2000));
  EXPECT_EQ(r, 1);
  EXPECT_EQ(addr, 0x49);

  char out[3] = {1, 2, 3};
  int sent = 0;
  ASSERT_TRUE(
      kavo::test::wait_until([&] { return (sent = VLNK_Send_I2Cdata(-1, out, 0x20, 3)) != 0; }, 2000));
  EXPECT_EQ(sent, 9);
  EXPECT_EQ(VLNK_Req_Recv_I2Cdata(-1, 0x20, 4), 6);
  // The write, then the read request: command, device address, count, 32 data bytes.
  std::vector<uint8_t> want(70, 0);
  const uint8_t heads[2][6] = {{'P', 0x20, 3, 1, 2, 3}, {'R', 0x20, 4}};
  std::memcpy(want.data(), heads[0], 6);
  std::memcpy(want.data() + 35, heads[1], 3);
  ASSERT_TRUE(kavo::test::wait_until([&] { return board.tcp.received(RelayBus::kI2c).size() >= 70; }, 2000));
  EXPECT_EQ(board.tcp.received(RelayBus::kI2c), want);
  VLNK_close();
}

// While the board refuses the I2C relay's connection, writes and read requests are refused.
// Once the board accepts, they go through, and only they reach the board.
TEST(VlnkApi, I2cRelayNotConnected) {
  Board board(kavo::test::host("link_api.i2c_not_connected"));
  ASSERT_TRUE(board.tcp.set_refusing(RelayBus::kI2c, true));
  VLNK_init_ex(board.address.data(), nullptr, 3);
  // The CAN relay has connected, so the I2C relay has had its attempts too.
  ASSERT_TRUE(kavo::test::wait_until([&] { return board.tcp.connected(RelayBus::kCan); }, 3000));
  char out[2] = {1, 2};
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  while (std::chrono::steady_clock::now() < until) {
    ASSERT_EQ(VLNK_Send_I2Cdata(-1, out, 0x20, 2), 0);
    ASSERT_EQ(VLNK_Req_Recv_I2Cdata(-1, 0x20, 2), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(board.tcp.accepted(RelayBus::kI2c), 0);

  ASSERT_TRUE(board.tcp.set_refusing(RelayBus::kI2c, false));
  EXPECT_TRUE(kavo::test::wait_until([&] { return VLNK_Send_I2Cdata(-1, out, 0x20, 2) == 8; }, 3000));
  EXPECT_EQ(VLNK_Req_Recv_I2Cdata(-1, 0x21, 3), 6);
  // The client's connect completes before the board's accept has run.
  EXPECT_TRUE(kavo::test::wait_until([&] { return board.tcp.accepted(RelayBus::kI2c) == 1; }, 1000));
  std::vector<uint8_t> want(70, 0);
  const uint8_t heads[2][5] = {{'P', 0x20, 2, 1, 2}, {'R', 0x21, 3}};
  std::memcpy(want.data(), heads[0], 5);
  std::memcpy(want.data() + 35, heads[1], 3);
  ASSERT_TRUE(kavo::test::wait_until([&] { return board.tcp.received(RelayBus::kI2c).size() >= 70; }, 2000));
  EXPECT_EQ(board.tcp.received(RelayBus::kI2c), want);
  VLNK_close();
}

TEST(VlnkApi, BoardLinkRouteByChannel) {
  Board board(kavo::test::host("link_api.route_by_channel"));
  start_link(board);
  mctrl_can_str can{};
  can.length = 2;
  // Channels 0 to 3 go over the board link and 4 is the first one refused. The result is 10 + 2 =
  // 12, counted as on the relay route.
  for (int ch = 0; ch <= 3; ++ch) EXPECT_EQ(VLNK_Send_CANdata(ch, &can, 2), 12) << ch;
  EXPECT_EQ(VLNK_Send_CANdata(4, &can, 2), 0);
  char data[4] = {1, 2, 3, 4};
  EXPECT_EQ(VLNK_Send_I2Cdata(1, data, 0x10, 4), 10);
  EXPECT_EQ(VLNK_Send_I2Cdata(4, data, 0x10, 4), 0);
  EXPECT_EQ(VLNK_Req_Recv_I2Cdata(2, 0x10, 4), 6);
  // PI messages have their own sizes: 4 for a request and 5 for a reset.
  EXPECT_EQ(VLNK_Req_Recv_PIdata(3), 4);
  EXPECT_EQ(VLNK_Req_Reset_PIdata(0), 5);
  EXPECT_EQ(VLNK_Req_Recv_PIdata(4), 0);
  // The board answers every CAN request: the answers arrive on the board-link route.
  mctrl_can_str in{};
  EXPECT_TRUE(kavo::test::wait_until([&] { return VLNK_Recv_CANdata(0, &in) > 0; }, 2000));
  VLNK_close();
}

// The board's datagrams after `since` (ms of the steady clock) whose payload is a message, not
// control output or a keep-alive (payload kind 0x10).
std::vector<board_sim::PcDatagram> messages_since(const BoardCtrl& ctrl, int64_t since) {
  std::vector<board_sim::PcDatagram> out;
  for (const board_sim::PcDatagram& d : ctrl.Received()) {
    if (d.at_ms >= since && d.len > 34 && d.data[34] != 0x10) out.push_back(d);
  }
  return out;
}

int header_only_since(const BoardCtrl& ctrl, int64_t since) {
  int n = 0;
  for (const board_sim::PcDatagram& d : ctrl.Received()) n += d.at_ms >= since && d.len == 32;
  return n;
}

int64_t steady_now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Control output every 20 ms, as a console's tick sends it, until cond holds or timeout_ms
// (scaled) passes.
bool tick_until(const std::function<bool()>& cond, int timeout_ms) {
  OUT_DT_STR out[4] = {};
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kavo::test::scaled_ms(timeout_ms));
  while (!cond()) {
    if (std::chrono::steady_clock::now() >= deadline) return cond();
    VLNK_set_ctrl(out, sizeof(out));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Starts the link and waits until the answer burst is over: the board link is steady and the
// sender has gone over to keep-alives.
void wait_stable(Board& board) {
  start_link(board);
  ASSERT_TRUE(kavo::test::wait_until([] { return VLNK_get_com_mode() == 4; }, 3000));
  ASSERT_TRUE(kavo::test::wait_until(
      [&] {
        std::vector<board_sim::PcDatagram> got = board.ctrl.Received();
        return !got.empty() && got.back().len == 38;
      },
      1000));
}

// Queues count commands of len bytes on channel ch at once, each numbered in its first body byte.
void queue_numbered_commands(int ch, int count, int len) {
  for (int i = 0; i < count; ++i) {
    mctrl_dt_t m{};
    m.kind = 0x60;
    m.body[0] = static_cast<uint8_t>(i);
    ASSERT_EQ(VLNK_Send_CMDdata(ch, &m, len), len) << i;
  }
}

// More commands at once than the sender's wake-ups remember: each leaves in a datagram of its
// own, in order, and is answered; no datagram goes out without something to send.
TEST(VlnkApi, CommandsQueuedAtOnceAreAllSent) {
  Board board(kavo::test::host("link_api.queued_at_once"));
  wait_stable(board);
  const int64_t mark = steady_now_ms();
  ASSERT_NO_FATAL_FAILURE(queue_numbered_commands(0, 20, 16));
  int answers = 0;
  EXPECT_TRUE(kavo::test::wait_until(
      [&] {
        mctrl_dt_t r{};
        if (VLNK_Recv_RESdata(0, &r) == 16) {
          EXPECT_EQ(r.body[0], answers);
          ++answers;
        }
        return answers == 20;
      },
      2000))
      << answers;
  std::vector<board_sim::PcDatagram> sent = messages_since(board.ctrl, mark);
  ASSERT_EQ(sent.size(), 20u);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(sent[static_cast<size_t>(i)].len, 32 + 16);
    EXPECT_EQ(sent[static_cast<size_t>(i)].data[32 + 4], i);
  }
  // Wake-ups left over once the queue is empty would each send a header-only datagram.
  EXPECT_FALSE(kavo::test::wait_until([&] { return header_only_since(board.ctrl, mark) > 0; }, 200));
  VLNK_close();
}

// Requests of every kind queued while control output goes every 20 ms: control output goes
// first, and every request still leaves, in order, and is answered.
TEST(VlnkApi, RequestsQueuedBetweenTicksAreAllSent) {
  Board board(kavo::test::host("link_api.queued_between_ticks"));
  wait_stable(board);
  const int64_t mark = steady_now_ms();
  struct Sent {
    uint8_t kind, channel, tag;
  };
  std::vector<Sent> want;
  for (int i = 0; i < 32; ++i) {
    const int ch = i % 4;
    const uint8_t tag = static_cast<uint8_t>(0x40 + i);
    switch (i / 4 % 4) {
      case 0: {
        mctrl_dt_t m{};
        m.kind = 0x60;
        m.body[0] = tag;
        ASSERT_EQ(VLNK_Send_CMDdata(ch, &m, 8), 8);
        want.push_back({0x60, static_cast<uint8_t>(ch), tag});
        break;
      }
      case 1: {
        mctrl_can_str can{};
        can.data[0] = tag;
        ASSERT_EQ(VLNK_Send_CANdata(ch, &can, 1), 11);
        want.push_back({0x20, static_cast<uint8_t>(ch), tag});
        break;
      }
      case 2:
        ASSERT_EQ(VLNK_Req_Recv_I2Cdata(ch, tag, 2), 6);
        want.push_back({0x52, static_cast<uint8_t>(ch), tag});
        break;
      default:
        ASSERT_EQ(VLNK_Req_Recv_PIdata(ch), 4);
        want.push_back({0x80, static_cast<uint8_t>(ch), 0});
        break;
    }
  }
  int answers = 0;
  EXPECT_TRUE(tick_until(
      [&] {
        for (int ch = 0; ch < 4; ++ch) {
          mctrl_dt_t res{};
          mctrl_can_str can{};
          char data[32];
          int addr = 0, len = 0;
          INP_PI_DT_STR pi{};
          answers += VLNK_Recv_RESdata(ch, &res) > 0;
          answers += VLNK_Recv_CANdata(ch, &can) > 0;
          answers += VLNK_Recv_I2Cdata(ch, data, &addr, &len) > 0;
          answers += VLNK_Recv_PIdata(ch, &pi) > 0;
        }
        return answers == 32;
      },
      3000))
      << answers;
  std::vector<board_sim::PcDatagram> sent = messages_since(board.ctrl, mark);
  ASSERT_EQ(sent.size(), want.size());
  for (size_t i = 0; i < sent.size(); ++i) {
    const uint8_t* p = sent[i].data + 32;
    const uint8_t kind = p[2];
    const uint8_t tag = kind == 0x60 ? p[4] : kind == 0x20 ? p[10] : kind == 0x52 ? p[5] : 0;
    EXPECT_EQ(kind, want[i].kind) << i;
    EXPECT_EQ(p[3], want[i].channel) << i;
    EXPECT_EQ(tag, want[i].tag) << i;
  }
  VLNK_close();
}

// A board that does not answer gets at most the burst of wake-ups the sender remembers at once;
// the other messages follow, one each time the wait for an answer ends, all in order.
TEST(VlnkApi, CommandsToASilentBoardFollowTheAnswerWaits) {
  Board board(kavo::test::host("link_api.queued_to_silent_board"));
  board.ctrl.SetSilent(true);
  VLNK_init_ex(board.address.data(), nullptr, 3);
  ASSERT_TRUE(kavo::test::wait_until([&] { return board.ctrl.ReceivedCount() > 0; }, 3000));
  const int64_t mark = steady_now_ms();
  ASSERT_NO_FATAL_FAILURE(queue_numbered_commands(1, 12, 5));
  ASSERT_TRUE(kavo::test::wait_until([&] { return messages_since(board.ctrl, mark).size() >= 12; }, 4000));
  std::vector<board_sim::PcDatagram> sent = messages_since(board.ctrl, mark);
  ASSERT_EQ(sent.size(), 12u);
  int early = 0;
  for (size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i].data[32 + 4], i);
    early += sent[i].at_ms - sent[0].at_ms < 100;
  }
  // Eight remembered wake-ups, and perhaps one wait that ended just then.
  EXPECT_LE(early, 9);
  VLNK_close();
}

// The stay time is the board's; the delay is the round trip less it, measured by the link.
TEST(VlnkApi, StayTimeAndDelayFromTheBoardsAnswers) {
  Board board(kavo::test::host("link_api.stay_and_delay"));
  board.ctrl.SetStayTime(2);
  board.ctrl.SetAnswerDelay(12);
  wait_stable(board);
  // Ten answers in a row, each within the wait for it, fill the delay's window.
  EXPECT_TRUE(tick_until([] { return VLNK_Get_dtime() >= 9 && VLNK_Get_dtime() < 100; }, 3000))
      << VLNK_Get_dtime();
  EXPECT_EQ(VLNK_Get_Staytime(), 2);
  VLNK_close();
}

TEST(VlnkApi, SensorAndResponseCallsNeverWait) {
  Board board(kavo::test::host("link_api.never_wait"));
  // With a silent board no sensor data or response ever comes, so a call that waited for one would
  // show in the time. For the same reason start_link, which waits for the link to come up, is not
  // used.
  board.ctrl.SetSilent(true);
  VLNK_init_ex(board.address.data(), nullptr, 3);
  INP_DT_STR in[4];
  mctrl_dt_t msg;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 20; ++i) {
    VLNK_get_sens(in, sizeof(in));
    // 0 means no response is queued, and it has to come back at once.
    EXPECT_EQ(VLNK_Recv_RESdata(0, &msg), 0);
  }
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  // The limit covers all 40 calls together, so even a wait of one millisecond in each would go
  // past its 20 ms base.
  EXPECT_LT(ms.count(), kavo::test::slack_ms(20));
  VLNK_close();
}

TEST(VlnkApi, VideoFrames) {
  Board board(kavo::test::host("link_api.video_frames"));
  start_link(board);
  std::vector<uint8_t> buf(81920);
  // Called once without polling, so the call itself has to come back with a frame.
  int n = VLNK_get_jpeg(buf.data(), static_cast<int>(buf.size()));
  ASSERT_GT(n, 0);
  // The bytes are compared with what the board sent, which catches frames that were cut or mixed
  // from two.
  EXPECT_TRUE(board.video.WasSent(buf.data(), n));
  // A frame that does not fit the buffer gives -1 and is not cut to size.
  EXPECT_EQ(VLNK_get_jpeg(buf.data(), 10), -1);
  int size = 0;
  void* frame = nullptr;
  ASSERT_TRUE(
      kavo::test::wait_until([&] { return (frame = VLNK_get_jpeg_file(0, 0, &size)) != nullptr; }, 3000));
  EXPECT_GT(size, 100);
  // The frame is used before VLNK_free_jpeg_file below, as the pointer must not be relied on after
  // that call.
  EXPECT_TRUE(board.video.WasSent(static_cast<uint8_t*>(frame), size));
  VLNK_free_jpeg_file();
  VLNK_close();
}

// A program that closes its links after its message loop: the window is destroyed while frames
// still arrive, and the link's repaint thread goes on invalidating its handle, which is refused,
// until the link closes.
TEST(VlnkApi, WindowDestroyedWhileFramesArrive) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "link test";
  ASSERT_NE(RegisterClassA(&wc), 0);
  HWND window =
      CreateWindowA("link test", "link test", WS_SYSMENU, 0, 0, 320, 240, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(UpdateWindow(window));  // painted: from now on only the link invalidates it
  Board board(kavo::test::host("link_api.window_destroyed"));
  VLNK_init_ex(board.address.data(), window, 3);
  // Frames arrive: the link invalidates the window, which paints.
  int paints = 0;
  EXPECT_TRUE(kavo::test::wait_until(
      [&] {
        MSG m{};
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
          paints += m.message == WM_PAINT;
          DispatchMessageA(&m);
        }
        return paints >= 3;
      },
      5000));
  ASSERT_TRUE(DestroyWindow(window));
  // The link closes 300 ms later, after some frames more.
  const auto destroyed = std::chrono::steady_clock::now();
  uint32_t stamp = VLNK_JF_get_stamp();
  int frames = 0;
  EXPECT_TRUE(kavo::test::wait_until(
      [&] {
        const uint32_t now = VLNK_JF_get_stamp();
        frames += now != stamp;
        stamp = now;
        return frames >= 3 && std::chrono::steady_clock::now() - destroyed >= std::chrono::milliseconds(300);
      },
      3000))
      << frames << " frames after the window's end";
  VLNK_close();
}

}  // namespace
