// The serial dump view of the overlay: a title with the relay's start result, baud rate and
// device name, and below it up to 300 logged bytes in six rows of 50 hexadecimal cells, each on a
// background colour chosen by its tag. User-interface thread only.
#pragma once

#include <cstdint>

#include "platform/types/win_types.h"

constexpr int SIO_DUMP_ROWS = 6;
constexpr int SIO_DUMP_COLUMNS = 50;
constexpr int SIO_DUMP_CELL_WIDTH = 19;
constexpr int SIO_DUMP_ROW_HEIGHT = 15;
constexpr int SIO_DUMP_FIRST_ROW = 20;  // below the title

// Draws in the caller's font and text colour, background opaque; leaves the background black.
void draw_sio_dump(HDC dc, int x, int y);
// Background colour of a tag: 0-5 black, 6-50 (0, 0, 150), 51-100 (100, 100, 0),
// 254 (0, 150, 0), 101-253 and 255 (150, 0, 0).
void set_tag_background(HDC dc, uint8_t tag);
