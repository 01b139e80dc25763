/*
 * Holds the overlay's brushes and fonts in global handles, which drawing code reads directly or
 * through get_overlay_font. One table ties each brush variable to its colour, and creation and
 * deletion both walk it. Handles are null before creation and after deletion, and the fonts can be
 * replaced without touching the brushes. Creation overwrites the handles unconditionally, so a
 * delete has to come before any repeated create.
 */
#include "overlay_gdi.h"

#include "platform/gdi/gdi.h"

HBRUSH brush_red = nullptr;
HBRUSH brush_light_red = nullptr;
HBRUSH brush_orange = nullptr;
HBRUSH brush_yellow = nullptr;
HBRUSH brush_green = nullptr;
HBRUSH brush_dark_green = nullptr;
HBRUSH brush_blue = nullptr;
HBRUSH brush_cyan = nullptr;
HBRUSH brush_light_blue = nullptr;
HBRUSH brush_dark_grey = nullptr;
HBRUSH brush_black = nullptr;

HFONT font_main = nullptr;
HFONT font_heavy = nullptr;
HFONT font_small = nullptr;

namespace {

// Holds the address of the global, not the handle, so the loops can both fill and clear it.
struct BrushEntry {
  HBRUSH* brush;
  COLORREF colour;
};

const BrushEntry brushes[] = {
    {&brush_red, RGB(255, 0, 0)},
    {&brush_light_red, RGB(255, 50, 50)},
    {&brush_orange, RGB(255, 50, 0)},
    {&brush_yellow, RGB(255, 255, 0)},
    {&brush_green, RGB(0, 255, 0)},
    {&brush_dark_green, RGB(0, 130, 0)},
    {&brush_blue, RGB(0, 0, 255)},
    {&brush_cyan, RGB(0, 255, 255)},
    {&brush_light_blue, RGB(180, 200, 255)},
    {&brush_dark_grey, RGB(50, 50, 50)},
    {&brush_black, RGB(0, 0, 0)},
};

// "ＭＳ Ｐゴシック" in code page 932.
constexpr char kGothicFace[] = "\x82\x6C\x82\x72\x20\x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E";
// Seven two-byte characters, one single-byte space and the terminator: 14 + 1 + 1.
static_assert(sizeof(kGothicFace) == 16);

HFONT make_font(int height, int weight, DWORD charset, const char* face) {
  // A positive height asks GDI for the height of the character cell, internal leading included.
  return CreateFontA(height, 0, 0, 0, weight, 0, 0, 0, charset, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                     DEFAULT_QUALITY, FIXED_PITCH, face);
}

void delete_font(HFONT& font) {
  if (font) DeleteObject(font);
  font = nullptr;
}

}  // namespace

void create_overlay_gdi() {
  for (const BrushEntry& b : brushes) *b.brush = CreateSolidBrush(b.colour);
  create_overlay_fonts();
}

void delete_overlay_gdi() {
  delete_overlay_fonts();
  for (const BrushEntry& b : brushes) {
    // Brushes that are null, from a failed creation or an earlier delete, are skipped.
    if (*b.brush) DeleteObject(*b.brush);
    *b.brush = nullptr;
  }
}

void create_overlay_fonts() {
  font_main = make_font(17, FW_DONTCARE, SHIFTJIS_CHARSET, kGothicFace);
  font_heavy = make_font(15, FW_HEAVY, ANSI_CHARSET, "Arial");
  font_small = make_font(13, FW_DONTCARE, SHIFTJIS_CHARSET, kGothicFace);
}

void delete_overlay_fonts() {
  delete_font(font_main);
  delete_font(font_heavy);
  delete_font(font_small);
}

HFONT get_overlay_font(int index) {
  switch (index) {
    case 0:
      return font_main;
    case 1:
      return font_heavy;
    case 2:
      return font_small;
    default:
      return nullptr;
  }
}
