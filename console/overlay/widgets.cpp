/*
 * Draws self-contained widgets with GDI calls, mostly using the shared brushes, which must have
 * been created first. The needle gauge works in steps: a type row gives the geometry,
 * rotate_points turns a needle shape about the origin, and the result is moved to the gauge centre
 * and filled. Pens and brushes selected on the way are put back, but text colours are not.
 */
#include "widgets.h"

#include <cmath>
#include <cstdint>

#include "overlay_gdi.h"
#include "platform/gdi/gdi.h"

namespace {

// Needle quadrilaterals about the gauge centre, pointing down before rotation.
const POINT needle_shapes[4][4] = {
    {{3, 5}, {2, 50}, {-2, 50}, {-3, 5}},  // A
    {{2, 5}, {1, 65}, {-1, 65}, {-2, 5}},  // B
    {{4, 0}, {1, 90}, {-1, 90}, {-4, 0}},  // C
    {{3, 0}, {1, 65}, {-1, 65}, {-3, 0}},  // D
};

// One gauge variant. base is the clockwise angle from straight down at value 0, and sweep is added
// to it at full: type 0 runs from 60 to 300 degrees.
struct GaugeType {
  int offset;  // centre offset, added to x and y
  int sweep;   // degrees
  int base;    // degrees
  int needle;  // index into needle_shapes
  bool dial;
  bool hub;
};

const GaugeType gauge_types[4] = {
    {55, 240, 60, 0, true, true},
    {80, 300, 30, 1, false, true},
    {90, 225, 45, 2, false, false},
    {65, 225, 45, 3, false, false},
};

}  // namespace

void draw_back_banner(HDC dc) {
  SetBkColor(dc, RGB(255, 0, 0));
  SetTextColor(dc, RGB(255, 255, 0));
  TextOutA(dc, 490, 560, "BACK!!", 6);
  SetBkColor(dc, RGB(0, 0, 0));
}

void draw_screen_frame(HDC dc) {
  HGDIOBJ previous = SelectObject(dc, brush_black);
  Rectangle(dc, 0, 0, 1023, 740);
  SelectObject(dc, previous);
}

void draw_crosshair(HDC dc, int type, int a, int b) {
  const int cx = (type == 1 || type == 2) ? 512 + a - b : 512;
  const int cy = 420;

  HBRUSH brush = CreateSolidBrush(RGB(255, 0, 0));
  HPEN pen = CreatePen(PS_DOT, 1, RGB(255, 0, 0));
  HGDIOBJ previous_pen = SelectObject(dc, pen);
  // Otherwise the gaps of the dotted pen would be filled with the background colour.
  const int previous_mode = SetBkMode(dc, TRANSPARENT);

  const RECT box{cx - 210, 380, cx + 210, 460};
  FrameRect(dc, &box, brush);
  MoveToEx(dc, cx - 220, cy, nullptr);
  LineTo(dc, cx + 220, cy);
  MoveToEx(dc, cx, 370, nullptr);
  LineTo(dc, cx, 470);

  // FrameRect takes the brush directly, so it was never selected and can go now; the pen must be
  // deselected before it is deleted.
  DeleteObject(brush);
  SetBkMode(dc, previous_mode);
  SelectObject(dc, previous_pen);
  DeleteObject(pen);
}

void draw_needle_gauge(HDC dc, int x, int y, int value, int full, HBRUSH needle) {
  draw_needle_gauge_typed(dc, 0, x, y, value, full, needle);
}

void draw_needle_gauge_typed(HDC dc, int type, int x, int y, int value, int full, HBRUSH needle) {
  // A full of 0 has no scale to place the needle on.
  if (type < 0 || type > 3 || full == 0) return;
  const GaugeType& g = gauge_types[type];

  HGDIOBJ previous_brush = SelectObject(dc, brush_light_blue);
  HGDIOBJ previous_pen = SelectObject(dc, GetStockObject(NULL_PEN));
  // The arc runs counterclockwise from the lower right over the top to the lower left, which
  // leaves the dial flat at the bottom.
  if (g.dial) Chord(dc, x, y, x + 110, y + 110, x + 110, y + 100, x, y + 100);

  const int cx = x + g.offset;
  const int cy = y + g.offset;
  // The product in 64 bits; the quotient of a value within 0..full fits the angle.
  const int angle = 360 - static_cast<int>(static_cast<int64_t>(value) * g.sweep / full + g.base);
  POINT points[4];
  for (int i = 0; i < 4; ++i) points[i] = needle_shapes[g.needle][i];
  // Rotation is about the origin, so it has to come before the move to the centre.
  rotate_points(points, 4, angle);
  for (POINT& p : points) {
    p.x += cx;
    p.y += cy;
  }
  SelectObject(dc, needle);
  Polygon(dc, points, 4);

  if (g.hub) {
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    Ellipse(dc, cx - 9, cy - 9, cx + 10, cy + 10);
  }
  SelectObject(dc, previous_brush);
  SelectObject(dc, previous_pen);
}

int rotate_points(POINT* points, int count, int degrees) {
  const double theta = degrees * 6.283185308 / 360;
  const double c = std::cos(theta);
  const double s = std::sin(theta);
  for (int i = 0; i < count; ++i) {
    // Both coordinates are read before either is written, since each result needs both. With y
    // pointing down, (0, 50) turned by 90 becomes (50, 0), from down to right; this is why the
    // gauge subtracts its angle from 360.
    const double px = points[i].x;
    const double py = points[i].y;
    points[i].x = static_cast<LONG>(px * c + py * s);
    points[i].y = static_cast<LONG>(py * c - px * s);
  }
  return count;
}

void draw_ef_bar(HDC dc, int x, int y, int fill) {
  SetTextColor(dc, RGB(255, 0, 0));
  TextOutA(dc, x, y, "E", 1);
  SetTextColor(dc, RGB(0, 255, 0));
  TextOutA(dc, x + 208, y, "F", 1);
  // fill is in pixels, 0..180: 45 gives 45 green and 135 red. FillRect leaves out the right edge,
  // so the two parts meet without overlapping.
  const RECT green{x + 18, y + 3, x + 18 + fill, y + 13};
  const RECT red{x + 18 + fill, y + 3, x + 198, y + 13};
  FillRect(dc, &green, brush_green);
  FillRect(dc, &red, brush_red);
}

void draw_dash_scale(HDC dc, int x, int y, int pos, const char* labels) {
  SetTextColor(dc, RGB(255, 255, 0));
  TextOutA(dc, x, y, labels, 1);
  for (int i = 0; i < 16; ++i) {
    // A pos of -1 marks only the first dash and 15 only the last; beyond those none is red.
    SetTextColor(dc, (i == pos || i == pos + 1) ? RGB(255, 0, 0) : RGB(255, 255, 255));
    TextOutA(dc, x + 11 + 8 * i, y, "-", 1);
  }
  SetTextColor(dc, RGB(255, 255, 0));
  // labels must hold at least two characters.
  TextOutA(dc, x + 142, y, labels + 1, 1);
}
