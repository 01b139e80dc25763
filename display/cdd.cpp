/*
 * Drives the DirectDraw drawing path of the display through one process-wide object that every
 * surface is created from. Pictures are composed in a system-memory back buffer: frames are
 * stretched in through GDI device contexts, sprites are blitted in, and Screen then copies the
 * result to the window. CreateDirectDraw has to succeed before one of the Create methods can, and
 * each of those fills an object once, refusing it until Release has emptied it. Every Create
 * method ends its surface set-up with ReadSurfaceInfo, whose stored size later bounds what Screen
 * and Copy read.
 */
#include "display/cdd.h"

#include <algorithm>
#include <cstring>

#include "platform/gdi/gdi.h"
#include "platform/window/window.h"

namespace {

IDirectDraw7* g_ddraw = nullptr;

// Our blits never report DDERR_WASSTILLDRAWING; the retry is bounded all the same.
constexpr int kMaxStillDrawing = 100;

// A description record as DirectDraw takes it: zeroed, with its size set.
DDSURFACEDESC2 EmptyDesc() {
  DDSURFACEDESC2 desc;
  std::memset(&desc, 0, sizeof(desc));
  desc.dwSize = sizeof(DDSURFACEDESC2);
  return desc;
}

HRESULT Restore() { return g_ddraw != nullptr ? g_ddraw->RestoreAllSurfaces() : DDERR_INVALIDOBJECT; }

}  // namespace

int CreateDirectDraw() {
  return DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&g_ddraw), IID_IDirectDraw7, nullptr) == DD_OK
             ? 1
             : 0;
}

// Clearing the pointer makes a second call harmless and makes later Create calls return 0 instead
// of using a dead object.
void ReleaseDirectDraw() {
  if (g_ddraw != nullptr) {
    g_ddraw->Release();
    g_ddraw = nullptr;
  }
}

CDD::CDD()
    : primary(nullptr),
      surface(nullptr),
      hwnd(nullptr),
      window_rect{0, 0, 0, 0},
      client_rect{0, 0, 0, 0},
      screen_rect{0, 0, 0, 0},
      hdc(nullptr),
      bits(nullptr),
      width(0),
      height(0),
      bit_count(0),
      pitch(0),
      alpha_mask(0),
      red_mask(0),
      green_mask(0),
      blue_mask(0) {}

CDD::~CDD() { Release(); }

// Can be called repeatedly, and the destructor relies on that. Only the two surface pointers are
// reset: size, masks and rectangles keep their last values until the next creation.
void CDD::Release() {
  if (surface != nullptr) {
    surface->Release();
    surface = nullptr;
  }
  if (primary != nullptr) {
    primary->Release();
    primary = nullptr;
  }
}

// Locks the surface only to have it describe itself. Returns 0 just for a missing surface; when
// the lock fails the result is still 1 and the fields are zero, which Screen takes as "size
// unknown".
int CDD::ReadSurfaceInfo() {
  if (surface == nullptr) return 0;
  DDSURFACEDESC2 desc = EmptyDesc();
  if (surface->Lock(nullptr, &desc, 0, nullptr) != DD_OK) {
    width = height = bit_count = 0;
    pitch = 0;
    alpha_mask = red_mask = green_mask = blue_mask = 0;
    return 1;
  }
  width = desc.dwWidth;
  height = desc.dwHeight;
  bit_count = desc.ddpfPixelFormat.dwRGBBitCount;
  // Bytes from one row to the next, as the surface reports it. Rows may be padded, so step by this
  // value and not by width times pixel size.
  pitch = desc.lPitch;
  alpha_mask = desc.ddpfPixelFormat.dwRGBAlphaBitMask;
  red_mask = desc.ddpfPixelFormat.dwRBitMask;
  green_mask = desc.ddpfPixelFormat.dwGBitMask;
  blue_mask = desc.ddpfPixelFormat.dwBBitMask;
  surface->Unlock(nullptr);
  return 1;
}

// On success bits points at the first row and holds until Unlock. On failure bits is left
// untouched, so the result must be checked first.
int CDD::Lock() {
  if (surface == nullptr) return 0;
  DDSURFACEDESC2 desc = EmptyDesc();
  if (surface->Lock(nullptr, &desc, 0, nullptr) != DD_OK) return 0;
  bits = static_cast<uint8_t*>(desc.lpSurface);
  return 1;
}

void CDD::Unlock() {
  if (surface != nullptr) {
    surface->Unlock(nullptr);
    bits = nullptr;
  }
}

// The context is kept in hdc because ReleaseDC takes no argument and hands back that one; hold one
// at a time.
HDC CDD::GetDC() {
  if (surface == nullptr) return nullptr;
  surface->GetDC(&hdc);
  return hdc;
}

void CDD::ReleaseDC() {
  if (surface != nullptr) {
    surface->ReleaseDC(hdc);
    hdc = nullptr;
  }
}

// Fills two views of the same area: client_rect starts at 0,0 and addresses the back buffer,
// screen_rect addresses the primary surface, which uses desktop coordinates. A 1024x744 client
// area at 100,50 gives a screen_rect of 100,50,1124,794.
void CDD::RefreshRects() {
  GetWindowRect(hwnd, &window_rect);
  GetClientRect(hwnd, &client_rect);
  GetClientRect(hwnd, &screen_rect);
  POINT top_left{screen_rect.left, screen_rect.top};
  POINT bottom_right{screen_rect.right, screen_rect.bottom};
  ClientToScreen(hwnd, &top_left);
  ClientToScreen(hwnd, &bottom_right);
  screen_rect = RECT{top_left.x, top_left.y, bottom_right.x, bottom_right.y};
}

int CDD::Screen() {
  if (primary == nullptr || surface == nullptr) return 0;
  for (int attempt = 0; attempt < kMaxStillDrawing; ++attempt) {
    // Read again on each attempt, so the picture follows a window that has moved.
    RefreshRects();
    // The back buffer keeps the size it was made with: a window resized since shows it at the
    // client origin, as far as it reaches.
    RECT from = client_rect;
    if (width != 0 && height != 0) {
      from.right = std::min<LONG>(from.right, static_cast<LONG>(width));
      from.bottom = std::min<LONG>(from.bottom, static_cast<LONG>(height));
    }
    // Built with the size of the clamped source, so nothing is scaled. With a 1024x744 buffer and
    // a client area grown to 1200x800, 1024x744 pixels are copied and the rest of the window is
    // not touched.
    RECT to{screen_rect.left, screen_rect.top, screen_rect.left + from.right - from.left,
            screen_rect.top + from.bottom - from.top};
    HRESULT result = primary->Blt(&to, surface, &from, DDBLT_WAIT, nullptr);
    // This picture is dropped, not blitted again; the next call shows the buffer.
    if (result == DDERR_SURFACELOST) {
      Restore();
      return 1;
    }
    if (result != DDERR_WASSTILLDRAWING) return 1;
  }
  return 1;
}

// Does not test its own surface: both callers do that first. The target takes the source's size,
// so a source of 10,20,42,52 drawn at 100,200 covers 100,200,132,232.
HRESULT CDD::SpriteBlt(CDD* sprite, const RECT* src, int x, int y, DWORD flags) {
  if (sprite == nullptr || sprite->surface == nullptr || src == nullptr) return DDERR_INVALIDPARAMS;
  RECT from = *src;
  RECT to{x, y, x + (src->right - src->left), y + (src->bottom - src->top)};
  // Starting from the busy code lets the loop run its first blit. If all attempts are busy, that
  // code is returned.
  HRESULT result = DDERR_WASSTILLDRAWING;
  for (int attempt = 0; attempt < kMaxStillDrawing && result == DDERR_WASSTILLDRAWING; ++attempt) {
    result = surface->Blt(&to, sprite->surface, &from, flags, nullptr);
  }
  if (result == DDERR_SURFACELOST) return Restore();
  return result;
}

// Source pixels equal to the key set by CreateSprite are skipped, which leaves the background
// visible. Returns 1 for success.
int CDD::Sprite(CDD* sprite, const RECT* src, int x, int y) {
  if (primary == nullptr || surface == nullptr) return 0;
  return SpriteBlt(sprite, src, x, y, DDBLT_WAIT | DDBLT_KEYSRC) == DD_OK ? 1 : 0;
}

// Copies the whole rectangle, key-coloured pixels included. Returns the raw DirectDraw code, so
// success is DD_OK, which is zero, unlike Sprite.
int CDD::Sprite2(CDD* sprite, const RECT* src, int x, int y) {
  // Nothing to draw on: an error code, so the caller can tell it from a blit.
  if (primary == nullptr || surface == nullptr) return DDERR_INVALIDOBJECT;
  return SpriteBlt(sprite, src, x, y, DDBLT_WAIT);
}

int CDD::Copy(CDD* frame, int x, int y) {
  if (surface == nullptr || frame == nullptr || frame->surface == nullptr) return 0;
  HDC dst = nullptr;
  if (surface->GetDC(&dst) != DD_OK || dst == nullptr) return 1;
  HDC src = nullptr;
  if (frame->surface->GetDC(&src) != DD_OK || src == nullptr) {
    // The first context must go back on this path too, since a surface stays locked while its
    // context is held.
    surface->ReleaseDC(dst);
    return 1;
  }
  // From a frame 1280 wide only the left 640 columns are shown; any other width is used whole. The
  // target is fixed at 640x480, so a 1280x480 frame shows its left half unscaled and a 320x240
  // frame is doubled.
  const int src_width = frame->width == 1280 ? 640 : static_cast<int>(frame->width);
  StretchBlt(dst, x, y, 640, 480, src, 0, 0, src_width, static_cast<int>(frame->height), SRCCOPY);
  frame->surface->ReleaseDC(src);
  surface->ReleaseDC(dst);
  return 1;
}

int CDD::Copy2(CDD* frame, const RECT* src, const RECT* dst) {
  if (surface == nullptr || frame == nullptr || frame->surface == nullptr) return 0;
  if (src == nullptr || dst == nullptr) return 0;
  HDC to = nullptr;
  if (surface->GetDC(&to) != DD_OK || to == nullptr) return 1;
  HDC from = nullptr;
  if (frame->surface->GetDC(&from) != DD_OK || from == nullptr) {
    surface->ReleaseDC(to);
    return 1;
  }
  // When shrinking, this mode drops surplus rows and columns. GDI's default mode would combine
  // them with AND and darken the picture.
  SetStretchBltMode(to, COLORONCOLOR);
  StretchBlt(to, dst->left, dst->top, dst->right - dst->left, dst->bottom - dst->top, from, src->left,
             src->top, src->right - src->left, src->bottom - src->top, SRCCOPY);
  frame->surface->ReleaseDC(from);
  surface->ReleaseDC(to);
  return 1;
}

// Needs an empty object. Failures after the primary surface exists release it again, so the object
// is empty and the call can be repeated.
int CDD::CreatePrimary(HWND window, HBRUSH brush) {
  if (primary != nullptr || surface != nullptr) return 0;
  if (g_ddraw == nullptr) return 0;
  hwnd = window;
  RefreshRects();
  // DirectDraw refuses to create surfaces until the cooperative level is set.
  if (g_ddraw->SetCooperativeLevel(hwnd, DDSCL_NORMAL) != DD_OK) return 0;

  DDSURFACEDESC2 desc = EmptyDesc();
  desc.dwFlags = DDSD_CAPS;
  desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  if (g_ddraw->CreateSurface(&desc, &primary, nullptr) != DD_OK) {
    primary = nullptr;
    return 0;
  }
  IDirectDrawClipper* clipper = nullptr;
  if (g_ddraw->CreateClipper(0, &clipper, nullptr) != DD_OK || clipper == nullptr) {
    primary->Release();
    primary = nullptr;
    return 0;
  }
  // The primary surface spans the desktop; the clipper confines blits to the visible part of this
  // window. SetClipper takes its own reference, so the local one is released.
  clipper->SetHWnd(0, hwnd);
  primary->SetClipper(clipper);
  clipper->Release();

  desc = EmptyDesc();
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  desc.dwWidth = static_cast<DWORD>(client_rect.right - client_rect.left);
  desc.dwHeight = static_cast<DWORD>(client_rect.bottom - client_rect.top);
  desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
  if (g_ddraw->CreateSurface(&desc, &surface, nullptr) != DD_OK) {
    surface = nullptr;
    primary->Release();
    primary = nullptr;
    return 0;
  }
  ReadSurfaceInfo();

  HDC dc = nullptr;
  if (surface->GetDC(&dc) == DD_OK && dc != nullptr) {
    SelectObject(dc, brush);
    Rectangle(dc, client_rect.left, client_rect.top, client_rect.right, client_rect.bottom);
    surface->ReleaseDC(dc);
  }
  return 1;
}

// The masks put blue in the lowest byte, so pixels lie in memory as B, G, R, the order in which
// the JPEG decoder writes its rows.
int CDD::CreateFrameSurface(uint32_t frame_width, uint32_t frame_height) {
  if (surface != nullptr || g_ddraw == nullptr) return 0;
  DDSURFACEDESC2 desc = EmptyDesc();
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT;
  desc.dwWidth = frame_width;
  desc.dwHeight = frame_height;
  desc.lPitch = static_cast<LONG>(frame_width * 3);
  desc.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
  desc.ddpfPixelFormat.dwFlags = DDPF_RGB;
  desc.ddpfPixelFormat.dwFourCC = 0;
  desc.ddpfPixelFormat.dwRGBBitCount = 24;
  desc.ddpfPixelFormat.dwRBitMask = 0x00FF0000;
  desc.ddpfPixelFormat.dwGBitMask = 0x0000FF00;
  desc.ddpfPixelFormat.dwBBitMask = 0x000000FF;
  desc.ddpfPixelFormat.dwRGBAlphaBitMask = 0;
  desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
  if (g_ddraw->CreateSurface(&desc, &surface, nullptr) != DD_OK) {
    surface = nullptr;
    return 0;
  }
  ReadSurfaceInfo();
  return 1;
}

int CDD::CreateSprite(int sprite_width, int sprite_height, HBITMAP bitmap) {
  if (surface != nullptr || g_ddraw == nullptr) return 0;
  DDSURFACEDESC2 desc = EmptyDesc();
  // No pixel format is requested, so DirectDraw gives the surface the display's format and BitBlt
  // converts the bitmap to it.
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  desc.dwWidth = static_cast<DWORD>(sprite_width);
  desc.dwHeight = static_cast<DWORD>(sprite_height);
  desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
  if (g_ddraw->CreateSurface(&desc, &surface, nullptr) != DD_OK) {
    surface = nullptr;
    return 0;
  }
  ReadSurfaceInfo();

  HDC dc = nullptr;
  if (surface->GetDC(&dc) == DD_OK && dc != nullptr) {
    HDC memory = CreateCompatibleDC(dc);
    SelectObject(memory, bitmap);
    BitBlt(dc, 0, 0, sprite_width, sprite_height, memory, 0, 0, SRCCOPY);
    DeleteDC(memory);
    surface->ReleaseDC(dc);
  }

  desc = EmptyDesc();
  if (surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr) != DD_OK) return 0;
  uint32_t top_left = 0;
  // The key is read back from the surface, not from the bitmap, so it is already in the surface's
  // own pixel format. The lock has to follow ReleaseDC above.
  std::memcpy(&top_left, desc.lpSurface, sizeof(top_left));
  surface->Unlock(nullptr);
  // Equal low and high values make the key a single colour, not a range.
  DDCOLORKEY key{top_left, top_left};
  surface->SetColorKey(DDCKEY_SRCBLT, &key);
  return 1;
}
