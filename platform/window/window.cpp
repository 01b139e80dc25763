// When the message loop pumps (SDL_PumpEvents: reads the display's input into SDL's queue).
//
// Waiting directly (poll(2) on the display's connection and the wake-up), a pass of GetMessageA
// or PeekMessageA pumps before it takes the events queued in SDL, and only when
//   - the connection became readable, or the wait was cut short by a signal; or
//   - the program ran since the last pump: a message was returned, or a PeekMessageA found
//     nothing (the program's code, a present above all, may have read the display's events into
//     the display library's queue, which the connection no longer shows).
// A quit signal taken on any thread writes the wake-up; the next pass closes every window. A
// pass takes the events queued when it began. The loop waits only when no message was returned
// since the last pump and its own thread posted nothing during the pass (what it posts then, such
// as a WM_CLOSE, is taken by another pass at once). Waiting in SDL instead (SDL_WaitEventTimeout,
// for other drivers), SDL pumps as it waits, and a quit signal is seen at the loop's next pass,
// at most kMaxWaitMs later.
#include "platform/window/window.h"

#include <SDL.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "platform/window/input_wait.h"
#include "platform/window/live_windows.h"
#include "platform/window/quit_signal.h"
#include "platform/window/video_start.h"

// The platform's own cursor and icon: SDL's default arrow and SDL's window icon.
struct HCURSOR__ {
  int id;
};
struct HICON__ {
  int id;
};

namespace {

constexpr int kMaxClasses = 4;
constexpr int kMaxWindows = 4;
constexpr int kClassNameMax = 64;
constexpr ATOM kFirstClassAtom = 0xC000;
constexpr UINT kMinTimerMs = 10;  // shorter periods are raised to this, as on Windows
// What SDL_RegisterEvents gives when it has no event number left.
constexpr uint32_t kNoEvent = static_cast<uint32_t>(-1);
// Longest single wait of GetMessageA: bounds the delay of an invalidation whose wake-up event
// could not be queued.
constexpr int kMaxWaitMs = 100;

struct WindowClass {
  char name[kClassNameMax];
  WNDCLASSA wc;
};

// User-interface thread only.
WindowClass g_classes[kMaxClasses];
int g_class_count = 0;
HWND g_windows[kMaxWindows] = {};
bool g_quit_pending = false;
int g_quit_code = 0;
HCURSOR__ g_arrow{IDC_ARROW};
HICON__ g_app_icon{IDI_APPLICATION};
HCURSOR g_cursor = &g_arrow;  // the cursor in force; null while hidden
InputWait g_input_wait;       // how GetMessageA waits, from the newest window's driver

// The wake-up of a direct wait (an eventfd, made with the first class). A message posted from
// another thread writes it once, unless a write is still unread (g_wake_pending); the wait
// reads it and clears the flag.
std::atomic<int> g_wake_fd{-1};
std::atomic<bool> g_wake_pending{false};
// Set while the newest window's loop waits directly: an invalidation then needs only the
// wake-up, no event.
std::atomic<bool> g_wake_only{false};
thread_local bool t_in_message_loop = false;  // the thread has called GetMessageA
// A direct wait's pass takes the events queued when it began (g_pass_left of them); those queued
// later wait for the next pass.
bool g_in_pass = false;
int g_pass_left = 0;
// Direct wait: the display has input to read (its connection became readable, or a signal cut
// the wait short): the next pass pumps.
bool g_pump_due = true;
// Direct wait: the program ran since the last pump (a message went out, or a PeekMessageA found
// nothing); its code may have read the display's events into the queues of the display's
// library, which the connection no longer shows, so the next pass pumps.
bool g_handled_since_pump = true;
// Direct wait: the loop's own thread posted a message (a WM_CLOSE for SDL_QUIT) that the pass
// under way did not count; another pass takes it before the loop waits.
bool g_posted_by_loop = false;

int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Wakes a direct wait. The loop's own thread is not waiting; it takes another pass before it
// next waits.
void wake_loop() {
  if (t_in_message_loop) {
    g_posted_by_loop = true;
    return;
  }
  const int fd = g_wake_fd.load();
  if (fd >= 0 && !g_wake_pending.exchange(true)) eventfd_write(fd, 1);
}

BOOL post_message(HWND hwnd, UINT msg, WPARAM wparam) {
  const uint32_t type = window_message_event();
  // The event carries the handle only: a window destroyed after the look drops it.
  if (type == kNoEvent || !IsLiveWindow(hwnd)) return FALSE;
  SDL_Event ev{};
  ev.type = type;
  ev.user.code = static_cast<Sint32>(msg);
  ev.user.data1 = hwnd;
  ev.user.data2 = reinterpret_cast<void*>(wparam);
  const BOOL queued = SDL_PushEvent(&ev) == 1 ? TRUE : FALSE;
  wake_loop();
  return queued;
}

bool live(HWND hwnd) {
  if (hwnd == nullptr) return false;
  for (HWND w : g_windows)
    if (w == hwnd) return true;
  return false;
}

HWND window_of_id(Uint32 id) {
  for (HWND w : g_windows)
    if (w != nullptr && SDL_GetWindowID(w->sdl) == id) return w;
  return nullptr;
}

bool paint_due(HWND hwnd) { return hwnd->invalidated.load() != hwnd->validated.load(); }

WPARAM virtual_key(SDL_Keycode sym) {
  if (sym >= SDLK_a && sym <= SDLK_z) return 'A' + static_cast<WPARAM>(sym - SDLK_a);
  if (sym >= SDLK_0 && sym <= SDLK_9) return '0' + static_cast<WPARAM>(sym - SDLK_0);
  if (sym >= SDLK_F1 && sym <= SDLK_F12) return VK_F1 + static_cast<WPARAM>(sym - SDLK_F1);
  switch (sym) {
    case SDLK_ESCAPE:
      return VK_ESCAPE;
    case SDLK_LEFT:
      return VK_LEFT;
    case SDLK_UP:
      return VK_UP;
    case SDLK_RIGHT:
      return VK_RIGHT;
    case SDLK_DOWN:
      return VK_DOWN;
    default:
      return 0;
  }
}

void set(MSG* msg, HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  msg->hwnd = hwnd;
  msg->message = message;
  msg->wParam = wparam;
  msg->lParam = lparam;
}

// The session asks the program to end (a quit signal, SDL_QUIT): every window gets WM_CLOSE.
void close_every_window() {
  for (HWND w : g_windows)
    if (w != nullptr) post_message(w, WM_CLOSE, 0);
}

// Turns one SDL event into a window message; false when it makes none.
bool translate(const SDL_Event& ev, MSG* msg) {
  if (ev.type == window_message_event()) {
    HWND hwnd = static_cast<HWND>(ev.user.data1);
    // WM_PAINT events only wake the queue; the paint comes when nothing else waits.
    if (!live(hwnd) || ev.user.code == static_cast<Sint32>(WM_PAINT)) return false;
    set(msg, hwnd, static_cast<UINT>(ev.user.code), reinterpret_cast<WPARAM>(ev.user.data2), 0);
    return true;
  }
  switch (ev.type) {
    case SDL_KEYDOWN: {
      HWND hwnd = window_of_id(ev.key.windowID);
      WPARAM vk = virtual_key(ev.key.keysym.sym);
      if (hwnd == nullptr || vk == 0) return false;
      // Repeat count 1; bit 30: the key was already down.
      set(msg, hwnd, WM_KEYDOWN, vk, LPARAM{1} | (ev.key.repeat ? LPARAM{1} << 30 : 0));
      return true;
    }
    case SDL_MOUSEMOTION: {
      HWND hwnd = window_of_id(ev.motion.windowID);
      if (hwnd == nullptr) return false;
      if (g_cursor == nullptr && hwnd->cursor != nullptr) SetCursor(hwnd->cursor);
      DWORD pos = (static_cast<DWORD>(ev.motion.x) & 0xFFFF) | (static_cast<DWORD>(ev.motion.y) & 0xFFFF)
                                                                   << 16;
      set(msg, hwnd, WM_MOUSEMOVE, 0, static_cast<LPARAM>(pos));
      return true;
    }
    case SDL_WINDOWEVENT: {
      HWND hwnd = window_of_id(ev.window.windowID);
      if (hwnd == nullptr) return false;
      if (ev.window.event == SDL_WINDOWEVENT_EXPOSED) {
        hwnd->exposures.fetch_add(1);
        hwnd->invalidated.fetch_add(1);
      }
      if (ev.window.event != SDL_WINDOWEVENT_CLOSE) return false;
      set(msg, hwnd, WM_CLOSE, 0, 0);
      return true;
    }
    case SDL_QUIT:
      close_every_window();
      return false;
    default:
      return false;
  }
}

// A due timer of any window; its next deadline is the first one after now, so a late tick is
// followed by the next tick on the original schedule, not by the ticks it missed.
bool timer_message(MSG* msg) {
  int64_t now = now_ns();
  for (HWND w : g_windows) {
    if (w == nullptr || w->timer_period_ns == 0 || now < w->timer_deadline_ns) continue;
    w->timer_deadline_ns += ((now - w->timer_deadline_ns) / w->timer_period_ns + 1) * w->timer_period_ns;
    set(msg, w, WM_TIMER, w->timer_id, 0);
    return true;
  }
  return false;
}

bool paint_message(MSG* msg) {
  for (HWND w : g_windows) {
    if (w == nullptr || !paint_due(w)) continue;
    set(msg, w, WM_PAINT, 0, 0);
    return true;
  }
  return false;
}

// Milliseconds until the earliest timer deadline, rounded up, at most kMaxWaitMs.
int wait_ms() {
  int64_t now = now_ns();
  int64_t wait = int64_t{kMaxWaitMs} * 1000000;
  for (HWND w : g_windows) {
    if (w != nullptr && w->timer_period_ns != 0 && w->timer_deadline_ns - now < wait)
      wait = w->timer_deadline_ns - now;
  }
  if (wait <= 0) return 0;
  return static_cast<int>((wait + 999999) / 1000000);
}

// Waits up to ms for input, a posted message or an invalidation: in poll(2) on the display's
// connection and the wake-up, right after GetMessageA's pass, or in SDL's wait when the driver
// needs it; true with ev when SDL gave an event. Events that another thread pushes into SDL's
// queue without this layer are seen at the next wake-up of a direct wait.
bool wait_for_event(SDL_Event* ev, int ms) {
  const int wake_fd = g_wake_fd.load();
  if (!g_input_wait.direct || wake_fd < 0) return SDL_WaitEventTimeout(ev, ms) == 1;
  pollfd p[2] = {{wake_fd, POLLIN, 0}, {g_input_wait.fd, POLLIN, 0}};
  const int r = poll(p, g_input_wait.fd >= 0 ? 2 : 1, ms);
  if (r > 0 && (p[0].revents & POLLIN) != 0) {
    eventfd_t count = 0;
    eventfd_read(wake_fd, &count);
    g_wake_pending.exchange(false);  // acquires what the posting thread queued before it wrote
  }
  if (r > 0 && p[1].revents != 0) g_pump_due = true;
  if (r < 0) {
    // A signal (SDL turns some into events at its pump), or a failed poll.
    g_pump_due = true;
    if (errno != EINTR) return SDL_WaitEventTimeout(ev, ms) == 1;
  }
  return false;
}

// Events in SDL's queue.
int queued_events() {
  const int n = SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
  return n > 0 ? n : 0;
}

void pump() {
  SDL_PumpEvents();
  g_pump_due = false;
  g_handled_since_pump = false;
}

}  // namespace

uint32_t window_message_event() {
  static const uint32_t type = SDL_RegisterEvents(1);
  return type;
}

ATOM RegisterClassA(const WNDCLASSA* wc) {
  if (wc == nullptr || wc->lpfnWndProc == nullptr || wc->lpszClassName == nullptr) return 0;
  if (std::strlen(wc->lpszClassName) >= kClassNameMax || g_class_count == kMaxClasses) return 0;
  for (int i = 0; i < g_class_count; ++i)
    if (std::strcmp(g_classes[i].name, wc->lpszClassName) == 0) return 0;
  // Windows need SDL's video; without a video driver no class can be used.
  if (!start_video()) return 0;
  if (g_wake_fd.load() < 0) g_wake_fd.store(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  WindowClass& c = g_classes[g_class_count];
  std::strcpy(c.name, wc->lpszClassName);
  c.wc = *wc;
  c.wc.lpszClassName = c.name;
  return static_cast<ATOM>(kFirstClassAtom + g_class_count++);
}

HWND CreateWindowA(LPCSTR class_name, LPCSTR title, DWORD, int x, int y, int width, int height, HWND, HMENU,
                   HINSTANCE, void*) {
  if (class_name == nullptr) return nullptr;
  const WindowClass* cls = nullptr;
  for (int i = 0; i < g_class_count; ++i)
    if (std::strcmp(g_classes[i].name, class_name) == 0) cls = &g_classes[i];
  int slot = 0;
  while (slot < kMaxWindows && g_windows[slot] != nullptr) ++slot;
  // Only in the video that RegisterClassA started (SDL_CreateWindow would start any driver).
  if (cls == nullptr || slot == kMaxWindows || SDL_WasInit(SDL_INIT_VIDEO) == 0) return nullptr;
  SDL_Window* sdl = SDL_CreateWindow(title != nullptr ? title : "", x, y, width, height, SDL_WINDOW_HIDDEN);
  if (sdl == nullptr) return nullptr;
  HWND hwnd = new HWND__;
  hwnd->sdl = sdl;
  hwnd->proc = cls->wc.lpfnWndProc;
  hwnd->cursor = cls->wc.hCursor;
  hwnd->invalidated.store(1);  // a new window has everything to paint
  g_windows[slot] = hwnd;
  take_quit_signals(g_wake_fd.load());
  g_input_wait = input_wait_of(sdl);
  g_wake_only.store(g_input_wait.direct && g_wake_fd.load() >= 0);
  // WM_CREATE's creation record is not carried (lParam 0), and its result is not examined.
  hwnd->proc(hwnd, WM_CREATE, 0, 0);
  return hwnd;
}

BOOL ShowWindow(HWND hwnd, int show) {
  if (!live(hwnd)) return FALSE;
  bool was_visible = (SDL_GetWindowFlags(hwnd->sdl) & SDL_WINDOW_SHOWN) != 0;
  if (show == SW_HIDE) {
    SDL_HideWindow(hwnd->sdl);
  } else {
    SDL_ShowWindow(hwnd->sdl);
  }
  return was_visible ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND hwnd) {
  if (!live(hwnd)) return FALSE;
  if (paint_due(hwnd)) hwnd->proc(hwnd, WM_PAINT, 0, 0);
  return TRUE;
}

namespace {
WindowDestroyHook g_destroy_hook = nullptr;
}  // namespace

void SetWindowDestroyHook(WindowDestroyHook hook) { g_destroy_hook = hook; }

BOOL DestroyWindow(HWND hwnd) {
  if (!live(hwnd)) return FALSE;
  hwnd->proc(hwnd, WM_DESTROY, 0, 0);
  for (HWND& w : g_windows)
    if (w == hwnd) w = nullptr;
  hwnd->surface.Drop();
  if (g_destroy_hook != nullptr) g_destroy_hook(hwnd);
  // Events still queued for it find no live window and are dropped.
  SDL_DestroyWindow(hwnd->sdl);
  delete hwnd;
  if (std::all_of(std::begin(g_windows), std::end(g_windows), [](HWND w) { return w == nullptr; }))
    give_back_quit_signals();
  return TRUE;
}

namespace {

// The message that PeekMessageA looked at without removing it: the next call returns it first.
bool g_held = false;
MSG g_held_msg{};

// The next message, WM_QUIT included. Without may_wait it returns false once nothing is due.
bool next_message(MSG* msg, bool may_wait) {
  t_in_message_loop = true;
  if (g_held) {
    g_held = false;
    *msg = g_held_msg;
    return true;
  }
  bool looked = false;
  for (;;) {
    if (g_quit_pending) {
      g_quit_pending = false;
      set(msg, nullptr, WM_QUIT, static_cast<WPARAM>(g_quit_code), 0);
      return true;
    }
    if (quit_signal_taken()) close_every_window();
    SDL_Event ev;
    if (g_input_wait.direct) {
      // A pass takes the events queued when it begins, as SDL_PollEvent's do; those that come
      // later wait for the next pass, after the timer and the paint. It pumps only when the
      // display has input or the program ran since the last pump (so that a loop that always
      // has a paint due still takes input); posted messages are in SDL's queue already.
      if (!g_in_pass) {
        if (g_pump_due || g_handled_since_pump) pump();
        g_in_pass = true;
        g_pass_left = queued_events();
      }
      while (g_pass_left > 0 && SDL_PeepEvents(&ev, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
        --g_pass_left;
        if (translate(ev, msg)) {
          g_handled_since_pump = true;
          return true;
        }
      }
      g_in_pass = false;
    } else {
      while (SDL_PollEvent(&ev) == 1)
        if (translate(ev, msg)) return true;
    }
    if (timer_message(msg) || paint_message(msg)) {
      g_handled_since_pump = true;
      return true;
    }
    // Before waiting, a pass that pumps after the last handled message (one that pumped and
    // found nothing leaves no display events behind), or that takes what this thread posted.
    if (g_input_wait.direct && (g_handled_since_pump || g_posted_by_loop)) {
      g_posted_by_loop = false;
      continue;
    }
    if (!may_wait) {
      // A look without waiting: once, what the display's connection and the wake-up hold now
      // (SDL_PollEvent pumped already when not waiting directly).
      if (!g_input_wait.direct) return false;
      if (looked) {
        g_handled_since_pump = true;  // the caller's code runs before its next look
        return false;
      }
      looked = true;
      if (wait_for_event(&ev, 0) && translate(ev, msg)) return true;
      continue;
    }
    int wait = wait_ms();
    if (wait > 0 && wait_for_event(&ev, wait) && translate(ev, msg)) return true;
  }
}

}  // namespace

BOOL GetMessageA(MSG* msg, HWND, UINT, UINT) {
  next_message(msg, true);
  return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL PeekMessageA(MSG* msg, HWND, UINT, UINT, UINT remove) {
  if (!next_message(msg, false)) return FALSE;
  // A WM_PAINT is not held: it is made again while the window needs painting.
  if ((remove & PM_REMOVE) == 0 && msg->message != WM_PAINT) {
    g_held_msg = *msg;
    g_held = true;
  }
  return TRUE;
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessageA(const MSG* msg) {
  if (msg == nullptr || !live(msg->hwnd)) return 0;
  return msg->hwnd->proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM, LPARAM) {
  if (msg == WM_CLOSE) DestroyWindow(hwnd);
  if (msg == WM_PAINT) ValidateRect(hwnd, nullptr);
  return 0;
}

void PostQuitMessage(int exit_code) {
  g_quit_pending = true;
  g_quit_code = exit_code;
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse_ms, TIMERPROC proc) {
  if (!live(hwnd) || proc != nullptr) return 0;
  hwnd->timer_id = id;
  hwnd->timer_period_ns = int64_t{elapse_ms < kMinTimerMs ? kMinTimerMs : elapse_ms} * 1000000;
  hwnd->timer_deadline_ns = now_ns() + hwnd->timer_period_ns;
  return id != 0 ? id : 1;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  if (!live(hwnd) || hwnd->timer_period_ns == 0 || hwnd->timer_id != id) return FALSE;
  hwnd->timer_period_ns = 0;
  return TRUE;
}

BOOL InvalidateRect(HWND hwnd, const RECT*, BOOL) {
  {
    const LiveWindow window(hwnd);
    if (!window) return FALSE;
    hwnd->invalidated.fetch_add(1);
  }
  // A direct wait looks at the counts when it wakes; SDL's own wait needs an event.
  if (g_wake_only.load()) {
    wake_loop();
    return TRUE;
  }
  return post_message(hwnd, WM_PAINT, 0);
}

BOOL ValidateRect(HWND hwnd, const RECT*) {
  const LiveWindow window(hwnd);
  if (!window) return FALSE;
  hwnd->validated.store(hwnd->invalidated.load());
  return TRUE;
}

BOOL SendNotifyMessageA(HWND hwnd, UINT msg, WPARAM wparam, LPARAM) {
  return post_message(hwnd, msg, wparam);
}

HCURSOR LoadCursorA(HINSTANCE instance, int id) {
  return instance == nullptr && id == IDC_ARROW ? &g_arrow : nullptr;
}

HICON LoadIconA(HINSTANCE instance, int id) {
  return instance == nullptr && id == IDI_APPLICATION ? &g_app_icon : nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR previous = g_cursor;
  g_cursor = cursor;
  if (cursor == nullptr) {
    SDL_ShowCursor(SDL_DISABLE);
  } else {
    SDL_SetCursor(SDL_GetDefaultCursor());
    SDL_ShowCursor(SDL_ENABLE);
  }
  return previous;
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  if (caption == nullptr) caption = "Error";
  if (text == nullptr) text = "";
  Uint32 flags = (type & 0xF0) == MB_ICONERROR ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
  if (SDL_ShowSimpleMessageBox(flags, caption, text, live(owner) ? owner->sdl : nullptr) == 0) return IDOK;
  std::fprintf(stderr, "%s: %s\n", caption, text);  // no display to show it on
  return 0;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
  if (!IsLiveWindow(hwnd) || hwnd->sdl == nullptr || rect == nullptr) return FALSE;
  int w = 0, h = 0;
  SDL_GetWindowSize(hwnd->sdl, &w, &h);
  *rect = RECT{0, 0, w, h};
  return TRUE;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  if (!IsLiveWindow(hwnd) || hwnd->sdl == nullptr || rect == nullptr) return FALSE;
  int x = 0, y = 0, w = 0, h = 0;
  SDL_GetWindowPosition(hwnd->sdl, &x, &y);
  SDL_GetWindowSize(hwnd->sdl, &w, &h);
  *rect = RECT{x, y, x + w, y + h};
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* point) {
  if (!IsLiveWindow(hwnd) || hwnd->sdl == nullptr || point == nullptr) return FALSE;
  int x = 0, y = 0;
  SDL_GetWindowPosition(hwnd->sdl, &x, &y);
  point->x += x;
  point->y += y;
  return TRUE;
}
