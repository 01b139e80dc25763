#include "platform/window/window.h"

#include <SDL.h>

namespace {

BOOL post_message(HWND hwnd, UINT msg, WPARAM wparam) {
  if (hwnd == nullptr) return FALSE;
  SDL_Event ev{};
  ev.type = kWindowMessageEvent;
  ev.user.code = static_cast<Sint32>(msg);
  ev.user.data1 = hwnd;
  ev.user.data2 = reinterpret_cast<void*>(wparam);
  return SDL_PushEvent(&ev) == 1 ? TRUE : FALSE;
}

}  // namespace

BOOL InvalidateRect(HWND hwnd, const RECT*, BOOL) { return post_message(hwnd, WM_PAINT, 0); }

BOOL SendNotifyMessageA(HWND hwnd, UINT msg, WPARAM wparam, LPARAM) { return post_message(hwnd, msg, wparam); }

BOOL GetClientRect(HWND hwnd, RECT* rect) {
  if (hwnd == nullptr || hwnd->sdl == nullptr || rect == nullptr) return FALSE;
  int w = 0, h = 0;
  SDL_GetWindowSize(hwnd->sdl, &w, &h);
  *rect = RECT{0, 0, w, h};
  return TRUE;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  if (hwnd == nullptr || hwnd->sdl == nullptr || rect == nullptr) return FALSE;
  int x = 0, y = 0, w = 0, h = 0;
  SDL_GetWindowPosition(hwnd->sdl, &x, &y);
  SDL_GetWindowSize(hwnd->sdl, &w, &h);
  *rect = RECT{x, y, x + w, y + h};
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* point) {
  if (hwnd == nullptr || hwnd->sdl == nullptr || point == nullptr) return FALSE;
  int x = 0, y = 0;
  SDL_GetWindowPosition(hwnd->sdl, &x, &y);
  point->x += x;
  point->y += y;
  return TRUE;
}
