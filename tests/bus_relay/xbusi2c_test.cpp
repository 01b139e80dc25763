#include "XBUSI2C.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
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

constexpr size_t kRec = sizeof(xbus_i2c_str);

std::vector<uint8_t> write_record(int addr, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> rec(kRec, 0);
  rec[0] = 'P';
  rec[1] = static_cast<uint8_t>(addr);
  rec[2] = static_cast<uint8_t>(data.size());
  std::copy(data.begin(), data.end(), rec.begin() + 3);
  return rec;
}

std::vector<uint8_t> read_record(int addr, int length) {
  std::vector<uint8_t> rec(kRec, 0);
  rec[0] = 'R';
  rec[1] = static_cast<uint8_t>(addr);
  rec[2] = static_cast<uint8_t>(length);
  return rec;
}

std::vector<uint8_t> bytes(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i);
  return v;
}

int64_t ms_since(Clock::time_point t0) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
}

// A stand-in board on its own address with the library started against it.
class I2cRelay : public ::testing::Test {
 protected:
  void TearDown() override { XBUSI2C_close(); }

  void start(const char* address, bool refusing = false) {
    address_ = address;
    board_ = std::make_unique<BoardTcp>(address);
    board_->set_refusing(RelayBus::kI2c, refusing);
    ASSERT_TRUE(board_->start());
    ASSERT_EQ(XBUSI2C_init(address), 1);
  }

  // Waits until the library takes writes: its first accepted write goes out as `data`.
  void connect_with_write(int addr, const std::vector<uint8_t>& data) {
    ASSERT_TRUE(wait_until(
        [&] {
          return XBUSI2C_Send_data(reinterpret_cast<const char*>(data.data()), addr,
                                   static_cast<int>(data.size())) != 0;
        },
        2000));
    expect_wire({write_record(addr, data)});
  }

  std::vector<uint8_t> wire() { return board_->received(RelayBus::kI2c); }

  // The board has read exactly these records, in order.
  void expect_wire(const std::vector<std::vector<uint8_t>>& records) {
    std::vector<uint8_t> want;
    for (auto& r : records) want.insert(want.end(), r.begin(), r.end());
    ASSERT_TRUE(wait_until([&] { return wire().size() >= want.size(); }, 2000));
    EXPECT_EQ(wire(), want);
  }

  const char* address_ = nullptr;
  std::unique_ptr<BoardTcp> board_;
};

TEST_F(I2cRelay, WritesAndReadRequestsGoOutAsWholeRecords) {
  start(host("i2c.whole_records"));
  connect_with_write(0x50, bytes(32, 1));
  auto full = bytes(32, 0x40);
  EXPECT_EQ(XBUSI2C_Send_data(reinterpret_cast<const char*>(full.data()), 0x50, 32), 38);
  std::vector<std::vector<uint8_t>> sent = {write_record(0x50, bytes(32, 1)), write_record(0x50, full)};
  expect_wire(sent);

  const char three[3] = {'a', 'b', 'c'};
  EXPECT_EQ(XBUSI2C_Send_data(three, 0x7F, 3), 9);
  sent.push_back(write_record(0x7F, {'a', 'b', 'c'}));
  expect_wire(sent);

  EXPECT_EQ(XBUSI2C_Req_Recv_data(0x21, 32), 6);
  sent.push_back(read_record(0x21, 32));
  expect_wire(sent);
}

TEST_F(I2cRelay, RefusedRequestsSendNothing) {
  start(host("i2c.refused_requests"));
  connect_with_write(0x10, {0x99});
  const char data[33] = {};
  struct Case {
    const char* data;
    int addr;
    int len;
  };
  for (Case c : {Case{data, 0x10, 0}, Case{data, 0x10, 33}, Case{data, 128, 1}, Case{data, -1, 1},
                 Case{nullptr, 0x10, 1}}) {
    SCOPED_TRACE(testing::Message() << "addr " << c.addr << " len " << c.len);
    EXPECT_EQ(XBUSI2C_Send_data(c.data, c.addr, c.len), 0);
    if (c.data) {
      EXPECT_EQ(XBUSI2C_Req_Recv_data(c.addr, c.len), 0);
    }
  }
  // Only the records accepted before and after reach the board.
  EXPECT_EQ(XBUSI2C_Send_data("\x01", 0, 1), 7);
  expect_wire({write_record(0x10, {0x99}), write_record(0, {0x01})});
}

TEST_F(I2cRelay, WithoutConnectionWritesAndReadRequestsAreRefused) {
  start(host("i2c.without_connection"), /*refusing=*/true);
  EXPECT_EQ(XBUSI2C_Send_data("\x05", 0x10, 1), 0);
  EXPECT_EQ(XBUSI2C_Req_Recv_data(0x10, 4), 0);
  // Still refused a while later, by when the receiver has had several attempts.
  EXPECT_FALSE(wait_until(
      [] { return XBUSI2C_Send_data("\x05", 0x10, 1) != 0 || XBUSI2C_Req_Recv_data(0x10, 4) != 0; }, 200));
  ASSERT_TRUE(board_->set_refusing(RelayBus::kI2c, false));
  connect_with_write(0x11, {0x06});
  EXPECT_EQ(board_->accepted(RelayBus::kI2c), 1);
}

TEST_F(I2cRelay, ReceiveNeverWaitsAndClearsTheHeader) {
  xbus_i2c_str dst;
  std::memset(&dst, 0xAA, sizeof(dst));
  EXPECT_EQ(XBUSI2C_Recv_data(&dst), 0);  // not initialised: untouched
  EXPECT_EQ(dst.command, 0xAA);

  start(host("i2c.receive_never_waits"));
  auto t0 = Clock::now();
  EXPECT_EQ(XBUSI2C_Recv_data(&dst), 0);
  EXPECT_LT(ms_since(t0), kavo::test::scaled_ms(25));  // not the 35 ms queue wait
  const uint8_t* raw = reinterpret_cast<const uint8_t*>(&dst);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(raw[i], 0) << i;
  for (size_t i = 4; i < kRec; ++i) EXPECT_EQ(raw[i], 0xAA) << i;
  EXPECT_EQ(XBUSI2C_Recv_data(nullptr), 0);
}

TEST_F(I2cRelay, RecordsSplitOverSeveralReadsAreReassembled) {
  start(host("i2c.split_records"));
  connect_with_write(1, {1});
  auto a = bytes(kRec, 0x10);
  auto b = bytes(kRec, 0x80);
  std::vector<uint8_t> both = a;
  both.insert(both.end(), b.begin(), b.end());
  // 20 + 15 bytes of the first record, then the second in one piece.
  ASSERT_TRUE(board_->send(RelayBus::kI2c, both.data(), both.size(), {20, 15}));
  for (auto* want : {&a, &b}) {
    xbus_i2c_str dst{};
    ASSERT_TRUE(wait_until([&] { return XBUSI2C_Recv_data(&dst) == static_cast<int>(kRec); }, 2000));
    EXPECT_EQ(std::memcmp(&dst, want->data(), kRec), 0);
  }
  xbus_i2c_str dst{};
  EXPECT_EQ(XBUSI2C_Recv_data(&dst), 0);
}

// Calls that come faster than the sender runs: every accepted record still goes out, oldest
// first, without waiting for a later call.
TEST_F(I2cRelay, EveryAcceptedRecordGoesOutWithoutAFurtherCall) {
  start(host("i2c.backlog"));
  connect_with_write(2, {0});
  std::vector<std::vector<uint8_t>> sent = {write_record(2, {0})};

  // A write and a read request back to back.
  ASSERT_EQ(XBUSI2C_Send_data("\x11", 0x11, 1), 7);
  ASSERT_EQ(XBUSI2C_Req_Recv_data(0x11, 4), 6);
  sent.push_back(write_record(0x11, {0x11}));
  sent.push_back(read_record(0x11, 4));
  expect_wire(sent);

  // A burst of 48 (the send queue holds 50), writes and read requests mixed.
  for (int n = 0; n < 48; ++n) {
    const uint8_t b = static_cast<uint8_t>(n);
    if (n % 3 == 2) {
      ASSERT_EQ(XBUSI2C_Req_Recv_data(n, 1 + n % 32), 6);
      sent.push_back(read_record(n, 1 + n % 32));
    } else {
      ASSERT_EQ(XBUSI2C_Send_data(reinterpret_cast<const char*>(&b), n, 1), 7);
      sent.push_back(write_record(n, {b}));
    }
  }
  expect_wire(sent);

  // Close after they went out: nothing more, nothing less.
  EXPECT_EQ(XBUSI2C_close(), 1);
  ASSERT_TRUE(wait_until([&] { return !board_->connected(RelayBus::kI2c); }, 2000));
  EXPECT_EQ(wire().size(), sent.size() * kRec);
}

// A board that reads nothing for a while, with small socket buffers: once the send queue is
// full, writes and read requests are refused, and every record accepted reaches the board, in
// order.
TEST_F(I2cRelay, RecordsThatFindTheSendQueueFullAreRefused) {
  board_ = std::make_unique<BoardTcp>(host("i2c.full_send_queue"));
  board_->set_receive_buffer(4096);
  ASSERT_TRUE(board_->start());
  ASSERT_EQ(XBUSI2C_init(host("i2c.full_send_queue")), 1);
  connect_with_write(0x30, {0x30});
  std::vector<std::vector<uint8_t>> sent = {write_record(0x30, {0x30})};
  board_->set_stalled(RelayBus::kI2c, true);
  int refused = 0;
  for (int n = 0; n < 500; ++n) {
    const uint8_t data[2] = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8)};
    const bool read = n % 5 == 4;
    const int r = read ? XBUSI2C_Req_Recv_data(n % 128, 2)
                       : XBUSI2C_Send_data(reinterpret_cast<const char*>(data), n % 128, 2);
    if (r == 0) {
      ++refused;
      continue;
    }
    ASSERT_EQ(r, read ? 6 : 8);
    sent.push_back(read ? read_record(n % 128, 2) : write_record(n % 128, {data[0], data[1]}));
  }
  EXPECT_GT(refused, 0);
  board_->set_stalled(RelayBus::kI2c, false);
  expect_wire(sent);
}

TEST_F(I2cRelay, InitAndCloseAreRefusedInTheWrongState) {
  EXPECT_EQ(XBUSI2C_close(), 0);
  EXPECT_EQ(XBUSI2C_init(nullptr), 0);
  EXPECT_EQ(XBUSI2C_init("127.0.0.26.........too.long.xx"), 0);  // 30 characters
  EXPECT_EQ(XBUSI2C_Send_data("\x01", 1, 1), 0);
  EXPECT_EQ(XBUSI2C_Req_Recv_data(1, 1), 0);

  start(host("i2c.init_close_states"));
  EXPECT_EQ(XBUSI2C_init(host("i2c.second_init")), 0);  // changes nothing: still this board
  connect_with_write(3, {3});
  EXPECT_EQ(XBUSI2C_close(), 1);
  EXPECT_EQ(XBUSI2C_close(), 0);
  EXPECT_EQ(XBUSI2C_Send_data("\x01", 1, 1), 0);

  ASSERT_EQ(XBUSI2C_init(host("i2c.init_close_states")), 1);
  ASSERT_TRUE(wait_until([&] { return board_->accepted(RelayBus::kI2c) == 2; }, 2000));
  ASSERT_TRUE(wait_until([&] { return XBUSI2C_Send_data("\x04", 4, 1) == 7; }, 2000));
  expect_wire({write_record(3, {3}), write_record(4, {4})});
}

TEST_F(I2cRelay, ReconnectsAtOnceWhenTheBoardCloses) {
  start(host("i2c.reconnect_at_once"));
  connect_with_write(5, {5});
  // Part of a record, then the connection ends: the part is dropped.
  auto part = bytes(20, 0x30);
  ASSERT_TRUE(board_->send(RelayBus::kI2c, part.data(), part.size()));
  auto t0 = Clock::now();
  board_->drop(RelayBus::kI2c);
  ASSERT_TRUE(wait_until([&] { return board_->accepted(RelayBus::kI2c) == 2; }, 2000));
  EXPECT_LT(ms_since(t0), slack_ms(20));  // no retry pause before the first new attempt
  ASSERT_TRUE(wait_until([&] { return board_->connected(RelayBus::kI2c); }, 2000));

  auto rec = bytes(kRec, 0x60);
  ASSERT_TRUE(board_->send(RelayBus::kI2c, rec.data(), rec.size()));
  xbus_i2c_str dst{};
  ASSERT_TRUE(wait_until([&] { return XBUSI2C_Recv_data(&dst) != 0; }, 2000));
  EXPECT_EQ(std::memcmp(&dst, rec.data(), kRec), 0);
  EXPECT_EQ(XBUSI2C_Recv_data(&dst), 0);
  ASSERT_TRUE(wait_until([&] { return XBUSI2C_Send_data("\x06", 6, 1) == 7; }, 2000));
  expect_wire({write_record(5, {5}), write_record(6, {6})});
}

TEST_F(I2cRelay, RefusedConnectionIsRetriedEvery100Ms) {
  start(host("i2c.retry_every_100ms"), /*refusing=*/true);
  // Refused for a while: no write is taken.
  EXPECT_FALSE(wait_until([] { return XBUSI2C_Send_data("\x01", 1, 1) != 0; }, 300));
  for (int round = 1; round <= 2; ++round) {
    auto t0 = Clock::now();
    ASSERT_TRUE(board_->set_refusing(RelayBus::kI2c, false));
    ASSERT_TRUE(wait_until([&] { return board_->accepted(RelayBus::kI2c) == round; }, 2000));
    EXPECT_LT(ms_since(t0), slack_ms(100));
    ASSERT_TRUE(board_->set_refusing(RelayBus::kI2c, true));
    board_->drop(RelayBus::kI2c);
    ASSERT_TRUE(wait_until([] { return XBUSI2C_Send_data("\x01", 1, 1) == 0; }, 2000));
  }
}

TEST_F(I2cRelay, CloseReturnsPromptlyWhileReceiving) {
  start(host("i2c.close_while_receiving"));
  connect_with_write(7, {7});
  auto part = bytes(10, 1);  // the receiver waits for the rest of this record
  ASSERT_TRUE(board_->send(RelayBus::kI2c, part.data(), part.size()));
  auto t0 = Clock::now();
  EXPECT_EQ(XBUSI2C_close(), 1);
  EXPECT_LT(ms_since(t0), slack_ms(20));
  ASSERT_TRUE(wait_until([&] { return !board_->connected(RelayBus::kI2c); }, 2000));
}

// A listener whose accept queue is full: a connection attempt to it hangs until it times out.
TEST(I2cRelayConnect, CloseReturnsPromptlyWhileConnecting) {
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  int one = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(board_sim::kI2cRelayPort);
  inet_pton(AF_INET, host("i2c.close_while_connecting"), &sa.sin_addr);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)), 0);
  ASSERT_EQ(listen(listener, 0), 0);
  std::vector<int> fillers;
  for (int i = 0; i < 3; ++i) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
    fillers.push_back(fd);
  }
  ASSERT_EQ(XBUSI2C_init(host("i2c.close_while_connecting")), 1);
  // The attempt hangs: no write is taken.
  EXPECT_FALSE(wait_until([] { return XBUSI2C_Send_data("\x01", 1, 1) != 0; }, 300));
  auto t0 = Clock::now();
  EXPECT_EQ(XBUSI2C_close(), 1);
  EXPECT_LT(ms_since(t0), slack_ms(20));
  for (int fd : fillers) close(fd);
  close(listener);
}

}  // namespace
