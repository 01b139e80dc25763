// Building, checking and parsing control datagrams on a link that is not started.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "ctrl_link.h"
#include "ctrl_test_support.h"
#include "timing.h"

namespace {

using ctrl_test::board_dgram;
using ctrl_test::get16;
using ctrl_test::get32;
using Bytes = std::vector<uint8_t>;

// Checks the datagrams a link builds for the board and what it does with those it gets back, by
// calling the builder and parser directly. Outgoing data is a 32-byte header plus at most one
// payload, taken from pending control output first and the send queue second, and written to a
// single send buffer. Incoming payloads go either to the sensor store or to a queue chosen by kind
// and channel, while header fields update the link's status and quality figures. Tests set link
// members directly where a running link would normally change them.
class CtrlPacketTest : public ::testing::Test {
 protected:
  std::unique_ptr<CtrlLink> link = std::make_unique<CtrlLink>();

  int Parse(const Bytes& d) { return link->ParsePacket(d.data(), static_cast<int>(d.size())); }
  // Copies the bytes out because the next build overwrites the same send buffer.
  Bytes Sent(int len) { return Bytes(link->SendBuffer(), link->SendBuffer() + len); }
};

TEST(CtrlCheckPacket, ValidityRules) {
  struct Case {
    const char* name;
    int len;
    uint8_t mark;
    uint16_t length_field;
    uint8_t version;
    int expected;
  };
  // The result is the datagram's version when it is valid and 0 otherwise. The 1057-byte case has
  // a matching length field (32 + 1025), so it fails only because the payload exceeds 1024 bytes.
  const Case cases[] = {
      {"header only", 32, 0x40, 0, 120, 120},
      {"version 255", 40, 0x40, 8, 255, 255},
      {"1024-byte payload", 1056, 0x40, 1024, 130, 130},
      {"31 bytes", 31, 0x40, 0, 130, 0},
      {"bad mark", 32, 0x41, 0, 130, 0},
      {"length field less than the datagram", 40, 0x40, 4, 130, 0},
      {"length field more than the datagram", 40, 0x40, 9, 130, 0},
      {"length field 1025", 1057, 0x40, 1025, 130, 0},
      {"version 119", 32, 0x40, 0, 119, 0},
      {"empty", 0, 0x40, 0, 130, 0},
  };
  for (const Case& c : cases) {
    // The buffer has at least 32 bytes even for the 0 and 31 cases, so the header writes below
    // stay in bounds; the check is still given the short length.
    Bytes d(static_cast<size_t>(c.len < 32 ? 32 : c.len), 0);
    d[0] = c.mark;
    d[1] = c.version;
    d[2] = static_cast<uint8_t>(c.length_field);
    d[3] = static_cast<uint8_t>(c.length_field >> 8);
    EXPECT_EQ(CtrlLink::CheckPacket(d.data(), c.len), c.expected) << c.name;
  }
}

TEST_F(CtrlPacketTest, KeepAliveIsExactly38Bytes) {
  link->version.store(131);
  // The request has one byte in the header, so 0x103 is sent as 3. Likewise the video speed has
  // two, and 0x12345 goes out as 0x2345, low byte first.
  link->com_req.store(0x103);
  link->delay.store(0x01020304);
  link->SetVideoType(1);
  link->SetVSpeed(0x12345);
  link->SetCamera(2);
  link->SetVideoFps(15);
  link->SetAutoCtrl(0x201);
  // 38 is the 32-byte header plus a 6-byte payload, which is why the length field at bytes 2 and 3
  // reads 6. The argument appears at bytes 16 to 19, low byte first.
  ASSERT_EQ(link->BuildKeepAlive(0xA1B2C3D4u), 38);
  const Bytes expect = {0x40, 131,  6,    0,    0x03, 0,    0,    0,    0,    0,    0,    0,   0x04,
                        0x03, 0x02, 0x01, 0xD4, 0xC3, 0xB2, 0xA1, 0,    0,    0,    0,    1,   0,
                        0x45, 0x23, 2,    15,   0,    0,    0x07, 0x02, 0x10, 0x01, 0x00, 0x00};
  EXPECT_EQ(Sent(38), expect);
  // The sequence byte counts every datagram built, keep-alive or data packet.
  link->BuildDataPacket(0);
  EXPECT_EQ(link->SendBuffer()[5], 1);
  link->BuildKeepAlive(0);
  EXPECT_EQ(link->SendBuffer()[5], 2);
}

TEST_F(CtrlPacketTest, SequenceByteWrapsAfter255) {
  for (int i = 0; i < 256; ++i) link->BuildKeepAlive(0);
  link->BuildDataPacket(0);
  // The byte holds the counter's value before the increment: datagram 257 carries 256, whose low
  // byte is 0. send_seq itself doesn't wrap at 256.
  EXPECT_EQ(link->SendBuffer()[5], 0);
  EXPECT_EQ(link->send_seq, 257u);
}

TEST_F(CtrlPacketTest, WakeUpWithNothingPendingSendsHeaderOnly) {
  link->version.store(120);
  ASSERT_EQ(link->BuildDataPacket(77), 32);
  const uint8_t* d = link->SendBuffer();
  EXPECT_EQ(d[0], 0x40);
  EXPECT_EQ(get16(d + 2), 0u);
  EXPECT_EQ(get32(d + 16), 77u);
  EXPECT_EQ(get16(d + 26), 4000u);  // requested video speed until set
}

TEST_F(CtrlPacketTest, ControlOutputGoesBeforeQueuedMessagesOnePerDatagram) {
  EXPECT_EQ(link->ReqRecvPIData(1), 4);
  EXPECT_EQ(link->ReqResetPIData(2), 5);
  // The output bytes and their length are changed under one lock, so that a builder can't pick up
  // one without the other.
  link->Lock();
  uint8_t* out = link->OutputArea();
  out[0] = 0x80;
  out[1] = 0x5A;
  out[43] = 0x99;
  // The length includes the 6-byte block header in front of the output area, so 50 covers out[0]
  // to out[43]. They land at 32 + 6 = 38 up to 38 + 43 = 81.
  link->pending_len = 50;
  link->Unlock();

  ASSERT_EQ(link->BuildDataPacket(0), 32 + 50);
  Bytes d = Sent(32 + 50);
  EXPECT_EQ(get16(d.data() + 2), 50u);
  EXPECT_EQ(Bytes(d.begin() + 32, d.begin() + 38), (Bytes{0x07, 0x00, 0x10, 0x00, 0xFF, 0xFF}));
  EXPECT_EQ(d[38], 0x80);
  EXPECT_EQ(d[39], 0x5A);
  EXPECT_EQ(d[81], 0x99);
  // Building consumes the pending output; if the length stayed set, the queued messages would
  // never get their turn.
  EXPECT_EQ(link->pending_len, 0);

  // The queue is emptied oldest first, one message per datagram: 32 + 4 for the request, 32 + 5
  // for the reset, then a bare header.
  ASSERT_EQ(link->BuildDataPacket(0), 36);
  EXPECT_EQ(Sent(36).back(), 1);
  ASSERT_EQ(link->BuildDataPacket(0), 37);
  EXPECT_EQ(Sent(37).back(), 0x01);
  EXPECT_EQ(link->BuildDataPacket(0), 32);
}

TEST_F(CtrlPacketTest, PendingLengthBeyondTheControlAreaIsClearedUnsent) {
  // Lengths above kControlAreaLen and negative ones are dropped, not shortened. Setting the length
  // to 0 keeps a bad value from blocking later builds.
  for (int bad : {1025, 519, -3}) {
    link->Lock();
    link->pending_len = bad;
    link->Unlock();
    EXPECT_EQ(link->BuildDataPacket(0), 32) << bad;
    EXPECT_EQ(link->pending_len, 0) << bad;
  }
  link->Lock();
  link->pending_len = kControlAreaLen;
  link->Unlock();
  // The limit itself is still allowed and is sent in full.
  EXPECT_EQ(link->BuildDataPacket(0), 32 + kControlAreaLen);
}

TEST_F(CtrlPacketTest, HeaderFieldsAreTaken) {
  Bytes d = board_dgram({}, 3, 140, 0x05, 0xC8, 0x11223344);
  EXPECT_EQ(Parse(d), 0);  // header-only: nothing dispatched
  EXPECT_EQ(link->GetStaytime(), 0x11223344);
  EXPECT_EQ(link->GetWlink(), 0xC8);
  EXPECT_EQ(link->GetComStat(), 5);
}

TEST_F(CtrlPacketTest, LinkQualityOverSequenceNumbers) {
  struct Case {
    std::vector<uint8_t> seqs;
    int quality;
    uint8_t next;
  };
  // Quality is the share of set entries among 255, all set at the start, as a percentage rounded
  // down. 253 set gives 99.2, so 99; 198 gives 77.6, so 77; 6 gives 2.
  const Case cases[] = {
      {{0, 1, 2, 5}, 99, 6},  // entries 3 and 4 cleared: 253 of 255
      {{57}, 77, 58},         // entries 0..56 cleared: 198 of 255
      {{255}, 100, 0},        // 255 has no entry
      {{250, 255, 3}, 2, 4},  // 0..249 cleared, 255 nothing, then 0..2 cleared and 3 set: 6 set
      {{253, 2}, 1, 3},       // a step back across the wrap clears nothing: 253, 254 and 2 set
  };
  for (const Case& c : cases) {
    // A new link per case, because cleared entries and next_seq carry over from one datagram to
    // the next.
    auto l = std::make_unique<CtrlLink>();
    for (uint8_t s : c.seqs) {
      Bytes d = board_dgram({}, s);
      l->ParsePacket(d.data(), static_cast<int>(d.size()));
    }
    EXPECT_EQ(l->GetClink(), c.quality);
    EXPECT_EQ(l->next_seq, c.next);
  }
}

TEST_F(CtrlPacketTest, MissingNumbersRecoverWhenTheyRecur) {
  for (int s : {0, 1, 2, 5}) Parse(board_dgram({}, static_cast<uint8_t>(s)));
  EXPECT_EQ(link->GetClink(), 99);
  // Runs in order through 255 and on to 0, so no new gap opens. When 3 and 4 arrive the second
  // time their entries are set again, and all 255 count.
  for (int s = 6; s <= 255; ++s) Parse(board_dgram({}, static_cast<uint8_t>(s)));
  for (int s = 0; s <= 4; ++s) Parse(board_dgram({}, static_cast<uint8_t>(s)));
  EXPECT_EQ(link->GetClink(), 100);
}

TEST_F(CtrlPacketTest, BoardMessagesAreSortedByKindAndChannel) {
  struct Case {
    uint8_t kind;
    uint8_t ch;
    int queue;  // -1: dropped
  };
  // The queue is the base for the kind plus the channel, so CAN on channel 3 is kCanQueue0 + 3.
  // Other kinds, such as 0x42 and 0x10 here, share the result queues. A channel above 3 is dropped
  // whatever the kind.
  const Case cases[] = {{0x21, 0, kCanQueue0},
                        {0x21, 3, kCanQueue0 + 3},
                        {0x53, 2, kI2cQueue0 + 2},
                        {0x81, 1, kPiQueue0 + 1},
                        {0x42, 3, kResQueue0 + 3},
                        {0x10, 0, kResQueue0},
                        {0x21, 4, -1},
                        {0x99, 255, -1}};
  for (const Case& c : cases) {
    auto l = std::make_unique<CtrlLink>();
    Bytes payload = {0x02, 0x00, c.kind, c.ch, 0xAB, 0xCD};
    Bytes d = board_dgram(payload);
    int r = l->ParsePacket(d.data(), static_cast<int>(d.size()));
    int held = 0;
    // Adding up all queues shows that a message is stored once and in no second queue.
    for (int q = 0; q < kQueueCount; ++q) held += l->Queue(q).Count();
    if (c.queue < 0) {
      EXPECT_EQ(r, -1);
      EXPECT_EQ(held, 0);
      continue;
    }
    EXPECT_EQ(r, 6);
    ASSERT_EQ(l->Queue(c.queue).Count(), 1) << int(c.kind) << " " << int(c.ch);
    EXPECT_EQ(held, 1);
    uint8_t m[kFifoMsgMax];
    ASSERT_EQ(l->Queue(c.queue).Get(m, 0), 6);
    EXPECT_EQ(Bytes(m, m + 6), payload);  // lead bytes included
  }
}

TEST_F(CtrlPacketTest, FullChannelQueueDropsAndGivesZero) {
  Bytes d = board_dgram({0x02, 0x00, 0x81, 0x02, 1, 2, 3});
  for (int i = 0; i < 50; ++i) ASSERT_EQ(Parse(d), 7);
  // A full queue gives 0, which a caller can tell from the -1 for a bad channel.
  EXPECT_EQ(Parse(d), 0);
  EXPECT_EQ(link->Queue(kPiQueue0 + 2).Count(), 50);
}

TEST_F(CtrlPacketTest, ShortPayloadIsNotDispatched) {
  // The channel is at index 3, so a 3-byte payload ends before it. The result is still the payload
  // length, so a positive result does not prove that something was queued.
  EXPECT_EQ(Parse(board_dgram({0x02, 0x00, 0x21})), 3);
  for (int q = 0; q < kQueueCount; ++q) EXPECT_EQ(link->Queue(q).Count(), 0);
}

// Makes a sensor payload of 38-byte blocks, each with its status, 0x30 plus the block number, at
// offset 3. A status that would fall past the end is left out. The length must be at least 3,
// since the kind byte is written without a check.
Bytes sensor_payload(int len, uint8_t fill) {
  Bytes p(static_cast<size_t>(len), fill);
  for (int i = 0; i * 38 < len; ++i) {
    if (i * 38 + 3 < len) p[static_cast<size_t>(i * 38 + 3)] = static_cast<uint8_t>(0x30 + i);
  }
  p[2] = 0x11;
  return p;
}

TEST_F(CtrlPacketTest, SensorStoreKeepsFourBlocksAndRefreshesOnlyWhatCame) {
  EXPECT_EQ(Parse(board_dgram(sensor_payload(200, 0x11))), 200);
  uint8_t in[kInputAreaLen];
  link->Lock();
  // Each block gives 34 input bytes, its 38 less the first 4, so four blocks fill 136. The request
  // for 500 must be cut to that, or it would run past the array.
  link->CopyInput(in, 500);  // at most 136
  link->Unlock();
  for (int b = 0; b < 4; ++b) EXPECT_EQ(link->GetBoardStat(b), 0x30 + b);
  for (uint8_t v : in) ASSERT_EQ(v, 0x11);
  // Four blocks of 38 make 152 bytes, so 151 is the last index kept; the other 48 bytes of the 200
  // are ignored.
  EXPECT_EQ(link->last_sensor[151], 0x11);

  // A 38-byte payload refreshes only channel 0; byte 3 (7 here) is channel 0's status.
  Bytes small = sensor_payload(38, 0x22);
  small[3] = 7;
  EXPECT_EQ(Parse(board_dgram(small)), 38);
  link->Lock();
  link->CopyInput(in, kInputAreaLen);
  link->Unlock();
  for (int i = 0; i < 34; ++i) ASSERT_EQ(in[i], 0x22);
  // Channels 1 to 3 keep their earlier values, so input read after a short payload can mix old and
  // new data.
  for (int i = 34; i < kInputAreaLen; ++i) ASSERT_EQ(in[i], 0x11);
  EXPECT_EQ(link->GetBoardStat(0), 7);
  EXPECT_EQ(link->GetBoardStat(1), 0x31);
  // Channels outside 0 to 3 read as 0, which looks the same as a real status of 0.
  EXPECT_EQ(link->GetBoardStat(4), 0);
  EXPECT_EQ(link->GetBoardStat(-1), 0);
}

TEST_F(CtrlPacketTest, SensorPayloadSignalsOnceAndStoreOfNothingDoesNot) {
  EXPECT_EQ(link->StoreSensor(nullptr, 0), 0);
  EXPECT_FALSE(link->sensor_sem.wait(0));
  Parse(board_dgram(sensor_payload(152, 1)));
  Parse(board_dgram(sensor_payload(152, 2)));
  // Two payloads leave one signal, so whoever waits must read the current store and not expect one
  // wake-up per payload.
  EXPECT_TRUE(link->sensor_sem.wait(0));
  EXPECT_FALSE(link->sensor_sem.wait(0));  // it holds one signal, not a count of payloads
}

TEST_F(CtrlPacketTest, SetComReqWithoutConnection) {
  EXPECT_EQ(link->SetComReq(3, 0), 0);
  EXPECT_EQ(link->GetComReq(), 3);
  EXPECT_EQ(link->GetComMode(), kComNoAnswer);  // no socket: nothing to end

  // Sets a connected state by hand, so that the next two calls show when a request ends the
  // connection: the same value leaves it alone, a new one sets kComFailed.
  link->com_mode.store(kComStable);
  EXPECT_EQ(link->SetComReq(3, 0), 0);  // the same request forces nothing
  EXPECT_EQ(link->GetComMode(), kComStable);
  link->SetComReq(1, 0);
  EXPECT_EQ(link->GetComMode(), kComFailed);

  using Clock = std::chrono::steady_clock;
  struct Case {
    int wait_ms;
    int min_ms;
    int expect_ms;
  };
  // The times fit waiting in 20 ms steps until the total passes the limit: 100 gives 120, and 5
  // gives 20. With com_stat never reaching 2, the call ends in -2.
  for (Case c : {Case{100, 115, 120}, Case{5, 18, 20}}) {
    auto t0 = Clock::now();
    EXPECT_EQ(link->SetComReq(2, c.wait_ms), -2);
    int took =
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count());
    EXPECT_GE(took, c.min_ms) << c.wait_ms;
    EXPECT_LT(took, kavo::test::slack_ms(c.expect_ms)) << c.wait_ms;
  }
  // Stands in for the board's report, which would otherwise arrive in a datagram header.
  link->com_stat.store(2);
  EXPECT_EQ(link->SetComReq(2, 100), 0);  // already reported: at once
}

TEST(CtrlLinkLifecycle, StopOfALinkNeverStartedReturnsAtOnce) {
  auto link = std::make_unique<CtrlLink>();
  auto t0 = std::chrono::steady_clock::now();
  // Stop must not wait for threads that were never started, and it must still leave the state at
  // kLinkStopped.
  link->Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(kavo::test::slack_ms(0)));
  EXPECT_EQ(link->link_state.load(), kLinkStopped);
}

}  // namespace
