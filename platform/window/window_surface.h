// The one owner of a window's SDL surface.
//
// SDL frees a window's surface when it is fetched after any size change (even one changed back),
// when the window is destroyed and at SDL_Quit; a present to it after a size change fails. So no
// other code keeps the surface across calls: it keeps the surface's number, which changes
// whenever the surface may have changed (a size change, a fetch anew, the window's destruction,
// the end of SDL's video), and asks the owner for the surface of that number before it touches
// pixels.
//
// Before the surface stops being in force while its memory is still there (a size change seen,
// a refused present, DestroyWindow), the owner runs the let-go hook, so that whoever draws in
// that memory copies out what it keeps. After SDL_Quit the memory is gone unannounced: the number
// has changed at the next look, and there is nothing left to copy.
//
// The owner also keeps what the window shows, for whoever writes the surface and presents it (the
// DirectDraw layer, whose primaries of one window all share that one record); it is forgotten
// with each surface fetched anew. Between calls of the DirectDraw layer:
//   - shown_: the window shows the surface in force but for what a back buffer drawing in it drew
//     since the last present (its damage); false from a new surface, and from the start or end of
//     a drawing, until a present. exposures_seen_: the window's exposure count at that present.
//   - source_ (a source surface's id, never 0) and place_: the surface holds that source's pixels,
//     but for its damage, at place_ since its last whole blit; 0: not known.
//
// User-interface thread only (SDL's video functions belong to it); the size-change counts are
// also written from SDL's event watch.
#pragma once

#include <cstdint>

#include "platform/types/win_types.h"

union SDL_Event;
struct SDL_Surface;

// Run before a window's surface stops being in force while its memory is still there (one per
// process; null: none).
using WindowSurfaceHook = void (*)(HWND hwnd);
void SetWindowSurfaceHook(WindowSurfaceHook hook);

class WindowSurface {
 public:
  explicit WindowSurface(HWND window) : window_(window) {}
  // One per window: never copied.
  WindowSurface(const WindowSurface&) = delete;
  WindowSurface& operator=(const WindowSurface&) = delete;

  // The number of the surface in force, after a look at whether it changed; 0 while none is.
  // Numbers are never repeated in a process.
  uint32_t Number();
  // The surface of that number while it is in force, else null; no look, no fetch.
  SDL_Surface* Get(uint32_t number) const;
  // The surface in force, fetched anew when there is none; *number gets its number. Null when
  // the window or SDL's video is gone, or SDL fails.
  SDL_Surface* Fetch(uint32_t* number);
  // SDL refused a present to the surface of that number: it is let go of as after a size change.
  void Refused(uint32_t number);
  // The window is about to be destroyed: the hook runs, and the window has no surface from now on.
  void Drop();

  // What the window shows (see above); exposures is the window's exposure count now.
  bool Shows(uint32_t exposures) const { return shown_ && exposures == exposures_seen_; }
  void SetShown(uint32_t exposures) {
    shown_ = true;
    exposures_seen_ = exposures;
  }
  bool Holds(uint64_t source, const RECT& place) const;
  void SetHeld(uint64_t source, const RECT& place) {
    source_ = source;
    place_ = place;
  }
  // The surface's pixels are no longer known: the next present shows the whole blit.
  void Forget() {
    shown_ = false;
    source_ = 0;
  }

 private:
  static int Watch(void* unused, SDL_Event* ev);
  bool Alive() const;
  void LetGo();

  HWND window_;
  SDL_Surface* surface_ = nullptr;  // in force; null: none
  uint32_t number_ = 0;
  bool gone_ = false;        // the window or SDL's video went: never fetched again
  bool letting_go_ = false;  // the hook runs: no look
  // How the surface was fetched: the window's id and size; the number is also left as a tag in
  // the SDL window's data (a window of a later SDL video session may have the same id and
  // address).
  uint32_t window_id_ = 0;
  int width_ = 0;
  int height_ = 0;
  uint32_t size_changes_seen_ = 0;  // the window's count of size changes at the fetch
  // What the window shows.
  bool shown_ = false;
  uint32_t exposures_seen_ = 0;
  uint64_t source_ = 0;
  RECT place_{};
};
