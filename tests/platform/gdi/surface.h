// A 32-bit surface in memory with a device context on it, for the GDI layer's tests.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gdi/gdi.h"

namespace kavo::test {

// Filled with a sentinel that no drawing in the tests uses.
constexpr uint32_t kSentinel = 0x123456;

struct Surface {
  int width;
  int height;
  std::vector<uint32_t> pixels;
  HDC dc;

  Surface(int w, int h, uint32_t fill = kSentinel)
      : width(w),
        height(h),
        pixels(static_cast<size_t>(w) * h, fill),
        dc(CreateSurfaceDC(reinterpret_cast<uint8_t*>(pixels.data()), w, h, w * 4)) {}
  ~Surface() { DeleteSurfaceDC(dc); }
  Surface(const Surface&) = delete;  // owns its context
  Surface& operator=(const Surface&) = delete;

  // The colour at (x, y) as 0xRRGGBB.
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFF; }

  int count(uint32_t rgb) const {
    int n = 0;
    for (uint32_t p : pixels) n += (p & 0xFFFFFF) == rgb;
    return n;
  }

  // Bounding box [left, right) x [top, bottom) of the pixels of one colour; empty when none.
  RECT bounds(uint32_t rgb) const {
    RECT r{width, height, 0, 0};
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        if (at(x, y) != rgb) continue;
        if (x < r.left) r.left = x;
        if (y < r.top) r.top = y;
        if (x + 1 > r.right) r.right = x + 1;
        if (y + 1 > r.bottom) r.bottom = y + 1;
      }
    }
    return r;
  }
};

// 0xRRGGBB of a COLORREF, as the surface holds it.
constexpr uint32_t rgb_of(COLORREF c) {
  return (static_cast<uint32_t>(GetRValue(c)) << 16) | (static_cast<uint32_t>(GetGValue(c)) << 8) |
         static_cast<uint32_t>(GetBValue(c));
}

// Whether (x, y) lies in a rectangle that d reports.
inline bool inside(const GdiDamage& d, int x, int y) {
  for (int i = 0; i < d.count; ++i) {
    const RECT& r = d.rects[i];
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
  }
  return false;
}

// Pixels of s that differ from before but lie outside every rectangle that d reports.
inline int unreported(const Surface& s, const std::vector<uint32_t>& before, const GdiDamage& d) {
  int n = 0;
  for (int y = 0; y < s.height; ++y) {
    for (int x = 0; x < s.width; ++x) {
      const size_t i = static_cast<size_t>(y) * s.width + x;
      if (s.pixels[i] != before[i] && !inside(d, x, y)) ++n;
    }
  }
  return n;
}

}  // namespace kavo::test
