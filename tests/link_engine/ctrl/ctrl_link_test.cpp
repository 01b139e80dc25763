// The control link's threads against the stand-in board on loopback; each test has its own
// 127.0.0.N.
#include "ctrl_link.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "board_ctrl.h"
#include "ctrl_test_support.h"
#include "platform/mmtimer/mmtimer.h"
#include "platform/window/window.h"
#include "test_hosts.h"
#include "threads.h"
#include "timer_offset.h"
#include "timing.h"

namespace {

using board_sim::BadDatagram;
using board_sim::BoardCtrl;
using board_sim::PcDatagram;
using ctrl_test::get16;
using ctrl_test::get32;
using kavo::test::host;
using kavo::test::slack_ms;
using kavo::test::thread_count;
using kavo::test::wait_until;
using Clock = std::chrono::steady_clock;

// Milliseconds of the steady clock, so that a time taken here can be subtracted from a datagram's
// at_ms.
int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

// A board and a link at one address. The board exists from construction on, but the link stays
// idle until Start, so a test can first set what the board does and what the first datagram must
// carry.
class LiveLink {
 public:
  explicit LiveLink(const char* ip)
      : ip_(ip), board(std::make_unique<BoardCtrl>(ip)), link(std::make_unique<CtrlLink>()) {}
  // An ASSERT that fails returns from the test at once, so the link is stopped here on that path
  // as well. After a test that stopped the link itself this is a second Stop, which must do no
  // harm.
  ~LiveLink() { link->Stop(); }

  void Start() { link->Start(ip_); }
  // Waits for exactly this mode: a link that has already gone on to another one does not match,
  // even if that one is higher.
  bool WaitMode(int mode, int ms) {
    return wait_until([&] { return link->GetComMode() == mode; }, ms);
  }
  // The count runs from the board's start, so to wait for new datagrams a caller reads it first
  // and adds to it, as in before + 5.
  bool WaitReceived(int n, int ms) {
    return wait_until([&] { return board->ReceivedCount() >= n; }, ms);
  }

  // Kept as a pointer and not copied: the string must outlive this object.
  const char* ip_;
  std::unique_ptr<BoardCtrl> board;
  // Declared after the board, so it is destroyed before it.
  std::unique_ptr<CtrlLink> link;
};

TEST(CtrlLinkLive, SilentBoardSeesKeepAlivesEvery100msAndNoReconnection) {
  LiveLink t(host("ctrl_link.keep_alive"));
  ASSERT_TRUE(t.board->ok());
  t.board->SetSilent(true);
  t.link->SetAutoCtrl(1);
  t.Start();
  ASSERT_TRUE(wait_until([&] { return t.link->link_state.load() == kLinkRunning; }, 1000));
  // The link counts as running once its socket is open; no answer is needed for that.
  EXPECT_EQ(t.link->GetComMode(), kComOpen);
  // The 10th miss comes a little under 2.5 s after the start.
  ASSERT_TRUE(t.WaitMode(kComNoAnswer, 4000));
  // Missing answers change only the mode. The state stays running, and the five datagrams awaited
  // next show that the sender goes on.
  EXPECT_EQ(t.link->link_state.load(), kLinkRunning);
  int before = t.board->ReceivedCount();
  ASSERT_TRUE(t.WaitReceived(before + 5, 2000));

  std::vector<PcDatagram> got = t.board->Received();
  // Nearly 2.5 s at one datagram per 100 ms gives about 25, and five more were awaited, so 20
  // leaves room for a slow machine.
  ASSERT_GE(got.size(), 20u);
  // The first is the wake-up at the open (header only), the rest keep-alives at the 100 ms pace,
  // all from one socket.
  EXPECT_EQ(got[0].len, 32);
  EXPECT_EQ(got[0].data[1], 120);
  // Each keep-alive is a 32-byte header and 6 bytes of payload, 38 in all. Byte 5 counts the
  // datagrams from 0 and wraps as a byte, so index 256 would carry 0 again.
  for (size_t i = 1; i < got.size(); ++i) {
    const PcDatagram& d = got[i];
    ASSERT_EQ(d.len, 38) << i;
    EXPECT_EQ(get16(d.data + 2), 6u);
    EXPECT_EQ(d.data[32], 0x07);
    EXPECT_EQ(d.data[33], 0x02);
    EXPECT_EQ(d.data[34], 0x10);
    EXPECT_EQ(d.data[35], 0x01);
    EXPECT_EQ(d.data[36], 0x00);
    EXPECT_EQ(d.data[37], 0x00);
    EXPECT_EQ(d.from_port, got[0].from_port);
    EXPECT_EQ(d.data[5], static_cast<uint8_t>(i));
  }
  // Measured from the second datagram, because the wake-up before it is not paced. With 30
  // datagrams, indices 1 to 29 span 28 intervals, which is size - 2.
  int64_t span = got.back().at_ms - got[1].at_ms;
  double pace = static_cast<double>(span) / static_cast<double>(got.size() - 2);
  EXPECT_GE(pace, 95.0);
  EXPECT_LT(pace, 100.0 + kavo::test::scaled_ms(15));
}

// The board stays silent for two datagrams, so these are certain to be built before its version is
// known; the last one is built after. The settings are made before Start and so must show in every
// header, the first included.
TEST(CtrlLinkLive, HeaderFieldsBeforeAndAfterTheBoardAnswers) {
  LiveLink t(host("ctrl_link.header_fields"));
  t.board->SetSilent(true);
  t.board->SetVersion(200);
  t.link->SetComReq(1, 0);
  t.link->SetVideoType(1);
  t.link->SetVSpeed(2500);
  t.link->SetCamera(3);
  t.link->SetVideoFps(12);
  t.Start();
  ASSERT_TRUE(t.WaitReceived(2, 1000));
  t.board->SetSilent(false);
  ASSERT_TRUE(t.WaitMode(kComStable, 2000));
  int n = t.board->ReceivedCount();
  // Two datagrams more after the link is stable, so that the last one was surely built with the
  // board's version.
  ASSERT_TRUE(t.WaitReceived(n + 2, 1000));

  std::vector<PcDatagram> got = t.board->Received();
  EXPECT_EQ(got[0].data[1], 120);
  EXPECT_EQ(got[1].data[1], 120);
  EXPECT_EQ(got.back().data[1], 200);
  EXPECT_EQ(t.link->GetVersion(), 200);
  for (size_t i = 0; i < got.size(); ++i) {
    const uint8_t* d = got[i].data;
    EXPECT_EQ(d[0], 0x40);
    EXPECT_EQ(d[4], 1);
    EXPECT_EQ(d[5], static_cast<uint8_t>(i));
    EXPECT_EQ(get16(d + 24), 1u);
    EXPECT_EQ(get16(d + 26), 2500u);
    EXPECT_EQ(d[28], 3);
    EXPECT_EQ(d[29], 12);
    for (int z : {6, 7, 8, 9, 10, 11, 20, 21, 22, 23, 30, 31}) EXPECT_EQ(d[z], 0) << z;
  }
  // Send times run on; the loopback delay, once measured, is small.
  EXPECT_GE(static_cast<int32_t>(get32(got.back().data + 16) - get32(got[0].data + 16)), 0);
  // Compared as unsigned: a delay that came out below zero would be a number near 2^32 and fail
  // here too.
  EXPECT_LT(get32(got.back().data + 12), static_cast<uint32_t>(kavo::test::scaled_ms(1000)));
  EXPECT_EQ(t.board->video_type(), 1);
  EXPECT_EQ(t.board->camera(), 3);
  EXPECT_EQ(t.link->GetComStat(), 1);  // the board reports the request
  EXPECT_EQ(t.link->GetWlink(), 77);
  EXPECT_EQ(t.link->GetStaytime(), 3);
}

// The first answer is pushed by hand so that the mode before the burst can be held and checked.
// Only then is the board let loose, and the spacing of the datagrams tells those woken by an
// answer from those sent on a time-out.
TEST(CtrlLinkLive, AnswerBurstOfTwelveThenComModeStable) {
  LiveLink t(host("ctrl_link.answer_burst"));
  t.board->SetSilent(true);
  t.Start();
  // The board learns where to send from the link's first datagram; Push needs that peer.
  ASSERT_TRUE(t.WaitReceived(1, 1000));
  // One valid datagram raises com_mode to 3 and wakes the sender once.
  ASSERT_TRUE(wait_until([&] { return t.board->HasPeer(); }, 1000));
  // Its status byte is stored last, once com_mode has been set for the answer.
  uint8_t sensor[152] = {0x02, 0x00, 0x11, 0x5A};
  ASSERT_TRUE(t.board->Push(sensor, sizeof(sensor)));
  ASSERT_TRUE(t.WaitMode(kComAnswering, 1000));
  ASSERT_TRUE(wait_until([&] { return t.link->GetBoardStat(0) == 0x5A; }, 1000));
  EXPECT_EQ(t.link->GetComMode(), kComAnswering);

  // Read while the board is still silent. With start datagrams received, indices 0 to start - 1
  // are taken, so got[start] is the first one after this point.
  int start = t.board->ReceivedCount();
  t.board->SetSilent(false);
  ASSERT_TRUE(t.WaitMode(kComStable, 2000));
  ASSERT_TRUE(t.WaitReceived(start + 12, 2000));
  std::vector<PcDatagram> got = t.board->Received();
  // Datagrams start+0 .. start+9 are the answers' wake-ups (answers 2..11), sent at the board's
  // pace; the next waits for the keep-alive time-out.
  ASSERT_GE(static_cast<int>(got.size()), start + 12);
  // Ten datagrams have nine gaps. At the keep-alive pace these would take 900 ms, so less than 500
  // shows that the answers drove them.
  int64_t burst = got[static_cast<size_t>(start + 9)].at_ms - got[static_cast<size_t>(start)].at_ms;
  EXPECT_LT(burst, kavo::test::scaled_ms(500));
  // By now answers no longer wake the sender: this gap must be a keep-alive interval of 100 ms,
  // checked with 20 ms of tolerance.
  int64_t settle = got[static_cast<size_t>(start + 11)].at_ms - got[static_cast<size_t>(start + 10)].at_ms;
  EXPECT_GE(settle, 80);
}

TEST(CtrlLinkLive, TenMissesDropComModeToZeroAndTheNextAnswerRaisesItAgain) {
  LiveLink t(host("ctrl_link.ten_misses"));
  t.Start();
  ASSERT_TRUE(t.WaitMode(kComStable, 2000));
  // A reconnection opens a new socket with another port, so the same port at the end proves that
  // none took place.
  int first_port = t.board->Received().back().from_port;
  t.board->SetSilent(true);
  auto t0 = Clock::now();
  // The status and the mode are separate values, so the wait ends only when both have dropped.
  ASSERT_TRUE(
      wait_until([&] { return t.link->GetComStat() == 0 && t.link->GetComMode() == kComNoAnswer; }, 5000));
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
  EXPECT_GE(took, 2000);
  EXPECT_EQ(t.link->link_state.load(), kLinkRunning);
  t.board->SetSilent(false);
  ASSERT_TRUE(t.WaitMode(kComStable, 3000));
  EXPECT_EQ(t.board->Received().back().from_port, first_port);  // the same socket throughout
}

struct BadCase {
  const char* name;
  const char* ip;
  int kind;  // a BadDatagram, or -1 an oversized datagram, -2 an empty one
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
// bytes of the struct, so it has to stay in the struct's namespace.
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class CtrlLinkInvalid : public ::testing::TestWithParam<BadCase> {};

// A datagram that breaks the rules ends the connection at once, unlike missing answers, which
// leave it running. The test follows the link through the drop, the pause and the first datagram
// from a new socket.
TEST_P(CtrlLinkInvalid, EndsTheConnectionAndReconnectsAfterThePause) {
  const BadCase& c = GetParam();
  LiveLink t(c.ip);
  t.Start();
  ASSERT_TRUE(t.WaitMode(kComStable, 2000));
  int old_port = t.board->Received().back().from_port;
  if (c.kind >= 0) {
    ASSERT_TRUE(t.board->SendInvalid(static_cast<BadDatagram>(c.kind)));
  } else {
    // The oversized datagram has a matching header: 1100 - 32 = 1068, or 0x042C, stored as 0x2C
    // and 0x04. Its size is thus what gets it refused, not its mark or length field. The empty one
    // has no bytes to fill in.
    std::vector<uint8_t> d(c.kind == -1 ? 1100 : 0, 0);
    if (!d.empty()) {
      d[0] = 0x40;
      d[1] = 130;
      d[2] = static_cast<uint8_t>((1100 - 32) & 0xFF);
      d[3] = static_cast<uint8_t>((1100 - 32) >> 8);
    }
    ASSERT_TRUE(t.board->SendRaw(d.data(), static_cast<int>(d.size())));
  }
  // Read after the send, so the link may have started its pause a moment earlier; the lower bound
  // of 1150 below allows for that.
  int64_t sent_at = now_ms();
  ASSERT_TRUE(wait_until([&] { return t.link->link_state.load() == kLinkReconnecting; }, 1000));
  EXPECT_EQ(t.link->GetComStat(), 0);
  // Checked for the SendInvalid kinds only; for the oversized and the empty datagram the test
  // makes no claim about the version.
  if (c.kind >= 0) {
    EXPECT_EQ(t.link->GetVersion(), 0);
  }
  ASSERT_TRUE(wait_until([&] { return t.link->GetComMode() == kComNoAnswer; }, 500));
  // Taken during the pause, when nothing is sent. If 40 datagrams have arrived by now, got[40] is
  // the first one of the new connection.
  int paused_at = t.board->ReceivedCount();
  ASSERT_TRUE(wait_until([&] { return t.board->ReceivedCount() > paused_at; }, 3000));
  std::vector<PcDatagram> got = t.board->Received();
  const PcDatagram& first = got[static_cast<size_t>(paused_at)];
  EXPECT_NE(first.from_port, old_port);  // a new socket
  EXPECT_GE(first.at_ms - sent_at, 1150);
  EXPECT_LT(first.at_ms - sent_at, slack_ms(1300));
  EXPECT_TRUE(t.WaitMode(kComStable, 2000));
}

// The last argument turns each case's name into the test's suffix. GoogleTest needs these names to
// be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Kinds, CtrlLinkInvalid,
    ::testing::Values(
        BadCase{"Short", host("ctrl_link.invalid_short"), static_cast<int>(BadDatagram::kShort)},
        BadCase{"BadMark", host("ctrl_link.invalid_bad_mark"), static_cast<int>(BadDatagram::kBadMark)},
        BadCase{"LengthMismatch", host("ctrl_link.invalid_length_mismatch"),
                static_cast<int>(BadDatagram::kLengthMismatch)},
        BadCase{"LengthTooBig", host("ctrl_link.invalid_length_too_big"),
                static_cast<int>(BadDatagram::kLengthTooBig)},
        BadCase{"OldVersion", host("ctrl_link.invalid_old_version"),
                static_cast<int>(BadDatagram::kOldVersion)},
        BadCase{"Oversized", host("ctrl_link.invalid_oversized"), -1},
        BadCase{"Empty", host("ctrl_link.invalid_empty"), -2}),
    [](const ::testing::TestParamInfo<BadCase>& i) { return std::string(i.param.name); });

TEST(CtrlLinkLive, DatagramsFromAnotherAddressHaveNoEffect) {
  LiveLink t(host("ctrl_link.other_address"));
  // The board always reports 5, so the 9 in the foreign datagram would be noticed if it were
  // taken.
  t.board->SetStatusOverride(5);
  t.Start();
  ASSERT_TRUE(t.WaitMode(kComStable, 2000));
  ASSERT_TRUE(wait_until([&] { return t.link->GetComStat() == 5; }, 1000));
  int comm = t.link->GetComm();
  // An invalid, an oversized and a valid datagram with another status, sequence and sensor data.
  uint8_t bad[31] = {0x40};
  uint8_t big[1100] = {0x40, 130};
  uint8_t sensor[152];
  std::memset(sensor, 0xEE, sizeof(sensor));
  // Marks the payload as sensor data, the kind the link stores. Without it the 0xEE bytes would be
  // ignored whoever sent them, and the last check would prove nothing.
  sensor[2] = 0x11;
  uint8_t valid[kCtrlDatagramMax];
  int vlen = t.board->MakeDatagram(valid, sensor, sizeof(sensor), 0, 9);
  // A sequence number 100 ahead, which the board does not reach in the few datagrams this test
  // waits for. It wraps as a byte: 200 + 100 gives 44, and the check below casts in the same way.
  valid[5] = static_cast<uint8_t>(comm + 100);
  int before = t.board->ReceivedCount();
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(t.board->SendFrom(host("ctrl_link.other_address_sender"), bad, sizeof(bad)));
    ASSERT_TRUE(t.board->SendFrom(host("ctrl_link.other_address_sender"), big, sizeof(big)));
    ASSERT_TRUE(t.board->SendFrom(host("ctrl_link.other_address_sender"), valid, vlen));
  }
  // The link keeps running and talking to the board; nothing of the foreign data is taken.
  ASSERT_TRUE(t.WaitReceived(before + 4, 2000));
  EXPECT_EQ(t.link->link_state.load(), kLinkRunning);
  EXPECT_EQ(t.link->GetComMode(), kComStable);
  EXPECT_EQ(t.link->GetComStat(), 5);
  EXPECT_NE(t.link->GetComm(), static_cast<uint8_t>(comm + 100));
  uint8_t in[kInputAreaLen];
  // The receive thread stores into the same area, so the copy is made under the lock; otherwise it
  // could mix two datagrams.
  t.link->Lock();
  t.link->CopyInput(in, sizeof(in));
  t.link->Unlock();
  EXPECT_NE(in[0], 0xEE);
}

TEST(CtrlLinkLive, SensorPayloadFillsTheInputAreaAndPostsWmUser) {
  // The link's window message arrives as an SDL event, so the event queue has to exist before the
  // link starts.
  ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0);
  // Not a real window: only its address matters, as the value to look for in the event. Declared
  // before the link, it outlives the link's threads.
  HWND__ window{};
  LiveLink t(host("ctrl_link.sensor_payload"));
  t.link->SetSync(&window);
  t.Start();
  ASSERT_TRUE(t.WaitMode(kComStable, 2000));
  // The result is not looked at: if no sensor data came, the values below do not match.
  t.link->WaitSensor(1000);
  uint8_t in[kInputAreaLen];
  t.link->Lock();
  t.link->CopyInput(in, sizeof(in));
  t.link->Unlock();
  INP_DT_STR blocks[4];
  std::memcpy(blocks, in, sizeof(blocks));
  // The analog values follow 1000 * (block + 1) + index: 1000 for the first of block 0, 4007 for
  // the last of block 3. Checking both ends shows up a wrong offset or block size.
  EXPECT_EQ(blocks[0].analog[0], 1000);
  EXPECT_EQ(blocks[3].analog[7], 4007);
  EXPECT_EQ(blocks[2].pulse[1], -301);
  EXPECT_EQ(blocks[1].battery, 2400);
  EXPECT_EQ(t.link->GetBoardStat(3), 3);
  EXPECT_EQ(t.link->recv_timeout.load(), 70);  // a sync window shortens the receive time-out

  bool posted = wait_until(
      [&] {
        SDL_Event ev;
        // Other events are taken off the queue and dropped until the one for this window turns up.
        while (SDL_PollEvent(&ev)) {
          if (ev.type == window_message_event() && ev.user.code == static_cast<Sint32>(WM_USER) &&
              ev.user.data1 == &window)
            return true;
        }
        return false;
      },
      1000);
  EXPECT_TRUE(posted);
  // Stopped by hand, because the destructor would do it only after SDL_Quit, while the link's
  // threads could still be posting events.
  t.link->Stop();
  SDL_Quit();
}

TEST(CtrlLinkLive, MessagesGoOutOnePerDatagramAndAnswersLandInTheirQueues) {
  LiveLink t(host("ctrl_link.messages"));
  t.Start();
  ASSERT_TRUE(t.WaitMode(kComStable, 2000));
  mctrl_can_str can{};
  can.tag = 0x31;
  can.data[0] = 0xAB;
  can.data[1] = 0xCD;
  // The result is the message's size, not the data's: a CAN message has 10 bytes before its data,
  // so 2 data bytes give 12.
  ASSERT_EQ(t.link->SendCANData(3, &can, 2), 12);
  ASSERT_EQ(t.link->ReqRecvI2CData(1, 0x48, 4), 6);
  ASSERT_EQ(t.link->ReqRecvPIData(2), 4);
  mctrl_dt_t cmd{};
  cmd.kind = 0x60;
  cmd.body[0] = 0x42;
  ASSERT_EQ(t.link->SendCMDdata(0, &cmd, 5), 5);

  mctrl_dt_t res{};
  // This call waits by itself for up to the time given; the other receive calls below return at
  // once and are therefore repeated by wait_until.
  ASSERT_EQ(t.link->RecvRESdata(0, &res, slack_ms(1000)), 5);
  EXPECT_EQ(res.kind, 0x60);
  EXPECT_EQ(res.body[0], 0x42);
  mctrl_can_str got{};
  ASSERT_TRUE(wait_until([&] { return t.link->RecvCANData(3, &got) == 2; }, 1000));
  EXPECT_EQ(got.mark, 1);
  EXPECT_EQ(got.tag, 0x31);
  EXPECT_EQ(got.data[1], 0xCD);
  char data[32];
  int addr = 0, len = 0;
  ASSERT_TRUE(wait_until([&] { return t.link->RecvI2CData(1, data, &addr, &len) == 4; }, 1000));
  EXPECT_EQ(addr, 0x48);
  // The cast matters where char is signed: 0xA3 would read as -93 and never equal the constant.
  EXPECT_EQ(static_cast<uint8_t>(data[3]), 0xA3);
  INP_PI_DT_STR pi{};
  ASSERT_TRUE(wait_until([&] { return t.link->RecvPIData(2, &pi) == 32; }, 1000));
  EXPECT_EQ(pi.data[0], 2);

  // Each message travelled alone, in the order queued.
  std::vector<uint8_t> kinds;
  for (const PcDatagram& d : t.board->Received()) {
    // A datagram of 32 bytes is a header alone and has no kind byte at 34, so the length is tested
    // first. Kind 0x10 is the keep-alive.
    if (d.len > 34 && d.data[34] != 0x10) kinds.push_back(d.data[34]);
  }
  EXPECT_EQ(kinds, (std::vector<uint8_t>{0x20, 0x52, 0x80, 0x60}));
}

TEST(CtrlLinkLive, NewRequestReconnectsAndIsReported) {
  LiveLink t(host("ctrl_link.new_request"));
  t.Start();
  ASSERT_TRUE(t.WaitMode(kComStable, 2000));
  EXPECT_EQ(t.link->SetComReq(0, 100), 0);  // the same request: nothing to wait for
  EXPECT_EQ(t.link->link_state.load(), kLinkRunning);
  int old_port = t.board->Received().back().from_port;
  // The board may report the new request before the old connection has ended.
  EXPECT_EQ(t.link->SetComReq(2, slack_ms(3000)), 0);
  EXPECT_EQ(t.link->GetComStat(), 2);
  // The port is what tells the connections apart; the mode alone could still be the old
  // connection's.
  ASSERT_TRUE(wait_until([&] { return t.board->Received().back().from_port != old_port; }, 3000));
  ASSERT_TRUE(t.WaitMode(kComStable, 2000));
  EXPECT_EQ(t.board->Received().back().data[4], 2);
  // Checked once more, since the first report may have come over the old connection.
  EXPECT_EQ(t.link->GetComStat(), 2);
}

TEST(CtrlLinkLive, RequestNeverReportedTimesOutAndStaysStored) {
  LiveLink t(host("ctrl_link.request_time_out"));
  // The board reports 0 whatever it is asked for, so request 1 can never be confirmed.
  t.board->SetStatusOverride(0);
  t.Start();
  ASSERT_TRUE(t.WaitMode(kComStable, 2000));
  auto t0 = Clock::now();
  EXPECT_EQ(t.link->SetComReq(1, 100), -2);
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
  // A limit of 100 takes longer than 100 ms in practice; a caller must not count on getting
  // control back exactly at the limit.
  EXPECT_GE(took, 115);
  EXPECT_LT(took, slack_ms(120));
  // The -2 says only that no confirmation came in time. The request is kept, and the datagrams
  // sent afterwards carry it in byte 4.
  EXPECT_EQ(t.link->GetComReq(), 1);
  ASSERT_TRUE(t.WaitMode(kComStable, 4000));
  EXPECT_EQ(t.board->Received().back().data[4], 1);
}

TEST(CtrlLinkLive, StopReturnsInTimeInEveryState) {
  LiveLink t(host("ctrl_link.stop_in_time"));
  // Counted with the board already running, so that its threads are in the figure and only the
  // link's own make a difference at the end.
  const int threads_before = thread_count();
  t.board->SetSilent(true);
  // Connecting and receiving (silent board: inside a long wait).
  t.Start();
  ASSERT_TRUE(wait_until([&] { return t.link->link_state.load() == kLinkRunning; }, 1000));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  auto t0 = Clock::now();
  t.link->Stop();
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
  EXPECT_EQ(t.link->link_state.load(), kLinkStopped);
  EXPECT_LT(took, slack_ms(350));

  // Started again, then stopped during the reconnection pause.
  t.board->SetSilent(false);
  t.link->Start(nullptr);  // keeps the address held
  ASSERT_TRUE(t.WaitMode(kComStable, 2000));
  t.link->Start(host("ctrl_link.second_start"));  // running: changes nothing
  // The address is still the first one, which shows that the second Start was ignored and did not
  // redirect the running link.
  EXPECT_STREQ(t.link->GetBoardIp(), host("ctrl_link.stop_in_time"));
  ASSERT_TRUE(t.board->SendInvalid(BadDatagram::kBadMark));
  ASSERT_TRUE(wait_until([&] { return t.link->link_state.load() == kLinkReconnecting; }, 1000));
  // Well inside the pause, which lasts more than a second: a Stop that waited for its end would
  // miss the 150 ms limit by far.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  t0 = Clock::now();
  t.link->Stop();
  took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
  EXPECT_EQ(t.link->link_state.load(), kLinkStopped);
  EXPECT_LT(took, slack_ms(150));
  // Nothing is sent once stopped: no thread of the link is left to send.
  EXPECT_TRUE(wait_until([&] { return thread_count() == threads_before; }, 100));
}

// The receive thread sleeps in one wait for the whole time-out, and Stop still ends it at once:
// the stop costs the 20 ms polls and the 50 ms after them, not the rest of the wait.
TEST(CtrlLinkLive, StopEndsALongReceiveWaitAtOnce) {
  LiveLink t(kavo::test::host("ctrl_link.stop_long_wait"));
  t.board->SetSilent(true);
  t.Start();
  // The first datagram shows that the socket is open and the sender is at work, so the short sleep
  // lands in the receive wait.
  ASSERT_TRUE(t.WaitReceived(1, 1000));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // inside the first 200 ms wait
  const auto t0 = Clock::now();
  t.link->Stop();
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
  EXPECT_EQ(t.link->link_state.load(), kLinkStopped);
  // A wait left to run out would have about 180 ms to go, 200 less the 20 slept, against the 70
  // allowed here before slack.
  EXPECT_LT(took, slack_ms(20 + 50));
}

TEST(CtrlLinkLive, GarbageFromTheBoardNeverBreaksTheLink) {
  LiveLink t(host("ctrl_link.garbage"));
  t.Start();
  ASSERT_TRUE(t.WaitMode(kComStable, 2000));
  // A fixed seed gives the same bytes on every run, so a failure can be repeated.
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat after a short period, so the lowest eight are
    // dropped.
    return seed >> 8;
  };
  uint8_t d[1200];
  for (int i = 0; i < 300; ++i) {
    // Lengths run from 0 to 1199 and so cover empty, short and oversized datagrams.
    int len = static_cast<int>(next() % sizeof(d));
    for (int k = 0; k < len; ++k) d[k] = static_cast<uint8_t>(next());
    if (len > 4 && (i & 1)) {
      d[0] = 0x40;  // half of them get past the first rules
      // 120 to 255, the largest value a byte holds.
      d[1] = static_cast<uint8_t>(120 + next() % 136);
      // Below 32 bytes the difference is negative and becomes a huge length: for len 10 it is -22,
      // stored as 0xEA and 0xFF.
      d[2] = static_cast<uint8_t>(len - 32);
      d[3] = static_cast<uint8_t>((len - 32) >> 8);
    }
    t.board->SendRaw(d, len);
  }
  // Whatever state it is in, it reaches a stable link again and stops in time.
  EXPECT_TRUE(t.WaitMode(kComStable, 5000));
  auto t0 = Clock::now();
  t.link->Stop();
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count(), slack_ms(350));
}

// The link near the timer's sign change and wrap: a board that never answers is noticed.
struct WrapCase {
  const char* name;
  const char* ip;
  uint32_t start;  // timer value at the start of the test
};

void PrintTo(const WrapCase& c, std::ostream* os) { *os << c.name; }

class CtrlLinkTimer : public ::testing::TestWithParam<WrapCase> {};

TEST_P(CtrlLinkTimer, SilentBoardIsNoticedAtAnyTimerValue) {
  const WrapCase& c = GetParam();
  // Declared before the link, so the shifted timer stays in force until the link's threads have
  // been stopped.
  kavo::test::TimerAt timer(c.start);
  uint32_t t0 = timeGetTime();
  // Confirms that the shift took effect. The unsigned difference holds across the wrap: from
  // 0xFFFFFFFF - 1500 to a timer value of 16 it is 1517.
  ASSERT_LT(t0 - c.start, static_cast<uint32_t>(kavo::test::scaled_ms(1000)));

  LiveLink t(c.ip);
  t.board->SetSilent(true);
  t.Start();
  ASSERT_TRUE(wait_until([&] { return t.link->GetComMode() == kComOpen; }, 1000));
  EXPECT_TRUE(t.WaitMode(kComNoAnswer, 4000));
  // Then a board that answers and falls silent again is noticed as well.
  t.board->SetSilent(false);
  ASSERT_TRUE(t.WaitMode(kComStable, 2000));
  // The second silence starts from a stable link, so the misses are counted afresh at a later
  // timer value.
  t.board->SetSilent(true);
  EXPECT_TRUE(t.WaitMode(kComNoAnswer, 5000));
  EXPECT_EQ(t.link->link_state.load(), kLinkRunning);
}

// A silent board is noticed after nearly 2.5 s. Starting 1500 ms before the sign change or the
// wrap therefore puts that point in the middle of the wait; the first case runs wholly beyond the
// sign change.
INSTANTIATE_TEST_SUITE_P(
    Values, CtrlLinkTimer,
    ::testing::Values(
        WrapCase{"PastSignChange", host("ctrl_link.timer_past_sign_change"), 0x80000000u + 5000u},
        WrapCase{"AcrossSignChange", host("ctrl_link.timer_across_sign_change"), 0x80000000u - 1500u},
        WrapCase{"AcrossWrap", host("ctrl_link.timer_across_wrap"), 0xFFFFFFFFu - 1500u}),
    [](const ::testing::TestParamInfo<WrapCase>& i) { return std::string(i.param.name); });

}  // namespace
