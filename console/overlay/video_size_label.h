// The video-size label of the overlay.
#pragma once

#include "platform/types/win_types.h"

// "QVGA   " for type 0, "VGA    " for type 1, "?????  " otherwise, at (x, y) in the caller's
// font and colour.
void draw_video_size(HDC dc, int type, int x, int y);
