// The overlay part of the paint pass: every piece drawn over the video picture, in the pass's
// order, with the fonts and colours the pass sets. The main window and the overlay's picture
// test both draw through it.
#pragma once

#include "platform/types/win_types.h"

// Draws the overlay into dc (the back buffer's) for the current console_mode and video_mode;
// leaves the font that was selected in dc selected again.
void draw_overlay(HDC dc);
