// Meters drawn on a real 32-bit surface: bar lengths, frames and alarm colours on the pixels.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "board_exchange.h"
#include "config_csv.h"
#include "meters.h"
#include "overlay_gdi.h"
#include "platform/gdi/gdi.h"
#include "shared_state.h"
#include "tests/console/overlay/seg_shapes.h"

namespace {

constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kDarkGreen = 0x008200;  // the bar of AI01
constexpr uint32_t kDarkGrey = 0x323232;
constexpr uint32_t kLightBlue = 0xB4C8FF;
constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kTextGreen = 0x00C800;
constexpr uint32_t kYellow = 0xFFFF00;

// The back buffer of the tests: 1024 x 768, black, with the paint pass's black text background.
struct Screen {
  static constexpr int kWidth = 1024;
  static constexpr int kHeight = 768;
  std::vector<uint32_t> pixels = std::vector<uint32_t>(kWidth * kHeight, 0xFF000000u);
  HDC dc = CreateSurfaceDC(reinterpret_cast<uint8_t*>(pixels.data()), kWidth, kHeight, kWidth * 4);

  Screen() { SetBkColor(dc, RGB(0, 0, 0)); }
  ~Screen() { DeleteSurfaceDC(dc); }
  Screen(const Screen&) = delete;  // owns its context
  Screen& operator=(const Screen&) = delete;

  uint32_t at(int x, int y) const { return pixels[y * kWidth + x] & 0xFFFFFF; }
  // Pixels of one colour in [x0, x1) x [y0, y1).
  int count(uint32_t rgb, int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) n += at(x, y) == rgb;
    }
    return n;
  }
};

class MeterDrawing : public testing::Test {
 protected:
  void SetUp() override {
    create_overlay_gdi();
    clear_meters();
  }
  void TearDown() override {
    free_meters();
    delete_overlay_gdi();
  }

  static void add(const char* line) { ASSERT_EQ(parse_meter_line(line + 1), 0) << line; }

  // Pixels of the bar's fill along a row inside the frame of a meter at left 10, width 300.
  static int filled_in_row(const Screen& s, uint32_t fill, int y) { return s.count(fill, 11, y, 309, y + 1); }
};

TEST_F(MeterDrawing, BarLengthFollowsTheThresholds) {
  add("@AI01,Batt,10,20,300,40,300,450");
  blink_on = 0;
  struct Case {
    int centivolt;
    int filled;  // pixels of the bar from x 10
  };
  const Case cases[] = {{0, 0}, {300, 0}, {375, 150}, {450, 300}, {500, 300}, {330, 60}};
  for (const Case& c : cases) {
    analog_centivolt[0] = c.centivolt;
    Screen s;
    draw_meters(s.dc);
    // Frame 10..310 x 38..60; the fill inside it from x 11.
    EXPECT_EQ(s.at(10, 38), kLightBlue) << c.centivolt;
    EXPECT_EQ(s.at(309, 59), kLightBlue) << c.centivolt;
    EXPECT_EQ(s.at(310, 50), kBlack) << c.centivolt;
    EXPECT_EQ(s.at(100, 60), kBlack) << c.centivolt;
    EXPECT_EQ(s.at(100, 37), kBlack) << c.centivolt;
    const int inner = c.filled == 300 ? 298 : (c.filled > 0 ? c.filled - 1 : 0);
    EXPECT_EQ(filled_in_row(s, kDarkGreen, 39), inner) << c.centivolt;
    EXPECT_EQ(filled_in_row(s, kDarkGreen, 58), inner) << c.centivolt;
    EXPECT_EQ(filled_in_row(s, kDarkGrey, 50), 298 - inner) << c.centivolt;
    if (c.filled > 0 && c.filled < 300) {
      EXPECT_EQ(s.at(10 + c.filled - 1, 50), kDarkGreen) << c.centivolt;
      EXPECT_EQ(s.at(10 + c.filled, 50), kDarkGrey) << c.centivolt;
    }
  }
}

TEST_F(MeterDrawing, OutOfRangeBlinksRed) {
  add("@AI01,Batt,10,20,300,40,300,450");
  struct Case {
    int centivolt;
    int blink;
    bool red;
  };
  const Case cases[] = {{250, 1, true}, {250, 0, false}, {460, 1, true}, {300, 1, false}, {450, 1, false}};
  for (const Case& c : cases) {
    analog_centivolt[0] = c.centivolt;
    blink_on = c.blink;
    Screen s;
    const COLORREF before = RGB(1, 2, 3);
    SetTextColor(s.dc, before);
    draw_meters(s.dc);
    const uint32_t frame = c.red ? kRed : kLightBlue;
    EXPECT_EQ(s.at(10, 38), frame) << c.centivolt << " " << c.blink;
    EXPECT_EQ(s.at(200, 59), frame) << c.centivolt << " " << c.blink;
    // The text line above the bar in the alarm colour or in green.
    const int red_text = s.count(kRed, 0, 0, 400, 38);
    const int green_text = s.count(kTextGreen, 0, 0, 400, 38);
    EXPECT_EQ(red_text > 0, c.red) << c.centivolt << " " << c.blink;
    EXPECT_EQ(green_text > 0, !c.red) << c.centivolt << " " << c.blink;
    // The caller's text colour is restored.
    EXPECT_EQ(SetTextColor(s.dc, before), before);
  }
}

TEST_F(MeterDrawing, LowAboveHighIsAlwaysFull) {
  add("@AI03,V,10,20,300,40,400,100");
  blink_on = 1;
  for (int v : {0, 250, 500}) {
    analog_centivolt[2] = v;
    Screen s;
    draw_meters(s.dc);
    EXPECT_EQ(filled_in_row(s, kYellow, 50), 298) << v;  // AI03 is palette 2
    EXPECT_EQ(s.at(10, 38), kRed) << v;
  }
}

TEST_F(MeterDrawing, EqualThresholdsFillFromTheThresholdOn) {
  add("@AI04,V,10,20,300,40,200,200");
  blink_on = 1;
  const struct {
    int centivolt;
    int filled;
    uint32_t frame;
  } cases[] = {{199, 0, kRed}, {200, 298, kLightBlue}, {201, 298, kRed}};
  for (const auto& c : cases) {
    analog_centivolt[3] = c.centivolt;
    Screen s;
    draw_meters(s.dc);
    EXPECT_EQ(filled_in_row(s, 0x0000FF, 50), c.filled) << c.centivolt;  // AI04 is palette 3
    EXPECT_EQ(s.at(10, 38), c.frame) << c.centivolt;
  }
}

TEST_F(MeterDrawing, DigitalMeterShowsThePulseValue) {
  add("@PI01,Motor,900,700,200,100,10,100");
  pulse_value[0] = 123;
  blink_on = 1;
  Screen s;
  draw_meters(s.dc);
  // The box 824..1024 x 668..768, framed in light blue on black.
  EXPECT_EQ(s.at(824, 668), kLightBlue);
  EXPECT_EQ(s.at(1023, 767), kLightBlue);
  EXPECT_EQ(s.at(900, 668), kLightBlue);
  EXPECT_EQ(s.at(823, 700), kBlack);
  EXPECT_EQ(s.at(826, 669), kBlack);
  EXPECT_GT(s.count(0xC8C8C8, 825, 740, 1023, 767), 0);  // label and unit

  // The digits are the written-out shapes of "12.3" filled into the box.
  Screen ref;
  kavo::test::draw_seg_reference(ref.dc, "12.3", 824, 670, 200, 82, brush_yellow);
  int mismatched = 0;
  int yellow = 0;
  for (int y = 0; y < Screen::kHeight; ++y) {
    for (int x = 0; x < Screen::kWidth; ++x) {
      const bool want = ref.at(x, y) == kYellow;
      yellow += want;
      mismatched += want != (s.at(x, y) == kYellow);
    }
  }
  EXPECT_GT(yellow, 0);
  EXPECT_EQ(mismatched, 0);
}

TEST_F(MeterDrawing, MetersAreDrawnInTableOrder) {
  // The second meter covers the first one's bar.
  add("@AI01,a,10,20,300,40,0,500");
  add("@PI01,b,10,38,300,40,10,100");
  analog_centivolt[0] = 500;
  blink_on = 0;
  Screen s;
  draw_meters(s.dc);
  EXPECT_EQ(s.count(kDarkGreen, 11, 39, 309, 60), 0);
  EXPECT_EQ(s.at(10, 38), kLightBlue);
  EXPECT_EQ(s.at(11, 39), kBlack);
}

}  // namespace
