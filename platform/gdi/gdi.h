// GDI layer: device contexts that draw straight into a surface's pixels, over Cairo.
//
// Porting from Windows:
//   (DirectDraw surface GetDC)         -> CreateSurfaceDC / CreateSurfaceDC24 on the surface's own pixels;
//   (surface ReleaseDC)                -> DeleteSurfaceDC (flushes, the pixels are final on return)
//   CreateCompatibleDC / DeleteDC      -> memory context; SelectObject of a bitmap makes it draw there
//   CreateCompatibleBitmap, GetObjectA -> 32-bit bitmaps in memory; GetObjectA fills a BITMAP
//   CreateSolidBrush, CreatePen, GetStockObject, SelectObject, DeleteObject -> same semantics
//   CreateFontA                        -> fontconfig face, Cairo scaled font (height = cell height)
//   TextOutA                           -> CP932 bytes converted to UTF-8 with iconv, Cairo glyphs
//   SetMapMode(MM_TEXT/MM_ANISOTROPIC) with window/viewport extents and origins -> same mapping
//   Polygon, Rectangle, FillRect, FrameRect, MoveToEx/LineTo, Chord, Ellipse -> same geometry
//   BitBlt, StretchBlt (SRCCOPY only), SetStretchBltMode -> plain pixel loops (nearest neighbour)
//
// Differences on Linux:
//   - Everything is drawn aliased, as GDI draws: filled areas cover the pixels whose centres lie
//     inside; rectangles are [left, right) x [top, bottom); lines leave out their end point.
//   - Pens are drawn in device pixels: the width is not scaled by the mapping mode. Widths above 1
//     are drawn as parallel 1-pixel lines with flat ends. PS_DOT is 3 pixels on, 3 off; in OPAQUE
//     mode the gaps are painted in the background colour. The pattern runs on along connected
//     LineTo calls (MoveToEx restarts it); a Polygon's outline starts its own and leaves it.
//   - Text is placed through the mapping mode but drawn at the font's device size.
//   - StretchBlt samples the nearest source pixel in every stretch mode (what COLORONCOLOR gives,
//     and what the default mode gives when enlarging); mirroring (negative sizes) is not offered.
//   - Objects belong to the process, as in GDI: a handle made in one deliverable may be used and
//     deleted in another. An object deleted while selected into a context is freed once no
//     context holds it any more.
//   - Pixels are 32-bit B, G, R, X little-endian (the display's format); X is written 0xFF, as Cairo does.
//     A 24-bit context (CreateSurfaceDC24, bytes B, G, R) is only a source for BitBlt/StretchBlt.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/types/win_types.h"

// Stock objects, pen styles, background and mapping modes and the font constants are in
// kavo_platform.h.

// Stretch modes (SetStretchBltMode).
constexpr int BLACKONWHITE = 1;
constexpr int COLORONCOLOR = 3;

// Raster operations (BitBlt, StretchBlt).
constexpr DWORD SRCCOPY = 0x00CC0020;

// GetObjectA of a bitmap.
struct BITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  void* bmBits;
};

// Device contexts on a surface's pixels. The pixels must outlive the context. A context of a
// 32-bit surface (B, G, R, X per pixel) takes every call; a context of a 24-bit surface (B, G, R,
// pitch at least width x 3) is a blit source only. Null pixels or a size below 1 give a null handle.
HDC CreateSurfaceDC(uint8_t* pixels, int width, int height, int pitch);
HDC CreateSurfaceDC24(uint8_t* pixels, int width, int height, int pitch);
void DeleteSurfaceDC(HDC hdc);

struct GdiPassMemo;

// Where a surface context draws. While a sink is set on a context, every drawing call adds the
// device rectangle that it may change (clipped to the surface; a little more is allowed, never
// less) to the sink, which joins close rectangles and keeps at most kMaxRects.
struct GdiDamage {
  static constexpr int kMaxRects = 48;
  RECT rects[kMaxRects];
  int count = 0;

  // The texts drawn through contexts with this sink that no drawing has touched since (any
  // drawing call through them that reaches a text's box forgets the text). A TextOutA that would
  // draw one of them again, the same bytes in the same font, colours and modes at the same place,
  // draws nothing, since the pixels are already there. The owner of the pixels forgets them all
  // (GdiPixelsChanged) when it changes the pixels by other means.
  static constexpr int kMaxTexts = 256;
  static constexpr int kTextBytes = 64;
  struct Text {
    RECT box;
    uint64_t font;  // the font's serial number
    COLORREF ink, paper;
    int mode, extra;
    int x, y, length;
    char bytes[kTextBytes];
  };
  Text texts[kMaxTexts];
  int text_count = 0;

  // Counts the changes of the pixels behind the sink: every drawing call through its contexts,
  // and (from the owner) every other change. A blit from a context whose sink still counts the
  // same, to the same place of a context whose sink remembers it (nothing drew over it since),
  // copies nothing: the pixels are already there.
  uint64_t changes = 0;
  static constexpr int kMaxBlits = 4;
  struct Blit {
    RECT box;  // the destination's pixels it wrote
    const GdiDamage* source;
    uint64_t source_changes;
    int x, y, w, h, sx, sy, sw, sh;
  };
  Blit blits[kMaxBlits];
  int blit_count = 0;

  // The drawing calls of the last pass drawn through contexts with this sink (GdiBeginPass), and
  // what changed the pixels since; made by the first pass.
  struct PassMemoDeleter {
    void operator()(GdiPassMemo* memo) const;
  };
  std::unique_ptr<GdiPassMemo, PassMemoDeleter> pass;
};

// What the owner of a sink's pixels calls when it changes them without the GDI layer: the sink
// forgets its texts and blits, and the next pass through it draws every call. A sink stands for
// one buffer of pixels; a memory context that selects another bitmap calls this for its sink.
void GdiPixelsChanged(GdiDamage* sink);
void SetDamageSink(HDC hdc, GdiDamage* sink);  // null: none (a new context has none)
// The surface of a context moved to other memory of the same size and pitch (its pixels copied
// there): the context draws there from now on.
void RetargetSurfaceDC(HDC hdc, uint8_t* pixels);
void AddDamage(GdiDamage* sink, const RECT& rect);

// A pass: the drawing calls made through dc between GdiBeginPass and GdiEndPass are recorded, not
// drawn, and GdiEndPass draws, in their order, only those that the pixels need: the calls that
// differ from the last pass through the same sink and the calls their boxes lead to (see
// pass.cpp). The pixels and the damage are then those of drawing every call. Texts, FillRect,
// FrameRect and Polygon are recorded; any other drawing call in a pass draws what was recorded so
// far, and itself and the rest of the pass at once. Without a sink (or with GdiUseFastPaths(FALSE))
// a pass draws every call at once. Passes do not nest; while one records, nothing else may draw
// into its pixels. Removing the sink or deleting the context ends the pass.
void GdiBeginPass(HDC hdc);
void GdiEndPass(HDC hdc);

// Memory contexts: draw into the bitmap selected into them (nothing before one is selected).
HDC CreateCompatibleDC(HDC hdc);
BOOL DeleteDC(HDC hdc);
HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height);
int GetObjectA(HGDIOBJ obj, int size, void* out);

// The objects, context state, text and shapes that programs outside draw with are in
// kavo_platform.h, with C linkage; the rest of the context state:
int SetStretchBltMode(HDC hdc, int mode);
BOOL OffsetWindowOrgEx(HDC hdc, int dx, int dy, POINT* old);

// Blits (SRCCOPY) in device coordinates of both contexts (the mapping mode is not applied),
// clipped to both surfaces.
BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int src_x, int src_y, DWORD rop);
BOOL StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int src_x, int src_y, int src_width,
                int src_height, DWORD rop);

// For tests: FALSE makes every call draw through the general paths (pixel by pixel, or Cairo),
// so that the fast paths can be compared with them on pixels; TRUE (the default) restores them.
void GdiUseFastPaths(BOOL on);
