// A primary's back buffer that draws straight in the window's surface.
//
// A present of a 32-bit system-memory surface of the window surface's size, format and pitch,
// whole at the client origin, lets that surface draw in the window surface's memory from then
// on (Begin): its later presents send only its damage. The drawing ends (End) before anything
// else writes the window surface, before the window's surface owner lets go of that memory, and
// at the release of the primary, the back buffer or the DirectDraw object.
//
// Invariants, between calls of the DirectDraw layer:
//   - back_ is null, or back_->pixels_ is the memory of the window surface of number number_ in
//     window_ (whose owner may have dropped it unannounced only at SDL_Quit, so that number is
//     looked at before the pixels are touched: Back()), and back_->drawing_in_ is this.
//   - Otherwise back buffers draw in their own memory: pixels_ == memory_, drawing_in_ null.
//   - Each window has one drawing with a back_ at most, and each back buffer one.
//   - shown_copy_ is set only while back_ is, with the drivers whose window surface is itself the
//     picture (offscreen, dummy): the window surface's pixels as last presented.
//   - What the window shows is not a drawing's but the window's, kept by its surface owner for
//     every primary of the window (window_surface.h); the start and the end of a drawing in the
//     surface in force forget it.
#pragma once

#include <cstdint>

#include "platform/types/win_types.h"

struct SDL_Rect;
struct SDL_Surface;
class IDirectDrawSurface7;

class WindowDrawing {
 public:
  WindowDrawing() = default;
  ~WindowDrawing() { End(); }
  // Held by one primary, pointed at by its back buffer: never copied.
  WindowDrawing(const WindowDrawing&) = delete;
  WindowDrawing& operator=(const WindowDrawing&) = delete;

  // Makes back draw in surface, number number of window, with its pixels; false when that is not
  // possible (no memory). Nothing else draws in the window, and back nowhere, when it is called.
  bool Begin(HWND window, uint32_t number, SDL_Surface* surface, IDirectDrawSurface7* back);
  // The back buffer drawing in the window, after a look at the window surface's number: when it
  // changed, the drawing has ended (null).
  IDirectDrawSurface7* Back();
  bool Draws(const IDirectDrawSurface7* back) const { return back != nullptr && back == back_; }
  // Gives the back buffer its own memory again, with what it drew while the window surface's
  // memory is still there; the window surface gets the picture as last presented back.
  void End();

  // Presented rects of surface: the shown copy follows.
  void Presented(SDL_Surface* surface, const SDL_Rect* rects, int count);
  // The picture as last presented while the window surface is not it, else null.
  SDL_Surface* ShownCopy() const { return shown_copy_; }

 private:
  HWND window_ = nullptr;
  uint32_t number_ = 0;
  IDirectDrawSurface7* back_ = nullptr;
  SDL_Surface* shown_copy_ = nullptr;
};
