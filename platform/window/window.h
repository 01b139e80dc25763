// Window layer: the Windows window, message and timer functions over SDL2.
//
// Porting from Windows:
//   HWND                      -> HWND__, which wraps one SDL window
//   RegisterClassA            -> a small table of classes; the first registration starts SDL's video
//                                (fails, returning 0, when there is no video or the name is taken);
//                                SDL's offscreen or dummy driver only when SDL_VIDEODRIVER names it
//   CreateWindowA             -> SDL_CreateWindow, hidden and not resizable; width x height is the
//                                client area (the frame is the window manager's); sends WM_CREATE;
//                                the whole client area starts invalid; fails without a display (no
//                                video started: SDL found only its offscreen or dummy driver)
//   ShowWindow / UpdateWindow -> SDL_ShowWindow / SDL_HideWindow; WM_PAINT sent now if invalid
//   DestroyWindow             -> sends WM_DESTROY, lets go of the window's surface, runs the
//                                destroy hook, then SDL_DestroyWindow; the handle is freed, and
//                                every call, on any thread, refuses it from then on
//   GetMessageA               -> order: WM_QUIT, posted and input messages, WM_TIMER, then WM_PAINT
//                                (only when nothing else is waiting); waits in poll(2) on the X
//                                connection and a wake-up that posts from other threads write (no
//                                display: the wake-up alone), else in SDL_WaitEventTimeout
//   PeekMessageA              -> GetMessageA's order without waiting: FALSE when nothing is due;
//                                PM_NOREMOVE leaves the message for the next call
//                                (a WM_PAINT only while the window still needs painting)
//   TranslateMessage          -> nothing (no WM_CHAR: nothing reads characters)
//   DispatchMessageA          -> calls the window procedure
//   DefWindowProcA            -> WM_CLOSE destroys the window, WM_PAINT validates it, else 0
//   PostQuitMessage           -> the next GetMessageA returns 0 with WM_QUIT
//   SetTimer / KillTimer      -> one timer per window, on absolute deadlines; WM_TIMER is made
//                                when due and nothing else waits, so at most one is pending, and
//                                a late tick skips the deadlines it missed
//   InvalidateRect            -> counts an invalidation and wakes the queue (a direct wait's wake-up,
//                                else a window-message event, WM_PAINT), from any thread; the whole
//                                client area, rect ignored
//   ValidateRect              -> marks every invalidation so far as painted, from any thread
//   SendNotifyMessageA        -> posts a window-message event from any thread, without waiting
//   WM_KEYDOWN                -> SDL_KEYDOWN, SDL's key repeat included (lParam bit 30 on repeats)
//   WM_MOUSEMOVE              -> SDL_MOUSEMOTION; lParam = x in the low word, y in the high word
//   WM_CLOSE                  -> SDL's window close request, or for every window SDL_QUIT or a
//                                SIGINT or SIGTERM on any thread (the layer's handler while a
//                                window exists, where the disposition was the default)
//   SetCursor                 -> SetCursor(nullptr) hides the pointer until it next moves, when the
//                                class cursor comes back
//   LoadCursorA / LoadIconA   -> IDC_ARROW (SDL's default cursor) / IDI_APPLICATION (SDL's icon)
//   MessageBoxA               -> SDL_ShowSimpleMessageBox; also written to stderr when it cannot show
//   GetClientRect             -> SDL_GetWindowSize
//   GetWindowRect / ClientToScreen -> SDL_GetWindowPosition plus the window size
//
// Posted messages travel as SDL events of the type window_message_event() (registered with SDL
// once per process): user.code is the message, data1 the window, data2 the wParam. lParam is not
// carried (the system posts only messages whose lParam is 0). An invalidation only wakes the
// queue: whether a paint is due is kept in the HWND__ itself, so that the threads calling
// InvalidateRect need not reach the window table.
//
// The queue functions and window creation belong to the one user-interface thread; the
// message-posting functions and ValidateRect may be called from any thread. Every call that takes
// a window refuses a handle that is not live (live_windows.h): FALSE or 0, nothing touched.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/types/win_types.h"
#include "platform/window/window_surface.h"

struct SDL_Window;

// The SDL event type of posted messages; (uint32_t)-1 if SDL had no event number left.
uint32_t window_message_event();

// A live handle from construction to destruction (live_windows.h).
struct HWND__ {
  HWND__();
  ~HWND__();
  // One per window: never copied.
  HWND__(const HWND__&) = delete;
  HWND__& operator=(const HWND__&) = delete;

  SDL_Window* sdl = nullptr;  // the SDL window this handle stands for
  // InvalidateRect counts up; ValidateRect copies the count. A paint is due while they differ.
  std::atomic<uint32_t> invalidated{0};
  std::atomic<uint32_t> validated{0};
  // Counts the platform's reports that the window's pixels were lost (exposed).
  std::atomic<uint32_t> exposures{0};
  // User-interface thread only.
  WNDPROC proc = nullptr;
  HCURSOR cursor = nullptr;  // the class cursor
  UINT_PTR timer_id = 0;
  int64_t timer_period_ns = 0;    // 0: no timer
  int64_t timer_deadline_ns = 0;  // steady clock
  WindowSurface surface{this};    // the SDL window's surface, whose one owner this is
  HWND__* next_live = nullptr;    // in the registry of live handles, under its lock
};

// Run by DestroyWindow after WM_DESTROY and after the window's surface was let go, before the SDL
// window is freed (one per process; null: none): the DirectDraw layer forgets the window there.
using WindowDestroyHook = void (*)(HWND hwnd);
void SetWindowDestroyHook(WindowDestroyHook hook);

// The class, window, message-loop and timer calls are in kavo_platform.h, with C linkage.
BOOL SendNotifyMessageA(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);

BOOL GetClientRect(HWND hwnd, RECT* rect);
BOOL GetWindowRect(HWND hwnd, RECT* rect);
BOOL ClientToScreen(HWND hwnd, POINT* point);
