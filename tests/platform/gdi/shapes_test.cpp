// Rectangles, lines, polygons under the mapping mode, ellipses and chords on a surface's pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/platform/gdi/surface.h"
#include "tests/support/timing.h"

namespace {

using kavo::test::kSentinel;
using kavo::test::rgb_of;
using kavo::test::Surface;
using kavo::test::unreported;

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kWhite = RGB(255, 255, 255);

void expect_rect(const RECT& got, int l, int t, int r, int b) {
  EXPECT_EQ(got.left, l);
  EXPECT_EQ(got.top, t);
  EXPECT_EQ(got.right, r);
  EXPECT_EQ(got.bottom, b);
}

TEST(GdiRects, FillRectLeavesRightAndBottomEdgesOut) {
  Surface s(64, 48);
  HBRUSH red = CreateSolidBrush(kRed);
  RECT r{10, 20, 30, 25};
  EXPECT_NE(FillRect(s.dc, &r, red), 0);
  expect_rect(s.bounds(rgb_of(kRed)), 10, 20, 30, 25);
  EXPECT_EQ(s.count(rgb_of(kRed)), 20 * 5);
  // Rectangles reaching past the surface are cut at its edges.
  RECT past{-5, -5, 3, 2};
  FillRect(s.dc, &past, red);
  RECT past2{60, 40, 1000, 1000};
  FillRect(s.dc, &past2, red);
  EXPECT_EQ(s.count(rgb_of(kRed)), 100 + 3 * 2 + 4 * 8);
  DeleteObject(red);
}

TEST(GdiRects, FrameRectDrawsTheOnePixelBorderInside) {
  Surface s(40, 40);
  HBRUSH blue = CreateSolidBrush(kBlue);
  RECT r{5, 6, 15, 12};
  FrameRect(s.dc, &r, blue);
  expect_rect(s.bounds(rgb_of(kBlue)), 5, 6, 15, 12);
  EXPECT_EQ(s.count(rgb_of(kBlue)), 2 * 10 + 2 * 4);
  EXPECT_EQ(s.at(6, 7), kSentinel);
  EXPECT_EQ(s.at(14, 11), rgb_of(kBlue));
  DeleteObject(blue);
}

TEST(GdiRects, RectangleFillsWithTheBrushAndOutlinesWithThePen) {
  Surface s(40, 40);
  HBRUSH red = CreateSolidBrush(kRed);
  HGDIOBJ old_brush = SelectObject(s.dc, red);
  ASSERT_NE(old_brush, nullptr);
  // The default pen: one pixel, black.
  Rectangle(s.dc, 2, 3, 12, 9);
  expect_rect(s.bounds(0x000000), 2, 3, 12, 9);
  EXPECT_EQ(s.count(0x000000), 2 * 10 + 2 * 4);
  expect_rect(s.bounds(rgb_of(kRed)), 3, 4, 11, 8);
  EXPECT_EQ(s.at(12, 5), kSentinel);
  EXPECT_EQ(s.at(5, 9), kSentinel);

  // Without a pen the brush covers the whole rectangle.
  SelectObject(s.dc, GetStockObject(NULL_PEN));
  Rectangle(s.dc, 20, 20, 30, 25);
  EXPECT_EQ(s.count(rgb_of(kRed)), 8 * 4 + 10 * 5);
  EXPECT_EQ(SelectObject(s.dc, old_brush), red);
  DeleteObject(red);
}

TEST(GdiLines, OnePixelLinesLeaveOutTheirEndPoint) {
  Surface s(32, 32);
  HPEN pen = CreatePen(PS_SOLID, 1, kWhite);
  SelectObject(s.dc, pen);
  MoveToEx(s.dc, 5, 10, nullptr);
  LineTo(s.dc, 15, 10);  // the current position moves on: the next line starts here
  LineTo(s.dc, 15, 20);
  EXPECT_EQ(s.count(rgb_of(kWhite)), 20);
  for (int x = 5; x < 15; ++x) EXPECT_EQ(s.at(x, 10), rgb_of(kWhite)) << x;
  for (int y = 10; y < 20; ++y) EXPECT_EQ(s.at(15, y), rgb_of(kWhite)) << y;
  EXPECT_EQ(s.at(15, 20), kSentinel);
  EXPECT_EQ(s.at(4, 10), kSentinel);

  // A diagonal covers one pixel per step.
  MoveToEx(s.dc, 20, 0, nullptr);
  LineTo(s.dc, 30, 10);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(s.at(20 + i, i), rgb_of(kWhite)) << i;
  EXPECT_EQ(s.at(30, 10), kSentinel);
  SelectObject(s.dc, GetStockObject(NULL_PEN));
  DeleteObject(pen);
}

TEST(GdiLines, TwoPixelPenDrawsTwoColumnsOrRows) {
  Surface s(32, 32);
  HPEN pen = CreatePen(PS_SOLID, 2, kWhite);
  SelectObject(s.dc, pen);
  // A signal bar: from the bottom up.
  MoveToEx(s.dc, 10, 25, nullptr);
  LineTo(s.dc, 10, 15);
  expect_rect(s.bounds(rgb_of(kWhite)), 9, 16, 11, 26);
  EXPECT_EQ(s.count(rgb_of(kWhite)), 2 * 10);
  MoveToEx(s.dc, 2, 5, nullptr);
  LineTo(s.dc, 8, 5);
  EXPECT_EQ(s.at(2, 4), rgb_of(kWhite));
  EXPECT_EQ(s.at(7, 5), rgb_of(kWhite));
  EXPECT_EQ(s.at(2, 6), kSentinel);
  EXPECT_EQ(s.count(rgb_of(kWhite)), 2 * 10 + 2 * 6);
  SelectObject(s.dc, GetStockObject(NULL_PEN));
  DeleteObject(pen);
}

TEST(GdiLines, DottedPenLeavesGapsOrPaintsThemInTheBackground) {
  Surface s(32, 8);
  HPEN dot = CreatePen(PS_DOT, 1, kRed);
  HGDIOBJ old = SelectObject(s.dc, dot);
  SetBkColor(s.dc, kBlue);
  EXPECT_EQ(SetBkMode(s.dc, TRANSPARENT), OPAQUE);
  MoveToEx(s.dc, 0, 1, nullptr);
  LineTo(s.dc, 30, 1);
  for (int x = 0; x < 30; ++x) {
    EXPECT_EQ(s.at(x, 1), (x / 3) % 2 == 0 ? rgb_of(kRed) : kSentinel) << x;
  }
  SetBkMode(s.dc, OPAQUE);
  MoveToEx(s.dc, 0, 3, nullptr);
  LineTo(s.dc, 30, 3);
  for (int x = 0; x < 30; ++x) {
    EXPECT_EQ(s.at(x, 3), (x / 3) % 2 == 0 ? rgb_of(kRed) : rgb_of(kBlue)) << x;
  }
  EXPECT_EQ(SelectObject(s.dc, old), dot);
  DeleteObject(dot);
}

// The top segment of the seven-segment renderer's glyph cell.
constexpr POINT kTopSegment[6] = {{7, 6}, {11, 2}, {31, 2}, {35, 6}, {31, 10}, {11, 10}};

TEST(GdiPolygon, HexagonUnderAnisotropicMappingLandsWhereTheMappingSays) {
  Surface s(320, 120);
  HBRUSH yellow = CreateSolidBrush(RGB(255, 255, 0));
  const uint32_t y = 0xFFFF00;
  EXPECT_EQ(SetMapMode(s.dc, MM_ANISOTROPIC), MM_TEXT);
  SetWindowExtEx(s.dc, 276, 72, nullptr);
  SetWindowOrgEx(s.dc, 0, 0, nullptr);
  SetViewportExtEx(s.dc, 552, 144, nullptr);  // 2x in both directions
  SetViewportOrgEx(s.dc, 100, 50, nullptr);
  HGDIOBJ old_pen = SelectObject(s.dc, GetStockObject(NULL_PEN));
  HGDIOBJ old_brush = SelectObject(s.dc, yellow);

  ASSERT_TRUE(Polygon(s.dc, kTopSegment, 6));
  // Device corners: (114, 62) (122, 54) (162, 54) (170, 62) (162, 70) (122, 70).
  const RECT b = s.bounds(y);
  EXPECT_GE(b.left, 114);
  EXPECT_LE(b.left, 115);
  EXPECT_GE(b.right, 169);
  EXPECT_LE(b.right, 170);
  EXPECT_EQ(b.top, 54);
  EXPECT_EQ(b.bottom, 70);
  EXPECT_EQ(s.at(142, 62), y);
  EXPECT_EQ(s.at(122, 54), y);
  EXPECT_EQ(s.at(121, 54), kSentinel);  // outside the slanted corner
  const int one = s.count(y);

  // Moving the window origin 42 units left draws the next glyph 84 pixels further right.
  OffsetWindowOrgEx(s.dc, -42, 0, nullptr);
  Polygon(s.dc, kTopSegment, 6);
  EXPECT_EQ(s.count(y), 2 * one);
  EXPECT_EQ(s.at(142 + 84, 62), y);
  EXPECT_EQ(s.at(121 + 84, 54), kSentinel);

  // Back to MM_TEXT with the origins at 0: coordinates are pixels again.
  SetMapMode(s.dc, MM_TEXT);
  SetWindowOrgEx(s.dc, 0, 0, nullptr);
  SetViewportOrgEx(s.dc, 0, 0, nullptr);
  SelectObject(s.dc, old_brush);
  SelectObject(s.dc, old_pen);
  RECT r{0, 0, 2, 2};
  FillRect(s.dc, &r, yellow);
  EXPECT_EQ(s.count(y), 2 * one + 4);
  EXPECT_EQ(s.at(2, 2), kSentinel);
  DeleteObject(yellow);
}

TEST(GdiPolygon, ViewportExtentScalesTheCellAcross) {
  // w = 100, h = 60: viewport (175, 60) over the 276 x 72 window, at (10, 10).
  Surface s(200, 80);
  HBRUSH blue = CreateSolidBrush(kBlue);
  SetMapMode(s.dc, MM_ANISOTROPIC);
  SetWindowExtEx(s.dc, 276, 72, nullptr);
  SetViewportExtEx(s.dc, 175, 60, nullptr);
  SetViewportOrgEx(s.dc, 10, 10, nullptr);
  SelectObject(s.dc, GetStockObject(NULL_PEN));
  SelectObject(s.dc, blue);
  // A square of the whole window covers the whole viewport.
  const POINT all[4] = {{0, 0}, {276, 0}, {276, 72}, {0, 72}};
  Polygon(s.dc, all, 4);
  expect_rect(s.bounds(rgb_of(kBlue)), 10, 10, 185, 70);
  EXPECT_EQ(s.count(rgb_of(kBlue)), 175 * 60);
  SelectObject(s.dc, GetStockObject(BLACK_BRUSH));
  DeleteObject(blue);
}

TEST(GdiCurves, EllipseAndChordStayInTheirBox) {
  Surface s(140, 140);
  HBRUSH face = CreateSolidBrush(RGB(180, 200, 255));
  const uint32_t f = 0xB4C8FF;
  SelectObject(s.dc, GetStockObject(NULL_PEN));
  SelectObject(s.dc, face);
  // The needle gauge's dial: the chord from the lower right counter-clockwise to the lower left.
  const int x = 10;
  const int y = 10;
  Chord(s.dc, x, y, x + 110, y + 110, x + 110, y + 100, x, y + 100);
  const RECT b = s.bounds(f);
  EXPECT_GE(b.left, x);
  EXPECT_LE(b.right, x + 110);
  EXPECT_EQ(b.top, y);
  EXPECT_EQ(s.at(x + 55, y + 2), f);            // top of the circle
  EXPECT_EQ(s.at(x + 55, y + 55), f);           // centre
  EXPECT_EQ(s.at(x + 55, y + 108), kSentinel);  // below the chord
  EXPECT_LE(b.bottom, y + 101);

  // The hub: the stock black brush.
  SelectObject(s.dc, GetStockObject(BLACK_BRUSH));
  const int cx = x + 55;
  const int cy = y + 55;
  Ellipse(s.dc, cx - 9, cy - 9, cx + 10, cy + 10);
  const RECT h = s.bounds(0x000000);
  expect_rect(h, cx - 9, cy - 9, cx + 10, cy + 10);
  EXPECT_EQ(s.at(cx - 9, cy - 9), f);  // the box's corner is outside the circle
  DeleteObject(face);
}

// Solid fills of every width up to a few blocks, clipped at each edge, against the general
// path's pixel-by-pixel fill.
TEST(GdiRects, BlockFillsMatchTheGeneralPath) {
  HBRUSH brush = CreateSolidBrush(RGB(12, 200, 99));
  for (int left : {-20, -1, 0, 1, 7}) {
    for (int width = 0; width <= 70; ++width) {
      for (int top : {-2, 0, 5}) {
        const RECT r{left, top, left + width, top + 9};
        Surface fast(64, 12);
        Surface general(64, 12);
        FillRect(fast.dc, &r, brush);
        FrameRect(fast.dc, &r, brush);
        GdiUseFastPaths(FALSE);
        FillRect(general.dc, &r, brush);
        FrameRect(general.dc, &r, brush);
        GdiUseFastPaths(TRUE);
        EXPECT_EQ(fast.pixels, general.pixels) << left << "," << top << " width " << width;
      }
    }
  }
  DeleteObject(brush);
}

// The scene below as it should come out, worked out from the shapes' geometry: for each pixel
// the colours it may show. Where a shape is sure to cover a pixel it allows that colour alone;
// on the edges of slanted and curved shapes, where rounding may go either way, it allows its
// colour besides what was there.
class SceneReference {
 public:
  SceneReference(int width, int height, uint32_t background)
      : width_(width),
        height_(height),
        pixels_(static_cast<size_t>(width) * height, {{background}, 1, "background"}) {}

  void fill(RECT r, uint32_t c, const char* shape) {
    for (LONG y = r.top; y < r.bottom; ++y)
      for (LONG x = r.left; x < r.right; ++x) paint(x, y, c, true, shape);
  }
  // The one-pixel border inside r.
  void frame(RECT r, uint32_t c, const char* shape) {
    fill({r.left, r.top, r.right, r.top + 1}, c, shape);
    fill({r.left, r.bottom - 1, r.right, r.bottom}, c, shape);
    fill({r.left, r.top, r.left + 1, r.bottom}, c, shape);
    fill({r.right - 1, r.top, r.right, r.bottom}, c, shape);
  }
  // The pixels whose centres lie inside a region, given by the signed distance of a point from
  // its edge (positive inside); within band of the edge either colour passes.
  template <typename Distance>
  void region(RECT box, double band, uint32_t c, const char* shape, Distance distance) {
    for (LONG y = box.top; y < box.bottom; ++y) {
      for (LONG x = box.left; x < box.right; ++x) {
        const double d = distance(x + 0.5, y + 0.5);
        if (d > -band) paint(x, y, c, d > band, shape);
      }
    }
  }
  // A pen of width w from a to b, b left out: at each step along the major axis the w pixels
  // across it nearest the ideal line, from w / 2 before it to (w - 1) / 2 after it. A dotted
  // pen is on for three steps and off for three; off steps take gap, or nothing without one.
  void line(POINT a, POINT b, int w, uint32_t c, const char* shape, bool dotted = false,
            std::optional<uint32_t> gap = std::nullopt) {
    const int dx = b.x - a.x, dy = b.y - a.y;
    const bool x_major = std::abs(dx) >= std::abs(dy);
    const int steps = std::max(std::abs(dx), std::abs(dy));
    const double lo = -(w / 2) - 0.5, hi = (w - 1) / 2 + 0.5, tie = 0.05;
    for (int i = 0; i < steps; ++i) {
      const bool on = !dotted || (i / 3) % 2 == 0;
      if (!on && !gap) continue;
      const int major = (x_major ? a.x + (dx > 0 ? i : -i) : a.y + (dy > 0 ? i : -i));
      const double ideal =
          x_major ? a.y + static_cast<double>(dy) * i / steps : a.x + static_cast<double>(dx) * i / steps;
      for (int minor = static_cast<int>(ideal) - w - 1; minor <= static_cast<int>(ideal) + w + 1; ++minor) {
        const double o = minor - ideal;
        if (o <= lo - tie || o >= hi + tie) continue;
        const bool sure = o > lo + tie && o < hi - tie;
        if (x_major) {
          paint(major, minor, on ? c : *gap, sure, shape);
        } else {
          paint(minor, major, on ? c : *gap, sure, shape);
        }
      }
    }
  }

  // Pixels of s that show a colour the reference does not allow, with the first few named.
  int differing(const Surface& s, std::string* report) const {
    int n = 0;
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) {
        const Allowed& a = pixels_[static_cast<size_t>(y) * width_ + x];
        const uint32_t got = s.at(x, y);
        if (std::find(a.colours, a.colours + a.count, got) != a.colours + a.count) continue;
        if (n++ < 10) {
          char line[160];
          int k = std::snprintf(line, sizeof line, "(%d, %d) shows %06X, %s allows %06X", x, y, got, a.shape,
                                a.colours[0]);
          for (int c = 1; c < a.count && k > 0 && k < static_cast<int>(sizeof line); ++c)
            k += std::snprintf(line + k, sizeof line - static_cast<size_t>(k), " or %06X", a.colours[c]);
          *report += line;
          *report += '\n';
        }
      }
    }
    return n;
  }

 private:
  struct Allowed {
    uint32_t colours[6];
    int count;
    const char* shape;
  };
  void paint(int x, int y, uint32_t c, bool sure, const char* shape) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    Allowed& a = pixels_[static_cast<size_t>(y) * width_ + x];
    if (sure) {
      a = {{c}, 1, shape};
    } else if (a.count < 6 && std::find(a.colours, a.colours + a.count, c) == a.colours + a.count) {
      std::rotate(a.colours, a.colours + a.count, a.colours + a.count + 1);
      a.colours[0] = c;
      ++a.count;
      a.shape = shape;
    }
  }

  int width_, height_;
  std::vector<Allowed> pixels_;
};

// Signed distance of (x, y) from the edge of a convex polygon, positive inside.
double polygon_distance(const std::vector<std::pair<double, double>>& p, double x, double y) {
  double d = 1e9;
  double area = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const auto [x0, y0] = p[i];
    const auto [x1, y1] = p[(i + 1) % p.size()];
    area += x0 * y1 - x1 * y0;
  }
  for (size_t i = 0; i < p.size(); ++i) {
    const auto [x0, y0] = p[i];
    const auto [x1, y1] = p[(i + 1) % p.size()];
    const double len = std::hypot(x1 - x0, y1 - y0);
    const double side = ((x1 - x0) * (y - y0) - (y1 - y0) * (x - x0)) / len;
    d = std::min(d, area > 0 ? side : -side);
  }
  return d;
}

// Signed distance of (x, y) from the nearest edge of a polygon, positive where the alternate rule
// fills it: where a ray from the point crosses its edges an odd number of times.
double alternate_distance(const std::vector<std::pair<double, double>>& p, double x, double y) {
  bool inside = false;
  double d = 1e9;
  for (size_t i = 0; i < p.size(); ++i) {
    const auto [x0, y0] = p[i];
    const auto [x1, y1] = p[(i + 1) % p.size()];
    if ((y0 > y) != (y1 > y) && x < x0 + (y - y0) * (x1 - x0) / (y1 - y0)) inside = !inside;
    const double t = std::clamp(
        ((x - x0) * (x1 - x0) + (y - y0) * (y1 - y0)) / ((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0)), 0.0,
        1.0);
    d = std::min(d, std::hypot(x - x0 - t * (x1 - x0), y - y0 - t * (y1 - y0)));
  }
  return inside ? d : -d;
}

// A fixed scene of every shape, compared with its reference pixel by pixel.
TEST(GdiRegression, ShapeSceneMatchesItsGeometry) {
  constexpr uint32_t black = 0x000000, green = 0x008200, orange = 0xFF3200, light_blue = 0xB4C8FF,
                     white = 0xFFFFFF, cyan = 0x00FFFF, red = 0xFF0000, navy = 0x000096;
  Surface s(256, 160, 0);
  SceneReference want(256, 160, black);
  HBRUSH brushes[3] = {CreateSolidBrush(RGB(0, 130, 0)), CreateSolidBrush(RGB(255, 50, 0)),
                       CreateSolidBrush(RGB(180, 200, 255))};
  HPEN pens[3] = {CreatePen(PS_SOLID, 1, RGB(255, 255, 255)), CreatePen(PS_SOLID, 2, RGB(0, 255, 255)),
                  CreatePen(PS_DOT, 1, RGB(255, 0, 0))};
  // The default pen is one pixel, black.
  SelectObject(s.dc, brushes[0]);
  Rectangle(s.dc, 3, 4, 60, 40);
  want.fill({3, 4, 60, 40}, green, "green rectangle");
  want.frame({3, 4, 60, 40}, black, "green rectangle's outline");
  SelectObject(s.dc, pens[0]);
  SelectObject(s.dc, brushes[1]);
  Rectangle(s.dc, 50, 30, 120, 70);
  want.fill({50, 30, 120, 70}, orange, "orange rectangle");
  want.frame({50, 30, 120, 70}, white, "orange rectangle's outline");
  const POINT tri[3] = {{130, 5}, {200, 40}, {140, 70}};
  Polygon(s.dc, tri, 3);
  want.region({125, 0, 205, 75}, 0.05, orange, "triangle", [](double x, double y) {
    return polygon_distance({{130, 5}, {200, 40}, {140, 70}}, x, y);
  });
  for (int i = 0; i < 3; ++i) want.line(tri[i], tri[(i + 1) % 3], 1, white, "triangle's outline");
  // A pentagram, its edges crossing: the default (alternate) fill leaves its centre unfilled.
  const POINT star[5] = {{230, 2}, {241, 35}, {213, 14}, {247, 14}, {219, 35}};
  SelectObject(s.dc, GetStockObject(NULL_PEN));
  SelectObject(s.dc, brushes[0]);
  Polygon(s.dc, star, 5);
  want.region({205, 0, 256, 40}, 0.05, green, "pentagram", [&star](double x, double y) {
    std::vector<std::pair<double, double>> p;
    for (const POINT& q : star) p.push_back({q.x, q.y});
    return alternate_distance(p, x, y);
  });
  SelectObject(s.dc, pens[1]);
  MoveToEx(s.dc, 5, 150, nullptr);
  LineTo(s.dc, 120, 90);
  LineTo(s.dc, 250, 155);
  want.line({5, 150}, {120, 90}, 2, cyan, "wide line");
  want.line({120, 90}, {250, 155}, 2, cyan, "wide line");
  SelectObject(s.dc, pens[2]);
  SetBkMode(s.dc, TRANSPARENT);
  MoveToEx(s.dc, 0, 80, nullptr);
  LineTo(s.dc, 255, 100);
  want.line({0, 80}, {255, 100}, 1, red, "transparent dotted line", true);
  SetBkMode(s.dc, OPAQUE);
  SetBkColor(s.dc, RGB(0, 0, 150));
  MoveToEx(s.dc, 0, 85, nullptr);
  LineTo(s.dc, 255, 85);
  want.line({0, 85}, {255, 85}, 1, red, "opaque dotted line", true, navy);
  SelectObject(s.dc, GetStockObject(NULL_PEN));
  SelectObject(s.dc, brushes[2]);
  // The circle of the box 140..250 x 40..150 above the chord through its points towards
  // (250, 140) and (140, 140).
  Chord(s.dc, 140, 40, 250, 150, 250, 140, 140, 140);
  const double chord_y = 95 + 55 * 45 / std::hypot(55.0, 45.0);
  want.region({140, 40, 250, 150}, 0.5, light_blue, "chord", [chord_y](double x, double y) {
    return std::min(55 - std::hypot(x - 195, y - 95), chord_y - y);
  });
  SelectObject(s.dc, GetStockObject(BLACK_BRUSH));
  Ellipse(s.dc, 186, 86, 205, 105);
  want.region({186, 86, 205, 105}, 0.5, black, "ellipse",
              [](double x, double y) { return 9.5 - std::hypot(x - 195.5, y - 95.5); });
  // Three top segments, 42 units apart, 276 x 72 units onto 105 x 50 pixels at (10, 100); the
  // corners round to whole pixels.
  SetMapMode(s.dc, MM_ANISOTROPIC);
  SetWindowExtEx(s.dc, 276, 72, nullptr);
  SetViewportExtEx(s.dc, 105, 50, nullptr);
  SetViewportOrgEx(s.dc, 10, 100, nullptr);
  SelectObject(s.dc, brushes[1]);
  for (int i = 0; i < 3; ++i) {
    Polygon(s.dc, kTopSegment, 6);
    OffsetWindowOrgEx(s.dc, -42, 0, nullptr);
    std::vector<std::pair<double, double>> device;
    for (const POINT& p : kTopSegment)
      device.push_back({10 + (p.x + 42 * i) * 105 / 276.0, 100 + p.y * 50 / 72.0});
    want.region({0, 95, 80, 115}, 0.75, orange, "segment",
                [&device](double x, double y) { return polygon_distance(device, x, y); });
  }
  SetMapMode(s.dc, MM_TEXT);
  SetWindowOrgEx(s.dc, 0, 0, nullptr);
  SetViewportOrgEx(s.dc, 0, 0, nullptr);
  RECT fr{20, 120, 90, 140};
  FrameRect(s.dc, &fr, brushes[2]);
  want.frame(fr, light_blue, "frame");
  SelectObject(s.dc, GetStockObject(BLACK_BRUSH));
  for (HGDIOBJ o : brushes) DeleteObject(o);
  for (HGDIOBJ o : pens) DeleteObject(o);

  std::string report;
  EXPECT_EQ(want.differing(s, &report), 0) << report;
}

// The largest number of steps d from every point of from that stays inside the coordinate range.
int64_t steps_to_the_end(std::initializer_list<POINT> from, POINT d) {
  auto most = [](int64_t v, int64_t step) {
    if (step == 0) return INT64_MAX;
    return step > 0 ? (INT_MAX - v) / step : (v - INT_MIN) / -step;
  };
  int64_t k = INT64_MAX;
  for (const POINT& p : from) k = std::min({k, most(p.x, d.x), most(p.y, d.y)});
  return k;
}

// Far: k steps of d from c, k as many as stay inside the coordinate range from all of from. Near:
// a hundred or so, with the remainder by 6 of the far number (the dotted pen's pattern repeats
// every 6 pixels), so that a line from the near point steps through the surface's pixels as one
// from the far point does.
POINT beyond(POINT c, POINT d, bool far, std::initializer_list<POINT> from = {}) {
  int64_t k = steps_to_the_end(from.size() ? from : std::initializer_list<POINT>{c}, d);
  if (!far) k = 96 + k % 6;
  return POINT{static_cast<LONG>(c.x + k * d.x), static_cast<LONG>(c.y + k * d.y)};
}

// Shapes whose coordinates reach the ends of the range, drawn at once and through a pass, against
// the same shapes drawn near (the points on the same lines, or the pixels they give), stepped over
// their whole length: the pixels on the surface are the same, and every changed pixel is reported.
// The sanitizer build catches an overflow.
TEST(GdiRanges, ShapesReachingTheEndsOfTheRangeDrawTheirPixelsOnTheSurface) {
  constexpr int kW = 64, kH = 48;
  HBRUSH red = CreateSolidBrush(kRed);
  HPEN white = CreatePen(PS_SOLID, 1, kWhite);
  HPEN dot = CreatePen(PS_DOT, 1, RGB(0, 255, 0));
  HPEN wide = CreatePen(PS_SOLID, 3, RGB(0, 255, 255));
  HPEN wider = CreatePen(PS_SOLID, 4, RGB(255, 255, 0));
  struct Row {
    const char* name;
    std::function<void(HDC, bool)> draw;
  };
  const Row rows[] = {
      {"an outlined strip to the range's start",
       [&](HDC dc, bool far) {
         SelectObject(dc, white);
         SelectObject(dc, red);
         const POINT a{10, 20}, b{30, 29}, d{-2, -1};
         const POINT points[4] = {a, beyond(a, d, far, {a, b}), beyond(b, d, far, {a, b}), b};
         Polygon(dc, points, 4);
       }},
      {"a dotted strip to the range's end, its gaps painted",
       [&](HDC dc, bool far) {
         SelectObject(dc, dot);
         SelectObject(dc, red);
         SetBkColor(dc, kBlue);
         const POINT a{20, 5}, b{45, 11}, d{1, 2};
         const POINT points[4] = {a, b, beyond(b, d, far, {a, b}), beyond(a, d, far, {a, b})};
         Polygon(dc, points, 4);
       }},
      {"connected dotted lines from and to the range's ends",
       [&](HDC dc, bool far) {
         SelectObject(dc, dot);
         SetBkMode(dc, TRANSPARENT);
         const POINT c{30, 25}, from = beyond(c, {-3, -2}, far), to = beyond(c, {2, -7}, far);
         MoveToEx(dc, from.x, from.y, nullptr);
         LineTo(dc, c.x, c.y);
         LineTo(dc, to.x, to.y);
         SetBkMode(dc, OPAQUE);
       }},
      {"wide lines across the surface from one end of the range to the other",
       [&](HDC dc, bool far) {
         SelectObject(dc, wide);
         POINT c{32, 20}, a = beyond(c, {5, 1}, far), b = beyond(c, {-5, -1}, far);
         MoveToEx(dc, a.x, a.y, nullptr);
         LineTo(dc, b.x, b.y);
         SelectObject(dc, wider);
         c = {20, 30}, a = beyond(c, {3, -8}, far), b = beyond(c, {-3, 8}, far);
         MoveToEx(dc, a.x, a.y, nullptr);
         LineTo(dc, b.x, b.y);
       }},
      {"a dotted rectangle from the range's start to its end",
       [&](HDC dc, bool far) {
         SelectObject(dc, dot);
         SelectObject(dc, red);
         Rectangle(dc, far ? INT_MIN : -98, 10, 40, far ? INT_MAX : 100);
       }},
      {"points that the viewport origin puts past the range's end",
       [&](HDC dc, bool far) {
         // Device x is logical x + INT_MAX: logical 10 lies at INT_MAX + 10.
         const LONG shift = far ? INT_MAX : 0, past = far ? 10 : 100;
         SetViewportOrgEx(dc, shift, shift, nullptr);
         SelectObject(dc, dot);
         MoveToEx(dc, 5 - shift, 7 - shift, nullptr);
         LineTo(dc, past, 7 - shift);
         const RECT r{20 - shift, 30 - shift, past, past};
         FillRect(dc, &r, red);
         SetViewportOrgEx(dc, 0, 0, nullptr);
       }},
      {"a window origin moved past the range's end stays at it",
       [&](HDC dc, bool far) {
         if (far) {
           SetViewportOrgEx(dc, INT_MAX, INT_MIN, nullptr);
           SetWindowOrgEx(dc, INT_MAX - 3, INT_MIN + 3, nullptr);
           OffsetWindowOrgEx(dc, 10, -10, nullptr);
         }
         SelectObject(dc, dot);
         SelectObject(dc, red);
         const POINT points[3] = {{5, 5}, {50, 12}, {20, 40}};
         Polygon(dc, points, 3);
         SetViewportOrgEx(dc, 0, 0, nullptr);
         SetWindowOrgEx(dc, 0, 0, nullptr);
       }},
      {"an anisotropic mapping that scales points past both ends",
       [&](HDC dc, bool far) {
         SetMapMode(dc, MM_ANISOTROPIC);
         SetWindowExtEx(dc, 1, 1, nullptr);
         SetViewportExtEx(dc, far ? 1 << 16 : 1, 1, nullptr);
         const LONG past = far ? 40000 : 200;
         const RECT r{-past, 10, past, 20};
         FillRect(dc, &r, red);
         SelectObject(dc, dot);
         MoveToEx(dc, 0, 30, nullptr);
         LineTo(dc, past, 30);
         SetMapMode(dc, MM_TEXT);
       }},
      {"ellipses and chords beside the surface at the range's ends",
       [&](HDC dc, bool far) {
         SelectObject(dc, wide);
         SelectObject(dc, red);
         const LONG left = far ? INT_MIN : -100, right = far ? INT_MAX : 164;
         Ellipse(dc, left, 10, left + 30, 40);
         Ellipse(dc, right - 30, 5, right, 40);
         Chord(dc, 10, left, 50, left + 30, 50, left + 20, 10, left + 20);
         Chord(dc, 10, right - 30, 50, right, 50, right - 20, 10, right - 20);
       }},
      {"an ellipse and a chord across the whole range",
       [&](HDC dc, bool far) {
         SelectObject(dc, red);
         if (!far) {  // flat across the surface: rows 5 to 39, outlined above and below
           const RECT band{0, 5, kW, 40}, top{0, 5, kW, 6}, bottom{0, 39, kW, 40}, half{0, 0, kW, 4};
           FillRect(dc, &band, red);
           FillRect(dc, &top, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
           FillRect(dc, &bottom, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
           FillRect(dc, &half, red);
           return;
         }
         Ellipse(dc, INT_MIN, 5, INT_MAX, 40);
         // A flat one above the surface, down to its chord at y = 4 (the ellipse's points at a
         // slope of 4 / 3 from its centre at y = -8, 15 high).
         SelectObject(dc, GetStockObject(NULL_PEN));
         Chord(dc, INT_MIN, -23, INT_MAX, 7, INT_MAX, 12, INT_MIN, 12);
       }},
  };
  for (const Row& row : rows) {
    Surface want(kW, kH);
    GdiUseFastPaths(FALSE);  // every line stepped from its first pixel
    row.draw(want.dc, false);
    GdiUseFastPaths(TRUE);
    for (bool pass : {false, true}) {
      Surface got(kW, kH);
      GdiDamage sink;
      SetDamageSink(got.dc, &sink);
      if (pass) GdiBeginPass(got.dc);
      row.draw(got.dc, true);
      if (pass) GdiEndPass(got.dc);
      int differing = 0;
      for (size_t i = 0; i < got.pixels.size(); ++i) differing += got.pixels[i] != want.pixels[i];
      EXPECT_EQ(differing, 0) << row.name << (pass ? ", through a pass" : "");
      EXPECT_EQ(unreported(got, std::vector<uint32_t>(got.pixels.size(), kSentinel), sink), 0) << row.name;
      SelectObject(got.dc, GetStockObject(NULL_PEN));
      SelectObject(got.dc, GetStockObject(BLACK_BRUSH));
    }
    SelectObject(want.dc, GetStockObject(NULL_PEN));
    SelectObject(want.dc, GetStockObject(BLACK_BRUSH));
  }
  for (HGDIOBJ o : {static_cast<HGDIOBJ>(red), white, dot, wide, wider}) DeleteObject(o);
}

// A line is stepped only where it crosses the surface: an outline with points far off, or a pen
// far wider than the surface, costs what a line across the surface costs.
TEST(GdiRanges, AFarPointCostsNoMoreThanTheSurface) {
  Surface s(640, 480);
  HPEN pen = CreatePen(PS_SOLID, 1, kWhite);
  HPEN wide = CreatePen(PS_SOLID, 1 << 30, kBlue);
  SelectObject(s.dc, pen);
  SelectObject(s.dc, GetStockObject(BLACK_BRUSH));
  const POINT points[4] = {{-(1 << 28), 10}, {600, 10}, {INT_MAX, INT_MIN}, {600, 400}};
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(Polygon(s.dc, points, 4));
  SelectObject(s.dc, wide);
  MoveToEx(s.dc, 0, 460, nullptr);
  LineTo(s.dc, 100, 460);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(ms, kavo::test::slack_ms(20));
  EXPECT_EQ(s.at(300, 10), rgb_of(kWhite));
  EXPECT_EQ(s.at(50, 0), rgb_of(kBlue));
  SelectObject(s.dc, GetStockObject(NULL_PEN));
  DeleteObject(pen);
  DeleteObject(wide);
}

}  // namespace
