// The damage a context reports: every pixel a drawing call changes lies in a reported rectangle,
// for each kind of call, near and across the surface's edges and under a mapping mode.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "tests/platform/gdi/surface.h"

namespace {

using kavo::test::inside;
using kavo::test::Surface;
using kavo::test::unreported;

TEST(GdiDamage, EveryChangedPixelIsReported) {
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  HPEN wide = CreatePen(PS_SOLID, 3, RGB(0, 0, 255));
  HPEN wider = CreatePen(PS_SOLID, 10, RGB(0, 0, 255));
  HFONT font = CreateFontA(17, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, "Arial");
  std::vector<uint8_t> frame(40 * 30 * 3, 0x7F);
  HDC frame_dc = CreateSurfaceDC24(frame.data(), 40, 30, 40 * 3);
  struct Case {
    const char* name;
    std::function<void(HDC)> draw;
  };
  const Case cases[] = {
      {"FillRect",
       [&](HDC dc) {
         RECT r{-5, 10, 30, 40};
         FillRect(dc, &r, red);
       }},
      {"FrameRect",
       [&](HDC dc) {
         RECT r{150, 90, 230, 130};
         FrameRect(dc, &r, red);
       }},
      {"Rectangle",
       [&](HDC dc) {
         SelectObject(dc, wide);
         SelectObject(dc, red);
         Rectangle(dc, 20, 20, 60, 50);
       }},
      {"LineTo",
       [&](HDC dc) {
         SelectObject(dc, wide);
         MoveToEx(dc, 5, 100, nullptr);
         LineTo(dc, 190, 3);
       }},
      {"Polygon",
       [&](HDC dc) {
         const POINT p[5] = {{10, 10}, {80, 5}, {120, 60}, {40, 110}, {-10, 70}};
         SelectObject(dc, red);
         Polygon(dc, p, 5);
       }},
      {"Polygon mapped",
       [&](HDC dc) {
         SetMapMode(dc, MM_ANISOTROPIC);
         SetWindowExtEx(dc, 276, 72, nullptr);
         SetViewportExtEx(dc, 175, 60, nullptr);
         SetViewportOrgEx(dc, 30, 40, nullptr);
         const POINT p[6] = {{7, 6}, {11, 2}, {31, 2}, {35, 6}, {31, 10}, {11, 10}};
         SelectObject(dc, red);
         Polygon(dc, p, 6);
       }},
      {"Ellipse",
       [&](HDC dc) {
         SelectObject(dc, wide);
         SelectObject(dc, red);
         Ellipse(dc, 100, 50, 170, 125);
       }},
      {"Chord",
       [&](HDC dc) {
         SelectObject(dc, red);
         Chord(dc, 10, 10, 90, 90, 90, 50, 10, 50);
       }},
      {"Chord with sharp corners in a wide pen (their miters reach past the pen's width)",
       [&](HDC dc) {
         SelectObject(dc, wider);
         Chord(dc, 60, 10, 160, 90, 27, 104, 59, 135);
       }},
      {"TextOutA",
       [&](HDC dc) {
         SelectObject(dc, font);
         SetTextCharacterExtra(dc, 3);
         SetBkMode(dc, TRANSPARENT);  // the glyphs alone
         TextOutA(dc, 180, 110, "BATTERY : 7.2V", 14);
       }},
      {"TextOutA two-byte",
       [&](HDC dc) {
         SelectObject(dc, font);
         TextOutA(dc, 30, 60, "\x81\xA1\x81\xA1", 4);
       }},
      {"StretchBlt", [&](HDC dc) { StretchBlt(dc, 150, -10, 80, 60, frame_dc, 0, 0, 40, 30, SRCCOPY); }},
      {"BitBlt", [&](HDC dc) { BitBlt(dc, 5, 80, 40, 30, frame_dc, 0, 0, SRCCOPY); }},
  };
  for (const Case& c : cases) {
    Surface s(200, 120);
    GdiDamage d;
    SetDamageSink(s.dc, &d);
    const std::vector<uint32_t> before = s.pixels;
    c.draw(s.dc);
    DeleteSurfaceDC(s.dc);  // flushes Cairo's drawing into the pixels
    s.dc = CreateSurfaceDC(reinterpret_cast<uint8_t*>(s.pixels.data()), s.width, s.height, s.width * 4);
    EXPECT_NE(s.pixels, before) << c.name << " drew nothing";
    EXPECT_EQ(unreported(s, before, d), 0) << c.name;
    for (int i = 0; i < d.count; ++i) {
      const RECT& r = d.rects[i];
      EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= s.width && r.bottom <= s.height &&
                  r.left < r.right && r.top < r.bottom)
          << c.name << ": rectangle " << i << " outside the surface";
    }
  }
  DeleteSurfaceDC(frame_dc);
  DeleteObject(font);
  DeleteObject(wide);
  DeleteObject(wider);
  DeleteObject(red);
}

TEST(GdiDamage, ManyRectanglesJoinAndNoneIsLost) {
  GdiDamage d;
  for (int i = 0; i < 100; ++i) AddDamage(&d, RECT{i * 10, i % 7, i * 10 + 5, i % 7 + 3});
  EXPECT_EQ(d.count, GdiDamage::kMaxRects);
  for (int i = 0; i < 100; ++i) {
    for (int x = i * 10; x < i * 10 + 5; ++x) {
      for (int y = i % 7; y < i % 7 + 3; ++y) ASSERT_TRUE(inside(d, x, y)) << x << "," << y;
    }
  }
  // A context without a sink, or a sink taken away, reports nothing.
  Surface s(20, 20);
  GdiDamage none;
  SetDamageSink(s.dc, &none);
  SetDamageSink(s.dc, nullptr);
  RECT r{0, 0, 10, 10};
  FillRect(s.dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(none.count, 0);
}

// A text drawn again exactly as it is on the pixels is skipped; a text whose box anything drew
// on since, or with another colour, font or place, is drawn again.
TEST(GdiDamage, TextsAlreadyOnThePixelsAreNotDrawnAgain) {
  HFONT font = CreateFontA(17, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, "Arial");
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  Surface s(200, 60);
  Surface fresh(200, 60);
  GdiDamage d;
  SetDamageSink(s.dc, &d);
  for (HDC dc : {s.dc, fresh.dc}) SelectObject(dc, font);
  auto draw = [&](COLORREF ink, int x) {
    d.count = 0;
    SetTextColor(s.dc, ink);
    TextOutA(s.dc, x, 10, "CAMERA 2", 8);
    return d.count;
  };
  EXPECT_GT(draw(RGB(255, 210, 210), 10), 0);
  EXPECT_EQ(draw(RGB(255, 210, 210), 10), 0) << "the same again: skipped";
  EXPECT_GT(draw(RGB(0, 255, 0), 10), 0) << "another colour";
  EXPECT_GT(draw(RGB(255, 210, 210), 12), 0) << "another place";
  // Something draws over part of the text: the next identical text is drawn whole again.
  RECT r{30, 12, 60, 20};
  FillRect(s.dc, &r, blue);
  EXPECT_GT(draw(RGB(255, 210, 210), 12), 0) << "drawn over";
  // The owner forgets them: drawn again.
  d.text_count = 0;
  EXPECT_GT(draw(RGB(255, 210, 210), 12), 0);
  // The pixels are those of a single drawing of the text on the same background.
  SetTextColor(fresh.dc, RGB(255, 210, 210));
  TextOutA(fresh.dc, 10, 10, "CAMERA 2", 8);
  SetTextColor(fresh.dc, RGB(0, 255, 0));
  TextOutA(fresh.dc, 10, 10, "CAMERA 2", 8);
  SetTextColor(fresh.dc, RGB(255, 210, 210));
  TextOutA(fresh.dc, 12, 10, "CAMERA 2", 8);
  FillRect(fresh.dc, &r, blue);
  TextOutA(fresh.dc, 12, 10, "CAMERA 2", 8);
  DeleteSurfaceDC(s.dc);
  DeleteSurfaceDC(fresh.dc);
  s.dc = fresh.dc = nullptr;
  EXPECT_EQ(s.pixels, fresh.pixels);
  DeleteObject(blue);
  DeleteObject(font);
}

}  // namespace
