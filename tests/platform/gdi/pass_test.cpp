// Passes: what a pass draws through its sink's memo (only the calls the pixels need) leaves the
// pixels of drawing every call, for layered calls, calls that change, move, appear or go, calls
// that are not recorded, and changes of the pixels between passes; and its damage holds every
// changed pixel.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/platform/gdi/surface.h"

namespace {

using kavo::test::rgb_of;
using kavo::test::Surface;
using kavo::test::unreported;

// Paints the same calls on two surfaces, on one between GdiBeginPass and GdiEndPass with a
// GdiDamage sink and on the other directly, and compares the two after every step. run does this
// for the scripted scenes, and the random test for a list of calls it keeps editing; a third test
// checks how much a pass draws, through the sink's changes and rectangles. Both surfaces must also
// get the same changes between passes. d.count is cleared before each pass while the rest of the
// sink carries over, because the next pass depends on what it remembers.
constexpr int kWidth = 240, kHeight = 160;

// Compares colours alone: the top byte of a pixel is masked off. Both surfaces must have the same
// size, as a's count indexes b.
int differing(const Surface& a, const Surface& b) {
  int n = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) n += (a.pixels[i] & 0xFFFFFF) != (b.pixels[i] & 0xFFFFFF);
  return n;
}

struct Tools {
  HFONT font = CreateFontA(17, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, "Arial");
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  HBRUSH grey = CreateSolidBrush(RGB(50, 50, 50));
  HBRUSH light = CreateSolidBrush(RGB(180, 200, 255));
  HBRUSH yellow = CreateSolidBrush(RGB(255, 255, 0));
  HPEN dot = CreatePen(PS_DOT, 1, RGB(0, 255, 0));
  Tools() = default;
  Tools(const Tools&) = delete;  // owns the objects
  Tools& operator=(const Tools&) = delete;
  ~Tools() {
    for (HGDIOBJ o : {static_cast<HGDIOBJ>(font), red, blue, grey, light, yellow, dot}) DeleteObject(o);
  }
};

void text(HDC dc, int x, int y, const std::string& s) {
  TextOutA(dc, x, y, s.data(), static_cast<int>(s.size()));
}

// A pass's calls at step t; what else changes the pixels before step t (sink: the memo
// surface's, null for the surface drawn without passes).
using PassCalls = std::function<void(HDC, int)>;
using Between = std::function<void(Surface&, GdiDamage*, int)>;

// calls runs inside the pass; between runs before it and may be null. Both are called twice per
// step, once for each surface, so for the same t they must do the same.
struct Scene {
  const char* name;
  PassCalls calls;
  Between between;
};

// Runs the scene's steps on a surface whose passes go through the memo and on one that draws
// every call, from the same pixels, and compares them after every step.
void run(const Scene& scene, int steps) {
  Surface memo(kWidth, kHeight, 0x203040);
  Surface plain(kWidth, kHeight, 0x203040);
  GdiDamage d;
  SetDamageSink(memo.dc, &d);
  for (int t = 0; t < steps; ++t) {
    if (scene.between) {
      scene.between(memo, &d, t);
      scene.between(plain, nullptr, t);
    }
    // Taken after between, so the damage has to account for the pass alone.
    const std::vector<uint32_t> before = memo.pixels;
    d.count = 0;
    GdiBeginPass(memo.dc);
    scene.calls(memo.dc, t);
    GdiEndPass(memo.dc);
    scene.calls(plain.dc, t);
    ASSERT_EQ(differing(memo, plain), 0) << scene.name << ", step " << t;
    ASSERT_EQ(unreported(memo, before, d), 0) << scene.name << ", step " << t;
  }
}

// The seven-segment shapes of a two-digit number under a mapping mode, as a counter draws them.
void digits(HDC dc, int value, int x, int y, HBRUSH brush) {
  // Top, upper left, upper right, middle, lower left, lower right, bottom; a column of lit stands
  // for the segment of the same index. The digit 1 is "0010010", segments 2 and 5, the two on the
  // right.
  static const POINT seg[7][6] = {
      {{7, 6}, {11, 2}, {31, 2}, {35, 6}, {31, 10}, {11, 10}},
      {{6, 7}, {10, 11}, {10, 31}, {6, 35}, {2, 31}, {2, 11}},
      {{36, 7}, {40, 11}, {40, 31}, {36, 35}, {32, 31}, {32, 11}},
      {{7, 36}, {11, 32}, {31, 32}, {35, 36}, {31, 40}, {11, 40}},
      {{6, 37}, {10, 41}, {10, 61}, {6, 65}, {2, 61}, {2, 41}},
      {{36, 37}, {40, 41}, {40, 61}, {36, 65}, {32, 61}, {32, 41}},
      {{7, 66}, {11, 62}, {31, 62}, {35, 66}, {31, 70}, {11, 70}},
  };
  static const char lit[10][8] = {"1110111", "0010010", "1011101", "1011011", "0111010",
                                  "1101011", "1101111", "1010010", "1111111", "1111011"};
  const int previous = SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, 276, 72, nullptr);
  SetViewportExtEx(dc, 140, 40, nullptr);
  SetViewportOrgEx(dc, x, y, nullptr);
  HGDIOBJ pen = SelectObject(dc, GetStockObject(NULL_PEN));
  HGDIOBJ kept = SelectObject(dc, brush);
  for (const int digit : {value / 10 % 10, value % 10}) {
    for (int s = 0; s < 7; ++s) {
      if (lit[digit][s] == '1') Polygon(dc, seg[s], 6);
    }
    OffsetWindowOrgEx(dc, -42, 0, nullptr);
  }
  SetMapMode(dc, previous);
  // Two digits leave the window origin at -84, which would shift whatever is drawn next, in the
  // other mapping mode as well.
  SetWindowOrgEx(dc, 0, 0, nullptr);
  SetViewportOrgEx(dc, 0, 0, nullptr);
  SelectObject(dc, kept);
  SelectObject(dc, pen);
}

TEST(GdiPass, LayeredCallsGiveThePixelsOfDrawingThemAll) {
  Tools k;
  std::vector<uint8_t> frame(80 * 60 * 3);
  HDC frame_dc = CreateSurfaceDC24(frame.data(), 80, 60, 80 * 3);
  const RECT box{10, 10, 200, 40};
  const Scene scenes[] = {
      {"a narrower text after a wider one over a fill",
       [&](HDC dc, int t) {
         // From step 0 to 1 the text shrinks from "1234567" to "12", so the fill has to reappear
         // where the last five digits stood.
         static const char* texts[] = {"1234567", "12", "1234", "7", "1234"};
         SelectObject(dc, k.font);
         SetBkColor(dc, RGB(0, 0, 0));
         SetTextColor(dc, RGB(200, 200, 200));
         FillRect(dc, &box, k.grey);
         text(dc, 12, 12, texts[t % 5]);
         text(dc, 12, 12 + 40, texts[(t + 2) % 5]);  // without a fill: the wider text's tail stays
       },
       nullptr},
      {"an item over another, the lower one moving",
       [&](HDC dc, int t) {
         SelectObject(dc, k.font);
         SetBkColor(dc, RGB(0, 0, 0));
         // The left edge goes 20, 27, 34 and back. The text and triangle above keep the same
         // arguments, yet must end up on top wherever the fill beneath them is drawn again.
         const RECT lower{20 + 7 * (t % 3), 30, 120 + 7 * (t % 3), 90};
         FillRect(dc, &lower, k.blue);
         SetTextColor(dc, RGB(255, 255, 0));
         text(dc, 40, 50, "OVER");
         SelectObject(dc, k.red);
         const POINT tri[3] = {{60, 40}, {140, 70}, {60, 100}};
         Polygon(dc, tri, 3);
       },
       nullptr},
      {"a meter over the picture",
       [&](HDC dc, int t) {
         SelectObject(dc, k.font);
         SetBkColor(dc, RGB(0, 0, 0));
         SetTextColor(dc, t % 2 ? RGB(255, 0, 0) : RGB(0, 200, 0));
         text(dc, 40, 30, "Batt:" + std::to_string(300 + 25 * t));
         const int n = 15 * (t % 5);
         const RECT filled{40, 50, 40 + n, 70}, rest{40 + n, 50, 120, 70}, frame_box{40, 50, 120, 70};
         FillRect(dc, &filled, k.yellow);
         FillRect(dc, &rest, k.grey);
         FrameRect(dc, &frame_box, t % 2 ? k.red : k.light);
       },
       [&](Surface& s, GdiDamage*, int t) {
         if (t % 3 == 2) return;  // the frame did not change: no picture copy
         // Depends on t alone, so the second call, for the plain surface, fills in the same bytes.
         // The copy covers 160 by 120 pixels and with them the whole meter, which the pass must
         // then put back.
         for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 7 + t * 31);
         StretchBlt(s.dc, 0, 0, 160, 120, frame_dc, 0, 0, 80, 60, SRCCOPY);
       }},
      {"blinking, a transparent text over a polygon",
       [&](HDC dc, int t) {
         SelectObject(dc, k.font);
         SelectObject(dc, t % 2 ? k.red : k.light);
         const POINT quad[4] = {{30, 30}, {150, 20}, {170, 90}, {20, 100}};
         Polygon(dc, quad, 4);
         SetBkMode(dc, TRANSPARENT);
         // The ink changes every second step and the polygon every step. At step 1 the text call
         // is the same as before, but the polygon under it has a new colour, so the text has to be
         // drawn over it again.
         SetTextColor(dc, t / 2 % 2 ? RGB(0, 0, 0) : RGB(255, 255, 255));
         text(dc, 40, 50, "BLINK 8");
         SetBkMode(dc, OPAQUE);
       },
       nullptr},
      {"an item that disappears",
       [&](HDC dc, int t) {
         SelectObject(dc, k.font);
         SetBkColor(dc, RGB(0, 0, 0));
         SetTextColor(dc, RGB(0, 255, 255));
         // Nothing is painted where the item was, so on odd steps its old pixels have to stay, as
         // they do on the plain surface.
         if (t % 2 == 0) {
           text(dc, 30, 30, "Speed: 59 Mbps");
           SelectObject(dc, k.blue);
           const POINT tri[3] = {{30, 60}, {90, 60}, {60, 110}};
           Polygon(dc, tri, 3);
         }
         text(dc, 30, 120, "stays");
       },
       nullptr},
      {"seven-segment digits over a box",
       [&](HDC dc, int t) {
         SelectObject(dc, k.font);
         SetBkColor(dc, RGB(0, 0, 0));
         SetTextColor(dc, RGB(200, 200, 200));
         const RECT meter{20, 20, 180, 90};
         FillRect(dc, &meter, GetStockObject(BLACK_BRUSH));
         text(dc, 22, 72, "Motor");
         digits(dc, t * 37 % 100, 20, 22, k.yellow);
         FrameRect(dc, &meter, k.light);
       },
       nullptr},
      {"two-byte cells in a fixed font with spacing",
       [&](HDC dc, int t) {
         SelectObject(dc, GetStockObject(SYSTEM_FIXED_FONT));
         SetBkColor(dc, RGB(0, 0, 0));
         SetTextCharacterExtra(dc, 3);
         for (int i = 0; i < 16; ++i) {
           SetTextColor(dc, i < 4 * (t % 5) ? RGB(0, 255, 0) : RGB(0, 0, 0));
           TextOutA(dc, 10 + 12 * i, 40, "\x81\xA1", 2);
         }
         SetTextCharacterExtra(dc, 0);
       },
       nullptr},
      {"a call that is not recorded, in the middle",
       [&](HDC dc, int t) {
         SelectObject(dc, k.font);
         SetBkColor(dc, RGB(0, 0, 0));
         SetTextColor(dc, RGB(255, 255, 255));
         FillRect(dc, &box, k.grey);
         text(dc, 20, 15, "before " + std::to_string(t));
         // Left out at steps 1, 4, 7 and 10. The ellipse lies between the fill and the later text,
         // and it reaches below the fill, which ends at y = 40, so traces of earlier ellipses stay
         // there.
         if (t % 3 != 1) {
           SelectObject(dc, k.red);
           Ellipse(dc, 40 + t, 20, 100 + t, 70);
         }
         text(dc, 60, 30, "after");
       },
       nullptr},
      {"drawing and owner's changes between passes",
       [&](HDC dc, int t) {
         SelectObject(dc, k.font);
         SetBkColor(dc, RGB(0, 0, 0));
         SetTextColor(dc, RGB(255, 150, 0));
         for (int i = 0; i < 6; ++i) text(dc, 10 + 35 * i, 60, " O  ");
         text(dc, 10, 90, t % 4 == 0 ? "AXIS 1 : 1200" : "AXIS 1 :    0");
       },
       [&](Surface& s, GdiDamage* sink, int t) {
         if (t % 3 == 1) {
           const RECT over{50 + t, 62, 90 + t, 70};
           FillRect(s.dc, &over, k.blue);  // through the context, outside a pass
         } else if (t % 3 == 2) {
           for (int x = 0; x < 40; ++x) s.pixels[static_cast<size_t>(95) * kWidth + 20 + x] = 0xFFFFFF;
           // Writes straight into the pixels bypass the context, so the sink must be told, or the
           // text at y = 90, which row 95 runs through, would count as still intact. sink is null
           // for the plain surface.
           GdiPixelsChanged(sink);
         }
       }},
      {"connected dotted lines and wide lines, moving",
       [&](HDC dc, int t) {
         SetBkColor(dc, t % 3 ? RGB(0, 0, 0) : RGB(90, 0, 90));
         HPEN wide = CreatePen(PS_SOLID, 2, RGB(255, 255, 255));  // made and deleted every pass
         HGDIOBJ kept = SelectObject(dc, k.dot);
         MoveToEx(dc, 20, 20, nullptr);
         // Each LineTo starts where the last one ended, so a line that is skipped must still move
         // the current position. The third line keeps both its ends while the first two change
         // with t.
         LineTo(dc, 120 + t, 20);
         LineTo(dc, 60, 80);
         LineTo(dc, 20, 20);
         SelectObject(dc, wide);
         for (int i = 0; i < 5; ++i) {
           if (i == t % 6) SelectObject(dc, k.dot);
           MoveToEx(dc, 140 + 5 * i, 60, nullptr);
           LineTo(dc, 140 + 5 * i, 56 - 4 * i);
         }
         SelectObject(dc, kept);
         DeleteObject(wide);
       },
       nullptr},
      {"a dotted outline in opaque mode",
       [&](HDC dc, int t) {
         // In opaque mode the gaps of a dotted pen take the background colour, so the outline
         // changes although the pen, brush and points are the same.
         SetBkColor(dc, t % 2 ? RGB(0, 0, 0) : RGB(90, 0, 90));
         SelectObject(dc, k.dot);
         SelectObject(dc, k.blue);
         const POINT quad[4] = {{30, 30}, {150, 30}, {150, 90}, {30, 90}};
         Polygon(dc, quad, 4);
         SelectObject(dc, GetStockObject(NULL_PEN));
       },
       nullptr},
  };
  // Twelve steps take the t % 5 and t % 6 patterns through at least two rounds. A failed ASSERT
  // leaves run alone, so the remaining scenes are still tried.
  for (const Scene& scene : scenes) run(scene, 12);
  DeleteSurfaceDC(frame_dc);
}

// What a call leaves in the context (the dotted pen's phase) is the same whether the call is
// drawn at once, recorded, drawn from the record or skipped: a dotted line after a dotted polygon
// with no move between, in one pass and from where the last pass left the pen.
TEST(GdiPass, RecordedCallsLeaveTheContextAsDrawingThemDoes) {
  Tools k;
  const POINT quad[4] = {{30, 30}, {130, 30}, {130, 90}, {30, 90}};  // 320 dots round
  const Scene scenes[] = {
      {"a dotted line after a dotted polygon in one pass",
       [&](HDC dc, int t) {
         SelectObject(dc, k.dot);
         SelectObject(dc, t % 3 ? k.blue : k.red);
         MoveToEx(dc, 10, 120, nullptr);
         Polygon(dc, quad, 4);
         LineTo(dc, 200, 120 + t % 2);
       },
       nullptr},
      {"a dotted line from where the last pass left the pen, the polygon skipped",
       [&](HDC dc, int t) {
         SelectObject(dc, k.dot);
         SelectObject(dc, k.blue);
         Polygon(dc, quad, 4);
         LineTo(dc, t % 2 ? 200 : 10, 120 + t % 3);
       },
       nullptr},
  };
  for (const Scene& scene : scenes) run(scene, 8);
}

// A sink stands for the pixels of one bitmap: a memory context that selects another bitmap draws
// into it what drawing every call draws (its passes, texts and blits are not taken as already
// there), and a blit from it copies the new bitmap.
TEST(GdiPass, AMemoryContextsSinkForgetsTheBitmapSelectedAway) {
  constexpr int kW = 80, kH = 50;
  Tools k;
  Surface source(30, 20, 0x00FF00);
  GdiDamage source_sink;
  SetDamageSink(source.dc, &source_sink);
  // The bitmap selected into dc, read through a context without a sink (so nothing is skipped).
  auto read = [&](HDC dc) {
    auto s = std::make_unique<Surface>(kW, kH);
    BitBlt(s->dc, 0, 0, kW, kH, dc, 0, 0, SRCCOPY);
    return s;
  };
  struct Case {
    const char* name;
    std::function<void(HDC)> draw;
  };
  const Case cases[] = {
      {"a pass",
       [&](HDC dc) {
         GdiBeginPass(dc);
         const RECT r{5, 5, 60, 30};
         FillRect(dc, &r, k.grey);
         SelectObject(dc, k.font);
         text(dc, 8, 8, "Batt");
         SelectObject(dc, k.red);
         const POINT tri[3] = {{40, 20}, {75, 30}, {45, 45}};
         Polygon(dc, tri, 3);
         GdiEndPass(dc);
       }},
      {"a text",
       [&](HDC dc) {
         SelectObject(dc, k.font);
         text(dc, 8, 8, "Batt");
       }},
      {"a blit into it", [&](HDC dc) { BitBlt(dc, 10, 10, 30, 20, source.dc, 0, 0, SRCCOPY); }},
  };
  for (const Case& c : cases) {
    HDC mem = CreateCompatibleDC(nullptr);
    HDC plain = CreateCompatibleDC(nullptr);
    HBITMAP first = CreateCompatibleBitmap(nullptr, kW, kH);
    HBITMAP second = CreateCompatibleBitmap(nullptr, kW, kH);
    HBITMAP reference = CreateCompatibleBitmap(nullptr, kW, kH);
    GdiDamage d;
    SetDamageSink(mem, &d);
    SelectObject(mem, first);
    c.draw(mem);
    SelectObject(mem, second);
    c.draw(mem);
    SelectObject(plain, reference);
    c.draw(plain);
    EXPECT_EQ(differing(*read(mem), *read(plain)), 0) << c.name;
    DeleteDC(mem);
    DeleteDC(plain);
    for (HGDIOBJ o : {first, second, reference}) DeleteObject(o);
  }

  HDC mem = CreateCompatibleDC(nullptr);
  HBITMAP first = CreateCompatibleBitmap(nullptr, kW, kH);
  HBITMAP second = CreateCompatibleBitmap(nullptr, kW, kH);
  GdiDamage d;
  SetDamageSink(mem, &d);
  SelectObject(mem, second);
  const RECT all{0, 0, kW, kH};
  FillRect(mem, &all, k.red);
  SelectObject(mem, first);
  Surface target(kW, kH);
  GdiDamage target_sink;
  SetDamageSink(target.dc, &target_sink);
  BitBlt(target.dc, 0, 0, kW, kH, mem, 0, 0, SRCCOPY);
  EXPECT_EQ(target.count(0), kW * kH);
  SelectObject(mem, second);
  BitBlt(target.dc, 0, 0, kW, kH, mem, 0, 0, SRCCOPY);
  EXPECT_EQ(target.count(rgb_of(RGB(255, 0, 0))), kW * kH) << "a blit from it";
  DeleteDC(mem);
  DeleteObject(first);
  DeleteObject(second);
}

// Boxes end at the ends of the coordinate range instead of wrapping: a polygon that reaches them
// is drawn again when what lies under it changes, and draws inside its box; wide lines there draw
// nothing on the surface (the sanitizer build catches an overflow).
TEST(GdiPass, ShapesAtTheEndsOfTheCoordinateRange) {
  Tools k;
  // Changes under the polygons' pixels, and beside them.
  const Between under = [&](Surface& s, GdiDamage*, int t) {
    const RECT r = t % 2 ? RECT{2, 20, 6, 30} : RECT{30 + t, 20, 50 + t, 30};
    FillRect(s.dc, &r, k.yellow);
  };
  auto polygon = [&](const POINT(&points)[3]) {
    return [&k, points](HDC dc, int) {
      SelectObject(dc, GetStockObject(NULL_PEN));
      SelectObject(dc, k.red);
      Polygon(dc, points, 3);
    };
  };
  const Scene scenes[] = {
      {"a polygon from the range's start", polygon({{INT_MIN, 10}, {90, 10}, {90, 50}}), under},
      {"a polygon to the range's end", polygon({{10, 10}, {INT_MAX, 30}, {10, 50}}), under},
      {"wide lines at both ends",
       [&](HDC dc, int t) {
         HPEN wide = CreatePen(PS_SOLID, 3, RGB(255, 255, 255));
         HGDIOBJ kept = SelectObject(dc, wide);
         MoveToEx(dc, INT_MIN, 5, nullptr);
         LineTo(dc, INT_MIN + 4, 5 + t % 2);
         MoveToEx(dc, INT_MAX - 4, 5, nullptr);
         LineTo(dc, INT_MAX, 5 + t % 2);
         SelectObject(dc, kept);
         DeleteObject(wide);
       },
       under},
  };
  for (const Scene& scene : scenes) run(scene, 6);
}

// An unchanged pass draws nothing and reports nothing; a pass in which one of many separate texts
// changes draws that text alone.
TEST(GdiPass, OnlyWhatChangedIsDrawn) {
  // Declared before the surface: locals are destroyed in reverse order, so the drawing objects are
  // deleted last.
  Tools k;
  Surface s(kWidth, kHeight, 0);
  GdiDamage d;
  SetDamageSink(s.dc, &d);
  auto pass = [&](int changed) {
    d.count = 0;
    // changes keeps counting across passes, so the difference is what this pass added. The
    // parameter is the index of the text to alter, -1 for none.
    const uint64_t changes = d.changes;
    GdiBeginPass(s.dc);
    SelectObject(s.dc, k.font);
    SetBkColor(s.dc, RGB(0, 0, 0));
    SetTextColor(s.dc, RGB(255, 150, 0));
    for (int i = 0; i < 24; ++i)
      text(s.dc, 5 + 60 * (i % 4), 5 + 25 * (i / 4), i == changed ? "- 99" : "- 10");
    const RECT bar{5, 155, 200, 159};
    FillRect(s.dc, &bar, k.grey);
    GdiEndPass(s.dc);
    return d.changes - changes;
  };
  EXPECT_GT(pass(-1), 20u) << "the first pass draws everything";
  EXPECT_EQ(pass(-1), 0u);
  EXPECT_EQ(d.count, 0);
  // Text 9 is in column 9 % 4 = 1 and row 9 / 4 = 2, at (65, 55); the single rectangle must stay
  // inside its cell of 60 by 25 pixels.
  EXPECT_GT(pass(9), 0u);
  ASSERT_EQ(d.count, 1);
  const RECT& r = d.rects[0];
  EXPECT_GE(r.left, 5 + 60 * 1);
  EXPECT_LE(r.right, 5 + 60 * 2);
  EXPECT_GE(r.top, 5 + 25 * 2);
  EXPECT_LE(r.bottom, 5 + 25 * 3);
  EXPECT_GT(pass(-1), 0u) << "and back";
  EXPECT_EQ(pass(-1), 0u);
  GdiPixelsChanged(&d);
  EXPECT_GT(pass(-1), 20u) << "pixels changed by their owner: everything again";
}

// Random lists of fills, frames, polygons and texts, changed a little from step to step (colours,
// places, texts, calls put in, left out or swapped) with drawing between passes now and then.
TEST(GdiPass, RandomChangesGiveThePixelsOfDrawingThemAll) {
  Tools k;
  const HBRUSH brushes[] = {k.red, k.blue, k.grey, k.light, k.yellow};
  // kind picks a fill, a frame, a triangle or a text. colour, 0 to 4, indexes brushes, or sets the
  // ink of a text.
  struct Call {
    int kind, x, y, w, h, colour;
    std::string text;
    bool transparent;
  };
  std::mt19937 rng(20261226);
  // Gives 0 to n - 1; n must not be 0, hence the check for an empty list in the edit loop.
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  auto random_call = [&] {
    static const char* texts[] = {"7", "12.5", "BATTERY : 7.2V", "- ", "O ", "Krpm"};
    // x runs from -20 to 219 and y from -10 to 149, so calls also hang over the edges.
    return Call{pick(4),      pick(kWidth) - 20, pick(kHeight) - 10, 2 + pick(80),
                2 + pick(50), pick(5),           texts[pick(6)],     pick(3) == 0};
  };
  std::vector<Call> calls;
  for (int i = 0; i < 40; ++i) calls.push_back(random_call());
  auto draw = [&](HDC dc) {
    SelectObject(dc, k.font);
    SetBkColor(dc, RGB(0, 0, 0));
    for (const Call& c : calls) {
      const RECT r{c.x, c.y, c.x + c.w, c.y + c.h};
      switch (c.kind) {
        case 0:
          FillRect(dc, &r, brushes[c.colour]);
          break;
        case 1:
          FrameRect(dc, &r, brushes[c.colour]);
          break;
        case 2: {
          SelectObject(dc, brushes[c.colour]);
          const POINT tri[3] = {{c.x, c.y}, {c.x + c.w, c.y + c.h / 2}, {c.x + c.w / 3, c.y + c.h}};
          Polygon(dc, tri, 3);
          break;
        }
        default:
          SetBkMode(dc, c.transparent ? TRANSPARENT : OPAQUE);
          SetTextColor(dc, RGB(40 * c.colour, 255 - 40 * c.colour, 128));
          text(dc, c.x, c.y, c.text);
          SetBkMode(dc, OPAQUE);
          break;
      }
    }
  };
  Surface memo(kWidth, kHeight, 0);
  Surface plain(kWidth, kHeight, 0);
  GdiDamage d;
  SetDamageSink(memo.dc, &d);
  for (int step = 0; step < 150; ++step) {
    const int edits = pick(4);
    for (int e = 0; e < edits && !calls.empty(); ++e) {
      const size_t i = static_cast<size_t>(pick(static_cast<int>(calls.size())));
      switch (pick(6)) {
        case 0:
          calls[i].colour = pick(5);
          break;
        case 1:
          calls[i].x += pick(7) - 3;
          break;
        case 2:
          calls[i] = random_call();
          break;
        case 3:
          // Moves every later call one place on, so calls can't be matched to the last pass by
          // position alone.
          calls.insert(calls.begin() + static_cast<std::ptrdiff_t>(i), random_call());
          break;
        case 4:
          calls.erase(calls.begin() + static_cast<std::ptrdiff_t>(i));
          break;
        default:
          // Swapping neighbours changes which is on top while both calls stay the same; the last
          // call has none after it and is left.
          if (i + 1 < calls.size()) std::swap(calls[i], calls[i + 1]);
          break;
      }
    }
    if (pick(5) == 0) {
      // Filled on both surfaces, outside the pass and before the snapshot, so the memo has to
      // notice it but the damage of the pass need not hold it.
      const RECT r{pick(kWidth), pick(kHeight), pick(kWidth), pick(kHeight)};
      FillRect(memo.dc, &r, k.blue);
      FillRect(plain.dc, &r, k.blue);
    }
    const std::vector<uint32_t> before = memo.pixels;
    d.count = 0;
    GdiBeginPass(memo.dc);
    draw(memo.dc);
    GdiEndPass(memo.dc);
    draw(plain.dc);
    ASSERT_EQ(differing(memo, plain), 0) << "step " << step;
    ASSERT_EQ(unreported(memo, before, d), 0) << "step " << step;
  }
}

}  // namespace
