// Comparing what a routine drew with what TextOutA draws for the expected text, so that exact
// texts are checked without depending on glyph shapes.
#pragma once

#include <cstring>

#include "tests/platform/gdi/surface.h"

namespace kavo::test {

// Pixels of a and b that differ within r.
inline int differing(const Surface& a, const Surface& b, RECT r) {
  int n = 0;
  for (LONG y = r.top; y < r.bottom; ++y) {
    for (LONG x = r.left; x < r.right; ++x) n += a.at(x, y) != b.at(x, y);
  }
  return n;
}

// Pixels of colour rgb within r.
inline int count_in(const Surface& s, RECT r, uint32_t rgb) {
  int n = 0;
  for (LONG y = r.top; y < r.bottom; ++y) {
    for (LONG x = r.left; x < r.right; ++x) n += s.at(x, y) == rgb;
  }
  return n;
}

inline void text(HDC dc, int x, int y, const char* s) {
  TextOutA(dc, x, y, s, static_cast<int>(std::strlen(s)));
}

}  // namespace kavo::test
