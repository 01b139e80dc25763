// StretchBlt and BitBlt from 24-bit frames and 32-bit surfaces.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/platform/gdi/surface.h"

namespace {

using kavo::test::kSentinel;
using kavo::test::Surface;

// A 24-bit frame (B, G, R) whose pixel (x, y) has red x, green y and blue x ^ y.
struct Frame {
  int width;
  int height;
  int pitch;
  std::vector<uint8_t> bytes;
  HDC dc;
  Frame(int w, int h) : width(w), height(h), pitch(w * 3), bytes(static_cast<size_t>(w) * 3 * h) {
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        uint8_t* p = &bytes[static_cast<size_t>(y) * pitch + x * 3];
        p[0] = static_cast<uint8_t>(x ^ y);
        p[1] = static_cast<uint8_t>(y);
        p[2] = static_cast<uint8_t>(x);
      }
    }
    dc = CreateSurfaceDC24(bytes.data(), w, h, pitch);
  }
  ~Frame() { DeleteSurfaceDC(dc); }
  Frame(const Frame&) = delete;  // owns its context
  Frame& operator=(const Frame&) = delete;
  static uint32_t rgb(int x, int y) {
    return (static_cast<uint32_t>(x & 0xFF) << 16) | (static_cast<uint32_t>(y & 0xFF) << 8) |
           static_cast<uint32_t>((x ^ y) & 0xFF);
  }
};

TEST(GdiStretch, FrameDoubledByNearestNeighbour) {
  Frame f(320, 240);
  Surface s(1024, 700);
  ASSERT_TRUE(StretchBlt(s.dc, 192, 100, 640, 480, f.dc, 0, 0, 320, 240, SRCCOPY));
  int wrong = 0;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) wrong += s.at(192 + x, 100 + y) != Frame::rgb(x / 2, y / 2);
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(s.pixels[100 * 1024 + 192] >> 24, 0xFFu);
  EXPECT_EQ(s.at(191, 100), kSentinel);
  EXPECT_EQ(s.at(832, 579), kSentinel);
  EXPECT_EQ(s.at(831, 580), kSentinel);
  EXPECT_EQ(s.count(kSentinel), 1024 * 700 - 640 * 480);
}

TEST(GdiStretch, LeftHalfOfAWideFrameAndOneToOne) {
  // The 1280-wide frame shows its left 640 columns, each row doubled.
  Frame wide(1280, 240);
  Surface s(640, 480);
  StretchBlt(s.dc, 0, 0, 640, 480, wide.dc, 0, 0, 640, 240, SRCCOPY);
  int wrong = 0;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) wrong += s.at(x, y) != Frame::rgb(x, y / 2);
  }
  EXPECT_EQ(wrong, 0);

  Frame f(64, 48);
  Surface t(64, 48);
  BitBlt(t.dc, 0, 0, 64, 48, f.dc, 0, 0, SRCCOPY);
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 64; ++x) wrong += t.at(x, y) != Frame::rgb(x, y);
  }
  EXPECT_EQ(wrong, 0);
}

TEST(GdiStretch, ShrinksToTheSourcePixelUnderEachCentre) {
  Frame f(8, 8);
  Surface s(4, 4);
  SetStretchBltMode(s.dc, COLORONCOLOR);
  StretchBlt(s.dc, 0, 0, 4, 4, f.dc, 0, 0, 8, 8, SRCCOPY);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) EXPECT_EQ(s.at(x, y), Frame::rgb(2 * x + 1, 2 * y + 1)) << x << "," << y;
  }
}

TEST(GdiStretch, RectanglesOutsideEitherSurfaceAreCut) {
  Frame f(32, 24);
  Surface s(40, 30);
  // Destination hanging over every edge; source rectangle reaching past the frame.
  EXPECT_TRUE(StretchBlt(s.dc, -10, -10, 64, 48, f.dc, 0, 0, 32, 24, SRCCOPY));
  EXPECT_EQ(s.at(0, 0), Frame::rgb(5, 5));
  EXPECT_EQ(s.at(39, 29), Frame::rgb(24, 19));
  // Starting on the second pixel of a doubled pair.
  Surface u(40, 30);
  StretchBlt(u.dc, -11, -11, 64, 48, f.dc, 0, 0, 32, 24, SRCCOPY);
  EXPECT_EQ(u.at(0, 0), Frame::rgb(5, 5));
  EXPECT_EQ(u.at(1, 0), Frame::rgb(6, 5));
  EXPECT_EQ(u.at(2, 0), Frame::rgb(6, 5));
  EXPECT_EQ(u.at(39, 29), Frame::rgb(25, 20));
  Surface t(40, 30);
  EXPECT_TRUE(StretchBlt(t.dc, 0, 0, 40, 30, f.dc, 20, 10, 40, 30, SRCCOPY));
  EXPECT_EQ(t.at(11, 13), Frame::rgb(31, 23));
  EXPECT_EQ(t.at(12, 13), kSentinel);  // no source pixel there
  EXPECT_EQ(t.at(11, 14), kSentinel);
  EXPECT_EQ(t.count(kSentinel), 40 * 30 - 12 * 14);
  // Empty or mirrored sizes and other raster operations draw nothing.
  EXPECT_FALSE(StretchBlt(t.dc, 0, 0, 0, 30, f.dc, 0, 0, 32, 24, SRCCOPY));
  EXPECT_FALSE(StretchBlt(t.dc, 0, 0, 40, 30, f.dc, 0, 0, -32, 24, SRCCOPY));
  EXPECT_FALSE(BitBlt(t.dc, 0, 0, 4, 4, f.dc, 0, 0, 0x00EE0086));
  EXPECT_FALSE(BitBlt(f.dc, 0, 0, 4, 4, t.dc, 0, 0, SRCCOPY));  // into a 24-bit frame
}

// The row copies of 1:1 and exact 2x blits against the general path that maps every column, on
// frames of 24 and 32 bits, at offsets that start on every pixel of a group and hang over edges.
TEST(GdiStretch, RowCopiesMatchTheGeneralPath) {
  struct Case {
    int x, y, w, h, sx, sy, sw, sh;
  };
  const Case cases[] = {
      {0, 0, 53, 37, 0, 0, 53, 37},    {3, 2, 50, 30, 1, 1, 50, 30},    {-5, -3, 53, 37, 0, 0, 53, 37},
      {10, 9, 53, 37, 2, 3, 53, 37},   {0, 0, 106, 74, 0, 0, 53, 37},   {1, 1, 106, 74, 0, 0, 53, 37},
      {-1, -2, 106, 74, 0, 0, 53, 37}, {-7, 4, 106, 74, 0, 0, 53, 37},  {5, 5, 14, 10, 3, 2, 7, 5},
      {0, 0, 2, 2, 52, 36, 1, 1},      {20, 20, 106, 74, 0, 0, 53, 37}, {0, 0, 100, 70, 5, 5, 50, 35},
      {2, 0, 4, 74, 0, 0, 2, 37},      {-3, 0, 9, 9, 0, 0, 9, 9},       {0, 0, 106, 37, 0, 0, 53, 37},
      {60, 40, 53, 37, 0, 0, 53, 37},
  };
  Frame f24(53, 37);
  std::vector<uint32_t> px32(53 * 37);
  for (size_t i = 0; i < px32.size(); ++i)
    px32[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
  HDC f32 = CreateSurfaceDC(reinterpret_cast<uint8_t*>(px32.data()), 53, 37, 53 * 4);
  for (HDC src : {f24.dc, f32}) {
    for (const Case& c : cases) {
      Surface fast(90, 70);
      Surface general(90, 70);
      StretchBlt(fast.dc, c.x, c.y, c.w, c.h, src, c.sx, c.sy, c.sw, c.sh, SRCCOPY);
      GdiUseFastPaths(FALSE);
      StretchBlt(general.dc, c.x, c.y, c.w, c.h, src, c.sx, c.sy, c.sw, c.sh, SRCCOPY);
      GdiUseFastPaths(TRUE);
      EXPECT_EQ(fast.pixels, general.pixels) << (src == f32 ? 32 : 24) << " bits, case at " << c.x << ","
                                             << c.y << " size " << c.w << "x" << c.h;
    }
  }
  DeleteSurfaceDC(f32);
}

}  // namespace
