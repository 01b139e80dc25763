// Internal records of the GDI layer: the device context and the drawing objects, and the
// helpers the layer's files share. Included only by the layer's own .cpp files.
#pragma once

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/gdi/gdi.h"

enum class GdiKind : uint8_t { kBrush, kPen, kFont, kBitmap };

// Printable ASCII, the characters of HGDIOBJ__::ascii.
constexpr int kAsciiFirst = 0x20;
constexpr int kAsciiCount = 0x7F - kAsciiFirst;

// Pen style of the stock null pen (the only pen that draws nothing).
constexpr int kPenNull = 5;

struct HGDIOBJ__ {
  GdiKind kind = GdiKind::kBrush;
  bool deleted = false;  // DeleteObject while selected: freed when the last context lets go
  int selected = 0;      // contexts that hold it

  // Brush and pen.
  COLORREF color = 0;
  int pen_style = PS_SOLID;
  int pen_width = 1;

  // Font: a number no other font of the process has, so that a text drawn in it is known by it.
  uint64_t serial = 0;
  // Font: the scaled font drawn at device size, its cell height and ascent in pixels.
  cairo_scaled_font_t* font = nullptr;
  int cell_height = 0;
  int ascent = 0;
  // Font: glyph and advance of each printable ASCII character, as Cairo maps them; null when
  // Cairo could not map them all. The overlay's texts are ASCII and drawn every paint pass.
  struct AsciiGlyph {
    unsigned long index;
    double advance;
  };
  AsciiGlyph* ascii = nullptr;
  // Font: each printable ASCII glyph's aliased mask as Cairo renders it at a whole-pixel
  // origin, so that ASCII texts are drawn by pixel loops instead of Cairo's glyph compositing
  // (the overlay's texts, every paint pass). Null unless every advance is a whole pixel (so
  // every origin is) and every mask is all-or-nothing.
  struct GlyphMask {
    int left;  // the mask's first column and row, from the glyph origin
    int top;
    int width;
    int height;
    int offset;  // into mask_bits, width x height bytes, 0 or 0xFF
  };
  GlyphMask* masks = nullptr;
  uint8_t* mask_bits = nullptr;

  // Bitmap: 32-bit pixels that the object owns.
  uint8_t* bits = nullptr;
  int width = 0;
  int height = 0;
  int pitch = 0;
};

enum class DcKind : uint8_t { kSurface32, kSurface24, kMemory };

struct HDC__ {
  DcKind kind = DcKind::kSurface32;

  // The pixels drawn into; null for a memory context without a bitmap.
  uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int pitch = 0;

  // Cairo on the same pixels, made on first use by a call that needs it (32-bit only).
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;

  HGDIOBJ brush = nullptr;
  HGDIOBJ pen = nullptr;
  HGDIOBJ font = nullptr;
  HGDIOBJ bitmap = nullptr;

  COLORREF text_color = 0;
  COLORREF bk_color = 0;
  int bk_mode = OPAQUE;
  int char_extra = 0;
  int stretch_mode = BLACKONWHITE;
  int map_mode = MM_TEXT;
  POINT window_org{};
  POINT viewport_org{};
  SIZE window_ext{};
  SIZE viewport_ext{};
  POINT position{};
  int dot_phase = 0;            // PS_DOT pattern position, carried along connected lines
  GdiDamage* damage = nullptr;  // SetDamageSink
  GdiPassMemo* pass = nullptr;  // the sink's memo while a pass records through this context
};

namespace gdi {

// One recorded drawing call: what it draws, in device pixels, with the state it draws in. Every
// field is 32 bits wide (no padding), so that two calls compare with memcmp; fields a kind does not
// use are 0.
enum class OpKind : int32_t { kText = 1, kFill, kFrame, kPolygon, kLine };
struct OpKey {
  OpKind kind;
  int32_t x, y;                      // text: the cell box's top-left
  int32_t left, top, right, bottom;  // fill and frame: the rectangle; line: from, to
  uint32_t font_lo, font_hi;         // text: the font's serial number
  COLORREF ink, paper;               // text colours
  int32_t mode, extra;               // text: background mode, inter-character spacing;
                                     // line: the dotted pen's phase
  COLORREF brush;                    // fill, frame, polygon: brush colour
  int32_t has_brush;                 // polygon
  int32_t pen_style, pen_width;      // polygon, line: the pen (0, 0 when it draws nothing)
  COLORREF pen_color;
  COLORREF bk_color;  // with a dotted pen: the gaps' colour and mode
  int32_t bk_mode;
  int32_t length;  // text bytes or polygon points, in the memo's data
};

struct PassOp {
  OpKey key;
  uint32_t data;  // offset of the bytes or points in the list's data
  RECT box;       // the device pixels it may change, clipped to the surface
  bool measured;  // box known (a text is measured only when needed)
  HGDIOBJ font;   // text: held from recording until the pass ends
};

}  // namespace gdi

// The record of a sink's passes.
struct GdiPassMemo {
  std::vector<gdi::PassOp> ops, last;  // this pass's calls, and the last pass's (on the pixels)
  std::vector<uint8_t> data, last_data;
  std::vector<RECT> dirty;    // what other drawing changed since the last pass
  bool all_dirty = true;      // no last pass on the pixels, or too much changed to list
  bool replaying = false;     // the pass's own calls are being drawn
  bool broken = false;        // an unrecorded call came: the rest of the pass draws at once
  HDC active = nullptr;       // the context recording into it
  std::vector<uint8_t> need;  // scratch of GdiEndPass
  std::vector<RECT> seeds;
};

namespace gdi {

// The stock objects: one set per process, each made on first use and never freed. Contexts
// hold them without counting.
enum class Stock : uint8_t { kWhiteBrush, kBlackBrush, kBlackPen, kNullPen, kDefaultFont, kFixedFont };
constexpr int kStockCount = 6;
// The record of a stock object, for the function that makes it.
HGDIOBJ stock_record(Stock which);
bool is_stock(HGDIOBJ obj);

// Stock objects a new context starts with: white brush, black 1-pixel pen, the default font.
HGDIOBJ default_brush();
HGDIOBJ default_pen();
HGDIOBJ default_font();
HGDIOBJ stock_fixed_font();

// Sets the defaults of a new or reused context (objects selected, colours, modes, mapping).
void reset_state(HDC dc);
// Lets go of the selected objects (freeing those deleted meanwhile) and Cairo.
void release_objects(HDC dc);
void drop_cairo(HDC dc);
// Frees an object that no context holds any more, unless it is a stock object.
void free_object(HGDIOBJ obj);

// True when the context draws into 32-bit pixels.
inline bool drawable(HDC dc) { return dc && dc->pixels && dc->kind != DcKind::kSurface24; }

// Cairo of a drawable context (made on first use); null when Cairo refuses.
cairo_t* cairo_of(HDC dc);
// Bracket direct pixel writes when Cairo may also hold the pixels.
void begin_direct(HDC dc);
void end_direct(HDC dc);

// The display's 32-bit pixel (B, G, R, 0xFF) of a colour.
constexpr uint32_t pixel_of(COLORREF c) {
  return 0xFF000000u | (static_cast<uint32_t>(GetRValue(c)) << 16) |
         (static_cast<uint32_t>(GetGValue(c)) << 8) | static_cast<uint32_t>(GetBValue(c));
}

// False while GdiUseFastPaths(FALSE) has the layer draw through its general paths only.
bool fast_paths();

// Logical to device coordinates under the context's mapping mode.
POINT to_device(HDC dc, int x, int y);

// A device coordinate worked out beyond the coordinate range, kept at its ends instead of wrapping.
constexpr LONG saturated(int64_t v) {
  return static_cast<LONG>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Reports [left, right) x [top, bottom) in device pixels to the context's damage sink, if any.
void damage(HDC dc, int left, int top, int right, int bottom);

// Fills [left, right) x [top, bottom) in device pixels, clipped to the surface.
void fill_device_rect(HDC dc, int left, int top, int right, int bottom, uint32_t pixel);
// The four one-pixel edges of a device rectangle that is not empty.
void frame_device_rect(HDC dc, const RECT& r, uint32_t pixel);

// Counts a context's hold on an object, and lets go of it (freeing it when deleted meanwhile).
void hold(HGDIOBJ obj);
void let_go(HGDIOBJ obj);

// A text in device pixels with the state it is drawn in.
struct TextCall {
  HGDIOBJ font;  // with a Cairo font
  COLORREF ink, paper;
  int mode, extra;
  int x, y;
  const char* text;
  int length;  // 1..kMaxText bytes
};
// The cell box of the text (not clipped); false when Cairo cannot lay it out.
bool text_box(const TextCall& t, RECT* box);
// Draws the text and reports its damage; box (if not null) gets its cell box.
bool draw_text(HDC dc, const TextCall& t, RECT* box);
// A text is drawn up to this many bytes (far wider than any screen).
constexpr int kMaxText = 512;

// Fills and outlines a polygon of device points with brush (null: no fill) and pen; a dotted
// pen's gaps take the context's background colour and mode.
void draw_polygon(HDC dc, const POINT* points, int count, HGDIOBJ brush, HGDIOBJ pen);
// The device box a polygon may change.
RECT polygon_box(const POINT* points, int count, HGDIOBJ brush, HGDIOBJ pen);
bool pen_draws(HGDIOBJ pen);
// A line of device points with pen, to left out, from the context's dotted-pen phase.
void draw_device_line(HDC dc, HGDIOBJ pen, POINT from, POINT to);
// The device box a line may change.
RECT line_box(POINT from, POINT to, HGDIOBJ pen);

// Passes (pass.cpp). recording: calls through dc are to be recorded; record adds one (data:
// bytes or points); break_pass draws what was recorded and has the rest of the pass draw at once.
inline bool recording(HDC dc) { return dc->pass != nullptr && !dc->pass->broken; }
void record(HDC dc, const OpKey& key, const void* data, size_t size, const RECT* box, HGDIOBJ font);
void break_pass(HDC dc);
void end_pass(HDC dc);
// Notes a change of the pixels made outside the pass's own drawing.
void note_dirty(GdiDamage& sink, const RECT& r);

}  // namespace gdi
