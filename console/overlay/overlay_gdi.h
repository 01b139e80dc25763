// The overlay's drawing resources: eleven solid brushes and three fonts, made once at start-up
// and kept until shutdown, so that no paint creates or deletes any of them.
//
// User-interface thread only.
#pragma once

#include "platform/types/win_types.h"

extern HBRUSH brush_red;         // 255, 0, 0
extern HBRUSH brush_light_red;   // 255, 50, 50
extern HBRUSH brush_orange;      // 255, 50, 0
extern HBRUSH brush_yellow;      // 255, 255, 0
extern HBRUSH brush_green;       // 0, 255, 0
extern HBRUSH brush_dark_green;  // 0, 130, 0
extern HBRUSH brush_blue;        // 0, 0, 255
extern HBRUSH brush_cyan;        // 0, 255, 255
extern HBRUSH brush_light_blue;  // 180, 200, 255
extern HBRUSH brush_dark_grey;   // 50, 50, 50
extern HBRUSH brush_black;       // 0, 0, 0

extern HFONT font_main;   // index 0
extern HFONT font_heavy;  // index 1
extern HFONT font_small;  // index 2

// The brushes in the order above, then the fonts.
void create_overlay_gdi();
// The fonts, then the brushes in creation order.
void delete_overlay_gdi();
void create_overlay_fonts();
void delete_overlay_fonts();
// Font 0, 1 or 2; null for any other index.
HFONT get_overlay_font(int index);
