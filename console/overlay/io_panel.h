// The IO panel: the controller's axes, buttons and hat directions, raw and as the IO objects of
// the current bank see them, and the board outputs with their ranges.
//
// User-interface thread only; drawn in the caller's font with colours of its own.
#pragma once

#include "platform/types/win_types.h"

// The panel with its top-left at (x, y). Leaves the text colour at 255, 150, 0.
void draw_io_panel(HDC dc, int x, int y);
// count cells "O " (bit set) or "- " for the low count bits of bits, most significant first,
// 8 pixels apart, in the current text colour.
void draw_bit_row(HDC dc, int x, int y, int bits, int count);
