// Rectangles, lines, polygons, ellipses and chords, aliased with GDI's pixel rules.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <vector>

#include "platform/gdi/gdi_objects.h"

namespace {

// PS_DOT: this many pixels on, then as many off.
constexpr int kDotRun = 3;

inline void put(HDC dc, int64_t x, int64_t y, uint32_t px) {
  if (x < 0 || y < 0 || x >= dc->width || y >= dc->height) return;
  std::memcpy(dc->pixels + static_cast<size_t>(y) * dc->pitch + static_cast<size_t>(x) * 4, &px, 4);
}

bool draws(HGDIOBJ pen) { return gdi::pen_draws(pen); }

// Where the loop of draw_line stands after n of its steps: position and error term, worked out
// from the line's lengths instead of stepped (the products need more than 64 bits).
struct LineStep {
  int64_t x, y, err;
};
LineStep line_step(POINT a, int64_t adx, int64_t ady, int sx, int sy, int64_t n) {
  using Wide = unsigned __int128;
  // The loop steps every time along the major axis, and along the minor one the q / (2 x major)
  // times below; the error term follows from the remainder.
  if (adx >= ady) {
    const Wide q = Wide{2} * static_cast<Wide>(ady) * static_cast<Wide>(n) + static_cast<Wide>(adx - 1);
    const auto j = static_cast<int64_t>(q / static_cast<Wide>(2 * adx));
    const auto r = static_cast<int64_t>(q % static_cast<Wide>(2 * adx));
    return {a.x + sx * n, a.y + sy * j, adx - ady + (adx - 1 - r) / 2};
  }
  const Wide q = Wide{2} * static_cast<Wide>(adx) * static_cast<Wide>(n) + static_cast<Wide>(ady - 1);
  const auto j = static_cast<int64_t>(q / static_cast<Wide>(2 * ady));
  const auto r = static_cast<int64_t>(q % static_cast<Wide>(2 * ady));
  return {a.x + sx * j, a.y + sy * n, adx - ady - (ady - 1 - r) / 2};
}

// Narrows the steps [first, end) of a line to those whose major coordinate, from + step x dir
// (dir 1 or -1), lies in [0, extent).
void keep_inside(int64_t from, int dir, int extent, int64_t& first, int64_t& end) {
  const int64_t lo = dir > 0 ? -from : from - extent + 1;
  first = std::max(first, lo);
  end = std::min(end, lo + extent);
}

// A line in device pixels from a to b, b left out (Bresenham). A pen wider than one pixel draws
// parallel lines beside it along the minor axis. Only the steps over the surface's columns (or
// rows, for a steep line) are taken, from the state that stepping from a would reach there.
void draw_line(HDC dc, HGDIOBJ pen, POINT a, POINT b) {
  if (!draws(pen)) return;
  const int64_t adx = std::abs(int64_t{b.x} - a.x);
  const int64_t ady = std::abs(int64_t{b.y} - a.y);
  const int sx = b.x > a.x ? 1 : -1;
  const int sy = b.y > a.y ? 1 : -1;
  const bool x_major = adx >= ady;
  const int64_t steps = std::max(adx, ady);
  const int lo = -(pen->pen_width / 2);
  const int hi = (pen->pen_width - 1) / 2;
  const RECT box = gdi::line_box(a, b, pen);
  gdi::damage(dc, box.left, box.top, box.right, box.bottom);
  const uint32_t ink = gdi::pixel_of(pen->color);
  const uint32_t gap = gdi::pixel_of(dc->bk_color);
  const bool dotted = pen->pen_style == PS_DOT;
  const int64_t phase0 = dc->dot_phase;
  if (dotted) dc->dot_phase = static_cast<int>((phase0 + steps) % (2 * kDotRun));
  int64_t first = 0;
  int64_t end = steps;
  if (gdi::fast_paths()) {
    if (x_major) {
      keep_inside(a.x, sx, dc->width, first, end);
    } else {
      keep_inside(a.y, sy, dc->height, first, end);
    }
  }
  if (first >= end) return;
  auto [x, y, err] = line_step(a, adx, ady, sx, sy, first);
  int phase = static_cast<int>((phase0 + first) % (2 * kDotRun));
  const int64_t across_extent = x_major ? dc->height : dc->width;
  for (int64_t i = first; i < end; ++i) {
    bool on = true;
    if (dotted) {
      on = phase < kDotRun;
      phase = (phase + 1) % (2 * kDotRun);
    }
    if (on || dc->bk_mode == OPAQUE) {
      const uint32_t px = on ? ink : gap;
      // The pen's pixels across the line that lie on the surface.
      const int64_t across = x_major ? y : x;
      const int64_t k_first = std::max<int64_t>(lo, -across);
      const int64_t k_last = std::min<int64_t>(hi, across_extent - 1 - across);
      for (int64_t k = k_first; k <= k_last; ++k) {
        if (x_major) {
          put(dc, x, y + k, px);
        } else {
          put(dc, x + k, y, px);
        }
      }
    }
    const int64_t e2 = 2 * err;
    if (e2 > -ady) {
      err -= ady;
      x += sx;
    }
    if (e2 < adx) {
      err += adx;
      y += sy;
    }
  }
}

// A closed outline through device points, with the context's pen.
void draw_outline(HDC dc, const POINT* pts, int count) {
  if (!draws(dc->pen) || count < 2) return;
  gdi::begin_direct(dc);
  // The modulo joins the last point to the first. As a line leaves its end out and the next one
  // starts there, a corner is not drawn twice by neighbouring sides.
  for (int i = 0; i < count; ++i) draw_line(dc, dc->pen, pts[i], pts[(i + 1) % count]);
  gdi::end_direct(dc);
}

void set_source(cairo_t* cr, COLORREF c) {
  cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

// The device box of a logical rectangle, with left <= right and top <= bottom.
RECT device_box(HDC dc, int left, int top, int right, int bottom) {
  // The mapping may swap the order of the edges, so they are sorted after it, not before.
  const POINT a = gdi::to_device(dc, left, top);
  const POINT b = gdi::to_device(dc, right, bottom);
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// r grown by before on its left and top and by after on its right and bottom, its edges kept
// inside the coordinate range instead of wrapping.
RECT widened(const RECT& r, int64_t before, int64_t after) {
  using gdi::saturated;
  return RECT{saturated(r.left - before), saturated(r.top - before), saturated(r.right + after),
              saturated(r.bottom + after)};
}

// Cairo holds path coordinates in 24.8 fixed point, which wraps beyond 2^23 pixels from the
// origin; points within this distance are given to it as they are.
constexpr double kCairoReach = 1 << 22;

bool within_reach(const RECT& r) {
  return std::max({std::abs(int64_t{r.left}), std::abs(int64_t{r.top}), std::abs(int64_t{r.right}),
                   std::abs(int64_t{r.bottom})}) < kCairoReach;
}

struct PathPoint {
  double x, y;
};

// Keeps the part of a closed path on one side of the line where coordinate axis (0: x, 1: y) is
// bound: below it or above it. At every point on the kept side the parity of the edges crossed
// is kept, and so are the pixels that the even-odd fill covers there.
void clip_path(const std::vector<PathPoint>& in, std::vector<PathPoint>& out, int axis, double bound,
               bool below) {
  out.clear();
  auto at = [axis](const PathPoint& p) { return axis == 0 ? p.x : p.y; };
  auto kept = [&](const PathPoint& p) { return below ? at(p) <= bound : at(p) >= bound; };
  for (size_t i = 0; i < in.size(); ++i) {
    const PathPoint& from = in[(i + in.size() - 1) % in.size()];
    const PathPoint& to = in[i];
    if (kept(from) != kept(to)) {
      const double f = (bound - at(from)) / (at(to) - at(from));
      PathPoint cut{from.x + f * (to.x - from.x), from.y + f * (to.y - from.y)};
      (axis == 0 ? cut.x : cut.y) = bound;
      out.push_back(cut);
    }
    if (kept(to)) out.push_back(to);
  }
}

// Sets a closed path of points that may lie beyond Cairo's reach: clipped first to the surface
// grown by margin, which keeps the pixels its fill covers on the surface, and every pixel within
// margin of them.
void set_clipped_path(HDC dc, cairo_t* cr, std::vector<PathPoint>& path, double margin) {
  std::vector<PathPoint> cut;
  clip_path(path, cut, 0, -margin, false);
  clip_path(cut, path, 0, dc->width + margin, true);
  clip_path(path, cut, 1, -margin, false);
  clip_path(cut, path, 1, dc->height + margin, true);
  cairo_new_path(cr);
  if (path.empty()) return;
  cairo_move_to(cr, path[0].x, path[0].y);
  for (size_t i = 1; i < path.size(); ++i) cairo_line_to(cr, path[i].x, path[i].y);
  cairo_close_path(cr);
}

// How far a flattened arc may stray from the true one where it passes near the surface.
constexpr double kFlatness = 1.0 / 64;

// Appends the points of an arc of the ellipse with centre (cx, cy) and radii rx, ry from angle t0
// to angle t1 (left out), at most a quarter turn apart: finely where the arc passes within near,
// coarsely elsewhere (a piece is split while the arc may stray more than kFlatness from its chord
// and that chord, grown by the stray, meets near).
void flatten_arc(double cx, double cy, double rx, double ry, double t0, double t1, const RECT& near,
                 std::vector<PathPoint>& out, int depth = 0) {
  const PathPoint p0{cx + rx * std::cos(t0), cy + ry * std::sin(t0)};
  const PathPoint p1{cx + rx * std::cos(t1), cy + ry * std::sin(t1)};
  const double stray = std::max(rx, ry) * (1 - std::cos((t1 - t0) / 2));
  constexpr int kMaxDepth = 48;
  const bool meets = std::min(p0.x, p1.x) - stray < near.right && std::max(p0.x, p1.x) + stray > near.left &&
                     std::min(p0.y, p1.y) - stray < near.bottom && std::max(p0.y, p1.y) + stray > near.top;
  if (stray <= kFlatness || !meets || depth == kMaxDepth) {
    out.push_back(p0);
    return;
  }
  const double mid = (t0 + t1) / 2;
  flatten_arc(cx, cy, rx, ry, t0, mid, near, out, depth + 1);
  flatten_arc(cx, cy, rx, ry, mid, t1, near, out, depth + 1);
}

// Ellipse or chord inscribed in the device box [left, right) x [top, bottom).
enum class Curve { kEllipse, kChord };

BOOL draw_curve(HDC dc, Curve curve, int left, int top, int right, int bottom, int x1, int y1, int x2,
                int y2) {
  cairo_t* cr = gdi::cairo_of(dc);
  if (!cr) return FALSE;
  const RECT box = device_box(dc, left, top, right, bottom);
  const double rx = (static_cast<double>(box.right) - box.left) / 2.0;
  const double ry = (static_cast<double>(box.bottom) - box.top) / 2.0;
  if (rx <= 0 || ry <= 0) return TRUE;
  const double cx = box.left + rx;
  const double cy = box.top + ry;
  // The pen reaches its width beyond the box; at a chord's corners, Cairo's miters (limit 10)
  // reach five widths.
  const int64_t pen_width = draws(dc->pen) ? dc->pen->pen_width : 0;
  const int64_t margin = (curve == Curve::kChord ? 5 : 1) * pen_width + 1;
  const RECT reach = widened(box, margin, margin);
  gdi::damage(dc, reach.left, reach.top, reach.right, reach.bottom);
  // On the screen (y down) counter-clockwise is the direction of decreasing Cairo angles.
  double a1 = 0;
  double a2 = -2 * std::numbers::pi;
  if (curve == Curve::kChord) {
    const POINT p1 = gdi::to_device(dc, x1, y1);
    const POINT p2 = gdi::to_device(dc, x2, y2);
    a1 = std::atan2((p1.y - cy) / ry, (p1.x - cx) / rx);
    a2 = std::atan2((p2.y - cy) / ry, (p2.x - cx) / rx);
  }
  const bool cairo_reaches = within_reach(reach);
  auto path = [&](double shrink) {
    const double sx = std::max(rx - shrink, 0.01);
    const double sy = std::max(ry - shrink, 0.01);
    if (cairo_reaches) {
      cairo_new_path(cr);
      cairo_save(cr);
      cairo_translate(cr, cx, cy);
      cairo_scale(cr, sx, sy);
      if (curve == Curve::kEllipse) {
        cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
      } else {
        cairo_arc_negative(cr, 0, 0, 1, a1, a2);
      }
      cairo_close_path(cr);
      cairo_restore(cr);
      return;
    }
    // Past Cairo's reach: the curve flattened near the surface and clipped outside the reach of
    // the pen's stroke (and miters) along the edges that the clip makes.
    const int64_t clip = 5 * pen_width + 2;
    const RECT near = widened(RECT{0, 0, dc->width, dc->height}, clip + 1, clip + 1);
    std::vector<PathPoint> points;
    double to = a2;
    while (to > a1) to -= 2 * std::numbers::pi;  // as cairo_arc_negative takes it
    const int pieces = static_cast<int>(std::ceil((a1 - to) / (std::numbers::pi / 2)));
    for (int i = 0; i < pieces; ++i) {
      flatten_arc(cx, cy, sx, sy, a1 + (to - a1) * i / pieces, a1 + (to - a1) * (i + 1) / pieces, near,
                  points);
    }
    points.push_back({cx + sx * std::cos(to), cy + sy * std::sin(to)});
    set_clipped_path(dc, cr, points, static_cast<double>(clip));
  };
  cairo_identity_matrix(cr);
  if (dc->brush) {
    path(0);
    set_source(cr, dc->brush->color);
    cairo_fill(cr);
  }
  if (draws(dc->pen)) {
    const double w = dc->pen->pen_width;
    path(w / 2);
    set_source(cr, dc->pen->color);
    cairo_set_line_width(cr, w);
    cairo_stroke(cr);
  }
  return TRUE;
}

// Sets the path of a polygon's fill. Points beyond Cairo's reach would wrap and draw outside the
// polygon's box: such a polygon is clipped first to a rectangle a pixel outside the surface, which
// leaves the pixels it covers on the surface as they are.
void fill_path(HDC dc, cairo_t* cr, const POINT* points, int count) {
  cairo_new_path(cr);
  bool within = true;
  for (int i = 0; i < count && within; ++i) {
    within = std::fabs(static_cast<double>(points[i].x)) < kCairoReach &&
             std::fabs(static_cast<double>(points[i].y)) < kCairoReach;
  }
  if (within) {
    for (int i = 0; i < count; ++i) {
      if (i == 0) {
        cairo_move_to(cr, points[i].x, points[i].y);
      } else {
        cairo_line_to(cr, points[i].x, points[i].y);
      }
    }
    cairo_close_path(cr);
    return;
  }
  std::vector<PathPoint> path;
  for (int i = 0; i < count; ++i) {
    path.push_back({static_cast<double>(points[i].x), static_cast<double>(points[i].y)});
  }
  set_clipped_path(dc, cr, path, 1.0);
}

}  // namespace

namespace gdi {

bool pen_draws(HGDIOBJ pen) { return pen && pen->pen_style != kPenNull; }

RECT line_box(POINT a, POINT b, HGDIOBJ pen) {
  const int lo = -(pen->pen_width / 2);
  const int hi = (pen->pen_width - 1) / 2;
  return widened(RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)}, -lo,
                 hi + 1);
}

void draw_device_line(HDC dc, HGDIOBJ pen, POINT from, POINT to) {
  begin_direct(dc);
  draw_line(dc, pen, from, to);
  end_direct(dc);
}

// Needs a non-empty rectangle: with left equal to right, the side strips would colour pixels
// outside it. Corners are filled twice with the same value.
void frame_device_rect(HDC dc, const RECT& r, uint32_t px) {
  fill_device_rect(dc, r.left, r.top, r.right, r.top + 1, px);
  fill_device_rect(dc, r.left, r.bottom - 1, r.right, r.bottom, px);
  fill_device_rect(dc, r.left, r.top, r.left + 1, r.bottom, px);
  fill_device_rect(dc, r.right - 1, r.top, r.right, r.bottom, px);
}

RECT polygon_box(const POINT* points, int count, HGDIOBJ brush, HGDIOBJ pen) {
  RECT box{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  for (int i = 0; i < count; ++i) {
    box = RECT{std::min(box.left, points[i].x), std::min(box.top, points[i].y),
               std::max(box.right, points[i].x), std::max(box.bottom, points[i].y)};
  }
  // The fill covers pixel centres inside the points' hull; a pen reaches half its width beside it.
  const int margin = 1 + (pen_draws(pen) ? pen->pen_width / 2 + 1 : 0);
  if (!brush && !pen_draws(pen)) return RECT{0, 0, 0, 0};
  return widened(box, margin, margin);
}

void draw_polygon(HDC dc, const POINT* points, int count, HGDIOBJ brush, HGDIOBJ pen) {
  cairo_t* cr = cairo_of(dc);
  if (!cr) return;
  if (brush) {
    // Points go to whole device pixels first, as in GDI; the fill covers the pixel centres inside.
    cairo_identity_matrix(cr);
    fill_path(dc, cr, points, count);
    const RECT box = polygon_box(points, count, brush, nullptr);
    damage(dc, box.left, box.top, box.right, box.bottom);
    set_source(cr, brush->color);
    cairo_fill(cr);
  }
  if (draws(pen)) {
    // The outline's dots start at its first point; the context's phase, carried along the lines
    // from the current position, stays as it was (a polygon does not move the position either).
    const int phase = dc->dot_phase;
    dc->dot_phase = 0;
    begin_direct(dc);
    for (int i = 0; i < count; ++i) draw_line(dc, pen, points[i], points[(i + 1) % count]);
    end_direct(dc);
    dc->dot_phase = phase;
  }
}

void fill_device_rect(HDC dc, int left, int top, int right, int bottom, uint32_t pixel) {
  damage(dc, left, top, right, bottom);
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, dc->width);
  bottom = std::min(bottom, dc->height);
  // Must return before begin_direct, so that begin and end stay paired. After this the coordinates
  // are non-negative and fit the surface, as the pointer sums below need.
  if (left >= right || top >= bottom) return;
  begin_direct(dc);
  if (!fast_paths()) {
    for (int y = top; y < bottom; ++y) {
      uint8_t* row = dc->pixels + static_cast<size_t>(y) * dc->pitch + static_cast<size_t>(left) * 4;
      for (int x = left; x < right; ++x, row += 4) std::memcpy(row, &pixel, 4);
    }
    end_direct(dc);
    return;
  }
  // Text backgrounds and panels fill many pixels every paint pass: whole blocks of pixels per
  // store instead of one pixel at a time.
  constexpr int kBlock = 16;
  uint32_t block[kBlock];
  for (uint32_t& b : block) b = pixel;
  const size_t n = static_cast<size_t>(right - left);
  for (int y = top; y < bottom; ++y) {
    uint8_t* row = dc->pixels + static_cast<size_t>(y) * dc->pitch + static_cast<size_t>(left) * 4;
    size_t x = 0;
    // A row of 37 pixels takes two blocks of 16, then 5 single pixels; the bound keeps a block
    // from running past the row's end.
    for (; x + kBlock <= n; x += kBlock) std::memcpy(row + 4 * x, block, sizeof block);
    for (; x < n; ++x) std::memcpy(row + 4 * x, &pixel, 4);
  }
  end_direct(dc);
}

}  // namespace gdi

namespace {

// Records a fill or frame of the device rectangle r.
void record_rect(HDC dc, gdi::OpKind kind, const RECT& r, HBRUSH brush) {
  // Zeroed first because keys are compared as whole bytes: a field this kind does not use must be
  // equal in both passes. The colour is copied, so the brush may be deleted before the pass is
  // drawn.
  gdi::OpKey key{};
  key.kind = kind;
  key.left = r.left;
  key.top = r.top;
  key.right = r.right;
  key.bottom = r.bottom;
  key.brush = brush->color;
  gdi::record(dc, key, nullptr, 0, &r, nullptr);
}

}  // namespace

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  if (!gdi::drawable(dc) || !rect || !brush || brush->kind != GdiKind::kBrush) return 0;
  // Mapped before the call is recorded, so a later change of the mapping does not move it.
  const RECT r = device_box(dc, rect->left, rect->top, rect->right, rect->bottom);
  if (gdi::recording(dc)) {
    record_rect(dc, gdi::OpKind::kFill, r, brush);
    return 1;
  }
  gdi::fill_device_rect(dc, r.left, r.top, r.right, r.bottom, gdi::pixel_of(brush->color));
  return 1;
}

int FrameRect(HDC dc, const RECT* rect, HBRUSH brush) {
  if (!gdi::drawable(dc) || !rect || !brush || brush->kind != GdiKind::kBrush) return 0;
  const RECT r = device_box(dc, rect->left, rect->top, rect->right, rect->bottom);
  // frame_device_rect cannot take an empty rectangle.
  if (r.left >= r.right || r.top >= r.bottom) return 1;
  if (gdi::recording(dc)) {
    record_rect(dc, gdi::OpKind::kFrame, r, brush);
    return 1;
  }
  gdi::frame_device_rect(dc, r, gdi::pixel_of(brush->color));
  return 1;
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
  if (!gdi::drawable(dc)) return FALSE;
  // There is no recorded form of this call, so the calls recorded so far are drawn first;
  // otherwise they would land on top of it at the end of the pass.
  if (gdi::recording(dc)) gdi::break_pass(dc);
  const RECT r = device_box(dc, left, top, right, bottom);
  if (r.left >= r.right || r.top >= r.bottom) return TRUE;
  if (dc->brush) gdi::fill_device_rect(dc, r.left, r.top, r.right, r.bottom, gdi::pixel_of(dc->brush->color));
  // The outline runs along the inside of the right and bottom edges.
  const POINT corners[4] = {
      {r.left, r.top}, {r.right - 1, r.top}, {r.right - 1, r.bottom - 1}, {r.left, r.bottom - 1}};
  dc->dot_phase = 0;
  draw_outline(dc, corners, 4);
  return TRUE;
}

BOOL MoveToEx(HDC dc, int x, int y, POINT* old) {
  if (!dc) return FALSE;
  if (old) *old = dc->position;
  // Kept in logical units; LineTo maps it when it draws.
  dc->position = {x, y};
  dc->dot_phase = 0;
  return TRUE;
}

BOOL LineTo(HDC dc, int x, int y) {
  if (!gdi::drawable(dc)) return FALSE;
  const POINT a = gdi::to_device(dc, dc->position.x, dc->position.y);
  const POINT b = gdi::to_device(dc, x, y);
  if (gdi::recording(dc)) {
    HGDIOBJ pen = dc->pen;
    if (draws(pen)) {
      gdi::OpKey key{};
      key.kind = gdi::OpKind::kLine;
      key.left = a.x;
      key.top = a.y;
      key.right = b.x;
      key.bottom = b.y;
      key.pen_style = pen->pen_style;
      key.pen_width = pen->pen_width;
      key.pen_color = pen->color;
      if (pen->pen_style == PS_DOT) {
        key.extra = dc->dot_phase;
        key.bk_color = dc->bk_color;
        key.bk_mode = dc->bk_mode;
        // Where the pattern stands after the line, as drawing it leaves it.
        const int64_t steps = std::max(std::abs(int64_t{b.x} - a.x), std::abs(int64_t{b.y} - a.y));
        dc->dot_phase = static_cast<int>((dc->dot_phase + steps) % (2 * kDotRun));
      }
      const RECT box = gdi::line_box(a, b, pen);
      gdi::record(dc, key, nullptr, 0, &box, nullptr);
    }
    dc->position = {x, y};
    return TRUE;
  }
  gdi::begin_direct(dc);
  draw_line(dc, dc->pen, a, b);
  gdi::end_direct(dc);
  dc->position = {x, y};
  return TRUE;
}

BOOL Polygon(HDC dc, const POINT* points, int count) {
  // Cairo is checked here even when recording, because draw_polygon has no way to report a failure
  // later.
  if (!gdi::drawable(dc) || !points || count < 2 || !gdi::cairo_of(dc)) return FALSE;
  constexpr int kOnStack = 16;
  POINT on_stack[kOnStack];
  std::vector<POINT> more;
  POINT* device = on_stack;
  // Up to 16 points need no allocation. The vector is declared outside this block because device
  // points into it until the return.
  if (count > kOnStack) {
    more.resize(static_cast<size_t>(count));
    device = more.data();
  }
  for (int i = 0; i < count; ++i) device[i] = gdi::to_device(dc, points[i].x, points[i].y);
  if (gdi::recording(dc)) {
    gdi::OpKey key{};
    key.kind = gdi::OpKind::kPolygon;
    // Kept apart from the colour, since 0 is also the colour of a black brush.
    key.has_brush = dc->brush != nullptr;
    key.brush = dc->brush ? dc->brush->color : 0;
    // Without a drawing pen the width stays 0, which the replay takes to mean no pen; a pen that
    // draws must therefore have a width of at least 1.
    if (draws(dc->pen)) {
      key.pen_style = dc->pen->pen_style;
      key.pen_width = dc->pen->pen_width;
      key.pen_color = dc->pen->color;
      if (dc->pen->pen_style == PS_DOT) {
        key.bk_color = dc->bk_color;
        key.bk_mode = dc->bk_mode;
      }
    }
    // A count of points, not bytes; data_size multiplies it by sizeof(POINT) when calls are
    // compared.
    key.length = count;
    const RECT box = gdi::polygon_box(device, count, dc->brush, dc->pen);
    gdi::record(dc, key, device, sizeof(POINT) * static_cast<size_t>(count), &box, nullptr);
    return TRUE;
  }
  gdi::draw_polygon(dc, device, count, dc->brush, dc->pen);
  return TRUE;
}

BOOL Ellipse(HDC dc, int left, int top, int right, int bottom) {
  if (!gdi::drawable(dc)) return FALSE;
  if (gdi::recording(dc)) gdi::break_pass(dc);
  // The zeros stand for the chord's end points, which the ellipse branch does not read.
  return draw_curve(dc, Curve::kEllipse, left, top, right, bottom, 0, 0, 0, 0);
}

BOOL Chord(HDC dc, int left, int top, int right, int bottom, int x1, int y1, int x2, int y2) {
  if (!gdi::drawable(dc)) return FALSE;
  if (gdi::recording(dc)) gdi::break_pass(dc);
  // The arc runs counter-clockwise on the screen from the direction of (x1, y1) to that of (x2,
  // y2), both in logical units.
  return draw_curve(dc, Curve::kChord, left, top, right, bottom, x1, y1, x2, y2);
}
