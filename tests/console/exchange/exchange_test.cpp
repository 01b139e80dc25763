// The per-tick board exchange and the link-state line, over the real link against the
// stand-in board: sensor payloads in, control records on the wire.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "VLNK3.h"
#include "board_ctrl.h"
#include "board_exchange.h"
#include "link_status.h"
#include "shared_state.h"
#include "test_hosts.h"
#include "tests/console/overlay/region.h"
#include "timing.h"

namespace {

using board_sim::BoardCtrl;
using kavo::test::count_in;
using kavo::test::differing;
using kavo::test::host;
using kavo::test::Surface;
using kavo::test::text;
using kavo::test::wait_until;

void put16(uint8_t* p, int v) {
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

int get16s(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }

// The sensor fields of channel 0.
struct Sensors {
  int battery;
  int analog[8];
  int pulse[4];
};

// A four-block sensor payload whose block 0 carries s.
void set_sensors(BoardCtrl& board, const Sensors& s) {
  uint8_t payload[152] = {};
  payload[2] = 0x11;
  uint8_t* in = payload + 4;  // INP_DT_STR of channel 0
  for (int i = 0; i < 8; ++i) put16(in + 2 + 2 * i, s.analog[i]);
  for (int i = 0; i < 4; ++i) put16(in + 18 + 2 * i, s.pulse[i]);
  put16(in + 26, s.battery);
  board.SetSensorPayload(payload, sizeof payload);
}

// One tick's exchange until the link hands out the board's battery value.
bool exchange_until_battery(int raw) {
  return wait_until(
      [raw] {
        exchange_board_io();
        return battery_raw == raw;
      },
      3000);
}

class BoardLink : public testing::Test {
 protected:
  void start(const char* ip) {
    board_ = std::make_unique<BoardCtrl>(ip);
    ASSERT_TRUE(board_->ok());
    set_board_address(ip);
    VLNK_init_ex(board_address, nullptr, 3);
    ASSERT_TRUE(wait_until([] { return VLNK_get_com_mode() >= 2; }, 3000));
  }
  void TearDown() override { VLNK_close(); }

  std::unique_ptr<BoardCtrl> board_;
};

TEST_F(BoardLink, SensorRecordBecomesVoltsAndPulseValues) {
  start(host("exchange.sensor_record"));
  const struct {
    Sensors in;
    int decivolt;
    int centivolt[8];
    int pulse[4];
  } cases[] = {
      {{720, {65535, 32768, 131, 132, 0, 1, 65534, 13107}, {-250, 199, -99, 32767}},
       72,
       {500, 250, 0, 1, 0, 0, 499, 100},
       {2, 1, 0, 327}},
      {{725, {0, 0, 0, 0, 0, 0, 0, 65535}, {-32768, 100, -100, 0}},
       72,
       {0, 0, 0, 0, 0, 0, 0, 500},
       {327, 1, 1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in.battery);
    set_sensors(*board_, c.in);
    ASSERT_TRUE(exchange_until_battery(c.in.battery));
    EXPECT_EQ(battery_decivolt, c.decivolt);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(analog_centivolt[i], c.centivolt[i]) << "analog " << i;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(pulse_value[i], c.pulse[i]) << "pulse " << i;
  }
}

TEST_F(BoardLink, ControlRecordOnTheWire) {
  start(host("exchange.control_record"));
  const uint8_t pwm_in[4] = {0, 127, 128, 255};
  const int pwm_wire[4] = {-1000, -4, 4, 1000};
  for (int i = 0; i < 4; ++i) pwm_out[i] = pwm_in[i];
  for (int i = 0; i < 16; ++i) pwm2_out[i] = pwm_in[(i + 1) % 4];
  do_bits = 0x101 | 0xFE00;  // DO1 and DO9; bits above DO9 are not outputs

  const int before = board_->ReceivedCount();
  exchange_board_io();
  EXPECT_EQ(ctrl_out[0].digital, 0x101);
  // Control datagram: 32-byte header, 6-byte head, four 44-byte blocks.
  std::vector<board_sim::PcDatagram> got;
  const board_sim::PcDatagram* dg = nullptr;
  ASSERT_TRUE(wait_until(
      [&] {
        if (board_->ReceivedCount() <= before) return false;
        got = board_->Received();
        for (auto it = got.rbegin(); it != got.rend() && !dg; ++it) {
          if (it->len == 32 + 182) dg = &*it;
        }
        return dg != nullptr;
      },
      2000));
  const uint8_t* d = dg->data;
  EXPECT_EQ(d[2] | (d[3] << 8), 182);
  const uint8_t head[6] = {0x07, 0x00, 0x10, 0x00, 0xFF, 0xFF};
  EXPECT_EQ(std::memcmp(d + 32, head, 6), 0);
  const uint8_t* block = d + 38;
  EXPECT_EQ(block[0], 0x80);  // DO9 in the flag byte
  EXPECT_EQ(block[1], 0x01);  // DO1..DO8
  EXPECT_EQ(get16s(block + 2), 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(get16s(block + 4 + 2 * i), pwm_wire[i]) << "pwm " << i;
  for (int i = 0; i < 16; ++i) EXPECT_EQ(get16s(block + 12 + 2 * i), pwm_wire[(i + 1) % 4]) << "pwm2 " << i;
  for (int b = 44; b < 176; ++b) EXPECT_EQ(block[b], 0) << "byte " << b << " of channels 1-3";

  // The outputs' defaults: 127 sends -4, not 0.
  for (uint8_t& v : pwm_out) v = 127;
  do_bits = 0;
  exchange_board_io();
  EXPECT_EQ(ctrl_out[0].pwm[0], -4);
  EXPECT_EQ(ctrl_out[0].digital, 0);
}

TEST_F(BoardLink, LinkStateLineOnline) {
  start(host("exchange.link_state_online"));
  ASSERT_TRUE(wait_until(
      [] {
        exchange_board_io();
        return VLNK_get_com_mode() == 4;
      },
      5000));
  Surface s(700, 60), ref(700, 60);
  for (Surface* t : {&s, &ref}) {
    SetBkColor(t->dc, RGB(0, 0, 0));
    SetTextColor(t->dc, RGB(0, 255, 255));
  }
  draw_link_status(s.dc);
  text(ref.dc, 50, 5, "<   Online    >  [ 127.0.0.142 ]              ");
  EXPECT_EQ(differing(s, ref, RECT{50, 5, 495, 25}), 0);
  // JPEG and SIO requested (link mode 3) and reported by the board: both green.
  EXPECT_EQ(VLNK_get_com_req(), 3);
  EXPECT_GT(count_in(s, RECT{0, 5, 50, 25}, 0x00FF00), 0);
  EXPECT_GT(count_in(s, RECT{0, 25, 50, 45}, 0x00FF00), 0);
}

// A narrower text over a wider one at the same place leaves nothing of the wider one: the line
// looks as if the narrower one had been drawn on a blank back buffer.
TEST_F(BoardLink, NarrowerTextsLeaveNoFragmentOfWiderOnes) {
  start(host("exchange.narrower_texts"));
  Surface s(700, 60, 0), ref(700, 60, 0);
  for (Surface* t : {&s, &ref}) {
    SetBkColor(t->dc, RGB(0, 0, 0));
    SetTextColor(t->dc, RGB(0, 255, 255));
  }
  const RECT state_line{50, 5, 495, 25};
  const RECT speed_line{50, 25, 495, 45};

  // Connecting or Online with the address, then Offline once the link is closed.
  const int kept_speed = get_req_speed();
  set_req_speed(10000);
  draw_link_status(s.dc);
  VLNK_close();
  ASSERT_EQ(VLNK_get_com_mode(), 0);
  // "10.0" requested, then " 4.0".
  set_req_speed(4000);
  draw_link_status(s.dc);
  draw_link_status(ref.dc);
  EXPECT_EQ(differing(s, ref, state_line), 0);
  EXPECT_EQ(differing(s, ref, speed_line), 0);

  // Drawn again unchanged, and on to the wider texts: each looks as on a blank buffer too.
  draw_link_status(s.dc);
  EXPECT_EQ(differing(s, ref, state_line), 0);
  set_req_speed(10000);
  Surface wide(700, 60, 0);
  SetBkColor(wide.dc, RGB(0, 0, 0));
  SetTextColor(wide.dc, RGB(0, 255, 255));
  draw_link_status(s.dc);
  draw_link_status(wide.dc);
  EXPECT_EQ(differing(s, wide, speed_line), 0);
  EXPECT_GT(differing(s, ref, speed_line), 0);
  set_req_speed(kept_speed);
}

TEST_F(BoardLink, SignalBarsFollowTheWirelessValue) {
  start(host("exchange.signal_bars"));
  const struct {
    int wlink;
    int white;
  } cases[] = {{37, 3}, {0, 0}, {60, 5}, {50, 5}, {9, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wlink);
    board_->SetWlink(c.wlink);
    ASSERT_TRUE(wait_until(
        [&] {
          exchange_board_io();
          return VLNK_Get_Wlink() == c.wlink;
        },
        3000));
    Surface s(700, 60);
    SetBkColor(s.dc, RGB(0, 0, 0));
    SetTextColor(s.dc, RGB(0, 255, 255));
    draw_link_status(s.dc);
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(s.at(500 + 10 + 5 * i, 25 + 19), i < c.white ? 0xFFFFFFu : 0u) << "bar " << i;
    }
  }
}

}  // namespace
