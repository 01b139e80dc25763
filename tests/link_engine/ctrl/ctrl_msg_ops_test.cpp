// Message operations of a link that is not started: the payloads they queue and what they take out.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "ctrl_link.h"
#include "ctrl_test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Checks what a link's send operations put in the send queue and what its receive operations take
// from the per-channel queues, with no socket or running thread. Each test gets a new link, so
// queues and semaphore counts start empty. Outgoing messages are read back with Queued() and their
// wake-ups counted with Wakeups(). Incoming ones enter through FromBoard(), which runs the real
// parser, so a receive test also depends on the parser's sorting by kind and channel.
class CtrlMsgOpsTest : public ::testing::Test {
 protected:
  std::unique_ptr<CtrlLink> link = std::make_unique<CtrlLink>();

  // The oldest message of the send queue.
  Bytes Queued() {
    uint8_t m[kFifoMsgMax];
    // Get removes the message, so call this once per successful send; a skipped call would make
    // the next comparison see an older message.
    int n = link->Queue(kSendQueue).Get(m, 0);
    return Bytes(m, m + n);
  }
  // Drains send_sem without blocking, so a second call in a row gives 0.
  int Wakeups() {
    int n = 0;
    while (link->send_sem.wait(0)) ++n;
    return n;
  }
  void FromBoard(const Bytes& payload) {
    Bytes d = ctrl_test::board_dgram(payload);
    link->ParsePacket(d.data(), static_cast<int>(d.size()));
  }
};

TEST_F(CtrlMsgOpsTest, QueuedPayloadsAndResults) {
  mctrl_can_str can{};
  can.mark = 0;
  can.tag = 0x77;
  can.length = 0;
  can.spare = 0x66;
  can.word[0] = 0x12;
  can.word[1] = 0x34;
  for (int i = 0; i < 8; ++i) can.data[i] = static_cast<uint8_t>(0xD0 + i);
  const char i2c[3] = {'\x01', '\x02', '\x03'};

  // 13 bytes are 4 of lead, kind and channel, 6 of CAN header and 3 of data. The mark goes out as
  // 1 and the length as 3, both set in the queued copy only.
  EXPECT_EQ(link->SendCANData(2, &can, 3), 13);
  EXPECT_EQ(Queued(), (Bytes{0x02, 0x00, 0x20, 0x02, 0x01, 0x77, 0x03, 0x66, 0x12, 0x34, 0xD0, 0xD1, 0xD2}));
  EXPECT_EQ(can.mark, 0);  // the caller's record is not changed
  EXPECT_EQ(can.length, 0);
  // A length of 12 is cut to 8 rather than refused, giving 4 + 6 + 8 = 18 bytes. Index 6 holds the
  // cut length and index 17 the last data byte.
  EXPECT_EQ(link->SendCANData(0, &can, 12), 18);  // data length capped at 8
  Bytes c8 = Queued();
  ASSERT_EQ(c8.size(), 18u);
  EXPECT_EQ(c8[6], 8);
  EXPECT_EQ(c8[17], 0xD7);

  // Only the low byte of the address is sent, so 0x1A5 becomes 0xA5. The count comes before the
  // address, and 6 + 3 data bytes make 9.
  EXPECT_EQ(link->SendI2CData(1, i2c, 0x1A5, 3), 9);
  EXPECT_EQ(Queued(), (Bytes{0x02, 0x00, 0x50, 0x01, 0x03, 0xA5, 0x01, 0x02, 0x03}));
  EXPECT_EQ(link->ReqRecvI2CData(3, 0x50, 32), 6);
  EXPECT_EQ(Queued(), (Bytes{0x02, 0x00, 0x52, 0x03, 0x20, 0x50}));
  EXPECT_EQ(link->ReqRecvPIData(0), 4);
  EXPECT_EQ(Queued(), (Bytes{0x02, 0x00, 0x80, 0x00}));
  // Shares kind 0x80 with the plain PI request; the extra fifth byte, 1, is what tells the reset
  // apart.
  EXPECT_EQ(link->ReqResetPIData(3), 5);
  EXPECT_EQ(Queued(), (Bytes{0x02, 0x00, 0x80, 0x03, 0x01}));

  mctrl_dt_t cmd{};
  cmd.lead[0] = 0x05;
  cmd.kind = 0x42;
  cmd.channel = 9;
  cmd.body[0] = 0xEE;
  // The size covers the whole record, not just its body: 4 leading bytes plus one body byte.
  // Unlike the CAN send, this one writes the channel into the caller's record, so 9 becomes 2.
  EXPECT_EQ(link->SendCMDdata(2, &cmd, 5), 5);
  EXPECT_EQ(cmd.channel, 2);
  EXPECT_EQ(Queued(), (Bytes{0x05, 0x00, 0x42, 0x02, 0xEE}));
  EXPECT_EQ(link->SendCMDdata(1, &cmd, 5000), 1024);
  EXPECT_EQ(Queued().size(), 1024u);

  EXPECT_EQ(Wakeups(), 8);  // one per stored message, at most 8 remembered
}

TEST_F(CtrlMsgOpsTest, I2CWriteTakesUpTo32Bytes) {
  char data[33];
  for (int i = 0; i < 33; ++i) data[i] = static_cast<char>(i);
  EXPECT_EQ(link->SendI2CData(0, data, 1, 32), 38);
  Bytes q = Queued();
  ASSERT_EQ(q.size(), 38u);
  EXPECT_EQ(q[4], 32);
  EXPECT_EQ(q[37], 31);
  // One byte over the limit is refused outright, not shortened as CAN data is. The 6-byte message
  // read next shows that nothing of it was queued.
  EXPECT_EQ(link->SendI2CData(0, data, 1, 33), 0);
  EXPECT_EQ(link->ReqRecvI2CData(0, 1, 1), 6);
  EXPECT_EQ(Queued().size(), 6u);
}

TEST_F(CtrlMsgOpsTest, RefusalsQueueNothing) {
  mctrl_can_str can{};
  mctrl_dt_t cmd{};
  char d[4] = {};
  INP_PI_DT_STR pi{};
  int a = 0, l = 0;
  // Valid channels are 0 to 3, so these values test just below, just above and far outside the
  // range.
  for (int ch : {-1, 4, 100}) {
    EXPECT_EQ(link->SendCMDdata(ch, &cmd, 4), 0) << ch;
    EXPECT_EQ(link->RecvRESdata(ch, &cmd, 0), 0);
    EXPECT_EQ(link->SendCANData(ch, &can, 2), 0);
    EXPECT_EQ(link->RecvCANData(ch, &can), 0);
    EXPECT_EQ(link->SendI2CData(ch, d, 1, 2), 0);
    EXPECT_EQ(link->ReqRecvI2CData(ch, 1, 2), 0);
    EXPECT_EQ(link->RecvI2CData(ch, d, &a, &l), 0);
    EXPECT_EQ(link->ReqRecvPIData(ch), 0);
    EXPECT_EQ(link->ReqResetPIData(ch), 0);
    EXPECT_EQ(link->RecvPIData(ch, &pi), 0);
  }
  EXPECT_EQ(link->SendCMDdata(0, nullptr, 4), 0);
  EXPECT_EQ(link->SendCMDdata(0, &cmd, 0), 0);
  EXPECT_EQ(cmd.channel, 0);  // the channel is written even when nothing is queued
  EXPECT_EQ(link->SendCANData(0, &can, 0), 0);
  EXPECT_EQ(link->SendCANData(0, nullptr, 2), 0);
  EXPECT_EQ(link->SendI2CData(0, nullptr, 1, 2), 0);
  EXPECT_EQ(link->SendI2CData(0, d, 1, 0), 0);
  EXPECT_EQ(link->ReqRecvI2CData(0, 1, 33), 0);
  EXPECT_EQ(link->RecvGPSData(nullptr), 0);
  EXPECT_EQ(link->SetrSIOPara(1, 2), 0);
  // Checked once after all the refusals, so a single stray message from any call above would show
  // here.
  EXPECT_EQ(link->Queue(kSendQueue).Count(), 0);
  EXPECT_EQ(Wakeups(), 0);
}

TEST_F(CtrlMsgOpsTest, FullSendQueueRefusesWithoutWaking) {
  for (int i = 0; i < 50; ++i) ASSERT_EQ(link->ReqRecvPIData(0), 4);
  // Clears the wake-ups left by the 50 accepted messages, so that the later count of 0 speaks only
  // for the refused ones.
  Wakeups();
  mctrl_dt_t cmd{};
  cmd.channel = 0;
  EXPECT_EQ(link->SendCMDdata(3, &cmd, 8), 0);
  // The channel is written before the queue refuses, so a caller can't take an unchanged record as
  // the sign of failure.
  EXPECT_EQ(cmd.channel, 3);
  EXPECT_EQ(link->ReqResetPIData(0), 0);
  EXPECT_EQ(Wakeups(), 0);
  EXPECT_EQ(link->Queue(kSendQueue).Count(), 50);
}

TEST_F(CtrlMsgOpsTest, ReceivingOperationsCopyTheBoardsForms) {
  FromBoard({0x02, 0x00, 0x21, 0x01, 0x09, 0x08, 0x02, 0x07, 0x06, 0x05, 0xA1, 0xA2, 0, 0, 0, 0, 0, 0});
  mctrl_can_str can;
  // The 0xFF fill shows which bytes the receive leaves alone.
  std::memset(&can, 0xFF, sizeof(can));
  EXPECT_EQ(link->RecvCANData(0, &can), 0);
  // The result is the data length, 2. Just 6 header bytes and 2 data bytes are copied; the zeros
  // that follow in the payload don't reach the record, whose tail stays 0xFF.
  EXPECT_EQ(link->RecvCANData(1, &can), 2);
  const uint8_t expect_can[14] = {0x09, 0x08, 0x02, 0x07, 0x06, 0x05, 0xA1,
                                  0xA2, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(std::memcmp(&can, expect_can, 14), 0);

  FromBoard({0x02, 0x00, 0x53, 0x02, 0x03, 0x48, 0x10, 0x20, 0x30});
  char data[32] = {};
  int addr = -1, len = -1;
  EXPECT_EQ(link->RecvI2CData(2, data, &addr, &len), 3);
  EXPECT_EQ(addr, 0x48);
  EXPECT_EQ(len, 3);
  EXPECT_EQ(data[2], 0x30);

  Bytes pi = {0x02, 0x00, 0x81, 0x03};
  for (int i = 0; i < 32; ++i) pi.push_back(static_cast<uint8_t>(100 + i));
  FromBoard(pi);
  INP_PI_DT_STR rec{};
  EXPECT_EQ(link->RecvPIData(3, &rec), 32);
  EXPECT_EQ(rec.data[0], 100);
  EXPECT_EQ(rec.data[31], 131);
  // The first read took the message out, so the same channel is now empty.
  EXPECT_EQ(link->RecvPIData(3, &rec), 0);

  // Kind 0x45 is none of the CAN, I2C or PI kinds, so the message lands in the result queue of
  // channel 0. It is returned whole, lead bytes included, hence 5.
  FromBoard({0x01, 0x02, 0x45, 0x00, 0x99});
  mctrl_dt_t res{};
  EXPECT_EQ(link->RecvRESdata(0, &res, 0), 5);
  EXPECT_EQ(res.kind, 0x45);
  EXPECT_EQ(res.body[0], 0x99);
  EXPECT_EQ(link->RecvRESdata(0, &res, 0), 0);
}

TEST_F(CtrlMsgOpsTest, OversizedCountsFromTheBoardStayInsideTheCallersRecords) {
  // CAN data length 200 in a full-size message; I2C count 255 with 40 data bytes; short PI.
  Bytes can_msg(1024, 0xC3);
  can_msg[2] = 0x21;
  can_msg[3] = 0;
  can_msg[6] = 200;
  FromBoard(can_msg);
  // The guard directly follows the record, so a copy that trusted the length of 200 would
  // overwrite it and be noticed.
  struct {
    mctrl_can_str rec;
    uint8_t guard[16];
  } can;
  std::memset(&can, 0, sizeof(can));
  EXPECT_EQ(link->RecvCANData(0, &can.rec), 8);
  EXPECT_EQ(can.rec.data[7], 0xC3);
  for (uint8_t g : can.guard) ASSERT_EQ(g, 0);

  Bytes i2c = {0x02, 0x00, 0x53, 0x01, 0xFF, 0x22};
  for (int i = 0; i < 40; ++i) i2c.push_back(static_cast<uint8_t>(i));
  FromBoard(i2c);
  FromBoard({0x02, 0x00, 0x53, 0x01, 0x10, 0x22, 0x01});  // count 16, one byte behind it
  struct {
    char data[32];
    char guard[16];
  } buf;
  std::memset(&buf, 0, sizeof(buf));
  int addr = 0, len = 0;
  // The count is limited both by the 32-byte buffer and by what arrived: 255 with 40 bytes gives
  // 32, and the next message, 16 with one byte, gives 1.
  EXPECT_EQ(link->RecvI2CData(1, buf.data, &addr, &len), 32);
  EXPECT_EQ(len, 32);
  EXPECT_EQ(buf.data[31], 31);
  for (char g : buf.guard) ASSERT_EQ(g, 0);
  EXPECT_EQ(link->RecvI2CData(1, buf.data, &addr, &len), 1);
  EXPECT_EQ(len, 1);

  FromBoard({0x02, 0x00, 0x81, 0x00, 0x55});
  INP_PI_DT_STR pi;
  std::memset(&pi, 0xFF, sizeof(pi));
  // A short PI message still fills the whole record: the one byte received, then zeros over the
  // 0xFF fill. The result is therefore 32, not the number of bytes received.
  EXPECT_EQ(link->RecvPIData(0, &pi), 32);
  EXPECT_EQ(pi.data[0], 0x55);
  EXPECT_EQ(pi.data[1], 0);
  EXPECT_EQ(pi.data[31], 0);
}

}  // namespace
