#include "platform/ddraw/ddraw.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "other_x_client.h"
#include "platform/gdi/gdi.h"
#include "platform/window/window.h"

namespace {

class DDrawTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    window_ = SDL_CreateWindow("ddraw test", 100, 80, 320, 200, SDL_WINDOW_SHOWN);
    ASSERT_NE(window_, nullptr);
    hwnd_.sdl = window_;
    if (kavo::test::sdl_on_x11()) {
      x_server_ = std::make_unique<kavo::test::OtherXClient>(window_);
      ASSERT_TRUE(x_server_->ok());
    }
    ASSERT_EQ(DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&dd_), IID_IDirectDraw7, nullptr), DD_OK);
  }
  void TearDown() override {
    if (dd_ != nullptr) dd_->Release();
    x_server_.reset();
    SDL_DestroyWindow(window_);
    SDL_Quit();
  }

  static DDSURFACEDESC2 Desc() {
    DDSURFACEDESC2 d;
    std::memset(&d, 0, sizeof(d));
    d.dwSize = sizeof(d);
    return d;
  }
  IDirectDrawSurface7* Plain(int w, int h, int bits = 32) {
    DDSURFACEDESC2 d = Desc();
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    d.dwWidth = w;
    d.dwHeight = h;
    d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    if (bits == 24) {
      d.dwFlags |= DDSD_PITCH | DDSD_PIXELFORMAT;
      d.lPitch = w * 3;
      d.ddpfPixelFormat = DDPIXELFORMAT{sizeof(DDPIXELFORMAT), DDPF_RGB, 0, 24, 0xFF0000, 0xFF00, 0xFF, 0};
    }
    IDirectDrawSurface7* s = nullptr;
    EXPECT_EQ(dd_->CreateSurface(&d, &s, nullptr), DD_OK);
    return s;
  }
  static void Fill(IDirectDrawSurface7* s, uint32_t colour) {
    DDSURFACEDESC2 d = Desc();
    ASSERT_EQ(s->Lock(nullptr, &d, 0, nullptr), DD_OK);
    for (DWORD y = 0; y < d.dwHeight; ++y)
      for (DWORD x = 0; x < d.dwWidth; ++x)
        std::memcpy(static_cast<uint8_t*>(d.lpSurface) + y * d.lPitch + x * 4, &colour, 4);
    s->Unlock(nullptr);
  }
  static uint32_t At(IDirectDrawSurface7* s, int x, int y) {
    DDSURFACEDESC2 d = Desc();
    uint32_t p = 0;
    if (s->Lock(nullptr, &d, 0, nullptr) != DD_OK) return 0xDEADBEEF;
    std::memcpy(&p, static_cast<uint8_t*>(d.lpSurface) + y * d.lPitch + x * 4, 4);
    s->Unlock(nullptr);
    return p & 0xFFFFFF;
  }
  // What the window shows: under a display server (x11) what the server shows, else what the
  // presents left in SDL's offscreen window.
  uint32_t WindowAt(int x, int y) {
    if (x_server_ != nullptr) return x_server_->Picture(x, y, 1, 1)[0];
    SDL_Surface* s = ShownSurface(window_);
    uint32_t p = 0;
    std::memcpy(&p, static_cast<uint8_t*>(s->pixels) + y * s->pitch + x * 4, 4);
    return p & 0xFFFFFF;
  }
  IDirectDrawSurface7* Primary(IDirectDraw7* dd = nullptr, HWND hwnd = nullptr) {
    if (dd == nullptr) dd = dd_;
    if (hwnd == nullptr) hwnd = &hwnd_;
    EXPECT_EQ(dd->SetCooperativeLevel(hwnd, DDSCL_NORMAL), DD_OK);
    DDSURFACEDESC2 d = Desc();
    d.dwFlags = DDSD_CAPS;
    d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    IDirectDrawSurface7* p = nullptr;
    EXPECT_EQ(dd->CreateSurface(&d, &p, nullptr), DD_OK);
    IDirectDrawClipper* clipper = nullptr;
    EXPECT_EQ(dd->CreateClipper(0, &clipper, nullptr), DD_OK);
    clipper->SetHWnd(0, hwnd);
    p->SetClipper(clipper);
    clipper->Release();
    return p;
  }

  // The colours of a 32-bit surface, read through a blit into a scratch surface, which leaves the
  // surface itself undamaged (a lock counts as a change of all of it).
  std::vector<uint32_t> Colours(IDirectDrawSurface7* s, int w, int h) {
    IDirectDrawSurface7* scratch = Plain(w, h);
    RECT r{0, 0, w, h};
    EXPECT_EQ(scratch->Blt(&r, s, &r, DDBLT_WAIT, nullptr), DD_OK);
    std::vector<uint32_t> all;
    DDSURFACEDESC2 d = Desc();
    if (scratch->Lock(nullptr, &d, 0, nullptr) == DD_OK) {
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          uint32_t p = 0;
          std::memcpy(&p, static_cast<uint8_t*>(d.lpSurface) + y * d.lPitch + x * 4, 4);
          all.push_back(p & 0xFFFFFF);
        }
      }
      scratch->Unlock(nullptr);
    }
    scratch->Release();
    return all;
  }
  // The colours that the window shows in its top-left w x h.
  std::vector<uint32_t> Shown(int w, int h) {
    if (x_server_ != nullptr) return x_server_->Picture(0, 0, w, h);
    std::vector<uint32_t> all;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) all.push_back(WindowAt(x, y));
    return all;
  }
  // The whole of src at (x, y) of the window's client area.
  HRESULT Present(IDirectDrawSurface7* primary, IDirectDrawSurface7* src, const RECT& part, int x = 0,
                  int y = 0) {
    POINT origin{0, 0};
    ClientToScreen(&hwnd_, &origin);
    RECT d{origin.x + x, origin.y + y, origin.x + x + part.right - part.left,
           origin.y + y + part.bottom - part.top};
    RECT s = part;
    return primary->Blt(&d, src, &s, DDBLT_WAIT, nullptr);
  }
  // Where a lock of s puts its pixels.
  static void* LockedAt(IDirectDrawSurface7* s) {
    DDSURFACEDESC2 d = Desc();
    if (s->Lock(nullptr, &d, 0, nullptr) != DD_OK) return nullptr;
    s->Unlock(nullptr);
    return d.lpSurface;
  }
  void* WindowMemory() { return SDL_GetWindowSurface(window_)->pixels; }

  // The window's loss of what it shows, and the report of it that the window layer counts.
  void LoseWhatTheWindowShows() {
    if (x_server_ != nullptr) {
      x_server_->PaintOver(0x555555);
    } else {
      SDL_Surface* shown = ShownSurface(window_);
      std::memset(shown->pixels, 0x55, static_cast<size_t>(shown->pitch) * shown->h);
    }
    hwnd_.exposures.fetch_add(1);
  }

  SDL_Window* window_ = nullptr;
  HWND__ hwnd_;
  IDirectDraw7* dd_ = nullptr;
  std::unique_ptr<kavo::test::OtherXClient> x_server_;  // under x11: reads what the server shows
};

TEST_F(DDrawTest, SurfacesDescribeTheirFormats) {
  struct Case {
    int w, h, bits, pitch;
  } cases[] = {{320, 240, 24, 960}, {7, 3, 24, 21}, {100, 50, 32, 400}};
  for (const Case& c : cases) {
    IDirectDrawSurface7* s = Plain(c.w, c.h, c.bits);
    ASSERT_NE(s, nullptr);
    DDSURFACEDESC2 d = Desc();
    ASSERT_EQ(s->Lock(nullptr, &d, 0, nullptr), DD_OK);
    EXPECT_EQ(d.dwWidth, DWORD(c.w));
    EXPECT_EQ(d.dwHeight, DWORD(c.h));
    EXPECT_EQ(d.lPitch, c.pitch);
    EXPECT_EQ(d.ddpfPixelFormat.dwRGBBitCount, DWORD(c.bits));
    EXPECT_EQ(d.ddpfPixelFormat.dwRBitMask, 0xFF0000u);
    EXPECT_EQ(d.ddpfPixelFormat.dwGBitMask, 0xFF00u);
    EXPECT_EQ(d.ddpfPixelFormat.dwBBitMask, 0xFFu);
    EXPECT_EQ(d.ddpfPixelFormat.dwRGBAlphaBitMask, 0u);
    EXPECT_NE(d.lpSurface, nullptr);
    s->Unlock(nullptr);
    s->Release();
  }
}

TEST_F(DDrawTest, RefusesWhatItCannotMake) {
  DDSURFACEDESC2 d = Desc();
  d.dwFlags = DDSD_CAPS;
  d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  IDirectDrawSurface7* s = nullptr;
  EXPECT_EQ(dd_->CreateSurface(&d, &s, nullptr), DDERR_NOCOOPERATIVELEVELSET);
  d = Desc();
  d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
  d.dwWidth = d.dwHeight = 8;
  d.ddpfPixelFormat = DDPIXELFORMAT{sizeof(DDPIXELFORMAT), DDPF_RGB, 0, 16, 0xF800, 0x7E0, 0x1F, 0};
  EXPECT_EQ(dd_->CreateSurface(&d, &s, nullptr), DDERR_INVALIDPIXELFORMAT);
  d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
  d.dwWidth = 0;
  EXPECT_EQ(dd_->CreateSurface(&d, &s, nullptr), DDERR_INVALIDPARAMS);
  EXPECT_EQ(s, nullptr);
  GUID other = IID_IDirectDraw7;
  other.Data1 ^= 1;
  void* obj = nullptr;
  EXPECT_EQ(DirectDrawCreateEx(nullptr, &obj, other, nullptr), DDERR_NOINTERFACE);
}

TEST_F(DDrawTest, LockedOrDrawnSurfaceIsBusy) {
  IDirectDrawSurface7* s = Plain(16, 16);
  DDSURFACEDESC2 d = Desc();
  ASSERT_EQ(s->Lock(nullptr, &d, 0, nullptr), DD_OK);
  DDSURFACEDESC2 d2 = Desc();
  EXPECT_EQ(s->Lock(nullptr, &d2, 0, nullptr), DDERR_SURFACEBUSY);
  HDC dc = nullptr;
  EXPECT_EQ(s->GetDC(&dc), DDERR_SURFACEBUSY);
  EXPECT_EQ(s->Unlock(nullptr), DD_OK);
  EXPECT_EQ(s->Unlock(nullptr), DDERR_NOTLOCKED);

  ASSERT_EQ(s->GetDC(&dc), DD_OK);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  const RECT r{2, 3, 5, 6};
  FillRect(dc, &r, red);
  EXPECT_EQ(s->Lock(nullptr, &d2, 0, nullptr), DDERR_SURFACEBUSY);
  EXPECT_EQ(s->ReleaseDC(dc), DD_OK);
  EXPECT_EQ(At(s, 2, 3), 0xFF0000u);
  EXPECT_EQ(At(s, 4, 5), 0xFF0000u);
  EXPECT_EQ(At(s, 5, 5), 0u);
  DeleteObject(red);
  s->Release();
}

TEST_F(DDrawTest, BltCopiesWithAndWithoutSourceKey) {
  IDirectDrawSurface7* dst = Plain(40, 30);
  IDirectDrawSurface7* src = Plain(8, 8);
  Fill(dst, 0x0000FF);
  Fill(src, 0xFF00FF);
  {
    DDSURFACEDESC2 d = Desc();
    ASSERT_EQ(src->Lock(nullptr, &d, 0, nullptr), DD_OK);
    const uint32_t green = 0xFF00FF00;  // X byte set: the key compares colour bits only
    std::memcpy(static_cast<uint8_t*>(d.lpSurface) + 3 * d.lPitch + 3 * 4, &green, 4);
    src->Unlock(nullptr);
  }
  RECT s{0, 0, 8, 8};
  RECT keyed{10, 10, 18, 18};
  EXPECT_EQ(dst->Blt(&keyed, src, &s, DDBLT_WAIT | DDBLT_KEYSRC, nullptr), DDERR_NOCOLORKEY);
  DDCOLORKEY key{0x00FF00FF, 0x00FF00FF};
  ASSERT_EQ(src->SetColorKey(DDCKEY_SRCBLT, &key), DD_OK);
  EXPECT_EQ(dst->Blt(&keyed, src, &s, DDBLT_WAIT | DDBLT_KEYSRC, nullptr), DD_OK);
  RECT plain{20, 10, 28, 18};
  EXPECT_EQ(dst->Blt(&plain, src, &s, DDBLT_WAIT, nullptr), DD_OK);
  EXPECT_EQ(At(dst, 10, 10), 0x0000FFu);
  EXPECT_EQ(At(dst, 13, 13), 0x00FF00u);
  EXPECT_EQ(At(dst, 20, 10), 0xFF00FFu);
  EXPECT_EQ(At(dst, 23, 13), 0x00FF00u);
  EXPECT_EQ(At(dst, 28, 10), 0x0000FFu);

  struct Bad {
    RECT d, s;
    HRESULT result;
  } bad[] = {
      {{36, 0, 44, 8}, {0, 0, 8, 8}, DDERR_INVALIDRECT},  // past the right edge
      {{0, -1, 8, 7}, {0, 0, 8, 8}, DDERR_INVALIDRECT},
      {{0, 0, 8, 8}, {1, 1, 9, 9}, DDERR_INVALIDRECT},  // outside the source
      {{0, 0, 16, 16}, {0, 0, 8, 8}, DDERR_UNSUPPORTED},
  };
  for (Bad& b : bad) EXPECT_EQ(dst->Blt(&b.d, src, &b.s, DDBLT_WAIT, nullptr), b.result);
  src->Release();
  dst->Release();
}

TEST_F(DDrawTest, PrimaryTakesScreenCoordinatesAndClipsToTheClientArea) {
  IDirectDrawSurface7* primary = Primary();
  IDirectDrawSurface7* back = Plain(64, 64);
  Fill(back, 0x123456);
  for (POINT at : {POINT{10, 20}, POINT{290, 180}}) {  // the second one runs past the window
    POINT origin{0, 0};
    ClientToScreen(&hwnd_, &origin);
    RECT d{origin.x + at.x, origin.y + at.y, origin.x + at.x + 64, origin.y + at.y + 64};
    RECT s{0, 0, 64, 64};
    ASSERT_EQ(primary->Blt(&d, back, &s, DDBLT_WAIT, nullptr), DD_OK);
    EXPECT_EQ(WindowAt(at.x, at.y), 0x123456u);
    EXPECT_EQ(WindowAt(std::min(at.x + 63, 319), std::min(at.y + 63, 199)), 0x123456u);
  }
  EXPECT_EQ(WindowAt(9, 20), 0u);
  // A moved window: the same client position from the new screen position.
  SDL_SetWindowPosition(window_, 300, 200);
  POINT origin{0, 0};
  ClientToScreen(&hwnd_, &origin);
  Fill(back, 0xABCDEF);
  RECT d{origin.x + 10, origin.y + 20, origin.x + 74, origin.y + 84};
  RECT s{0, 0, 64, 64};
  ASSERT_EQ(primary->Blt(&d, back, &s, DDBLT_WAIT, nullptr), DD_OK);
  EXPECT_EQ(WindowAt(10, 20), 0xABCDEFu);
  back->Release();
  primary->Release();
}

// Presenting copies whole rows at once when the back buffer is as wide as the window, and row by
// row otherwise: each case against a pixel-by-pixel reference of the clipped copy.
TEST_F(DDrawTest, PrimaryCopiesExactlyTheClippedPixels) {
  IDirectDrawSurface7* primary = Primary();
  struct Case {
    int w, h;  // back buffer
    RECT src;  // its part
    POINT at;  // client position
  };
  const Case cases[] = {
      {320, 200, {0, 0, 320, 200}, {0, 0}},    // whole window, whole rows
      {320, 200, {0, 50, 320, 120}, {0, 30}},  // a band of whole rows
      {320, 240, {0, 0, 320, 240}, {0, -20}},  // taller, above the top and past the bottom
      {320, 200, {0, 0, 320, 200}, {0, 150}},  // past the bottom
      {400, 200, {0, 0, 400, 200}, {0, 0}},    // wider than the window
      {400, 200, {0, 0, 400, 200}, {-80, 0}},  // wider, left of the left edge
      {320, 200, {0, 0, 320, 200}, {5, 0}},    // shifted right
      {320, 200, {10, 0, 320, 200}, {0, 0}},   // part rows
      {64, 64, {3, 5, 60, 61}, {300, 190}},    // past the bottom-right corner
      {64, 64, {0, 0, 64, 64}, {-10, -10}},    // past the top-left corner
  };
  int n = 0;
  for (const Case& c : cases) {
    IDirectDrawSurface7* back = Plain(c.w, c.h);
    DDSURFACEDESC2 d = Desc();
    ASSERT_EQ(back->Lock(nullptr, &d, 0, nullptr), DD_OK);
    for (int y = 0; y < c.h; ++y) {
      for (int x = 0; x < c.w; ++x) {
        const uint32_t p = 0xFF000000u | static_cast<uint32_t>(x * 7 + y * 65536 * 3 + y * 256);
        std::memcpy(static_cast<uint8_t*>(d.lpSurface) + y * d.lPitch + x * 4, &p, 4);
      }
    }
    back->Unlock(nullptr);
    SDL_Surface* win = SDL_GetWindowSurface(window_);
    for (int y = 0; y < win->h; ++y) {
      for (int x = 0; x < win->w; ++x) {
        const uint32_t sentinel = 0x00ABCDEFu;
        std::memcpy(static_cast<uint8_t*>(win->pixels) + y * win->pitch + x * 4, &sentinel, 4);
      }
    }
    POINT origin{0, 0};
    ClientToScreen(&hwnd_, &origin);
    RECT dst{origin.x + c.at.x, origin.y + c.at.y, origin.x + c.at.x + (c.src.right - c.src.left),
             origin.y + c.at.y + (c.src.bottom - c.src.top)};
    RECT src = c.src;
    ASSERT_EQ(primary->Blt(&dst, back, &src, DDBLT_WAIT, nullptr), DD_OK);
    ASSERT_EQ(back->Lock(nullptr, &d, 0, nullptr), DD_OK);
    win = ShownSurface(window_);
    int wrong = 0;
    for (int y = 0; y < win->h; ++y) {
      for (int x = 0; x < win->w; ++x) {
        const int bx = x - c.at.x + c.src.left, by = y - c.at.y + c.src.top;
        uint32_t want = 0x00ABCDEFu;
        if (bx >= c.src.left && bx < c.src.right && by >= c.src.top && by < c.src.bottom)
          std::memcpy(&want, static_cast<uint8_t*>(d.lpSurface) + by * d.lPitch + bx * 4, 4);
        uint32_t got = 0;
        std::memcpy(&got, static_cast<uint8_t*>(win->pixels) + y * win->pitch + x * 4, 4);
        wrong += got != want;
      }
    }
    back->Unlock(nullptr);
    EXPECT_EQ(wrong, 0) << "case " << n;
    back->Release();
    ++n;
  }
  EXPECT_EQ(n, 10);
  primary->Release();
}

// Presents after the first show only what changed on the back buffer since; whichever way it
// changed (GDI on its context, a lock, a blit into it), the window ends up with its pixels.
TEST_F(DDrawTest, RepeatedPresentsShowEveryChange) {
  IDirectDrawSurface7* primary = Primary();
  IDirectDrawSurface7* back = Plain(320, 200);
  IDirectDrawSurface7* tile = Plain(16, 16);
  Fill(back, 0x203040);
  Fill(tile, 0x00FF00);
  POINT origin{0, 0};
  ClientToScreen(&hwnd_, &origin);
  RECT d{origin.x, origin.y, origin.x + 320, origin.y + 200};
  RECT s{0, 0, 320, 200};
  auto present_matches = [&] {
    if (primary->Blt(&d, back, &s, DDBLT_WAIT, nullptr) != DD_OK) return -1;
    const std::vector<uint32_t> shown = Shown(320, 200);
    int wrong = 0;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) wrong += shown[static_cast<size_t>(y) * 320 + x] != At(back, x, y);
    return wrong;
  };
  EXPECT_EQ(present_matches(), 0);
  EXPECT_EQ(present_matches(), 0);  // nothing changed
  HDC dc = nullptr;
  ASSERT_EQ(back->GetDC(&dc), DD_OK);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  RECT r{10, 20, 50, 60};
  FillRect(dc, &r, red);
  back->ReleaseDC(dc);
  EXPECT_EQ(present_matches(), 0) << "drawn on the context";
  EXPECT_EQ(WindowAt(10, 20), 0xFF0000u);
  DDSURFACEDESC2 desc = Desc();
  ASSERT_EQ(back->Lock(nullptr, &desc, 0, nullptr), DD_OK);
  const uint32_t blue = 0x0000FF;
  std::memcpy(static_cast<uint8_t*>(desc.lpSurface) + 150 * desc.lPitch + 300 * 4, &blue, 4);
  back->Unlock(nullptr);
  EXPECT_EQ(present_matches(), 0) << "written under a lock";
  EXPECT_EQ(WindowAt(300, 150), 0x0000FFu);
  RECT to{200, 100, 216, 116}, from{0, 0, 16, 16};
  ASSERT_EQ(back->Blt(&to, tile, &from, DDBLT_WAIT, nullptr), DD_OK);
  EXPECT_EQ(present_matches(), 0) << "blitted into";
  EXPECT_EQ(WindowAt(215, 115), 0x00FF00u);
  // Another source in between: the next present of the first one shows it whole again.
  RECT small{origin.x, origin.y, origin.x + 16, origin.y + 16};
  ASSERT_EQ(primary->Blt(&small, tile, &from, DDBLT_WAIT, nullptr), DD_OK);
  EXPECT_EQ(present_matches(), 0) << "after another source";
  DeleteObject(red);
  tile->Release();
  back->Release();
  primary->Release();
}

// A stretch of an unchanged frame to the same place may copy nothing; once the frame, the place
// or the pixels under it change, the back buffer shows the frame again.
TEST_F(DDrawTest, StretchesShowTheFrameWhateverChanged) {
  IDirectDrawSurface7* back = Plain(320, 200);
  IDirectDrawSurface7* frame = Plain(40, 30, 24);
  auto fill_frame = [&](uint8_t v) {
    DDSURFACEDESC2 d = Desc();
    ASSERT_EQ(frame->Lock(nullptr, &d, 0, nullptr), DD_OK);
    std::memset(d.lpSurface, v, static_cast<size_t>(d.lPitch) * d.dwHeight);
    frame->Unlock(nullptr);
  };
  // Stretches the frame to (x, 10) through both contexts, as the display library does.
  auto stretch = [&](int x) {
    HDC to = nullptr, from = nullptr;
    ASSERT_EQ(back->GetDC(&to), DD_OK);
    ASSERT_EQ(frame->GetDC(&from), DD_OK);
    StretchBlt(to, x, 10, 80, 60, from, 0, 0, 40, 30, SRCCOPY);
    frame->ReleaseDC(from);
    back->ReleaseDC(to);
  };
  // (At reads under a lock, which counts as a change of the back buffer: read only at the end.)
  fill_frame(0x40);
  stretch(10);
  stretch(10);
  EXPECT_EQ(At(back, 50, 40), 0x404040u);
  fill_frame(0x80);
  stretch(10);
  stretch(10);
  EXPECT_EQ(At(back, 50, 40), 0x808080u) << "a new frame";
  stretch(10);
  HDC to = nullptr;
  ASSERT_EQ(back->GetDC(&to), DD_OK);
  RECT r{30, 30, 40, 40};
  FillRect(to, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  back->ReleaseDC(to);
  stretch(10);
  EXPECT_EQ(At(back, 35, 35), 0x808080u) << "drawn over";
  Fill(back, 0x000000);  // under a lock
  stretch(10);
  EXPECT_EQ(At(back, 50, 40), 0x808080u) << "written under a lock";
  stretch(100);
  EXPECT_EQ(At(back, 150, 40), 0x808080u) << "another place";
  frame->Release();
  back->Release();
}

TEST_F(DDrawTest, ResizedWindowLosesThePrimaryUntilRestored) {
  IDirectDrawSurface7* primary = Primary();
  IDirectDrawSurface7* back = Plain(32, 32);
  Fill(back, 0x00FF00);
  POINT origin{0, 0};
  ClientToScreen(&hwnd_, &origin);
  RECT d{origin.x, origin.y, origin.x + 32, origin.y + 32};
  RECT s{0, 0, 32, 32};
  ASSERT_EQ(primary->Blt(&d, back, &s, DDBLT_WAIT, nullptr), DD_OK);
  SDL_SetWindowSize(window_, 400, 300);
  EXPECT_EQ(primary->Blt(&d, back, &s, DDBLT_WAIT, nullptr), DDERR_SURFACELOST);
  EXPECT_EQ(dd_->RestoreAllSurfaces(), DD_OK);
  EXPECT_EQ(primary->Blt(&d, back, &s, DDBLT_WAIT, nullptr), DD_OK);
  EXPECT_EQ(WindowAt(31, 31), 0x00FF00u);
  back->Release();
  primary->Release();
}

// Any size change between two presents, also one changed back (SDL's window surface is invalid
// then whatever its size), loses the primary once: after RestoreAllSurfaces the presents go on
// and show what the back buffer drew since, at the client origin.
TEST_F(DDrawTest, PresentsGoOnAfterEverySizeChange) {
  struct Case {
    const char* name;
    std::vector<POINT> sizes;  // set one after the other between two presents
  } cases[] = {
      {"grown", {{400, 300}}},
      {"grown and back", {{400, 300}, {320, 200}}},
      {"shrunk and back", {{200, 100}, {320, 200}}},
      {"twice the same", {{320, 240}, {320, 240}}},
  };
  IDirectDrawSurface7* primary = Primary();
  IDirectDrawSurface7* back = Plain(320, 200);
  const RECT whole{0, 0, 320, 200};
  uint8_t red = 0x10;
  for (const Case& c : cases) {
    SDL_SetWindowSize(window_, 320, 200);
    if (Present(primary, back, whole) == DDERR_SURFACELOST) {
      ASSERT_EQ(dd_->RestoreAllSurfaces(), DD_OK);
    }
    ASSERT_EQ(Present(primary, back, whole), DD_OK) << c.name;
    for (const POINT& size : c.sizes) SDL_SetWindowSize(window_, size.x, size.y);
    for (int frame = 0; frame < 3; ++frame) {
      HDC dc = nullptr;
      ASSERT_EQ(back->GetDC(&dc), DD_OK);
      HBRUSH brush = CreateSolidBrush(RGB(red += 0x10, 0x20, 0x30));
      FillRect(dc, &whole, brush);
      DeleteObject(brush);
      back->ReleaseDC(dc);
      HRESULT result = Present(primary, back, whole);
      if (frame == 0 && result == DDERR_SURFACELOST) {
        EXPECT_EQ(dd_->RestoreAllSurfaces(), DD_OK) << c.name;
        result = Present(primary, back, whole);
      }
      ASSERT_EQ(result, DD_OK) << c.name << " frame " << frame;
      const uint32_t want = uint32_t{red} << 16 | 0x2030;
      EXPECT_EQ(WindowAt(0, 0), want) << c.name << " frame " << frame;
      const POINT last = c.sizes.back();
      EXPECT_EQ(WindowAt(std::min(319, int(last.x) - 1), std::min(199, int(last.y) - 1)), want) << c.name;
    }
  }
  back->Release();
  primary->Release();
}

// A window surface fetched anew (SDL frees the old one then) loses every primary of the window,
// none of which touches the old surface again; each is restored to the new one.
TEST_F(DDrawTest, ASurfaceFetchedAnewLosesEveryPrimaryOfTheWindow) {
  IDirectDrawSurface7* tile = Plain(16, 16);
  Fill(tile, 0x00FF00);
  const RECT corner{0, 0, 16, 16};
  struct Case {
    const char* name;
    int primaries;
    // After the size change: what fetches the window surface anew.
    std::function<void(std::vector<IDirectDrawSurface7*>& primaries)> fetch;
  } cases[] = {
      {"reading what the window shows", 1, [&](auto&) { EXPECT_NE(ShownSurface(window_), nullptr); }},
      {"restoring one of two primaries", 2, [&](auto&) { EXPECT_EQ(dd_->RestoreAllSurfaces(), DD_OK); }},
      {"a new primary", 1, [&](auto& primaries) { primaries.push_back(Primary()); }},
  };
  int size = 300;
  for (const Case& c : cases) {
    std::vector<IDirectDrawSurface7*> primaries;
    for (int i = 0; i < c.primaries; ++i) {
      primaries.push_back(Primary());
      ASSERT_EQ(Present(primaries.back(), tile, corner), DD_OK) << c.name;
    }
    SDL_SetWindowSize(window_, size, size);
    size += 20;
    c.fetch(primaries);
    const uint32_t colour = 0x102030u * static_cast<uint32_t>((size - 280) / 20);
    Fill(tile, colour);
    for (IDirectDrawSurface7* p : primaries) {
      HRESULT result = Present(p, tile, corner);
      if (result == DDERR_SURFACELOST) {
        EXPECT_EQ(dd_->RestoreAllSurfaces(), DD_OK) << c.name;
        result = Present(p, tile, corner);
      }
      EXPECT_EQ(result, DD_OK) << c.name;
      EXPECT_EQ(WindowAt(15, 15), colour) << c.name;
    }
    for (IDirectDrawSurface7* p : primaries) p->Release();
  }
  tile->Release();
}

// SDL_Quit frees every window and its surface without a word to the window layer: a back buffer
// that drew in one lets go of it at its next call or release, in any order of releases, and draws
// in its own memory from then on (AddressSanitizer builds find any use of the freed memory).
TEST_F(DDrawTest, SdlQuitUnderABackBufferDrawingInTheWindowLeavesNothingDangling) {
  enum Part { kDirectDraw, kPrimary, kBack };
  const std::vector<Part> orders[] = {
      {kBack, kPrimary, kDirectDraw},
      {kPrimary, kBack, kDirectDraw},
      {kDirectDraw, kPrimary, kBack},
      {kPrimary, kDirectDraw, kBack},
  };
  for (const std::vector<Part>& order : orders) {
    std::string name = "order";
    for (Part part : order) name += " " + std::to_string(part);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("quit test", 0, 0, 320, 200, SDL_WINDOW_SHOWN);
    ASSERT_NE(window, nullptr);
    auto hwnd = std::make_unique<HWND__>();
    hwnd->sdl = window;
    IDirectDraw7* dd = nullptr;
    ASSERT_EQ(DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&dd), IID_IDirectDraw7, nullptr), DD_OK);
    IDirectDrawSurface7* primary = Primary(dd, hwnd.get());
    DDSURFACEDESC2 d = Desc();
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    d.dwWidth = 320;
    d.dwHeight = 200;
    d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    IDirectDrawSurface7* back = nullptr;
    ASSERT_EQ(dd->CreateSurface(&d, &back, nullptr), DD_OK);
    RECT whole{0, 0, 320, 200};
    ASSERT_EQ(primary->Blt(&whole, back, &whole, DDBLT_WAIT, nullptr), DD_OK);
    void* window_memory = LockedAt(back);
    ASSERT_EQ(window_memory, SDL_GetWindowSurface(window)->pixels) << name;

    SDL_Quit();
    bool back_alive = true;
    for (Part part : order) {
      switch (part) {
        case kDirectDraw:
          dd->Release();
          break;
        case kPrimary:
          primary->Release();
          break;
        case kBack:
          back->Release();
          back_alive = false;
          break;
      }
      if (!back_alive) continue;
      EXPECT_NE(LockedAt(back), window_memory) << name;
      HDC dc = nullptr;
      ASSERT_EQ(back->GetDC(&dc), DD_OK) << name;
      HBRUSH brush = CreateSolidBrush(RGB(0x40, 0x50, 0x60));
      FillRect(dc, &whole, brush);
      DeleteObject(brush);
      back->ReleaseDC(dc);
      EXPECT_EQ(At(back, 319, 199), 0x405060u) << name;
    }
  }
}

// A back buffer of the window's size and format, presented whole at the client origin, draws
// straight in the window surface; the window still shows what it drew only once presented, and
// then all of it, whichever way it was drawn.
TEST_F(DDrawTest, BackBufferDrawsInTheWindowAndShowsAtPresents) {
  IDirectDrawSurface7* primary = Primary();
  IDirectDrawSurface7* back = Plain(320, 200);
  IDirectDrawSurface7* tile = Plain(16, 16);
  IDirectDrawSurface7* frame = Plain(40, 30, 24);
  Fill(back, 0x203040);
  Fill(tile, 0x00FF00);
  DDCOLORKEY key{0x00FF00, 0x00FF00};
  ASSERT_EQ(tile->SetColorKey(DDCKEY_SRCBLT, &key), DD_OK);
  const RECT whole{0, 0, 320, 200};
  ASSERT_EQ(Present(primary, back, whole), DD_OK);
  EXPECT_EQ(LockedAt(back), WindowMemory());
  ASSERT_EQ(Present(primary, back, whole), DD_OK);  // (the lock counted as drawing)
  EXPECT_EQ(Shown(320, 200), Colours(back, 320, 200));

  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  uint8_t grey = 0x40;
  // Each draws something new; a change of the frame is not itself a change of the back buffer.
  auto with_dc = [&](const std::function<void(HDC)>& draw) {
    HDC dc = nullptr;
    ASSERT_EQ(back->GetDC(&dc), DD_OK);
    draw(dc);
    back->ReleaseDC(dc);
  };
  struct Change {
    const char* name;
    std::function<void()> draw;
  } changes[] = {
      {"nothing", [] {}},
      {"FillRect",
       [&] {
         with_dc([&](HDC dc) {
           RECT r{10, 20, 50, 60};
           FillRect(dc, &r, red);
         });
       }},
      {"FillRect thrice in meeting rows",
       [&] {
         with_dc([&](HDC dc) {
           const RECT left{10, 100, 20, 110}, right{290, 105, 300, 130}, below{150, 125, 160, 140};
           for (const RECT* r : {&left, &right, &below}) FillRect(dc, r, red);
         });
       }},
      {"TextOutA",
       [&] {
         with_dc([&](HDC dc) {
           SetTextColor(dc, RGB(255, 255, 0));
           TextOutA(dc, 100, 150, "KAVO 123", 8);
         });
       }},
      {"StretchBlt of a new frame",
       [&] {
         DDSURFACEDESC2 d = Desc();
         ASSERT_EQ(frame->Lock(nullptr, &d, 0, nullptr), DD_OK);
         std::memset(d.lpSurface, grey += 0x20, static_cast<size_t>(d.lPitch) * d.dwHeight);
         frame->Unlock(nullptr);
         HDC from = nullptr;
         ASSERT_EQ(frame->GetDC(&from), DD_OK);
         with_dc([&](HDC dc) { StretchBlt(dc, 200, 10, 80, 60, from, 0, 0, 40, 30, SRCCOPY); });
         frame->ReleaseDC(from);
       }},
      {"Blt",
       [&] {
         RECT to{250, 150, 266, 166}, from{0, 0, 16, 16};
         ASSERT_EQ(back->Blt(&to, tile, &from, DDBLT_WAIT, nullptr), DD_OK);
       }},
      {"Blt with the source key",
       [&] {
         Fill(tile, 0xFF00FF);
         RECT to{0, 184, 16, 200}, from{0, 0, 16, 16};
         ASSERT_EQ(back->Blt(&to, tile, &from, DDBLT_WAIT | DDBLT_KEYSRC, nullptr), DD_OK);
       }},
      {"a lock",
       [&] {
         DDSURFACEDESC2 d = Desc();
         ASSERT_EQ(back->Lock(nullptr, &d, 0, nullptr), DD_OK);
         const uint32_t blue = 0x0000FF;
         std::memcpy(static_cast<uint8_t*>(d.lpSurface) + 199 * d.lPitch + 319 * 4, &blue, 4);
         back->Unlock(nullptr);
       }},
  };
  for (const Change& c : changes) {
    const std::vector<uint32_t> before = Shown(320, 200);
    c.draw();
    EXPECT_EQ(Shown(320, 200), before) << c.name << ": shown before the present";
    ASSERT_EQ(Present(primary, back, whole), DD_OK) << c.name;
    const std::vector<uint32_t> drawn = Colours(back, 320, 200);
    EXPECT_EQ(Shown(320, 200), drawn) << c.name;
    if (c.name != changes[0].name) {
      EXPECT_NE(drawn, before) << c.name << " drew nothing new";
    }
  }

  // A present sends only what was drawn: a pixel written through the memory of an earlier lock
  // (no damage) stays unshown, until an exposure, after which the next present shows everything.
  auto* stale = static_cast<uint8_t*>(LockedAt(back));
  ASSERT_EQ(Present(primary, back, whole), DD_OK);
  const uint32_t white = 0xFFFFFF;
  std::memcpy(stale + 5 * 320 * 4 + 5 * 4, &white, 4);
  with_dc([&](HDC dc) {
    RECT r{300, 0, 310, 10};
    FillRect(dc, &r, red);
  });
  ASSERT_EQ(Present(primary, back, whole), DD_OK);
  EXPECT_EQ(WindowAt(305, 5), 0xFF0000u);
  EXPECT_NE(WindowAt(5, 5), 0xFFFFFFu) << "the present sent more than was drawn";
  LoseWhatTheWindowShows();
  ASSERT_EQ(Present(primary, back, whole), DD_OK);
  EXPECT_EQ(Shown(320, 200), Colours(back, 320, 200)) << "after an exposure";
  EXPECT_EQ(WindowAt(5, 5), 0xFFFFFFu);
  DeleteObject(red);
  frame->Release();
  tile->Release();
  back->Release();
  primary->Release();
}

// Whatever else writes the window surface first gives the back buffer its own memory back,
// holding every pixel it drew; what the window shows changes only by what was presented, and the
// next whole present shows the back buffer whole and draws in the window again.
TEST_F(DDrawTest, AnythingElseThatWritesTheWindowEndsTheDrawingInIt) {
  IDirectDraw7* other = nullptr;
  ASSERT_EQ(DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&other), IID_IDirectDraw7, nullptr), DD_OK);
  IDirectDrawSurface7* second = Primary(other);
  IDirectDrawSurface7* primary = Primary();
  IDirectDrawSurface7* tile = Plain(16, 16);
  Fill(tile, 0x00FF00);
  const RECT whole{0, 0, 320, 200}, corner{0, 0, 16, 16};
  struct Case {
    const char* name;
    std::function<void(IDirectDrawSurface7* back)> write;
    bool drawing_unshown;  // the back buffer's last drawing (at 200, 100) is not presented by it
  } cases[] = {
      {"another source", [&](IDirectDrawSurface7*) { EXPECT_EQ(Present(primary, tile, corner), DD_OK); },
       true},
      {"another DirectDraw object's primary",
       [&](IDirectDrawSurface7*) { EXPECT_EQ(Present(second, tile, corner), DD_OK); }, true},
      {"a part of the back buffer",
       [&](IDirectDrawSurface7* back) { EXPECT_EQ(Present(primary, back, corner), DD_OK); }, true},
      {"the back buffer at an offset",
       [&](IDirectDrawSurface7* back) { EXPECT_EQ(Present(primary, back, whole, 4, 0), DD_OK); }, false},
      // Last: the window keeps its new size.
      {"a resized window",
       [&](IDirectDrawSurface7* back) {
         SDL_SetWindowSize(window_, 400, 300);
         EXPECT_EQ(Present(primary, back, whole), DDERR_SURFACELOST);
         EXPECT_EQ(dd_->RestoreAllSurfaces(), DD_OK);
       },
       false},
  };
  for (const Case& c : cases) {
    IDirectDrawSurface7* back = Plain(320, 200);
    Fill(back, 0x203040);
    ASSERT_EQ(Present(primary, back, whole), DD_OK) << c.name;
    ASSERT_EQ(LockedAt(back), WindowMemory()) << c.name;
    ASSERT_EQ(Present(primary, back, whole), DD_OK) << c.name;
    HDC dc = nullptr;
    ASSERT_EQ(back->GetDC(&dc), DD_OK);
    RECT r{200, 100, 240, 140};
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    back->ReleaseDC(dc);
    const std::vector<uint32_t> drawn = Colours(back, 320, 200);

    c.write(back);
    EXPECT_EQ(Colours(back, 320, 200), drawn) << c.name;
    EXPECT_NE(LockedAt(back), WindowMemory()) << c.name;
    if (c.drawing_unshown) {
      EXPECT_EQ(WindowAt(210, 110), 0x203040u) << c.name;
      const bool tiled = c.name == cases[0].name || c.name == cases[1].name;
      EXPECT_EQ(WindowAt(5, 5), tiled ? 0x00FF00u : 0x203040u) << c.name;
    }
    ASSERT_EQ(Present(primary, back, whole), DD_OK) << c.name;
    EXPECT_EQ(Shown(320, 200), Colours(back, 320, 200)) << c.name;
    back->Release();
  }
  tile->Release();
  primary->Release();
  second->Release();
  other->Release();
}

// What a window shows is the window's, whichever of its primaries presented it: a source
// presented again after another primary drew over it is shown whole, for any pair of primaries
// of one or two DirectDraw objects.
TEST_F(DDrawTest, EveryPrimaryOfAWindowKnowsWhatTheWindowShows) {
  IDirectDraw7* other = nullptr;
  ASSERT_EQ(DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&other), IID_IDirectDraw7, nullptr), DD_OK);
  IDirectDrawSurface7* primaries[] = {Primary(), Primary(), Primary(other)};
  IDirectDrawSurface7* back = Plain(64, 48);  // not the window's size: copied at every present
  IDirectDrawSurface7* tile = Plain(16, 16);
  Fill(back, 0x0000FF);
  Fill(tile, 0x00FF00);
  const RECT whole{0, 0, 64, 48}, corner{0, 0, 16, 16};
  for (int p = 0; p < 3; ++p) {
    for (int d = 0; d < 3; ++d) {
      if (d == p) continue;
      IDirectDrawSurface7* presenting = primaries[p];
      IDirectDrawSurface7* drawing = primaries[d];
      const std::string name = "primary " + std::to_string(p) + " under " + std::to_string(d);
      ASSERT_EQ(Present(presenting, back, whole), DD_OK) << name;
      ASSERT_EQ(Present(drawing, tile, corner, 8, 8), DD_OK) << name;
      EXPECT_EQ(WindowAt(15, 15), 0x00FF00u) << name;
      ASSERT_EQ(Present(presenting, back, whole), DD_OK) << name;
      EXPECT_EQ(Shown(64, 48), Colours(back, 64, 48)) << name;
    }
  }
  tile->Release();
  back->Release();
  for (IDirectDrawSurface7* p : primaries) p->Release();
  other->Release();
}

// A back buffer that draws in a window survives the release of everything else in any order,
// and keeps its pixels (AddressSanitizer builds find any use of freed window memory).
TEST_F(DDrawTest, ReleasesInAnyOrderLeaveNothingDangling) {
  static const ATOM atom = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "ddraw test";
    return RegisterClassA(&wc);
  }();
  ASSERT_NE(atom, 0);
  enum Part { kWindow, kDirectDraw, kPrimary, kBack };
  const std::vector<Part> orders[] = {
      {kWindow, kBack, kPrimary, kDirectDraw}, {kWindow, kDirectDraw, kPrimary, kBack},
      {kDirectDraw, kBack, kWindow, kPrimary}, {kDirectDraw, kWindow, kPrimary, kBack},
      {kBack, kWindow, kPrimary, kDirectDraw}, {kPrimary, kWindow, kBack, kDirectDraw},
      {kBack, kPrimary, kDirectDraw, kWindow}, {kPrimary, kDirectDraw, kWindow, kBack},
  };
  for (const std::vector<Part>& order : orders) {
    std::string name = "order";
    for (Part part : order) name += " " + std::to_string(part);
    HWND hwnd = CreateWindowA("ddraw test", "ddraw test", WS_SYSMENU, 0, 0, 320, 200, nullptr, nullptr,
                              nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    IDirectDraw7* dd = nullptr;
    ASSERT_EQ(DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&dd), IID_IDirectDraw7, nullptr), DD_OK);
    IDirectDrawSurface7* primary = Primary(dd, hwnd);
    ASSERT_NE(primary, nullptr);
    DDSURFACEDESC2 d = Desc();
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    d.dwWidth = 320;
    d.dwHeight = 200;
    d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    IDirectDrawSurface7* back = nullptr;
    ASSERT_EQ(dd->CreateSurface(&d, &back, nullptr), DD_OK);
    Fill(back, 0x102030);
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    RECT to{origin.x, origin.y, origin.x + 320, origin.y + 200}, from{0, 0, 320, 200};
    ASSERT_EQ(primary->Blt(&to, back, &from, DDBLT_WAIT, nullptr), DD_OK);
    ASSERT_EQ(LockedAt(back), SDL_GetWindowSurface(hwnd->sdl)->pixels) << name;

    // A context taken before the first release (of anything but the back buffer itself) is
    // still out across it and draws in the back buffer's own memory after it.
    HDC held = nullptr;
    if (order[0] != kBack) {
      ASSERT_EQ(back->GetDC(&held), DD_OK) << name;
    }
    uint32_t colour = 0x102030;
    bool alive[4] = {true, true, true, true};
    for (Part part : order) {
      switch (part) {
        case kWindow:
          DestroyWindow(hwnd);
          break;
        case kDirectDraw:
          dd->Release();
          break;
        case kPrimary:
          primary->Release();
          break;
        case kBack:
          back->Release();
          break;
      }
      alive[part] = false;
      if (!alive[kBack]) continue;
      RECT r{0, 0, 320, 200};
      if (held != nullptr) {
        colour = 0x405060;
        HBRUSH brush = CreateSolidBrush(RGB(0x40, 0x50, 0x60));
        FillRect(held, &r, brush);
        DeleteObject(brush);
        back->ReleaseDC(held);
        held = nullptr;
      }
      // Every pixel still there, and drawn on again.
      EXPECT_EQ(At(back, 0, 0), colour) << name;
      EXPECT_EQ(At(back, 319, 199), colour) << name;
      HDC dc = nullptr;
      ASSERT_EQ(back->GetDC(&dc), DD_OK);
      HBRUSH brush = CreateSolidBrush(RGB(colour >> 16, (colour >> 8) & 0xFF, colour & 0xFF));
      FillRect(dc, &r, brush);
      DeleteObject(brush);
      back->ReleaseDC(dc);
      if (alive[kPrimary]) {
        const HRESULT want = !alive[kDirectDraw] ? DDERR_INVALIDOBJECT
                             : !alive[kWindow]   ? DDERR_SURFACELOST
                                                 : DD_OK;
        EXPECT_EQ(primary->Blt(&to, back, &from, DDBLT_WAIT, nullptr), want) << name;
        if (alive[kDirectDraw] && !alive[kWindow]) {
          EXPECT_NE(dd->RestoreAllSurfaces(), DD_OK) << name;
        }
      }
    }
  }
}

}  // namespace
