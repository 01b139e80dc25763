/*
 * Implements a small part of DirectDraw 7 on SDL window surfaces. Off-screen surfaces own plain
 * memory that callers fill through Lock, GetDC or Blt, while a primary stands for the surface of a
 * window and is written by Blt alone. A blit to the primary ends in BltToPrimary, which either
 * lets the source draw directly in the window surface or copies the changed pixels there, and then
 * presents the changed rectangles. Damage records on the source and the number of the window
 * surface decide how much must be shown and whether the primary is lost. SetCooperativeLevel must
 * come before a primary is created, and RestoreAllSurfaces follows DDERR_SURFACELOST.
 */
#include "platform/ddraw/ddraw.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "platform/gdi/gdi.h"
#include "platform/window/live_windows.h"
#include "platform/window/window.h"

// DirectDrawCreateEx compares the caller's identifier with this one byte for byte and answers
// DDERR_NOINTERFACE to any other.
const IID IID_IDirectDraw7 = {0x15e65ec0, 0x3b9c, 0x11d2, {0xb9, 0x2f, 0x00, 0x60, 0x97, 0x97, 0xea, 0x5b}};

namespace {

// Pixels are 0x00RRGGBB in both depths; CreateSurface refuses other masks. The top byte of a
// 32-bit pixel is no colour and is masked off before colour key tests.
constexpr DWORD kRedMask = 0x00FF0000;
constexpr DWORD kGreenMask = 0x0000FF00;
constexpr DWORD kBlueMask = 0x000000FF;
constexpr DWORD kColourBits = kRedMask | kGreenMask | kBlueMask;
// Largest side of a system-memory surface.
constexpr DWORD kMaxSide = 16384;
// Bands of changed rows that one present shows at most; further bands join the last one.
constexpr int kMaxPresentRects = 32;

bool SameGuid(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

int RectWidth(const RECT& r) { return r.right - r.left; }
int RectHeight(const RECT& r) { return r.bottom - r.top; }

// Right and bottom are exclusive, and an empty or reversed rectangle is refused. For 640 x 480,
// {0, 0, 640, 480} passes, while {0, 0, 641, 480} and {5, 5, 5, 9} do not.
bool Inside(const RECT& r, int width, int height) {
  return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && r.right <= width &&
         r.bottom <= height;
}

// Copies the 32-bit pixels of a w x h block that differ from those at (left, top) of to, row by
// row, and adds the bands of changed rows (each as wide as its changed columns) to rects.
void CopyChanged(uint8_t* to, int to_pitch, const uint8_t* from, int from_pitch, int w, int h, int left,
                 int top, SDL_Rect* rects, int& count, int max_rects) {
  // A band_top of -1 means that no band is open. band_left and band_right are inclusive columns
  // counted from the block's left edge, and mean something only while a band is open.
  int band_top = -1, band_left = 0, band_right = 0;  // the open band: rows from band_top, columns
  auto close_band = [&](int end_row) {
    if (band_top < 0) return;
    // Turns block positions into positions in the target. With left 10 and top 20, a band of rows
    // 3 to 5 and columns 4 to 7, closed at row 6, becomes x 14, y 23, 4 wide and 3 high.
    const SDL_Rect r{left + band_left, top + band_top, band_right - band_left + 1, end_row - band_top};
    if (count < max_rects) {
      rects[count++] = r;
    } else {
      SDL_Rect& last = rects[count - 1];
      const int x0 = std::min(last.x, r.x), x1 = std::max(last.x + last.w, r.x + r.w);
      last = SDL_Rect{x0, last.y, x1 - x0, r.y + r.h - last.y};
    }
    band_top = -1;
  };
  for (int row = 0; row < h; ++row) {
    // The pitches count bytes and left counts pixels, so the row offset is added before the cast
    // and left after it. from already points at the first pixel of the block.
    uint32_t* d = reinterpret_cast<uint32_t*>(to + static_cast<ptrdiff_t>(top + row) * to_pitch) + left;
    const uint32_t* s = reinterpret_cast<const uint32_t*>(from + static_cast<ptrdiff_t>(row) * from_pitch);
    if (std::memcmp(d, s, static_cast<size_t>(w) * 4) == 0) {
      close_band(row);
      continue;
    }
    // The two scans need no bounds check: memcmp has found a difference in this row, so each stops
    // at a differing pixel inside it.
    int first = 0, last = w - 1;
    while (d[first] == s[first]) ++first;
    while (d[last] == s[last]) --last;
    // Equal pixels between the outermost differences are copied too: differences at columns 3 and
    // 9 copy the seven pixels 3 to 9.
    std::memcpy(d + first, s + first, static_cast<size_t>(last - first + 1) * 4);
    if (band_top < 0) {
      band_top = row;
      band_left = first;
      band_right = last;
    } else {
      band_left = std::min(band_left, first);
      band_right = std::max(band_right, last);
    }
  }
  // A band that reaches the last row of the block has no equal row after it to close it.
  close_band(h);
}

// Joins rectangles whose join covers few pixels that neither covers: the display takes each
// rectangle as a request of its own, but a join across a wide gap (a meter beside the picture)
// would send many pixels that did not change.
constexpr int64_t kJoinSlack = 4096;  // pixels

// The product is taken in 64 bits, so two int sides cannot overflow it.
int64_t Area(const SDL_Rect& r) { return int64_t{r.w} * r.h; }

// Works in place and returns the new count; the order may change. Two 10 x 10 squares at x 0 and x
// 20 join, because 300 - 200 = 100 extra pixels. Two 100 x 100 squares at x 0 and x 200 stay
// apart, because 30000 - 20000 = 10000 exceeds the slack. Overlapping rectangles can give a
// negative difference and then join as well.
int JoinClose(SDL_Rect* rects, int count) {
  int kept = 0;  // rects[0, kept) hold the joined rectangles; kept <= i at each step
  for (int i = 0; i < count; ++i) {
    SDL_Rect r = rects[i];
    for (int j = 0; j < kept;) {
      const SDL_Rect& e = rects[j];
      const int x0 = std::min(e.x, r.x), y0 = std::min(e.y, r.y);
      const SDL_Rect joined{x0, y0, std::max(e.x + e.w, r.x + r.w) - x0, std::max(e.y + e.h, r.y + r.h) - y0};
      if (Area(joined) - Area(e) - Area(r) > kJoinSlack) {
        ++j;
        continue;
      }
      r = joined;  // and look again: the larger rectangle may now join an earlier one
      // Entry j now lives on in r, so the last kept entry fills its place. Each join shortens the
      // kept list by one, which ends the restarts.
      rects[j] = rects[--kept];
      j = 0;
    }
    rects[kept++] = r;
  }
  return kept;
}

// Incremented before use, so the first off-screen surface gets 1. That leaves 0 free for
// BltToPrimary to mark a window surface that holds no single source.
std::atomic<uint64_t> g_surface_ids{0};
// Head of a list linked through next_object_. The two window hooks and ShownSurface walk it to
// find the primaries of a window.
IDirectDraw7* g_objects = nullptr;  // every DirectDraw object (user-interface thread)

}  // namespace

// --- clipper -------------------------------------------------------------------------------------

HRESULT IDirectDrawClipper::SetHWnd(DWORD, HWND hwnd) {
  // The window is not owned. WindowDestroyed clears this pointer if the clipper is attached to a
  // primary at that time.
  hwnd_ = hwnd;
  return DD_OK;
}

ULONG IDirectDrawClipper::AddRef() { return ++refs_; }

// The count is copied first because refs_ is gone once the object has deleted itself.
ULONG IDirectDrawClipper::Release() {
  ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

// --- surface -------------------------------------------------------------------------------------

IDirectDrawSurface7::~IDirectDrawSurface7() {
  // Drawings end first, while the pixel memory still exists: the one this surface runs as a
  // primary, and the one it takes part in as a source.
  drawing_.End();
  if (drawing_in_ != nullptr) drawing_in_->End();
  if (hdc_ != nullptr) {
    // A device context that was never released still reports to damage_, a member of this object,
    // so it is detached before it is deleted.
    SetDamageSink(hdc_, nullptr);
    DeleteSurfaceDC(hdc_);
  }
  if (clipper_ != nullptr) clipper_->Release();
  if (owner_ != nullptr) {
    // Walking the address of each link lets the head and the inner entries be unlinked alike.
    // owner_ is null when the DirectDraw object was deleted first, and then there is no list to
    // leave.
    for (IDirectDrawSurface7** p = &owner_->surfaces_; *p != nullptr; p = &(*p)->next_) {
      if (*p == this) {
        *p = next_;
        break;
      }
    }
  }
  // memory_ is the block that CreateSurface allocated, so it is freed rather than whatever pixels_
  // points at.
  delete[] memory_;
}

ULONG IDirectDrawSurface7::AddRef() { return ++refs_; }

ULONG IDirectDrawSurface7::Release() {
  ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

// Off-screen surfaces are never lost. A primary is lost when its DirectDraw object or window is
// gone, or when the window has a surface with another number than the one fetched.
// RestoreAllSurfaces can mend only the last case.
bool IDirectDrawSurface7::Lost() {
  if (!primary_) return false;
  if (owner_ == nullptr || window_ == nullptr) return true;
  return window_->surface.Number() != number_;
}

void IDirectDrawSurface7::CheckWindow() {
  // The result is not used. Lock, GetDC and Blt make this call before they read pixels_.
  if (drawing_in_ != nullptr) drawing_in_->Back();
}

// Locks the whole surface only: a rectangle is refused, and so is a descriptor whose dwSize the
// caller did not set. The pointer and pitch handed out describe the live pixels, not a copy.
HRESULT IDirectDrawSurface7::Lock(RECT* rect, DDSURFACEDESC2* desc, DWORD, HANDLE) {
  if (desc == nullptr || desc->dwSize != sizeof(DDSURFACEDESC2) || rect != nullptr)
    return DDERR_INVALIDPARAMS;
  if (primary_) return DDERR_UNSUPPORTED;
  if (Busy()) return DDERR_SURFACEBUSY;
  CheckWindow();
  locked_ = true;
  // Writes through the pointer leave no damage rectangles, so the next blit to a primary may not
  // rely on the recorded ones.
  damaged_all_ = true;  // written directly
  GdiPixelsChanged(&damage_);
  desc->dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT | DDSD_LPSURFACE;
  desc->dwWidth = static_cast<DWORD>(width_);
  desc->dwHeight = static_cast<DWORD>(height_);
  desc->lPitch = pitch_;
  desc->lpSurface = pixels_;
  desc->ddpfPixelFormat = DDPIXELFORMAT{
      sizeof(DDPIXELFORMAT), DDPF_RGB, 0, static_cast<DWORD>(bits_), kRedMask, kGreenMask, kBlueMask, 0};
  desc->ddsCaps = DDSCAPS2{DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY, 0, 0, 0};
  return DD_OK;
}

HRESULT IDirectDrawSurface7::Unlock(RECT*) {
  if (!locked_) return DDERR_NOTLOCKED;
  locked_ = false;
  return DD_OK;
}

// The context works on the surface's own pixels, so drawing needs no copy back. It lasts until
// ReleaseDC, and *hdc is null after each failure past the first check.
HRESULT IDirectDrawSurface7::GetDC(HDC* hdc) {
  if (hdc == nullptr) return DDERR_INVALIDPARAMS;
  *hdc = nullptr;
  if (primary_) return DDERR_UNSUPPORTED;
  if (Busy()) return DDERR_SURFACEBUSY;
  CheckWindow();
  HDC dc = bits_ == 32 ? CreateSurfaceDC(pixels_, width_, height_, pitch_)
                       : CreateSurfaceDC24(pixels_, width_, height_, pitch_);
  if (dc == nullptr) return DDERR_GENERIC;
  // GDI drawing is recorded in damage_, from which BltToPrimary works out what to show.
  SetDamageSink(dc, &damage_);
  hdc_ = dc;
  *hdc = dc;
  return DD_OK;
}

// Takes back only the context that GetDC handed out, and detaches the damage record before
// deleting it.
HRESULT IDirectDrawSurface7::ReleaseDC(HDC hdc) {
  if (hdc_ == nullptr || hdc != hdc_) return DDERR_NODC;
  SetDamageSink(hdc_, nullptr);
  DeleteSurfaceDC(hdc_);
  hdc_ = nullptr;
  return DD_OK;
}

// Keeps a copy of the key range, or drops the key when the pointer is null. Blt looks at it on the
// source surface, and only with DDBLT_KEYSRC.
HRESULT IDirectDrawSurface7::SetColorKey(DWORD flags, DDCOLORKEY* key) {
  if (flags != DDCKEY_SRCBLT) return DDERR_UNSUPPORTED;
  if (key == nullptr) {
    has_key_ = false;
    return DD_OK;
  }
  key_ = *key;
  has_key_ = true;
  return DD_OK;
}

HRESULT IDirectDrawSurface7::SetClipper(IDirectDrawClipper* clipper) {
  // The new reference is taken before the old one is given up. Setting the same clipper again
  // would otherwise delete it when this surface holds the last reference.
  if (clipper != nullptr) clipper->AddRef();
  if (clipper_ != nullptr) clipper_->Release();
  clipper_ = clipper;
  return DD_OK;
}

// Copies without stretching; a null rectangle means the whole surface. Between off-screen surfaces
// both depths must match. A blit to the primary ignores flags, so no colour key applies there.
HRESULT IDirectDrawSurface7::Blt(RECT* dst_rect, IDirectDrawSurface7* src, RECT* src_rect, DWORD flags,
                                 DDBLTFX*) {
  if (src == nullptr || src == this) return DDERR_INVALIDPARAMS;
  if (owner_ == nullptr || src->owner_ == nullptr) return DDERR_INVALIDOBJECT;
  if (src->primary_) return DDERR_UNSUPPORTED;
  if (Lost()) {
    drawing_.End();
    return DDERR_SURFACELOST;
  }
  if (Busy() || src->Busy()) return DDERR_SURFACEBUSY;
  CheckWindow();
  src->CheckWindow();
  const RECT s = src_rect != nullptr ? *src_rect : RECT{0, 0, src->width_, src->height_};
  const RECT d = dst_rect != nullptr ? *dst_rect : RECT{0, 0, width_, height_};
  if (!Inside(s, src->width_, src->height_)) return DDERR_INVALIDRECT;
  if (RectWidth(d) != RectWidth(s) || RectHeight(d) != RectHeight(s)) return DDERR_UNSUPPORTED;
  // The target is not tested with Inside here, because BltToPrimary takes screen coordinates and
  // clips them to the window.
  if (primary_) return BltToPrimary(d, src, s, window_->surface.Get(number_));

  if (!Inside(d, width_, height_)) return DDERR_INVALIDRECT;
  if (src->bits_ != bits_) return DDERR_UNSUPPORTED;
  const int w = RectWidth(s);
  const int h = RectHeight(s);
  const int bpp = bits_ / 8;
  const bool keyed = (flags & DDBLT_KEYSRC) != 0;
  if (keyed && !src->has_key_) return DDERR_NOCOLORKEY;
  AddDamage(&damage_, d);
  GdiPixelsChanged(&damage_);  // copied over without the GDI layer
  for (int row = 0; row < h; ++row) {
    const uint8_t* from = src->pixels_ + static_cast<ptrdiff_t>(s.top + row) * src->pitch_ + s.left * bpp;
    uint8_t* to = pixels_ + static_cast<ptrdiff_t>(d.top + row) * pitch_ + d.left * bpp;
    if (!keyed) {
      std::memcpy(to, from, static_cast<size_t>(w) * bpp);
      continue;
    }
    // The key is an inclusive range over the whole colour value, not over each channel. With low
    // and high both 0x00FF00FF, pixel 0xFFFF00FF is left out and 0x00FF00FE is copied.
    const DWORD low = src->key_.dwColorSpaceLowValue & kColourBits;
    const DWORD high = src->key_.dwColorSpaceHighValue & kColourBits;
    for (int x = 0; x < w; ++x) {
      // Starts at zero because a 24-bit pixel fills three bytes only: bytes 10 20 30 (hex) give
      // 0x00302010.
      DWORD p = 0;
      std::memcpy(&p, from + x * bpp, bpp);
      const DWORD colour = p & kColourBits;
      if (colour < low || colour > high) std::memcpy(to + x * bpp, from + x * bpp, bpp);
    }
  }
  return DD_OK;
}

// Shows part of src at dst, given in screen coordinates. A source that matches the window surface
// exactly draws in it and needs no copy; otherwise changed pixels are copied, or SDL converts the
// format. ws is null when the window no longer has the surface this primary was made for.
HRESULT IDirectDrawSurface7::BltToPrimary(const RECT& dst, IDirectDrawSurface7* src, const RECT& s,
                                          SDL_Surface* ws) {
  if (ws == nullptr) return DDERR_SURFACELOST;
  POINT origin{0, 0};
  // The clipper's window sets the origin when there is one, otherwise the primary's own window
  // does.
  ClientToScreen(clipper_ != nullptr && clipper_->hwnd_ != nullptr ? clipper_->hwnd_ : window_, &origin);
  // Client coordinates, clipped to the client area; the source is clipped alike.
  int left = dst.left - origin.x, top = dst.top - origin.y;
  int sx = s.left, sy = s.top;
  int w = RectWidth(s), h = RectHeight(s);
  // With the target at x 90, the client area at x 100 and a width of 50, left is -10: the source
  // starts 10 pixels further right, 40 remain, and left becomes 0.
  if (left < 0) {
    sx -= left;
    w += left;
    left = 0;
  }
  if (top < 0) {
    sy -= top;
    h += top;
    top = 0;
  }
  w = std::min(w, ws->w - left);
  h = std::min(h, ws->h - top);
  if (w <= 0 || h <= 0) return DD_OK;

  // Read once, before any pixel is copied. SetShown gets this same value, so an exposure that
  // arrives during the blit is not counted as shown.
  const uint32_t exposures = window_->exposures.load();
  // Tested after clipping, so a source that is partly outside the window does not count as whole.
  const bool whole = sx == 0 && sy == 0 && w == src->width_ && h == src->height_;
  const RECT place{left, top, left + w, top + h};
  // The source can use the window's memory as its own only if size, pixel format and pitch all
  // agree.
  const bool in_window = whole && left == 0 && top == 0 && src->bits_ == 32 &&
                         ws->format->format == SDL_PIXELFORMAT_RGB888 && w == ws->w && h == ws->h &&
                         src->pitch_ == ws->pitch;
  if (in_window && !drawing_.Draws(src)) {
    // The source draws in the window surface from now on; nothing else draws there, and it
    // nowhere else.
    IDirectDraw7::EndDrawingIn(window_);
    if (src->drawing_in_ != nullptr) src->drawing_in_->End();
    drawing_.Begin(window_, number_, ws, src);
  }
  // Asked again after Begin: if the source does not draw in the window after all, the copying path
  // below takes over.
  if (in_window && drawing_.Draws(src)) {
    // The source draws in the window surface: show what was drawn since the last present.
    SDL_Rect rects[GdiDamage::kMaxRects];
    int count = 0;
    if (!window_->surface.Shows(exposures) || src->damaged_all_) {
      rects[count++] = SDL_Rect{0, 0, w, h};
    } else {
      for (int i = 0; i < src->damage_.count; ++i) {
        const RECT& r = src->damage_.rects[i];
        const int x0 = std::max<int>(r.left, 0), y0 = std::max<int>(r.top, 0);
        const int x1 = std::min<int>(r.right, w), y1 = std::min<int>(r.bottom, h);
        if (x0 < x1 && y0 < y1) rects[count++] = SDL_Rect{x0, y0, x1 - x0, y1 - y0};
      }
      count = JoinClose(rects, count);
    }
    window_->surface.SetHeld(src->id_, place);
    if (count > 0) {
      const HRESULT result = Present(ws, rects, count);
      if (result != DD_OK) return result;
    }
    // Cleared only after a successful present, so a failed one leaves the damage for the next
    // blit.
    src->damage_.count = 0;
    src->damaged_all_ = false;
    window_->surface.SetShown(exposures);
    return DD_OK;
  }
  IDirectDraw7::EndDrawingIn(window_);  // anything else writes the window surface

  HRESULT result = DD_OK;
  SDL_Rect rects[kMaxPresentRects];
  int count = 0;
  // The whole source at the place of the last whole blit of the same source: the window surface
  // holds its pixels but where they have changed since.
  const bool known = whole && !src->damaged_all_ && window_->surface.Holds(src->id_, place);
  if (ws->format->format == SDL_PIXELFORMAT_RGB888 && src->bits_ == 32) {
    // The common case: same format. Only the pixels that differ are copied, and only their rows
    // are presented.
    uint8_t* to = static_cast<uint8_t*>(ws->pixels);
    const int to_pitch = ws->pitch;
    if (known) {
      // Recorded damage may reach past the surface, so each rectangle is clipped before its pixels
      // are compared.
      for (int i = 0; i < src->damage_.count; ++i) {
        const RECT& r = src->damage_.rects[i];
        const int x0 = std::max<int>(r.left, 0), y0 = std::max<int>(r.top, 0);
        const int x1 = std::min<int>(r.right, w), y1 = std::min<int>(r.bottom, h);
        if (x0 >= x1 || y0 >= y1) continue;
        // A known blit is a whole one, so sx and sy are 0 and x0, y0 address the source directly.
        CopyChanged(to, to_pitch, src->pixels_ + static_cast<ptrdiff_t>(y0) * src->pitch_ + x0 * 4,
                    src->pitch_, x1 - x0, y1 - y0, left + x0, top + y0, rects, count, kMaxPresentRects);
      }
    } else {
      CopyChanged(to, to_pitch, src->pixels_ + static_cast<ptrdiff_t>(sy) * src->pitch_ + sx * 4, src->pitch_,
                  w, h, left, top, rects, count, kMaxPresentRects);
    }
  } else {
    // Another window format: SDL converts.
    SDL_Surface* from =
        SDL_CreateRGBSurfaceWithFormatFrom(src->pixels_, src->width_, src->height_, src->bits_, src->pitch_,
                                           src->bits_ == 32 ? SDL_PIXELFORMAT_RGB888 : SDL_PIXELFORMAT_BGR24);
    SDL_Rect sr{sx, sy, w, h};
    SDL_Rect dr{left, top, w, h};
    if (from == nullptr || SDL_BlitSurface(from, &sr, ws, &dr) != 0) result = DDERR_GENERIC;
    if (from != nullptr) SDL_FreeSurface(from);
    rects[0] = SDL_Rect{left, top, w, h};
    count = 1;
  }
  const bool shown = window_->surface.Shows(exposures);
  if (result == DD_OK && whole) {
    window_->surface.SetHeld(src->id_, place);
    src->damage_.count = 0;
    src->damaged_all_ = false;
  } else {
    window_->surface.SetHeld(0, place);  // the window surface holds parts of several sources now
  }
  if (!shown) {
    // The window's pixels are not known to be the surface's: show the whole blit.
    rects[0] = SDL_Rect{left, top, w, h};
    count = 1;
  }
  // A count of 0 means that no pixel differed and the window already shows the surface, so SDL is
  // not called.
  if (result == DD_OK && count > 0) {
    result = Present(ws, rects, count);
    if (result != DD_OK) return result;
    window_->surface.SetShown(exposures);
  }
  return result;
}

// Sends rectangles in window surface coordinates to the screen. After a failure both callers
// return at once and leave ws alone.
HRESULT IDirectDrawSurface7::Present(SDL_Surface* ws, const SDL_Rect* rects, int count) {
  if (SDL_UpdateWindowSurfaceRects(window_->sdl, rects, count) != 0) {
    // SDL no longer takes this surface: the window's owner lets go of it, the primary is lost.
    window_->surface.Refused(number_);
    return DDERR_SURFACELOST;
  }
  drawing_.Presented(ws, rects, count);
  return DD_OK;
}

// --- DirectDraw object ---------------------------------------------------------------------------

IDirectDraw7::~IDirectDraw7() {
  // Leaves the list so that the window hooks and ShownSurface cannot reach a deleted object.
  for (IDirectDraw7** p = &g_objects; *p != nullptr; p = &(*p)->next_object_) {
    if (*p == this) {
      *p = next_object_;
      break;
    }
  }
  // Surfaces still alive lose their owner and refuse further blits; back buffers drawing in a
  // window take their pixels back.
  for (IDirectDrawSurface7* s = surfaces_; s != nullptr;) {
    IDirectDrawSurface7* next = s->next_;
    s->drawing_.End();
    // With no owner, the surface's destructor later skips the unlinking, which would otherwise
    // follow a pointer to this deleted object.
    s->owner_ = nullptr;
    s->next_ = nullptr;
    s = next;
  }
}

ULONG IDirectDraw7::AddRef() { return ++refs_; }

ULONG IDirectDraw7::Release() {
  ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

// Only remembers the window for primaries created later; existing ones keep the window they were
// made with.
HRESULT IDirectDraw7::SetCooperativeLevel(HWND hwnd, DWORD flags) {
  if (flags != DDSCL_NORMAL) return DDERR_UNSUPPORTED;
  if (!IsLiveWindow(hwnd) || hwnd->sdl == nullptr) return DDERR_INVALIDPARAMS;
  hwnd_ = hwnd;
  return DD_OK;
}

// The object keeps no record of the clipper. WindowDestroyed finds it only through a primary that
// it is attached to.
HRESULT IDirectDraw7::CreateClipper(DWORD, IDirectDrawClipper** clipper, IUnknown* outer) {
  if (clipper == nullptr || outer != nullptr) return DDERR_INVALIDPARAMS;
  *clipper = new (std::nothrow) IDirectDrawClipper();
  return *clipper != nullptr ? DD_OK : DDERR_OUTOFMEMORY;
}

// Creates either a primary for the cooperative window or a zeroed off-screen surface of 24 or 32
// bits. Surfaces take no reference on this object; its destructor cuts them loose instead.
HRESULT IDirectDraw7::CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface7** surface, IUnknown* outer) {
  if (surface == nullptr) return DDERR_INVALIDPARAMS;
  *surface = nullptr;
  if (desc == nullptr || desc->dwSize != sizeof(DDSURFACEDESC2) || outer != nullptr ||
      (desc->dwFlags & DDSD_CAPS) == 0)
    return DDERR_INVALIDPARAMS;

  if ((desc->ddsCaps.dwCaps & DDSCAPS_PRIMARYSURFACE) != 0) {
    if (hwnd_ == nullptr) return DDERR_NOCOOPERATIVELEVELSET;
    // Shared-memory presents; a GPU-less machine pays many milliseconds per present otherwise.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    uint32_t number = 0;
    SDL_Surface* window_surface = hwnd_->surface.Fetch(&number);
    if (window_surface == nullptr) return DDERR_GENERIC;
    auto* s = new (std::nothrow) IDirectDrawSurface7();
    if (s == nullptr) return DDERR_OUTOFMEMORY;
    s->primary_ = true;
    s->window_ = hwnd_;
    // Lost compares this number with the window's current one to notice that the surface was
    // replaced.
    s->number_ = number;
    s->width_ = window_surface->w;
    s->height_ = window_surface->h;
    s->pitch_ = window_surface->pitch;
    s->bits_ = window_surface->format->BitsPerPixel;
    s->owner_ = this;
    s->next_ = surfaces_;
    surfaces_ = s;
    *surface = s;
    return DD_OK;
  }

  if ((desc->dwFlags & (DDSD_WIDTH | DDSD_HEIGHT)) != (DDSD_WIDTH | DDSD_HEIGHT)) return DDERR_INVALIDPARAMS;
  // The limit also keeps sizes within int: the largest pitch is 16384 * 4 + 64 = 65600 bytes, and
  // 16384 such rows make 1074790400 bytes.
  if (desc->dwWidth == 0 || desc->dwHeight == 0 || desc->dwWidth > kMaxSide || desc->dwHeight > kMaxSide)
    return DDERR_INVALIDPARAMS;
  int bits = 32;
  if ((desc->dwFlags & DDSD_PIXELFORMAT) != 0) {
    const DDPIXELFORMAT& pf = desc->ddpfPixelFormat;
    if (pf.dwSize != sizeof(DDPIXELFORMAT) || pf.dwFlags != DDPF_RGB || pf.dwFourCC != 0 ||
        (pf.dwRGBBitCount != 24 && pf.dwRGBBitCount != 32) || pf.dwRBitMask != kRedMask ||
        pf.dwGBitMask != kGreenMask || pf.dwBBitMask != kBlueMask || pf.dwRGBAlphaBitMask != 0)
      return DDERR_INVALIDPIXELFORMAT;
    bits = static_cast<int>(pf.dwRGBBitCount);
  }
  const int width = static_cast<int>(desc->dwWidth);
  const int height = static_cast<int>(desc->dwHeight);
  int pitch = width * (bits / 8);
  // A caller may ask for up to 64 bytes of padding per row. At 24 bits and width 101 a row needs
  // 303 bytes, so 303 to 367 are accepted; without the flag the rows are packed at 303.
  if ((desc->dwFlags & DDSD_PITCH) != 0) {
    if (desc->lPitch < pitch || desc->lPitch > pitch + 64) return DDERR_INVALIDPARAMS;
    pitch = desc->lPitch;
  }
  auto* s = new (std::nothrow) IDirectDrawSurface7();
  if (s == nullptr) return DDERR_OUTOFMEMORY;
  // The trailing parentheses zero the memory, so a new surface is black.
  s->memory_ = new (std::nothrow) uint8_t[static_cast<size_t>(pitch) * height]();
  s->pixels_ = s->memory_;
  if (s->pixels_ == nullptr) {
    delete s;
    return DDERR_OUTOFMEMORY;
  }
  s->width_ = width;
  s->height_ = height;
  s->pitch_ = pitch;
  s->bits_ = bits;
  s->id_ = ++g_surface_ids;
  s->damage_.changes = s->id_ << 32;  // never the count of an earlier surface at this address
  s->owner_ = this;
  s->next_ = surfaces_;
  surfaces_ = s;
  *surface = s;
  return DD_OK;
}

// Fetches the current window surface for each lost primary. One failure does not stop the others,
// but the call then reports an error. Off-screen surfaces keep their contents and are skipped.
HRESULT IDirectDraw7::RestoreAllSurfaces() {
  HRESULT result = DD_OK;
  for (IDirectDrawSurface7* s = surfaces_; s != nullptr; s = s->next_) {
    if (!s->primary_ || !s->Lost()) continue;
    if (s->window_ == nullptr) {  // destroyed
      result = DDERR_GENERIC;
      continue;
    }
    // The old drawing belongs to the replaced surface and must end before the new one is fetched.
    s->drawing_.End();
    // Fetch also stores the new number, after which Lost no longer reports this primary.
    SDL_Surface* window_surface = s->window_->surface.Fetch(&s->number_);
    if (window_surface == nullptr) {
      result = DDERR_GENERIC;
      continue;
    }
    // The window may have changed size, and a null target rectangle in Blt relies on these values.
    s->width_ = window_surface->w;
    s->height_ = window_surface->h;
    s->pitch_ = window_surface->pitch;
  }
  return result;
}

// SDL video must already be running. *dd is null after each failure past the first check.
HRESULT DirectDrawCreateEx(GUID* guid, void** dd, const IID& iid, IUnknown* outer) {
  if (dd == nullptr) return DDERR_INVALIDPARAMS;
  *dd = nullptr;
  if (guid != nullptr || outer != nullptr) return DDERR_INVALIDPARAMS;
  if (!SameGuid(iid, IID_IDirectDraw7)) return DDERR_NOINTERFACE;
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return DDERR_GENERIC;
  auto* object = new (std::nothrow) IDirectDraw7();
  if (object == nullptr) return DDERR_OUTOFMEMORY;
  object->next_object_ = g_objects;
  g_objects = object;
  // Each new object installs the same two functions, which serve all objects through g_objects.
  SetWindowDestroyHook(&IDirectDraw7::WindowDestroyed);
  SetWindowSurfaceHook(&IDirectDraw7::EndDrawingIn);
  *dd = object;
  return DD_OK;
}

// Ends the drawings of every primary on this window, whichever object made it. It runs before
// another writer touches the window surface, both from BltToPrimary and as the window surface
// hook.
void IDirectDraw7::EndDrawingIn(HWND hwnd) {
  for (IDirectDraw7* dd = g_objects; dd != nullptr; dd = dd->next_object_) {
    for (IDirectDrawSurface7* s = dd->surfaces_; s != nullptr; s = s->next_)
      if (s->primary_ && s->window_ == hwnd) s->drawing_.End();
  }
}

// Clears the pointers to a window that is going away: the cooperative window, the clippers
// attached to primaries, and the primaries themselves.
void IDirectDraw7::WindowDestroyed(HWND hwnd) {
  for (IDirectDraw7* dd = g_objects; dd != nullptr; dd = dd->next_object_) {
    if (dd->hwnd_ == hwnd) dd->hwnd_ = nullptr;
    for (IDirectDrawSurface7* s = dd->surfaces_; s != nullptr; s = s->next_) {
      if (!s->primary_) continue;
      // Tested before the primary's own window, because a clipper may name a different one.
      if (s->clipper_ != nullptr && s->clipper_->hwnd_ == hwnd) s->clipper_->hwnd_ = nullptr;
      if (s->window_ != hwnd) continue;
      // The window's owner let go of its surface before; a drawing still there had its memory
      // freed under it (SDL_Quit) and ends without it.
      s->drawing_.End();
      s->window_ = nullptr;  // lost for good
    }
  }
}

// Finds the surface that holds what a window shows. A source drawing in the window surface may be
// ahead of the last present, so the drawing's shown copy is preferred when there is one.
SDL_Surface* ShownSurface(SDL_Window* window) {
  HWND hwnd = nullptr;
  for (IDirectDraw7* dd = g_objects; dd != nullptr && hwnd == nullptr; dd = dd->next_object_) {
    for (IDirectDrawSurface7* s = dd->surfaces_; s != nullptr; s = s->next_)
      if (s->primary_ && s->window_ != nullptr && s->window_->sdl == window) hwnd = s->window_;
  }
  if (hwnd == nullptr) return SDL_GetWindowSurface(window);  // no primary: nobody holds it
  for (IDirectDraw7* dd = g_objects; dd != nullptr; dd = dd->next_object_) {
    for (IDirectDrawSurface7* s = dd->surfaces_; s != nullptr; s = s->next_) {
      if (!s->primary_ || s->window_ != hwnd || s->drawing_.Back() == nullptr) continue;
      if (s->drawing_.ShownCopy() != nullptr) return s->drawing_.ShownCopy();
    }
  }
  uint32_t number = 0;
  // A primary exists, so the surface is asked from the window that keeps it; the number is not
  // needed here.
  return hwnd->surface.Fetch(&number);
}
