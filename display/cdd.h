// CDD: one DirectDraw surface of the display, in one of three roles: the screen (primary surface
// bound to the window plus a back buffer of the client size), the frame (24-bit surface that JPEG
// frames are decoded into) or the sprite (a bitmap with its top-left pixel as source colour key).
#pragma once

#include <cstdint>

#include "platform/ddraw/ddraw.h"
#include "platform/types/win_types.h"

// The process-wide DirectDraw object: created before any CDD surface, released after all of them.
int CreateDirectDraw();
void ReleaseDirectDraw();

class CDD {
 public:
  CDD();
  virtual ~CDD();
  // Owns its surfaces: never copied.
  CDD(const CDD&) = delete;
  CDD& operator=(const CDD&) = delete;

  void Release();
  int ReadSurfaceInfo();
  int Lock();
  void Unlock();
  HDC GetDC();
  void ReleaseDC();

  // Screen object only.
  int Screen();
  int Sprite(CDD* sprite, const RECT* src, int x, int y);
  int Sprite2(CDD* sprite, const RECT* src, int x, int y);
  int Copy(CDD* frame, int x, int y);
  int Copy2(CDD* frame, const RECT* src, const RECT* dst);

  int CreatePrimary(HWND hwnd, HBRUSH brush);
  int CreateFrameSurface(uint32_t width, uint32_t height);
  int CreateSprite(int width, int height, HBITMAP bitmap);

  IDirectDrawSurface7* primary;
  IDirectDrawSurface7* surface;
  HWND hwnd;
  RECT window_rect;
  RECT client_rect;
  RECT screen_rect;
  HDC hdc;
  uint8_t* bits;
  uint32_t width;
  uint32_t height;
  uint32_t bit_count;
  int32_t pitch;
  uint32_t alpha_mask;
  uint32_t red_mask;
  uint32_t green_mask;
  uint32_t blue_mask;

 private:
  void RefreshRects();
  HRESULT SpriteBlt(CDD* sprite, const RECT* src, int x, int y, DWORD flags);
};
