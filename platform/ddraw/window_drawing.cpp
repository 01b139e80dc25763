#include "platform/ddraw/window_drawing.h"

#include <SDL.h>

#include <cstring>

#include "platform/ddraw/ddraw.h"
#include "platform/gdi/gdi.h"
#include "platform/window/window.h"

namespace {

// Copies rows of row_bytes bytes.
void CopyRows(uint8_t* to, int to_pitch, const uint8_t* from, int from_pitch, size_t row_bytes, int rows) {
  if (to_pitch == from_pitch && static_cast<size_t>(to_pitch) == row_bytes) {
    std::memcpy(to, from, row_bytes * rows);
    return;
  }
  for (int row = 0; row < rows; ++row)
    std::memcpy(to + static_cast<ptrdiff_t>(row) * to_pitch, from + static_cast<ptrdiff_t>(row) * from_pitch,
                row_bytes);
}

// Copies the 32-bit pixels of r from one surface to another of the same size.
void CopyRect(SDL_Surface* to, const SDL_Surface* from, const SDL_Rect& r) {
  CopyRows(static_cast<uint8_t*>(to->pixels) + static_cast<ptrdiff_t>(r.y) * to->pitch + r.x * 4, to->pitch,
           static_cast<const uint8_t*>(from->pixels) + static_cast<ptrdiff_t>(r.y) * from->pitch + r.x * 4,
           from->pitch, static_cast<size_t>(r.w) * 4, r.h);
}

// SDL's offscreen and dummy drivers show nothing: their window surface is itself the picture, so
// a back buffer drawing in it needs a copy of what was presented. The other drivers send the
// window surface's pixels to the display at a present (x11: XShmPutImage or XPutImage, then
// XSync), and the display keeps them until the next one.
bool WindowSurfaceIsThePicture() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

}  // namespace

bool WindowDrawing::Begin(HWND window, uint32_t number, SDL_Surface* surface, IDirectDrawSurface7* back) {
  if (WindowSurfaceIsThePicture()) {
    // Shown until the first present: the window surface as it is.
    shown_copy_ = SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_RGB888);
    if (shown_copy_ == nullptr) return false;
    CopyRect(shown_copy_, surface, SDL_Rect{0, 0, surface->w, surface->h});
  }
  auto* memory = static_cast<uint8_t*>(surface->pixels);
  CopyRows(memory, surface->pitch, back->pixels_, back->pitch_, static_cast<size_t>(back->width_) * 4,
           back->height_);
  back->pixels_ = memory;
  back->drawing_in_ = this;
  back_ = back;
  window_ = window;
  number_ = number;
  window->surface.Forget();  // the first present shows the whole surface
  return true;
}

IDirectDrawSurface7* WindowDrawing::Back() {
  if (back_ != nullptr && window_->surface.Number() != number_) End();
  return back_;
}

void WindowDrawing::End() {
  if (back_ == nullptr) return;
  // A look first: it may let go of the surface, which ends this drawing from the hook.
  const uint32_t number = window_->surface.Number();
  if (back_ == nullptr) return;
  // Null: SDL freed the memory unannounced (SDL_Quit); what was drawn in it is lost.
  SDL_Surface* surface = number == number_ ? window_->surface.Get(number) : nullptr;
  IDirectDrawSurface7* back = back_;
  if (surface != nullptr) {
    CopyRows(back->memory_, back->pitch_, back->pixels_, back->pitch_, static_cast<size_t>(back->width_) * 4,
             back->height_);
  }
  back->pixels_ = back->memory_;
  if (back->hdc_ != nullptr) RetargetSurfaceDC(back->hdc_, back->pixels_);  // a context still out
  back->drawing_in_ = nullptr;
  back_ = nullptr;
  if (shown_copy_ != nullptr) {
    // The window surface is the picture again: what was presented last.
    if (surface != nullptr) CopyRect(surface, shown_copy_, SDL_Rect{0, 0, shown_copy_->w, shown_copy_->h});
    SDL_FreeSurface(shown_copy_);
    shown_copy_ = nullptr;
  }
  // The window surface may hold pixels drawn since the last present: the next one shows it whole.
  // (A surface no longer in force has taken its record with it.)
  if (surface != nullptr) window_->surface.Forget();
}

void WindowDrawing::Presented(SDL_Surface* surface, const SDL_Rect* rects, int count) {
  if (shown_copy_ == nullptr) return;
  for (int i = 0; i < count; ++i) CopyRect(shown_copy_, surface, rects[i]);
}
