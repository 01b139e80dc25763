/*
 * Draws text as filled polygons by letting GDI do the scaling. The mapping mode turns fixed
 * logical units into the wanted pixel size, each character is drawn at the same cell coordinates,
 * and the window origin moves on after it. The order of the rows in seg_points must match the
 * columns of seg_digit_table.
 */
#include "seg_digits.h"

#include "platform/gdi/gdi.h"

const POINT seg_points[7][6] = {
    {{7, 6}, {11, 2}, {31, 2}, {35, 6}, {31, 10}, {11, 10}},       // top
    {{6, 7}, {10, 11}, {10, 31}, {6, 35}, {2, 31}, {2, 11}},       // upper left
    {{36, 7}, {40, 11}, {40, 31}, {36, 35}, {32, 31}, {32, 11}},   // upper right
    {{7, 36}, {11, 32}, {31, 32}, {35, 36}, {31, 40}, {11, 40}},   // middle
    {{6, 37}, {10, 41}, {10, 61}, {6, 65}, {2, 61}, {2, 41}},      // lower left
    {{36, 37}, {40, 41}, {40, 61}, {36, 65}, {32, 61}, {32, 41}},  // lower right
    {{7, 66}, {11, 62}, {31, 62}, {35, 66}, {31, 70}, {11, 70}},   // bottom
};

const bool seg_digit_table[10][7] = {
    {1, 1, 1, 0, 1, 1, 1},  // 0
    {0, 0, 1, 0, 0, 1, 0},  // 1
    {1, 0, 1, 1, 1, 0, 1},  // 2
    {1, 0, 1, 1, 0, 1, 1},  // 3
    {0, 1, 1, 1, 0, 1, 0},  // 4
    {1, 1, 0, 1, 0, 1, 1},  // 5
    {1, 1, 0, 1, 1, 1, 1},  // 6
    {1, 0, 1, 0, 0, 1, 0},  // 7
    {1, 1, 1, 1, 1, 1, 1},  // 8
    {1, 1, 1, 1, 0, 1, 1},  // 9
};

const POINT seg_colon_points[2][4] = {
    {{4, 21}, {10, 15}, {16, 21}, {10, 27}},
    {{4, 51}, {10, 45}, {16, 51}, {10, 57}},
};

void draw_seg_digits(HDC dc, const char* text, int length, int x, int y, int w, int h, HBRUSH brush) {
  // The mode has to be set before the extents, which GDI ignores in its fixed-scale modes.
  const int previous_mode = SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, 276, 72, nullptr);
  SetWindowOrgEx(dc, 0, 0, nullptr);
  // 276 units span w * 7 / 4 pixels: w = 160 gives 280 pixels, so a 42-unit digit cell is about 43
  // pixels wide.
  SetViewportExtEx(dc, w * 7 / 4, h, nullptr);
  SetViewportOrgEx(dc, x, y, nullptr);

  HGDIOBJ previous_pen = SelectObject(dc, GetStockObject(NULL_PEN));
  HGDIOBJ previous_brush = SelectObject(dc, brush);

  for (int i = 0; text && i < length; ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      const bool* lit = seg_digit_table[c - '0'];
      for (int s = 0; s < 7; ++s) {
        if (lit[s]) Polygon(dc, seg_points[s], 6);
      }
      // A window origin 42 units further left puts the next character 42 units further right.
      OffsetWindowOrgEx(dc, -SEG_DIGIT_CELL, 0, nullptr);
    } else if (c == ':') {
      Polygon(dc, seg_colon_points[0], 4);
      Polygon(dc, seg_colon_points[1], 4);
      OffsetWindowOrgEx(dc, -SEG_POINT_CELL, 0, nullptr);
    } else if (c == '.') {
      Polygon(dc, seg_colon_points[1], 4);
      OffsetWindowOrgEx(dc, -SEG_POINT_CELL, 0, nullptr);
    } else if (c == ' ') {
      OffsetWindowOrgEx(dc, -SEG_DIGIT_CELL, 0, nullptr);
    }
  }

  // Origins outlast a change of mapping mode, so the ones moved above are reset separately.
  SetMapMode(dc, previous_mode);
  SetWindowOrgEx(dc, 0, 0, nullptr);
  SetViewportOrgEx(dc, 0, 0, nullptr);
  SelectObject(dc, previous_brush);
  SelectObject(dc, previous_pen);
}
