// Drawing objects: brushes, pens, bitmaps and the stock objects.
#include <cstring>
#include <functional>

#include "platform/gdi/gdi_objects.h"

namespace {

// The records of the stock objects, for the whole process.
constinit HGDIOBJ__ g_stock[gdi::kStockCount];

HGDIOBJ make_stock(gdi::Stock which, GdiKind kind, COLORREF color, int pen_style) {
  HGDIOBJ obj = gdi::stock_record(which);
  obj->kind = kind;
  obj->color = color;
  obj->pen_style = pen_style;
  return obj;
}

}  // namespace

namespace gdi {

HGDIOBJ stock_record(Stock which) { return &g_stock[static_cast<int>(which)]; }

bool is_stock(HGDIOBJ obj) {
  return std::less_equal<>{}(g_stock, obj) && std::less<>{}(obj, g_stock + kStockCount);
}

HGDIOBJ default_brush() {
  static HGDIOBJ brush = make_stock(Stock::kWhiteBrush, GdiKind::kBrush, RGB(255, 255, 255), PS_SOLID);
  return brush;
}

HGDIOBJ default_pen() {
  static HGDIOBJ pen = make_stock(Stock::kBlackPen, GdiKind::kPen, RGB(0, 0, 0), PS_SOLID);
  return pen;
}

static HGDIOBJ black_brush() {
  static HGDIOBJ brush = make_stock(Stock::kBlackBrush, GdiKind::kBrush, RGB(0, 0, 0), PS_SOLID);
  return brush;
}

static HGDIOBJ null_pen() {
  static HGDIOBJ pen = make_stock(Stock::kNullPen, GdiKind::kPen, RGB(0, 0, 0), kPenNull);
  return pen;
}

void free_object(HGDIOBJ obj) {
  if (!obj || is_stock(obj)) return;
  if (obj->font) cairo_scaled_font_destroy(obj->font);
  delete[] obj->ascii;
  delete[] obj->masks;
  delete[] obj->mask_bits;
  delete[] obj->bits;
  delete obj;
}

}  // namespace gdi

HBRUSH CreateSolidBrush(COLORREF color) {
  HGDIOBJ obj = new HGDIOBJ__;
  obj->kind = GdiKind::kBrush;
  obj->color = color & 0x00FFFFFF;
  return obj;
}

HPEN CreatePen(int style, int width, COLORREF color) {
  if (style != PS_SOLID && style != PS_DOT) return nullptr;
  HGDIOBJ obj = new HGDIOBJ__;
  obj->kind = GdiKind::kPen;
  obj->pen_style = style;
  // Width 0 is a 1-pixel pen, as in GDI; a dotted pen is always 1 pixel wide.
  obj->pen_width = (style == PS_DOT || width < 1) ? 1 : width;
  obj->color = color & 0x00FFFFFF;
  return obj;
}

HGDIOBJ GetStockObject(int index) {
  switch (index) {
    case BLACK_BRUSH:
      return gdi::black_brush();
    case NULL_PEN:
      return gdi::null_pen();
    case SYSTEM_FIXED_FONT:
      return gdi::stock_fixed_font();
    default:
      return nullptr;
  }
}

HBITMAP CreateCompatibleBitmap(HDC /*hdc*/, int width, int height) {
  // Bounded so that the pixel count and the row length stay well inside 32 bits.
  if (width < 1 || height < 1 || width > 16384 || height > 16384) return nullptr;
  HGDIOBJ obj = new HGDIOBJ__;
  obj->kind = GdiKind::kBitmap;
  obj->width = width;
  obj->height = height;
  obj->pitch = width * 4;
  const size_t bytes = static_cast<size_t>(obj->pitch) * static_cast<size_t>(height);
  obj->bits = new uint8_t[bytes];
  // Black, with the X byte as Cairo writes it.
  for (size_t i = 0; i < bytes; i += 4) {
    const uint32_t px = gdi::pixel_of(RGB(0, 0, 0));
    std::memcpy(obj->bits + i, &px, 4);
  }
  return obj;
}

int GetObjectA(HGDIOBJ obj, int size, void* out) {
  if (!obj || obj->kind != GdiKind::kBitmap) return 0;
  if (!out) return static_cast<int>(sizeof(BITMAP));
  if (size < static_cast<int>(sizeof(BITMAP))) return 0;
  BITMAP bm{};
  bm.bmType = 0;
  bm.bmWidth = obj->width;
  bm.bmHeight = obj->height;
  bm.bmWidthBytes = obj->pitch;
  bm.bmPlanes = 1;
  bm.bmBitsPixel = 32;
  bm.bmBits = nullptr;  // a device-dependent bitmap does not show its pixels
  std::memcpy(out, &bm, sizeof bm);
  return static_cast<int>(sizeof bm);
}
