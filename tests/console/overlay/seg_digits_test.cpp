// Seven-segment digits: every glyph lands in the cell the mapping gives it, and nothing else
// is painted. The segments and the digits' patterns are written out in seg_shapes.h, not taken
// from the renderer's own tables.
#include "seg_digits.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "overlay_gdi.h"
#include "tests/console/overlay/region.h"
#include "tests/console/overlay/seg_shapes.h"
#include "tests/platform/gdi/surface.h"

namespace {

using kavo::test::differing;
using kavo::test::kSentinel;
using kavo::test::layout;
using kavo::test::Shape;
using kavo::test::Surface;

constexpr uint32_t kYellow = 0xFFFF00;

// Where a logical point of the 276 x 72 space lands for a text at (x, y) scaled by w, h.
struct Mapping {
  int x, y, w, h;
  double dx(double lx) const { return x + lx * (w * 7 / 4) / 276.0; }
  double dy(double ly) const { return y + ly * h / 72.0; }
};

// The centre of a segment or diamond in cell units.
POINT centre(const POINT* points, int count) {
  LONG lo_x = points[0].x, hi_x = points[0].x, lo_y = points[0].y, hi_y = points[0].y;
  for (int i = 1; i < count; ++i) {
    lo_x = std::min(lo_x, points[i].x);
    hi_x = std::max(hi_x, points[i].x);
    lo_y = std::min(lo_y, points[i].y);
    hi_y = std::max(hi_y, points[i].y);
  }
  return {(lo_x + hi_x) / 2, (lo_y + hi_y) / 2};
}

bool painted_at(const Surface& s, const Mapping& m, const Shape& shape) {
  const POINT c = centre(shape.points, shape.count);
  return s.at(static_cast<int>(m.dx(shape.cell_x + c.x)), static_cast<int>(m.dy(c.y))) == kYellow;
}

// Every painted pixel lies inside the device box of a lit shape (one pixel of rounding allowed).
bool inside_lit_shape(const Mapping& m, const std::vector<Shape>& lit, int px, int py) {
  for (const Shape& shape : lit) {
    double lo_x = 1e9, hi_x = -1e9, lo_y = 1e9, hi_y = -1e9;
    for (int i = 0; i < shape.count; ++i) {
      lo_x = std::min(lo_x, m.dx(shape.cell_x + shape.points[i].x));
      hi_x = std::max(hi_x, m.dx(shape.cell_x + shape.points[i].x));
      lo_y = std::min(lo_y, m.dy(shape.points[i].y));
      hi_y = std::max(hi_y, m.dy(shape.points[i].y));
    }
    if (px >= lo_x - 1 && px <= hi_x && py >= lo_y - 1 && py <= hi_y) return true;
  }
  return false;
}

class SegDigits : public testing::Test {
 protected:
  void SetUp() override { create_overlay_gdi(); }
  void TearDown() override { delete_overlay_gdi(); }
};

TEST_F(SegDigits, GlyphsLandInTheirCellsAndNothingElseIsPainted) {
  struct Case {
    const char* text;
    int w, h;
  };
  const Case cases[] = {{"12.5", 160, 144}, {" 7.5", 160, 144}, {"-1", 120, 72},    {"1a", 120, 72},
                        {"90:38", 100, 60}, {"12.5", 100, 60},  {"01234", 160, 72}, {"56789", 160, 72}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Surface s(420, 220);
    const Mapping m{30, 20, c.w, c.h};
    draw_seg_digits(s.dc, c.text, static_cast<int>(std::strlen(c.text)), m.x, m.y, c.w, c.h, brush_yellow);
    std::vector<Shape> lit, dark;
    layout(c.text, lit, dark);
    for (const Shape& shape : lit)
      EXPECT_TRUE(painted_at(s, m, shape)) << "lit shape at cell " << shape.cell_x;
    for (const Shape& shape : dark)
      EXPECT_FALSE(painted_at(s, m, shape)) << "dark shape at cell " << shape.cell_x;
    int stray = 0;
    for (int y = 0; y < s.height; ++y) {
      for (int x = 0; x < s.width; ++x) {
        const uint32_t p = s.at(x, y);
        if (p == kSentinel) continue;
        if (p != kYellow || !inside_lit_shape(m, lit, x, y)) ++stray;
      }
    }
    EXPECT_EQ(stray, 0);
    // Whole shapes: the written-out polygons filled under the same mapping, pixel for pixel.
    Surface ref(420, 220);
    kavo::test::draw_seg_reference(ref.dc, c.text, m.x, m.y, c.w, c.h, brush_yellow);
    EXPECT_EQ(differing(s, ref, RECT{0, 0, s.width, s.height}), 0);
  }
}

TEST_F(SegDigits, TextSpanFollowsTheViewportExtent) {
  // w = 100 gives a viewport 175 units wide for 276 logical ones: "12.5" spans 146 units, and
  // its last segment ends at unit 104 + 40.
  Surface s(300, 100);
  draw_seg_digits(s.dc, "12.5", 4, 10, 5, 100, 60, brush_yellow);
  const RECT b = s.bounds(kYellow);
  EXPECT_NEAR(b.right, 10 + 144 * 175 / 276.0, 1.0);
  EXPECT_NEAR(b.left, 10 + 32 * 175 / 276.0, 1.0);  // "1" lights only the right segments
  EXPECT_NEAR(b.top, 5 + 2 * 60 / 72.0, 1.0);       // the top segment of "2"
  EXPECT_NEAR(b.bottom, 5 + 70 * 60 / 72.0, 1.0);
  EXPECT_LT(b.right, 10 + 100);  // a little under w
}

TEST_F(SegDigits, LeavesMappingPenAndBrushAsItFoundThem) {
  Surface s(200, 100);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
  HBRUSH brush = CreateSolidBrush(RGB(0, 255, 0));
  SelectObject(s.dc, pen);
  SelectObject(s.dc, brush);
  draw_seg_digits(s.dc, "8", 1, 50, 50, 40, 30, brush_yellow);
  // Device units again, and the caller's pen and brush.
  Rectangle(s.dc, 0, 0, 10, 10);
  EXPECT_EQ(s.at(0, 0), 0x0000FFu);
  EXPECT_EQ(s.at(5, 5), 0x00FF00u);
  EXPECT_EQ(s.at(10, 10), kSentinel);
  SelectObject(s.dc, GetStockObject(NULL_PEN));
  SelectObject(s.dc, GetStockObject(BLACK_BRUSH));
  DeleteObject(pen);
  DeleteObject(brush);
}

}  // namespace
