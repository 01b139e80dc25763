// DirectDraw layer: the DirectDraw 7 object, surfaces and clipper over SDL2.
//
// Porting from Windows:
//   DirectDrawCreateEx                -> one IDirectDraw7 object (IID_IDirectDraw7 only)
//   IDirectDraw7::SetCooperativeLevel -> DDSCL_NORMAL only: remembers the window
//   IDirectDraw7::CreateSurface       -> primary: the SDL window's surface; others: plain memory
//   IDirectDraw7::CreateClipper, IDirectDrawClipper::SetHWnd, SetClipper -> binds a window
//   IDirectDraw7::RestoreAllSurfaces  -> gives each lost primary the window surface in force
//   IDirectDrawSurface7::Lock/Unlock  -> the surface's memory (system-memory surfaces only)
//   IDirectDrawSurface7::GetDC/ReleaseDC -> a context of the GDI layer on the surface's pixels
//   IDirectDrawSurface7::Blt          -> copy of equal-sized rectangles, DDBLT_KEYSRC honoured
//   IDirectDrawSurface7::SetColorKey  -> DDCKEY_SRCBLT only
//
// Differences on Linux:
//   - The display format is 32 bits, B, G, R, X in memory (red 0xFF0000, green 0xFF00, blue 0xFF,
//     no alpha); the only other format is 24-bit B, G, R. Source colour keys compare the colour
//     bits only (the X byte is ignored).
//   - The primary surface is the window's client area, not the whole display: a blit to it takes a
//     destination in screen coordinates, moves it by the clipper window's client origin and clips
//     it to the client area. A primary holds no window surface, only its number from the window's
//     surface owner: a size change of the window (even one changed back), a surface fetched anew
//     for another primary or by ShownSurface, and the end of the window or of SDL's video lose it
//     (DDERR_SURFACELOST) until RestoreAllSurfaces, which takes the surface in force. Presents go
//     through SDL's shared-memory framebuffer (SDL_HINT_FRAMEBUFFER_ACCELERATION "0"), not a
//     renderer.
//   - The back buffer draws straight in the window: a 32-bit system-memory surface of the window
//     surface's size and pitch, blitted whole to the primary at the client origin, takes the
//     window surface's memory as its pixels from that present on, and later presents of it send
//     only the rectangles drawn since (its damage). Any other write of the window surface (another
//     source, a partial or offset blit, a lost or recreated window surface) and the release of
//     the primary, the surface, the DirectDraw object or the window first give the surface its
//     own memory back, with its pixels (a device context still out draws there
//     from then on). A lock of such a surface must not be held across those. After SDL_Quit
//     under it, the surface has its own memory back at its next call, with the pixels it had
//     before it drew in the window (a context still out across SDL_Quit must not be drawn on).
//   - Blits do not stretch (DDERR_UNSUPPORTED) and between system-memory surfaces need equal
//     formats; rectangles must lie inside their surfaces (DDERR_INVALIDRECT), except the
//     primary's, which is clipped. Blits never draw asynchronously, so DDERR_WASSTILLDRAWING
//     never comes back.
//   - A surface that is locked or has a device context out is busy: Lock, GetDC and Blt on it
//     give DDERR_SURFACEBUSY until Unlock or ReleaseDC.
//   - DDSURFACEDESC2 and DDPIXELFORMAT are checked by their size fields, which must hold
//     sizeof of the record on this platform.
#pragma once

#include <cstdint>

#include "platform/ddraw/window_drawing.h"
#include "platform/gdi/gdi.h"
#include "platform/types/win_types.h"

struct SDL_Rect;
struct SDL_Surface;
struct SDL_Window;

using HRESULT = int32_t;
using ULONG = uint32_t;
using HANDLE = void*;

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
static_assert(sizeof(GUID) == 16);
using IID = GUID;

extern const IID IID_IDirectDraw7;

constexpr HRESULT MakeDDResult(uint32_t code) { return static_cast<HRESULT>(0x88760000u | code); }

constexpr HRESULT DD_OK = 0;
constexpr HRESULT DDERR_UNSUPPORTED = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT DDERR_GENERIC = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT DDERR_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT DDERR_INVALIDPARAMS = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT DDERR_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT DDERR_INVALIDOBJECT = MakeDDResult(130);
constexpr HRESULT DDERR_INVALIDPIXELFORMAT = MakeDDResult(145);
constexpr HRESULT DDERR_INVALIDRECT = MakeDDResult(150);
constexpr HRESULT DDERR_NOCOLORKEY = MakeDDResult(215);
constexpr HRESULT DDERR_NOCOOPERATIVELEVELSET = MakeDDResult(212);
constexpr HRESULT DDERR_SURFACEBUSY = MakeDDResult(430);
constexpr HRESULT DDERR_SURFACELOST = MakeDDResult(450);
constexpr HRESULT DDERR_WASSTILLDRAWING = MakeDDResult(540);
constexpr HRESULT DDERR_NOTLOCKED = MakeDDResult(584);
constexpr HRESULT DDERR_NODC = MakeDDResult(586);

// SetCooperativeLevel.
constexpr DWORD DDSCL_NORMAL = 0x00000008;

// DDSURFACEDESC2::dwFlags.
constexpr DWORD DDSD_CAPS = 0x00000001;
constexpr DWORD DDSD_HEIGHT = 0x00000002;
constexpr DWORD DDSD_WIDTH = 0x00000004;
constexpr DWORD DDSD_PITCH = 0x00000008;
constexpr DWORD DDSD_PIXELFORMAT = 0x00001000;
constexpr DWORD DDSD_LPSURFACE = 0x00000800;

// DDSCAPS2::dwCaps.
constexpr DWORD DDSCAPS_OFFSCREENPLAIN = 0x00000040;
constexpr DWORD DDSCAPS_PRIMARYSURFACE = 0x00000200;
constexpr DWORD DDSCAPS_SYSTEMMEMORY = 0x00000800;

// DDPIXELFORMAT::dwFlags.
constexpr DWORD DDPF_RGB = 0x00000040;

// Lock.
constexpr DWORD DDLOCK_WAIT = 0x00000001;

// Blt.
constexpr DWORD DDBLT_KEYSRC = 0x00008000;
constexpr DWORD DDBLT_WAIT = 0x01000000;

// SetColorKey.
constexpr DWORD DDCKEY_SRCBLT = 0x00000008;

struct DDCOLORKEY {
  DWORD dwColorSpaceLowValue;
  DWORD dwColorSpaceHighValue;
};
static_assert(sizeof(DDCOLORKEY) == 8);

struct DDPIXELFORMAT {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwFourCC;
  DWORD dwRGBBitCount;
  DWORD dwRBitMask;
  DWORD dwGBitMask;
  DWORD dwBBitMask;
  DWORD dwRGBAlphaBitMask;
};
static_assert(sizeof(DDPIXELFORMAT) == 32);
static_assert(offsetof(DDPIXELFORMAT, dwRGBAlphaBitMask) == 28);

struct DDSCAPS2 {
  DWORD dwCaps;
  DWORD dwCaps2;
  DWORD dwCaps3;
  DWORD dwCaps4;
};
static_assert(sizeof(DDSCAPS2) == 16);

struct DDSURFACEDESC2 {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwHeight;
  DWORD dwWidth;
  LONG lPitch;
  DWORD dwBackBufferCount;
  DWORD dwMipMapCount;
  DWORD dwAlphaBitDepth;
  DWORD dwReserved;
  void* lpSurface;
  DDCOLORKEY ddckCKDestOverlay;
  DDCOLORKEY ddckCKDestBlt;
  DDCOLORKEY ddckCKSrcOverlay;
  DDCOLORKEY ddckCKSrcBlt;
  DDPIXELFORMAT ddpfPixelFormat;
  DDSCAPS2 ddsCaps;
  DWORD dwTextureStage;
};

// Blit effects; no effect is offered, the record is accepted and ignored.
struct DDBLTFX {
  DWORD dwSize;
};

struct IUnknown;
class IDirectDraw7;
class IDirectDrawSurface7;

class IDirectDrawClipper {
 public:
  HRESULT SetHWnd(DWORD flags, HWND hwnd);
  ULONG AddRef();
  ULONG Release();

 private:
  friend class IDirectDraw7;
  friend class IDirectDrawSurface7;
  IDirectDrawClipper() = default;
  ~IDirectDrawClipper() = default;
  // Reference counted: never copied.
  IDirectDrawClipper(const IDirectDrawClipper&) = delete;
  IDirectDrawClipper& operator=(const IDirectDrawClipper&) = delete;

  ULONG refs_ = 1;
  HWND hwnd_ = nullptr;
};

class IDirectDrawSurface7 {
 public:
  HRESULT Lock(RECT* rect, DDSURFACEDESC2* desc, DWORD flags, HANDLE event);
  HRESULT Unlock(RECT* rect);
  HRESULT GetDC(HDC* hdc);
  HRESULT ReleaseDC(HDC hdc);
  HRESULT Blt(RECT* dst_rect, IDirectDrawSurface7* src, RECT* src_rect, DWORD flags, DDBLTFX* fx);
  HRESULT SetColorKey(DWORD flags, DDCOLORKEY* key);
  HRESULT SetClipper(IDirectDrawClipper* clipper);
  ULONG AddRef();
  ULONG Release();

 private:
  friend class IDirectDraw7;
  IDirectDrawSurface7() = default;
  ~IDirectDrawSurface7();
  // Reference counted: never copied.
  IDirectDrawSurface7(const IDirectDrawSurface7&) = delete;
  IDirectDrawSurface7& operator=(const IDirectDrawSurface7&) = delete;

  friend SDL_Surface* ShownSurface(SDL_Window* window);
  friend class WindowDrawing;
  HRESULT BltToPrimary(const RECT& dst, IDirectDrawSurface7* src, const RECT& src_rect,
                       SDL_Surface* window_surface);
  bool Busy() const { return locked_ || hdc_ != nullptr; }
  // Primary: its window surface is no longer the one in force (a look at the window's owner).
  bool Lost();
  // System memory drawing in a window: a look whether that window's surface is still in force,
  // before the pixels are touched (ends the drawing when it is not).
  void CheckWindow();
  // Primary: shows rects of the window surface.
  HRESULT Present(SDL_Surface* window_surface, const SDL_Rect* rects, int count);

  ULONG refs_ = 1;
  IDirectDraw7* owner_ = nullptr;
  IDirectDrawSurface7* next_ = nullptr;  // in the owner's list of surfaces
  bool primary_ = false;
  HWND window_ = nullptr;  // primary: the cooperative window; null once destroyed
  uint32_t number_ = 0;    // primary: the number of its window surface (the window's owner's)
  // Primary: the back buffer drawing in the window surface, if any. What the window shows is the
  // window's surface owner's, shared by all its primaries.
  WindowDrawing drawing_;
  // System memory: where the pixels may have changed since the last blit of the whole surface to
  // the primary (GDI calls on its context, blits into it); everything after creation or a Lock.
  uint64_t id_ = 0;
  GdiDamage damage_{};
  bool damaged_all_ = true;
  // System memory: the pixels, memory_ (owned, kept for the surface's life) or, while drawing_in_
  // is set, that drawing's window surface.
  uint8_t* pixels_ = nullptr;
  uint8_t* memory_ = nullptr;
  WindowDrawing* drawing_in_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  int pitch_ = 0;
  int bits_ = 0;  // 24 or 32
  bool locked_ = false;
  HDC hdc_ = nullptr;
  bool has_key_ = false;
  DDCOLORKEY key_{};
  IDirectDrawClipper* clipper_ = nullptr;
};

class IDirectDraw7 {
 public:
  HRESULT SetCooperativeLevel(HWND hwnd, DWORD flags);
  HRESULT CreateSurface(DDSURFACEDESC2* desc, IDirectDrawSurface7** surface, IUnknown* outer);
  HRESULT CreateClipper(DWORD flags, IDirectDrawClipper** clipper, IUnknown* outer);
  HRESULT RestoreAllSurfaces();
  ULONG AddRef();
  ULONG Release();

 private:
  friend class IDirectDrawSurface7;
  friend HRESULT DirectDrawCreateEx(GUID*, void**, const IID&, IUnknown*);
  IDirectDraw7() = default;
  ~IDirectDraw7();
  // Reference counted: never copied.
  IDirectDraw7(const IDirectDraw7&) = delete;
  IDirectDraw7& operator=(const IDirectDraw7&) = delete;

  friend SDL_Surface* ShownSurface(SDL_Window* window);
  // Run by DestroyWindow before the SDL window goes: its primaries and clippers forget it.
  static void WindowDestroyed(HWND hwnd);
  // Before anything else writes a window's surface, and before its owner lets go of it (the
  // window surface hook): every drawing in it ends.
  static void EndDrawingIn(HWND hwnd);

  ULONG refs_ = 1;
  HWND hwnd_ = nullptr;
  IDirectDrawSurface7* surfaces_ = nullptr;
  IDirectDraw7* next_object_ = nullptr;  // in the list of all DirectDraw objects
};

// guid: null for the default display driver. iid must be IID_IDirectDraw7; outer must be null.
HRESULT DirectDrawCreateEx(GUID* guid, void** dd, const IID& iid, IUnknown* outer);

// The picture that a window shows, as its presents left it, for reading (tests, screenshots):
// with SDL's offscreen and dummy drivers a copy while a back buffer draws in the window surface,
// otherwise the window surface in force (taken anew, through the window's owner, when there is
// none: the window's primaries are lost then). Null without one; valid until the next DirectDraw
// or window call.
SDL_Surface* ShownSurface(SDL_Window* window);
