// The battery line: voltage and charge in per cent, with a 16-cell bar above it.
//
// User-interface thread only.
#pragma once

#include "platform/types/win_types.h"

// Charge in per cent of battery_decivolt within battery_range, 0..100.
int battery_percent();
// "BATTERY : v.vV  ppp%" at (x, y) in the stock fixed font, the bar 21 pixels above. Leaves
// the fixed font selected.
void draw_battery(HDC dc, int x, int y);
// "E", 4 red, 4 yellow and 8 green cells of which the first cells are lit (the rest black), "F".
void draw_battery_bar(HDC dc, int x, int y, int cells);
