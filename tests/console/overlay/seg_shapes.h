// The seven-segment glyphs written out: the segment hexagons, the digits' patterns and the
// colon, laid out with the renderer's advances, and a reference drawing of a text made from
// them alone, to compare the renderer's output with shape for shape.
#pragma once

#include <vector>

#include "platform/gdi/gdi.h"

namespace kavo::test {

// The segments (hexagons in cell units), in segment order: top, upper left, upper right,
// middle, lower left, lower right, bottom.
constexpr POINT kSegments[7][6] = {
    {{7, 6}, {11, 2}, {31, 2}, {35, 6}, {31, 10}, {11, 10}},
    {{6, 7}, {10, 11}, {10, 31}, {6, 35}, {2, 31}, {2, 11}},
    {{36, 7}, {40, 11}, {40, 31}, {36, 35}, {32, 31}, {32, 11}},
    {{7, 36}, {11, 32}, {31, 32}, {35, 36}, {31, 40}, {11, 40}},
    {{6, 37}, {10, 41}, {10, 61}, {6, 65}, {2, 61}, {2, 41}},
    {{36, 37}, {40, 41}, {40, 61}, {36, 65}, {32, 61}, {32, 41}},
    {{7, 66}, {11, 62}, {31, 62}, {35, 66}, {31, 70}, {11, 70}},
};
// The segments each digit lights, segment 0 first.
constexpr const char* kDigits[10] = {"1110111", "0010010", "1011101", "1011011", "0111010",
                                     "1101011", "1101111", "1010010", "1111111", "1111011"};
// The colon's upper and lower diamonds; the decimal point is the lower one.
constexpr POINT kColon[2][4] = {{{4, 21}, {10, 15}, {16, 21}, {10, 27}},
                                {{4, 51}, {10, 45}, {16, 51}, {10, 57}}};

struct Shape {
  int cell_x;  // logical x of the glyph's cell
  const POINT* points;
  int count;
};

// Lit and unlit shapes of a text: a digit advances 42 units, a colon or point 20, a blank 42
// (with every segment unlit); any other character draws nothing and does not advance.
inline void layout(const char* text, std::vector<Shape>& lit, std::vector<Shape>& dark) {
  int cell = 0;
  for (const char* c = text; *c; ++c) {
    if (*c >= '0' && *c <= '9') {
      for (int s = 0; s < 7; ++s) {
        (kDigits[*c - '0'][s] == '1' ? lit : dark).push_back({cell, kSegments[s], 6});
      }
      cell += 42;
    } else if (*c == ':' || *c == '.') {
      if (*c == ':') lit.push_back({cell, kColon[0], 4});
      if (*c == '.') dark.push_back({cell, kColon[0], 4});
      lit.push_back({cell, kColon[1], 4});
      cell += 20;
    } else if (*c == ' ') {
      for (int s = 0; s < 7; ++s) dark.push_back({cell, kSegments[s], 6});
      cell += 42;
    }
  }
}

// Fills the lit shapes of text with brush and no outline, the 276 x 72 unit space mapped onto
// w x 7 / 4 by h pixels at (x, y), each shape placed by its cell's window origin.
inline void draw_seg_reference(HDC dc, const char* text, int x, int y, int w, int h, HBRUSH brush) {
  std::vector<Shape> lit, dark;
  layout(text, lit, dark);
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, 276, 72, nullptr);
  SetViewportExtEx(dc, w * 7 / 4, h, nullptr);
  SetViewportOrgEx(dc, x, y, nullptr);
  SelectObject(dc, GetStockObject(NULL_PEN));
  SelectObject(dc, brush);
  for (const Shape& shape : lit) {
    SetWindowOrgEx(dc, -shape.cell_x, 0, nullptr);
    Polygon(dc, shape.points, shape.count);
  }
  SetMapMode(dc, MM_TEXT);
  SetWindowOrgEx(dc, 0, 0, nullptr);
  SetViewportOrgEx(dc, 0, 0, nullptr);
  SelectObject(dc, GetStockObject(BLACK_BRUSH));
}

}  // namespace kavo::test
