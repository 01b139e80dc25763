#include "platform/window/window_surface.h"

#include <SDL.h>

#include <atomic>

#include "platform/window/window.h"

namespace {

// The key of the tag that a fetch leaves in the SDL window's data.
constexpr char kTagKey[] = "kavo.window_surface";

std::atomic<uint32_t> g_numbers{0};
WindowSurfaceHook g_hook = nullptr;

// Size changes that SDL's event watch saw, counted by window id modulo the table's size: windows
// that share a count may see one another's changes too, which only costs a fetch anew.
constexpr uint32_t kSizeCounts = 16;
std::atomic<uint32_t> g_size_changes[kSizeCounts];

uint32_t SizeChanges(uint32_t window_id) { return g_size_changes[window_id % kSizeCounts].load(); }

uint32_t NextNumber() {
  uint32_t n = g_numbers.fetch_add(1) + 1;
  if (n == 0) n = g_numbers.fetch_add(1) + 1;  // 0 means none
  return n;
}

void* Tag(uint32_t number) { return reinterpret_cast<void*>(static_cast<uintptr_t>(number)); }

}  // namespace

void SetWindowSurfaceHook(WindowSurfaceHook hook) { g_hook = hook; }

// SDL calls its event watches from whichever thread queues an event; a window's size changes
// come from the user-interface thread's video calls and pumps, right when SDL drops the
// surface's validity.
int WindowSurface::Watch(void*, SDL_Event* ev) {
  if (ev->type == SDL_WINDOWEVENT && ev->window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
    g_size_changes[ev->window.windowID % kSizeCounts].fetch_add(1);
  return 0;
}

// Looks only at SDL's list of live windows and at the data of a live one: the SDL window itself
// may be freed memory by now.
bool WindowSurface::Alive() const {
  SDL_Window* live = SDL_GetWindowFromID(window_id_);
  return live != nullptr && live == window_->sdl && SDL_GetWindowData(live, kTagKey) == Tag(number_);
}

void WindowSurface::LetGo() {
  if (g_hook != nullptr) {
    letting_go_ = true;
    g_hook(window_);
    letting_go_ = false;
  }
  surface_ = nullptr;
  number_ = 0;
}

uint32_t WindowSurface::Number() {
  if (surface_ == nullptr || letting_go_) return number_;
  if (!Alive()) {
    surface_ = nullptr;  // freed with the window or SDL's video
    number_ = 0;
    gone_ = true;
    return number_;
  }
  int w = 0, h = 0;
  SDL_GetWindowSizeInPixels(window_->sdl, &w, &h);
  // The size against the one fetched as well, should an event filter have hidden the event.
  if (SizeChanges(window_id_) != size_changes_seen_ || w != width_ || h != height_) LetGo();
  return number_;
}

SDL_Surface* WindowSurface::Get(uint32_t number) const {
  return number != 0 && number == number_ ? surface_ : nullptr;
}

SDL_Surface* WindowSurface::Fetch(uint32_t* number) {
  *number = 0;
  Number();
  if (surface_ == nullptr) {
    // Nothing draws in SDL's surface while none is in force: SDL may free it now.
    if (gone_ || window_->sdl == nullptr) return nullptr;
    window_id_ = SDL_GetWindowID(window_->sdl);
    // Once in SDL's list of watches (SDL_Quit empties it).
    SDL_DelEventWatch(&WindowSurface::Watch, nullptr);
    SDL_AddEventWatch(&WindowSurface::Watch, nullptr);
    const uint32_t changes = SizeChanges(window_id_);
    SDL_Surface* surface = SDL_GetWindowSurface(window_->sdl);
    if (surface == nullptr) return nullptr;
    surface_ = surface;
    number_ = NextNumber();
    SDL_SetWindowData(window_->sdl, kTagKey, Tag(number_));
    size_changes_seen_ = changes;
    width_ = surface->w;
    height_ = surface->h;
    Forget();  // the window shows nothing of the new surface yet
  }
  *number = number_;
  return surface_;
}

bool WindowSurface::Holds(uint64_t source, const RECT& place) const {
  return source != 0 && source == source_ && place.left == place_.left && place.top == place_.top &&
         place.right == place_.right && place.bottom == place_.bottom;
}

void WindowSurface::Refused(uint32_t number) {
  if (number != 0 && number == number_ && !letting_go_) LetGo();
}

void WindowSurface::Drop() {
  if (surface_ != nullptr && !letting_go_ && Alive()) LetGo();
  surface_ = nullptr;
  number_ = 0;
  gone_ = true;
}
