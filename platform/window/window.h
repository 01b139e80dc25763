// Window layer: the Windows window, message and timer functions over SDL2.
//
// Porting from Windows:
//   HWND                      -> HWND__, which wraps one SDL window
//   InvalidateRect            -> posts a window-message event (WM_PAINT) from any thread
//   SendNotifyMessageA        -> posts a window-message event from any thread, without waiting
//   GetClientRect             -> SDL_GetWindowSize
//   GetWindowRect / ClientToScreen -> SDL_GetWindowPosition plus the window size
//
// Posted messages travel as SDL events of type kWindowMessageEvent (a fixed number, so every
// deliverable that compiles this layer in agrees on it): user.code is the message, data1 the
// window, data2 the wParam. lParam is not carried (the system posts only messages whose lParam
// is 0). The console's message queue turns these events back into window messages.
#pragma once

#include <cstdint>

#include "platform/types/win_types.h"

struct SDL_Window;

// SDL_USEREVENT: the first event number SDL leaves to applications.
constexpr uint32_t kWindowMessageEvent = 0x8000;

struct HWND__ {
  SDL_Window* sdl = nullptr;  // the SDL window this handle stands for
};

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL SendNotifyMessageA(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);
BOOL GetClientRect(HWND hwnd, RECT* rect);
BOOL GetWindowRect(HWND hwnd, RECT* rect);
BOOL ClientToScreen(HWND hwnd, POINT* point);
