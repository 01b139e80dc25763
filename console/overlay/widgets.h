// Ready overlay widgets that the paint pass does not use: a banner, a screen frame, a
// crosshair, needle gauges, an E/F bar and a dash scale. They keep no state and draw only into
// the device context a caller passes.
//
// User-interface thread only; texts are drawn opaque on the current background colour.
#pragma once

#include "platform/types/win_types.h"

// "BACK!!" yellow on red at (490, 560); the background colour goes back to black, the text
// colour stays yellow.
void draw_back_banner(HDC dc);
// Rectangle (0, 0)-(1023, 740) filled with brush_black, outlined with the current pen.
void draw_screen_frame(HDC dc);
// A dotted red crosshair and a red box around (cx, 420); cx is 512, or 512 + a - b for type 1
// or 2. Creates and deletes its own brush and pen.
void draw_crosshair(HDC dc, int type, int a, int b);
// A gauge of type 0 with its box at (x, y).
void draw_needle_gauge(HDC dc, int x, int y, int value, int full, HBRUSH needle);
// A gauge of type 0..3; the needle sweeps clockwise from the type's start as value goes from 0
// to full. Nothing is drawn for another type or a full of 0.
void draw_needle_gauge_typed(HDC dc, int type, int x, int y, int value, int full, HBRUSH needle);
// Rotates the points in place by degrees (clockwise on the screen); returns count.
int rotate_points(POINT* points, int count, int degrees);
// "E", a 180-pixel bar green up to fill and red beyond, "F". The text colour stays green.
void draw_ef_bar(HDC dc, int x, int y, int fill);
// The first label character, 16 dashes (white, red at pos and pos + 1), the second character.
void draw_dash_scale(HDC dc, int x, int y, int pos, const char* labels);
