// The widgets outside the paint pass: point rotation, needle gauges, the E/F bar, the dash
// scale, the crosshair, the banner and the screen frame.
#include "widgets.h"

#include <gtest/gtest.h>

#include "overlay_gdi.h"
#include "tests/console/overlay/region.h"

namespace {

using kavo::test::count_in;
using kavo::test::kSentinel;
using kavo::test::Surface;

// Draws each widget on a sentinel-filled surface and samples pixels whose colour follows from the
// widget's geometry, so that both missing and stray painting show. Several tests first select a
// pen or brush of their own and afterwards check that it is selected again. The needle tests build
// on rotate_points, whose direction and truncation are fixed first with plain numbers. Colours
// here are surface pixels, 0xRRGGBB, not COLORREF values.
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kYellow = 0xFFFF00, kWhite = 0xFFFFFF;
constexpr uint32_t kLightBlue = 0xB4C8FF;

class Widgets : public testing::Test {
 protected:
  void SetUp() override { create_overlay_gdi(); }
  void TearDown() override { delete_overlay_gdi(); }
};

TEST(RotatePoints, TruncatesTowardZero) {
  const struct {
    POINT in;
    int degrees;
    POINT out;
  } cases[] = {
      {{3, 5}, 0, {3, 5}},      {{3, 5}, 90, {4, -3}},   {{0, 50}, 300, {-43, 25}},
      {{0, 50}, 180, {0, -50}}, {{0, 50}, 60, {43, 24}},  // 24.99999..., not 25
      {{-7, 0}, 360, {-7, 0}},
  };
  // Positive angles turn the positive y axis towards positive x, which is counter-clockwise on a
  // screen with y pointing down: (0, 50) by 60 degrees goes to the right. Fractions are cut off,
  // not rounded, so (3, 5) by 90 gives x = 4 from a value just under 5.
  for (const auto& c : cases) {
    POINT p = c.in;
    EXPECT_EQ(rotate_points(&p, 1, c.degrees), 1);
    EXPECT_EQ(p.x, c.out.x) << c.in.x << "," << c.in.y << " by " << c.degrees;
    EXPECT_EQ(p.y, c.out.y) << c.in.x << "," << c.in.y << " by " << c.degrees;
  }
  // The points turn together about the origin. At 300 degrees (2, 50) becomes (1 - 43.3, 1.7 +
  // 25), cut to (-42, 26), and the last point's y of about -0.1 becomes 0.
  POINT needle[4] = {{3, 5}, {2, 50}, {-2, 50}, {-3, 5}};
  EXPECT_EQ(rotate_points(needle, 4, 300), 4);
  const POINT expected[4] = {{-2, 5}, {-42, 26}, {-44, 23}, {-5, 0}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(needle[i].x, expected[i].x) << i;
    EXPECT_EQ(needle[i].y, expected[i].y) << i;
  }
}

TEST_F(Widgets, NeedleGaugeOfTypeZero) {
  constexpr int x = 20, y = 10, cx = x + 55, cy = y + 55;
  const struct {
    int value;
    // The needle goes from 300 degrees at zero through 180 at half scale to 60 at full scale. A
    // point 30 pixels out at 300 degrees is (30 * sin 300, 30 * cos 300) = (-26, 15).
    int dx, dy;  // a point half-way along the needle, from the centre
  } cases[] = {{0, -26, 15}, {50, 0, -30}, {100, 26, 15}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    Surface s(160, 140);
    HGDIOBJ own = SelectObject(s.dc, brush_cyan);
    draw_needle_gauge(s.dc, x, y, c.value, 100, brush_red);
    EXPECT_EQ(s.at(cx + c.dx, cy + c.dy), kRed);
    // The total equals the count within 50 pixels of the centre, so no part of the needle lies
    // further out.
    EXPECT_EQ(s.count(kRed), count_in(s, RECT{cx - 50, cy - 50, cx + 51, cy + 51}, kRed));
    // The dial face above the chord, the hub at the centre, nothing below the chord's line.
    EXPECT_EQ(s.at(cx, y + 3), kLightBlue);
    EXPECT_EQ(s.at(x + 10, y + 60), kLightBlue);
    EXPECT_EQ(s.at(cx, y + 108), kSentinel);
    EXPECT_EQ(s.at(cx, cy), 0u);
    EXPECT_EQ(s.at(cx + 9, cy), 0u);
    // The black hub ends between 9 and 10 pixels from the centre.
    EXPECT_NE(s.at(cx + 10, cy), 0u);
    // SelectObject returns the object it replaces, so one call checks the brush and also releases
    // brush_cyan before TearDown deletes it.
    EXPECT_EQ(SelectObject(s.dc, own), brush_cyan);  // the caller's brush again
  }
}

TEST_F(Widgets, NeedleGaugeTypes) {
  const struct {
    int type, value, full;
    int offset;
    int dx, dy;  // on the needle, from the centre
    bool dial, hub;
  } cases[] = {
      {1, 0, 10, 80, -16, 28, false, true},   // 30 degrees left of straight down
      {1, 10, 10, 80, 16, 28, false, true},   // 30 degrees right of it
      {2, 0, 8, 90, -30, 30, false, false},   // 45 degrees below the left horizontal
      {2, 8, 8, 90, 40, 0, false, false},     // straight right
      {3, 4, 8, 65, -10, -25, false, false},  // 112 degrees on: up and a little left
  };
  // Type 1 sweeps 300 degrees, from 330 down to 30, and type 2 sweeps 225, from 315 down to 90.
  // For type 3, 315 - 112 = 203 degrees at half scale leads to the point (-10, -25).
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " value " << c.value);
    Surface s(200, 200);
    draw_needle_gauge_typed(s.dc, c.type, 5, 5, c.value, c.full, brush_green);
    const int cx = 5 + c.offset, cy = 5 + c.offset;
    EXPECT_EQ(s.at(cx + c.dx, cy + c.dy), kGreen);
    EXPECT_EQ(s.count(kLightBlue) > 0, c.dial);
    EXPECT_EQ(s.at(cx, cy) == 0u, c.hub);
  }
}

TEST_F(Widgets, NeedleGaugeWithoutScaleDrawsNothing) {
  Surface s(200, 200);
  // A full scale of 0 would be a division by zero when the angle is worked out, so nothing is
  // drawn; unknown types draw nothing either.
  draw_needle_gauge(s.dc, 5, 5, 10, 0, brush_green);
  draw_needle_gauge_typed(s.dc, 4, 5, 5, 10, 100, brush_green);
  draw_needle_gauge_typed(s.dc, -1, 5, 5, 10, 100, brush_green);
  EXPECT_EQ(s.count(kSentinel), 200 * 200);
}

TEST_F(Widgets, EfBar) {
  constexpr int x = 10, y = 5;
  for (int fill : {0, 180, 60}) {
    SCOPED_TRACE(fill);
    Surface s(260, 30);
    SetBkColor(s.dc, RGB(0, 0, 0));
    draw_ef_bar(s.dc, x, y, fill);
    // The bar is 180 by 10 pixels and fill counts its green columns from the left: 60 gives 600
    // green pixels and 1200 red ones.
    const RECT bar{x + 18, y + 3, x + 198, y + 13};
    EXPECT_EQ(count_in(s, RECT{x + 18, y + 3, x + 18 + fill, y + 13}, kGreen), fill * 10);
    EXPECT_EQ(count_in(s, RECT{x + 18 + fill, y + 3, x + 198, y + 13}, kRed), (180 - fill) * 10);
    EXPECT_EQ(count_in(s, RECT{bar.left, bar.top - 1, bar.right, bar.top}, kRed), 0);
    EXPECT_EQ(s.at(x + 198, y + 8), kSentinel);
    EXPECT_GT(count_in(s, RECT{x, y, x + 18, y + 20}, kRed), 0);           // "E"
    EXPECT_GT(count_in(s, RECT{x + 208, y, x + 230, y + 20}, kGreen), 0);  // "F"
    // The colour of the "F" stays set; the caller's text colour is not restored.
    EXPECT_EQ(SetTextColor(s.dc, 0), RGB(0, 255, 0));
  }
}

TEST_F(Widgets, DashScale) {
  constexpr int x = 10, y = 5;
  // Dashes pos and pos + 1 are red as far as they exist among 0..15: 6 marks 6 and 7, 15 only
  // itself, -1 only dash 0, and 16 none. The pair -1, -1 matches no dash in the loop.
  const struct {
    int pos;
    int red_first, red_last;  // dashes drawn red
  } cases[] = {{15, 15, 15}, {-1, 0, 0}, {6, 6, 7}, {16, -1, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pos);
    Surface s(200, 30);
    SetBkColor(s.dc, RGB(0, 0, 0));
    draw_dash_scale(s.dc, x, y, c.pos, "EF");
    for (int i = 0; i < 16; ++i) {
      const RECT dash{x + 11 + 8 * i, y, x + 19 + 8 * i, y + 20};
      const bool red = i >= c.red_first && i <= c.red_last;
      EXPECT_GT(count_in(s, dash, red ? kRed : kWhite), 0) << "dash " << i;
      EXPECT_EQ(count_in(s, dash, red ? kWhite : kRed), 0) << "dash " << i;
    }
    EXPECT_GT(count_in(s, RECT{x, y, x + 11, y + 20}, kYellow), 0);
    EXPECT_GT(count_in(s, RECT{x + 142, y, x + 160, y + 20}, kYellow), 0);
  }
}

TEST_F(Widgets, CrosshairCentre) {
  const struct {
    int type, a, b, cx;
  } cases[] = {{1, 100, 40, 572}, {2, 0, 30, 482}, {0, 100, 40, 512}, {3, 100, 40, 512}};
  // Types 1 and 2 shift the centre from 512 by a - b: 512 + 100 - 40 = 572 and 512 + 0 - 30 = 482.
  // Types 0 and 3 ignore both values.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    Surface s(1024, 500);
    HPEN own = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
    SelectObject(s.dc, own);
    draw_crosshair(s.dc, c.type, c.a, c.b);
    // The box, solid red.
    EXPECT_EQ(count_in(s, RECT{c.cx - 210, 380, c.cx + 210, 381}, kRed), 420);
    EXPECT_EQ(count_in(s, RECT{c.cx + 209, 380, c.cx + 210, 460}, kRed), 80);
    EXPECT_EQ(s.at(c.cx - 211, 400), kSentinel);
    // The dotted lines through the centre, their gaps left as they were.
    EXPECT_GT(count_in(s, RECT{c.cx, 370, c.cx + 1, 380}, kRed), 0);
    // Untouched pixels between the dots show that the gaps are not filled with the background
    // colour.
    EXPECT_GT(count_in(s, RECT{c.cx, 370, c.cx + 1, 380}, kSentinel), 0);
    EXPECT_EQ(count_in(s, RECT{c.cx - 5, 360, c.cx, 380}, kRed), 0);
    EXPECT_EQ(count_in(s, RECT{c.cx + 1, 360, c.cx + 6, 380}, kRed), 0);
    EXPECT_GT(count_in(s, RECT{c.cx - 220, 420, c.cx - 210, 421}, kRed), 0);
    // The vertical line reaches at most 10 pixels beyond the box, which spans rows 380 to 459.
    EXPECT_EQ(count_in(s, RECT{0, 0, 1024, 370}, kRed), 0);
    EXPECT_EQ(count_in(s, RECT{0, 470, 1024, 500}, kRed), 0);
    // Background mode and pen as they were.
    EXPECT_EQ(SetBkMode(s.dc, OPAQUE), OPAQUE);
    MoveToEx(s.dc, 0, 490, nullptr);
    LineTo(s.dc, 10, 490);
    EXPECT_EQ(s.at(5, 490), 0x0000FFu);
    SelectObject(s.dc, GetStockObject(NULL_PEN));
    DeleteObject(own);
  }
}

TEST_F(Widgets, BannerAndScreenFrame) {
  Surface s(1024, 744);
  SetBkColor(s.dc, RGB(0, 0, 0));
  draw_back_banner(s.dc);
  EXPECT_GT(count_in(s, RECT{490, 560, 600, 590}, kRed), 0);
  EXPECT_GT(count_in(s, RECT{490, 560, 600, 590}, kYellow), 0);
  EXPECT_EQ(s.bounds(kRed).left, 490);
  EXPECT_EQ(s.bounds(kRed).top, 560);
  // The background colour is put back to the caller's black, but the text colour stays at the
  // banner's yellow.
  EXPECT_EQ(SetBkColor(s.dc, RGB(0, 0, 0)), RGB(0, 0, 0));
  EXPECT_EQ(SetTextColor(s.dc, 0), RGB(255, 255, 0));

  Surface f(1024, 744);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
  SelectObject(f.dc, pen);
  SelectObject(f.dc, brush_green);
  draw_screen_frame(f.dc);
  EXPECT_EQ(f.at(0, 0), 0x0000FFu);
  // The frame's last column is 1022 and its last row 739; column 1023 and row 740 stay untouched.
  EXPECT_EQ(f.at(1022, 739), 0x0000FFu);
  // The outline takes the caller's blue pen, yet the inside is black and not the caller's green.
  EXPECT_EQ(f.at(500, 300), 0u);
  EXPECT_EQ(f.at(1023, 300), kSentinel);
  EXPECT_EQ(f.at(500, 740), kSentinel);
  EXPECT_EQ(SelectObject(f.dc, GetStockObject(NULL_PEN)), pen);
  EXPECT_EQ(SelectObject(f.dc, GetStockObject(BLACK_BRUSH)), brush_green);
  DeleteObject(pen);
}

}  // namespace
