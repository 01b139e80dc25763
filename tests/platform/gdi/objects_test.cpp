// Contexts and objects: selection, deletion while selected, reuse of a surface's context.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/platform/gdi/surface.h"

namespace {

using kavo::test::kSentinel;
using kavo::test::Surface;

TEST(GdiContext, RefusesUnusableSurfaces) {
  std::vector<uint32_t> px(16 * 16);
  auto* p = reinterpret_cast<uint8_t*>(px.data());
  EXPECT_EQ(CreateSurfaceDC(nullptr, 16, 16, 64), nullptr);
  EXPECT_EQ(CreateSurfaceDC(p, 0, 16, 64), nullptr);
  EXPECT_EQ(CreateSurfaceDC(p, 16, 16, 60), nullptr);    // pitch below the row
  EXPECT_EQ(CreateSurfaceDC24(p, 16, 16, 47), nullptr);  // below width x 3
  HDC dc24 = CreateSurfaceDC24(p, 16, 16, 48);
  ASSERT_NE(dc24, nullptr);
  // A 24-bit context is a blit source only.
  RECT r{0, 0, 4, 4};
  EXPECT_EQ(FillRect(dc24, &r, GetStockObject(BLACK_BRUSH)), 0);
  EXPECT_FALSE(TextOutA(dc24, 0, 0, "x", 1));
  DeleteSurfaceDC(dc24);
  // Calls on no context fail quietly.
  EXPECT_FALSE(LineTo(nullptr, 1, 1));
  EXPECT_EQ(SelectObject(nullptr, GetStockObject(BLACK_BRUSH)), nullptr);
  EXPECT_EQ(SetTextColor(nullptr, 0), 0u);
}

TEST(GdiContext, AContextTakenAgainStartsFromTheDefaults) {
  std::vector<uint32_t> px(32 * 32, kSentinel);
  auto* p = reinterpret_cast<uint8_t*>(px.data());
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  HDC dc = CreateSurfaceDC(p, 32, 32, 128);
  SelectObject(dc, red);
  SelectObject(dc, GetStockObject(NULL_PEN));
  SetMapMode(dc, MM_ANISOTROPIC);
  SetViewportExtEx(dc, 5, 5, nullptr);
  SetBkMode(dc, TRANSPARENT);
  DeleteSurfaceDC(dc);

  dc = CreateSurfaceDC(p, 32, 32, 128);
  EXPECT_EQ(SetBkMode(dc, OPAQUE), OPAQUE);
  EXPECT_EQ(SetMapMode(dc, MM_TEXT), MM_TEXT);
  EXPECT_EQ(SetTextColor(dc, 0), RGB(0, 0, 0));
  EXPECT_EQ(SetBkColor(dc, 0), RGB(255, 255, 255));
  // Default white brush and black one-pixel pen, at pixel scale.
  Rectangle(dc, 0, 0, 4, 4);
  DeleteSurfaceDC(dc);
  EXPECT_EQ(px[1 * 32 + 1] & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(px[0] & 0xFFFFFF, 0u);
  EXPECT_EQ(px[4] & 0xFFFFFF, kSentinel);
  DeleteObject(red);
}

TEST(GdiObjects, PenDeletedWhileSelectedLastsUntilLetGo) {
  Surface s(16, 16);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 255, 0));
  HGDIOBJ old = SelectObject(s.dc, pen);
  EXPECT_TRUE(DeleteObject(pen));
  // Still selected, so still drawn with (the overlay deletes its bar pens this way).
  MoveToEx(s.dc, 0, 0, nullptr);
  LineTo(s.dc, 4, 0);
  EXPECT_EQ(s.at(3, 0), 0x00FF00u);
  // Selecting another pen frees it (the leak checker sees it go).
  EXPECT_EQ(SelectObject(s.dc, old), pen);
  // A pen still held when the context ends is freed with it.
  HPEN pen2 = CreatePen(PS_DOT, 1, RGB(1, 2, 3));
  SelectObject(s.dc, pen2);
  DeleteObject(pen2);
}

TEST(GdiObjects, StockObjectsSurviveDeleteObject) {
  Surface s(8, 8);
  HGDIOBJ black = GetStockObject(BLACK_BRUSH);
  ASSERT_NE(black, nullptr);
  EXPECT_EQ(GetStockObject(BLACK_BRUSH), black);
  EXPECT_NE(GetStockObject(SYSTEM_FIXED_FONT), nullptr);
  EXPECT_NE(GetStockObject(NULL_PEN), nullptr);
  EXPECT_EQ(GetStockObject(12345), nullptr);
  EXPECT_TRUE(DeleteObject(black));
  RECT r{0, 0, 8, 8};
  FillRect(s.dc, &r, black);
  EXPECT_EQ(s.count(0), 64);
}

TEST(GdiObjects, BitmapReportsItsSizeAndTakesDrawingInAMemoryContext) {
  Surface s(8, 8);
  HBITMAP bmp = CreateCompatibleBitmap(s.dc, 5, 3);
  ASSERT_NE(bmp, nullptr);
  BITMAP bm{};
  EXPECT_EQ(GetObjectA(bmp, sizeof bm, &bm), static_cast<int>(sizeof bm));
  EXPECT_EQ(bm.bmWidth, 5);
  EXPECT_EQ(bm.bmHeight, 3);
  EXPECT_EQ(bm.bmBitsPixel, 32);
  EXPECT_EQ(GetObjectA(bmp, sizeof bm - 1, &bm), 0);
  EXPECT_EQ(GetObjectA(GetStockObject(BLACK_BRUSH), sizeof bm, &bm), 0);

  HDC mem = CreateCompatibleDC(s.dc);
  RECT r{0, 0, 2, 1};
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  EXPECT_EQ(FillRect(mem, &r, blue), 0);  // no bitmap yet
  HGDIOBJ old = SelectObject(mem, bmp);
  FillRect(mem, &r, blue);
  // A bitmap is in one memory context at a time.
  HDC other = CreateCompatibleDC(s.dc);
  EXPECT_EQ(SelectObject(other, bmp), nullptr);
  DeleteDC(other);
  EXPECT_TRUE(BitBlt(s.dc, 1, 1, 5, 3, mem, 0, 0, SRCCOPY));
  EXPECT_EQ(s.at(1, 1), 0x0000FFu);
  EXPECT_EQ(s.at(2, 1), 0x0000FFu);
  EXPECT_EQ(s.at(3, 1), 0x000000u);  // a new bitmap is black
  EXPECT_EQ(s.at(5, 3), 0x000000u);
  EXPECT_EQ(s.at(6, 1), kSentinel);
  EXPECT_EQ(s.at(1, 4), kSentinel);
  // The top-left pixel, as the sprite's colour key reads it: B, G, R and X = 0xFF.
  EXPECT_EQ(s.pixels[1 * 8 + 1], 0xFF0000FFu);
  SelectObject(mem, old);
  DeleteDC(mem);  // frees nothing it does not hold
  DeleteObject(bmp);
  DeleteObject(blue);
}

}  // namespace
