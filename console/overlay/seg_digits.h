// Seven-segment digits: numbers drawn as filled segment polygons in a logical space of
// 276 x 72 units, scaled onto w x 7 / 4 by h pixels.
//
// User-interface thread only.
#pragma once

#include "platform/types/win_types.h"

// Cell widths in logical units.
constexpr int SEG_DIGIT_CELL = 42;  // a digit, and the advance of a space
constexpr int SEG_POINT_CELL = 20;  // a colon or a decimal point

// Draws length characters of text with the text's top-left at (x, y), filled with brush and no
// outline: digits, ':', '.' and ' '; any other character draws nothing and does not advance.
// Leaves the mapping, pen and brush as it found them.
void draw_seg_digits(HDC dc, const char* text, int length, int x, int y, int w, int h, HBRUSH brush);

// The segment polygons (six points each, in cell units) and which segments each digit lights.
extern const POINT seg_points[7][6];
extern const bool seg_digit_table[10][7];
extern const POINT seg_colon_points[2][4];  // the upper and lower diamond; the point is the lower
