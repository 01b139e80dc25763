// The window layer on its own, in a real SDL window: the message queue's order, paint
// coalescing, invalidation from another thread, the timer's schedule, keys, the pointer and the
// quit paths, and no window without a display.
#include "platform/window/window.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "fresh_process.h"
#include "other_x_client.h"
#include "timing.h"

namespace {

using Clock = std::chrono::steady_clock;
using kavo::test::slack_ms;

constexpr UINT kWatchdog = WM_USER + 99;

struct Seen {
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
  Clock::time_point at;
};

// What the window procedure saw, and what a test wants it to do.
std::vector<Seen> g_seen;
std::function<void(HWND, const Seen&)> g_hook;
int g_quit_code = 0;
bool g_default_paint = false;  // leave WM_PAINT to DefWindowProcA

LRESULT test_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  Seen s{msg, wparam, lparam, Clock::now()};
  g_seen.push_back(s);
  if (g_hook) g_hook(hwnd, s);
  switch (msg) {
    case WM_PAINT:
      if (g_default_paint) return DefWindowProcA(hwnd, msg, wparam, lparam);
      ValidateRect(hwnd, nullptr);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(g_quit_code);
      return 0;
    default:
      return DefWindowProcA(hwnd, msg, wparam, lparam);
  }
}

double ms_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

class WindowTest : public ::testing::Test {
 protected:
  // A class stays registered for the life of the process, so the first test registers it.
  static ATOM test_class() {
    static const ATOM atom = [] {
      WNDCLASSA wc{};
      wc.style = CS_HREDRAW | CS_VREDRAW;
      wc.lpfnWndProc = test_proc;
      wc.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
      wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
      wc.lpszClassName = "KAVO QMX3";
      return RegisterClassA(&wc);
    }();
    return atom;
  }

  void SetUp() override {
    g_seen.clear();
    g_seen.reserve(4096);
    g_quit_code = 0;
    ASSERT_NE(test_class(), 0);
    hwnd_ = CreateWindowA("KAVO QMX3", "KAVO3 QMX 3.01", WS_SYSMENU, 0, 0, 1024, 744, nullptr, nullptr,
                          nullptr, nullptr);
    ASSERT_NE(hwnd_, nullptr);
    // A GetMessageA that never returns would hang the test: after a generous deadline the
    // watchdog posts kWatchdog, which Next() reports as a failure.
    watchdog_ = std::thread([this] {
      std::unique_lock<std::mutex> lock(mu_);
      auto deadline = Clock::now() + std::chrono::milliseconds(kavo::test::scaled_ms(15000));
      if (cv_.wait_until(lock, deadline, [this] { return done_; })) return;
      while (!cv_.wait_for(lock, std::chrono::milliseconds(100), [this] { return done_; }))
        SendNotifyMessageA(hwnd_, kWatchdog, 0, 0);
    });
  }
  void TearDown() override {
    {
      std::lock_guard<std::mutex> lock(mu_);
      done_ = true;
    }
    cv_.notify_all();
    if (watchdog_.joinable()) watchdog_.join();
    g_hook = nullptr;
    g_default_paint = false;
    if (hwnd_ != nullptr && !destroyed()) {
      DestroyWindow(hwnd_);
      // The window procedure posted the quit message: take it, and leave no event behind.
      MSG m{};
      EXPECT_FALSE(GetMessageA(&m, nullptr, 0, 0));
      EXPECT_EQ(m.message, WM_QUIT);
    }
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }

  bool destroyed() const {
    for (const Seen& s : g_seen)
      if (s.message == WM_DESTROY) return true;
    return false;
  }

  // Takes and dispatches the next message; the message it was.
  MSG Next() {
    MSG msg{};
    EXPECT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_NE(msg.message, kWatchdog) << "no message in time";
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
    return msg;
  }

  // Paints the window once, so that it starts with nothing to paint.
  void PaintFirst() {
    UpdateWindow(hwnd_);
    g_seen.clear();
  }

  void PushKey(SDL_Keycode sym, bool repeat) {
    SDL_Event ev{};
    ev.type = SDL_KEYDOWN;
    ev.key.windowID = SDL_GetWindowID(hwnd_->sdl);
    ev.key.state = SDL_PRESSED;
    ev.key.repeat = repeat ? 1 : 0;
    ev.key.keysym.sym = sym;
    ev.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
    ASSERT_EQ(SDL_PushEvent(&ev), 1);
  }

  HWND hwnd_ = nullptr;
  std::thread watchdog_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool done_ = false;
};

TEST_F(WindowTest, CreatesTheFixedSizeWindowHiddenUntilShownAndPaintsOnUpdate) {
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0].message, WM_CREATE);  // sent during CreateWindowA
  EXPECT_STREQ(SDL_GetWindowTitle(hwnd_->sdl), "KAVO3 QMX 3.01");
  Uint32 flags = SDL_GetWindowFlags(hwnd_->sdl);
  EXPECT_EQ(flags & SDL_WINDOW_RESIZABLE, 0u);
  EXPECT_EQ(flags & SDL_WINDOW_SHOWN, 0u);

  RECT client{}, outer{};
  ASSERT_TRUE(GetClientRect(hwnd_, &client));
  EXPECT_EQ(client.left, 0);
  EXPECT_EQ(client.top, 0);
  EXPECT_EQ(client.right, 1024);
  EXPECT_EQ(client.bottom, 744);
  ASSERT_TRUE(GetWindowRect(hwnd_, &outer));
  POINT corner{1024, 744};
  ASSERT_TRUE(ClientToScreen(hwnd_, &corner));
  EXPECT_EQ(corner.x, outer.right);
  EXPECT_EQ(corner.y, outer.bottom);

  EXPECT_FALSE(ShowWindow(hwnd_, SW_SHOWDEFAULT));  // was hidden
  EXPECT_NE(SDL_GetWindowFlags(hwnd_->sdl) & SDL_WINDOW_SHOWN, 0u);
  ASSERT_TRUE(UpdateWindow(hwnd_));  // a new window is invalid: painted now, inside the call
  ASSERT_EQ(g_seen.size(), 2u);
  EXPECT_EQ(g_seen[1].message, WM_PAINT);
  UpdateWindow(hwnd_);  // validated: nothing more
  EXPECT_EQ(g_seen.size(), 2u);
}

TEST_F(WindowTest, RegistrationAndCreationFailures) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = test_proc;
  wc.lpszClassName = "KAVO QMX3";
  EXPECT_EQ(RegisterClassA(&wc), 0);  // already registered
  wc.lpfnWndProc = nullptr;
  wc.lpszClassName = "other";
  EXPECT_EQ(RegisterClassA(&wc), 0);  // no window procedure
  EXPECT_EQ(CreateWindowA("no such class", "x", WS_SYSMENU, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
            nullptr);
  EXPECT_EQ(SetTimer(hwnd_, 1, 50, [](HWND, UINT, UINT_PTR, DWORD) {}), 0u);  // no callback timers
}

TEST_F(WindowTest, PaintComesAfterOtherMessagesAndInvalidationsCoalesce) {
  PaintFirst();
  ASSERT_EQ(SetTimer(hwnd_, 1, 10, nullptr), 1u);
  InvalidateRect(hwnd_, nullptr, FALSE);
  SendNotifyMessageA(hwnd_, WM_USER, 0, 0);
  InvalidateRect(hwnd_, nullptr, FALSE);
  PushKey(SDLK_x, false);
  SendNotifyMessageA(hwnd_, WM_USER, 1, 0);
  InvalidateRect(hwnd_, nullptr, FALSE);
  // Let the timer fall due too: it comes before the paint.
  auto due = Clock::now() + std::chrono::milliseconds(20);
  kavo::test::wait_until([&] { return Clock::now() >= due; }, 100);

  struct Expect {
    UINT message;
    WPARAM wparam;
  } order[] = {{WM_USER, 0}, {WM_KEYDOWN, 'X'}, {WM_USER, 1}, {WM_TIMER, 1}, {WM_PAINT, 0}};
  for (const Expect& e : order) {
    MSG m = Next();
    EXPECT_EQ(m.message, e.message);
    EXPECT_EQ(m.wParam, e.wparam);
  }
  KillTimer(hwnd_, 1);
  // One paint for the three invalidations: the next message is the marker.
  SendNotifyMessageA(hwnd_, WM_USER, 2, 0);
  MSG m = Next();
  EXPECT_EQ(m.message, WM_USER);
  EXPECT_EQ(m.wParam, 2u);
}

TEST_F(WindowTest, ValidateRectCancelsInvalidationsStillQueued) {
  PaintFirst();
  InvalidateRect(hwnd_, nullptr, FALSE);
  InvalidateRect(hwnd_, nullptr, FALSE);
  ValidateRect(hwnd_, nullptr);
  SendNotifyMessageA(hwnd_, WM_USER, 5, 0);
  MSG m = Next();
  EXPECT_EQ(m.message, WM_USER);
  SendNotifyMessageA(hwnd_, WM_USER, 6, 0);
  m = Next();
  EXPECT_EQ(m.message, WM_USER);
  EXPECT_EQ(m.wParam, 6u);

  // A window procedure that leaves the paint to DefWindowProcA is validated there.
  g_default_paint = true;
  InvalidateRect(hwnd_, nullptr, FALSE);
  EXPECT_EQ(Next().message, WM_PAINT);
  SendNotifyMessageA(hwnd_, WM_USER, 7, 0);
  EXPECT_EQ(Next().message, WM_USER);
}

// Posted messages have an event type of their own: another user of SDL in the process that
// registers an event type, even before the layer posts anything, never has its events taken
// for window messages.
TEST_F(WindowTest, EventsOfAnotherSdlUserAreNotWindowMessages) {
  const Uint32 theirs = SDL_RegisterEvents(1);
  ASSERT_NE(theirs, static_cast<Uint32>(-1));
  EXPECT_NE(theirs, window_message_event());
  PaintFirst();
  SDL_Event ev{};
  ev.type = theirs;
  ev.user.code = static_cast<Sint32>(WM_USER);
  ev.user.data1 = hwnd_;
  ASSERT_EQ(SDL_PushEvent(&ev), 1);
  SendNotifyMessageA(hwnd_, WM_USER + 1, 0, 0);
  EXPECT_EQ(Next().message, WM_USER + 1);
}

TEST_F(WindowTest, InvalidationFromAnotherThreadWakesTheQueueAndIsPainted) {
  PaintFirst();
  // One invalidation while the queue waits: painted promptly.
  Clock::time_point sent{};
  std::thread one([&] {
    std::this_thread::yield();
    sent = Clock::now();
    InvalidateRect(hwnd_, nullptr, FALSE);
  });
  MSG m = Next();
  one.join();
  EXPECT_EQ(m.message, WM_PAINT);
  EXPECT_LT(ms_between(sent, g_seen.back().at), slack_ms(20));

  // A stream of invalidations while the thread paints: some paints, and nothing left due once
  // the stream has been painted.
  constexpr int kInvalidations = 500;
  std::thread many([&] {
    for (int i = 0; i < kInvalidations; ++i) InvalidateRect(hwnd_, nullptr, FALSE);
    SendNotifyMessageA(hwnd_, WM_USER, 1, 0);
  });
  int paints = 0;
  for (;;) {
    m = Next();
    if (m.message == WM_PAINT) ++paints;
    if (m.message == WM_USER || m.message == kWatchdog) break;
  }
  many.join();
  SendNotifyMessageA(hwnd_, WM_USER, 2, 0);
  m = Next();
  if (m.message == WM_PAINT) {  // the last invalidations, made before the end marker
    ++paints;
    m = Next();
  }
  EXPECT_EQ(m.message, WM_USER);
  EXPECT_EQ(m.wParam, 2u);
  EXPECT_GE(paints, 1);
  EXPECT_LE(paints, kInvalidations);
}

// A loop that only looks: PeekMessageA never waits, PM_NOREMOVE leaves the message for the next
// call, another thread's invalidation reaches it, and WM_QUIT comes as a message.
TEST_F(WindowTest, PeekMessageLooksWithoutWaitingAndLeavesOrTakes) {
  PaintFirst();
  MSG m{};
  const Clock::time_point start = Clock::now();
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_LT(ms_between(start, Clock::now()), slack_ms(20));

  SendNotifyMessageA(hwnd_, WM_USER, 3, 0);
  PushKey(SDLK_x, false);
  for (UINT remove : {PM_NOREMOVE, PM_NOREMOVE, PM_REMOVE}) {
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, remove));
    EXPECT_EQ(m.message, WM_USER);
    EXPECT_EQ(m.wParam, 3u);
  }
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, WM_KEYDOWN);
  EXPECT_EQ(Next().message, WM_KEYDOWN);
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));

  std::atomic<bool> looking{false};
  std::thread other([&] {
    kavo::test::wait_until([&] { return looking.load(); }, 5000);
    InvalidateRect(hwnd_, nullptr, FALSE);
  });
  bool painted = false;
  EXPECT_TRUE(kavo::test::wait_until(
      [&] {
        looking = true;
        if (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
          DispatchMessageA(&m);
          painted = painted || m.message == WM_PAINT;
        }
        return painted;
      },
      5000));
  other.join();

  PostQuitMessage(4);
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_FALSE(GetMessageA(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 4u);
}

// A WM_PAINT exists only while the window needs painting: one that a look left in the queue is
// gone once UpdateWindow painted the window, and is there again while a paint is due.
TEST_F(WindowTest, PaintLeftByALookGoesOnceTheWindowIsPainted) {
  PaintFirst();
  MSG m{};
  InvalidateRect(hwnd_, nullptr, FALSE);
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, WM_PAINT);
  ASSERT_TRUE(UpdateWindow(hwnd_));
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) << "message " << m.message;
  const auto paints = [] {
    return std::count_if(g_seen.begin(), g_seen.end(), [](const Seen& s) { return s.message == WM_PAINT; });
  };
  EXPECT_EQ(paints(), 1);

  InvalidateRect(hwnd_, nullptr, FALSE);
  for (UINT remove : {PM_NOREMOVE, PM_REMOVE}) {
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, remove));
    EXPECT_EQ(m.message, WM_PAINT);
  }
  DispatchMessageA(&m);
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) << "message " << m.message;
  EXPECT_EQ(paints(), 2);
}

// The handle of a destroyed window is invalid: every call that takes a window refuses it and
// touches nothing, also another thread's InvalidateRect racing with the destruction.
TEST_F(WindowTest, HandleOfADestroyedWindowIsRefusedEverywhere) {
  PaintFirst();
  const HWND gone = hwnd_;
  std::atomic<int> accepted{0};
  std::atomic<bool> refused{false};
  std::thread invalidating([&] {
    const auto deadline = Clock::now() + std::chrono::milliseconds(kavo::test::scaled_ms(5000));
    while (!refused.load() && Clock::now() < deadline) {
      if (InvalidateRect(gone, nullptr, FALSE)) {
        accepted.fetch_add(1);
      } else {
        refused.store(true);
      }
    }
  });
  ASSERT_TRUE(kavo::test::wait_until([&] { return accepted.load() >= 100; }, 5000));
  ASSERT_TRUE(DestroyWindow(gone));
  const bool seen_refused = kavo::test::wait_until([&] { return refused.load(); }, 5000);
  refused.store(true);
  invalidating.join();
  EXPECT_TRUE(seen_refused) << "InvalidateRect on another thread still takes the handle";
  MSG m{};
  EXPECT_FALSE(GetMessageA(&m, nullptr, 0, 0));  // the quit message of WM_DESTROY

  RECT rect{1, 2, 3, 4};
  POINT point{5, 6};
  const struct {
    const char* name;
    std::function<BOOL()> call;
  } calls[] = {
      {"InvalidateRect", [&] { return InvalidateRect(gone, nullptr, FALSE); }},
      {"ValidateRect", [&] { return ValidateRect(gone, nullptr); }},
      {"GetClientRect", [&] { return GetClientRect(gone, &rect); }},
      {"GetWindowRect", [&] { return GetWindowRect(gone, &rect); }},
      {"ClientToScreen", [&] { return ClientToScreen(gone, &point); }},
      {"UpdateWindow", [&] { return UpdateWindow(gone); }},
      {"SetTimer", [&] { return static_cast<BOOL>(SetTimer(gone, 1, 50, nullptr)); }},
      {"SendNotifyMessageA", [&] { return SendNotifyMessageA(gone, WM_USER, 0, 0); }},
      {"DestroyWindow", [&] { return DestroyWindow(gone); }},
  };
  for (const auto& c : calls) EXPECT_FALSE(c.call()) << c.name;
  EXPECT_EQ(rect.left, 1);
  EXPECT_EQ(rect.bottom, 4);
  EXPECT_EQ(point.x, 5);
  EXPECT_EQ(point.y, 6);
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) << "message " << m.message;
}

// A render loop: it looks with PeekMessageA, then draws and presents. A present waits for the X
// server's reply, and so reads into SDL's X queue the events that came before it, which the
// display's connection then no longer shows; the loop still gets every key and the close request
// that another X client sends, each just before a present.
TEST_F(WindowTest, PeekMessageLoopThatPresentsGetsEveryKeyAndTheCloseRequest) {
  if (!kavo::test::sdl_on_x11()) GTEST_SKIP() << "needs SDL's x11 driver";
  // Presents through SDL's shared-memory framebuffer, as the DirectDraw layer's do.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_Surface* surface = SDL_GetWindowSurface(hwnd_->sdl);
  ASSERT_NE(surface, nullptr);
  kavo::test::OtherXClient other(hwnd_->sdl);
  ASSERT_TRUE(other.ok());
  ShowWindow(hwnd_, SW_SHOWNORMAL);
  PaintFirst();
  other.Focus();
  MSG m{};
  ASSERT_TRUE(kavo::test::wait_until(
      [&] {
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
        return SDL_GetKeyboardFocus() == hwnd_->sdl;
      },
      2000))
      << "no keyboard focus";
  g_seen.clear();

  constexpr int kKeys = 40;
  std::vector<WPARAM> typed;
  bool quit = false;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kavo::test::scaled_ms(2000));
  for (int frame = 0; !quit && Clock::now() < deadline; ++frame) {
    while (!quit && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      quit = m.message == WM_QUIT;
      DispatchMessageA(&m);
    }
    if (quit) break;
    if (frame < kKeys) {
      const char letter = static_cast<char>('a' + frame % 26);
      other.Type(static_cast<unsigned long>(letter));
      typed.push_back(static_cast<WPARAM>(letter - 'a' + 'A'));
    } else if (frame == kKeys) {
      other.RequestClose();
    }
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, static_cast<Uint8>(frame), 0x40, 0x80));
    ASSERT_EQ(SDL_UpdateWindowSurface(hwnd_->sdl), 0) << SDL_GetError();
  }
  std::vector<WPARAM> keys;
  int closes = 0;
  for (const Seen& s : g_seen) {
    if (s.message == WM_KEYDOWN) keys.push_back(s.wparam);
    closes += s.message == WM_CLOSE;
  }
  EXPECT_EQ(keys, typed);
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(quit) << "the close request did not end the loop";
}

TEST_F(WindowTest, TimerKeepsItsDeadlinesWithoutDrift) {
  constexpr int kTicks = 20;
  Clock::time_point start = Clock::now();
  ASSERT_NE(SetTimer(hwnd_, 1, 50, nullptr), 0u);
  std::vector<Clock::time_point> ticks;
  while (static_cast<int>(ticks.size()) < kTicks) {
    MSG m = Next();
    if (m.message == kWatchdog) break;
    if (m.message == WM_TIMER) ticks.push_back(g_seen.back().at);
  }
  ASSERT_EQ(static_cast<int>(ticks.size()), kTicks);
  for (int k = 0; k < kTicks; ++k) EXPECT_GE(ms_between(start, ticks[k]), 50.0 * (k + 1)) << "tick " << k;
  // The last tick is as close to its deadline as a single tick: no error piles up.
  EXPECT_LT(ms_between(start, ticks.back()), 50.0 * kTicks + kavo::test::scaled_ms(10));
}

TEST_F(WindowTest, BusyThreadGetsOneLateTickThenTheScheduleGoesOn) {
  Clock::time_point start = Clock::now();
  ASSERT_NE(SetTimer(hwnd_, 1, 50, nullptr), 0u);
  // The first tick keeps the thread busy past three deadlines (100, 150, 200 ms).
  int ticks_seen = 0;
  g_hook = [&](HWND, const Seen& s) {
    if (s.message == WM_TIMER && ++ticks_seen == 1)
      std::this_thread::sleep_for(std::chrono::milliseconds(170));
  };
  std::vector<double> ticks;
  while (ticks.size() < 4) {
    MSG m = Next();
    if (m.message == kWatchdog) break;
    if (m.message == WM_TIMER) ticks.push_back(ms_between(start, g_seen.back().at));
  }
  ASSERT_EQ(ticks.size(), 4u);
  EXPECT_GE(ticks[0], 50);
  EXPECT_GE(ticks[1], 220);  // the one pending tick, at once after the busy handler
  EXPECT_LT(ticks[1], 220 + kavo::test::scaled_ms(30));
  EXPECT_GE(ticks[2], 250);  // then the original schedule: 250, 300
  EXPECT_GE(ticks[3], 300);
  EXPECT_LT(ticks[3], 300 + kavo::test::scaled_ms(10));
}

TEST_F(WindowTest, KillTimerStopsTheTicks) {
  ASSERT_NE(SetTimer(hwnd_, 7, 10, nullptr), 0u);
  MSG m = Next();
  while (m.message != WM_TIMER && m.message != kWatchdog) m = Next();
  EXPECT_EQ(m.wParam, 7u);
  EXPECT_FALSE(KillTimer(hwnd_, 8));
  EXPECT_TRUE(KillTimer(hwnd_, 7));
  auto later = Clock::now() + std::chrono::milliseconds(50);
  kavo::test::wait_until([&] { return Clock::now() >= later; }, 200);
  SendNotifyMessageA(hwnd_, WM_USER, 0, 0);
  m = Next();
  while (m.message == WM_PAINT) m = Next();
  EXPECT_EQ(m.message, WM_USER);
}

TEST_F(WindowTest, KeysBecomeVirtualKeyCodes) {
  PaintFirst();
  struct Case {
    SDL_Keycode sym;
    WPARAM vk;
  } cases[] = {{SDLK_ESCAPE, VK_ESCAPE},
               {SDLK_F12, VK_F12},
               {SDLK_LEFT, VK_LEFT},
               {SDLK_RIGHT, VK_RIGHT},
               {SDLK_UP, VK_UP},
               {SDLK_DOWN, VK_DOWN},
               {SDLK_x, 'X'},
               {SDLK_z, 'Z'},
               {SDLK_a, 'A'},
               {SDLK_5, '5'},
               {SDLK_F1, VK_F1}};
  static_assert(VK_ESCAPE == 27 && VK_F12 == 123 && VK_LEFT == 37 && VK_UP == 38 && VK_RIGHT == 39 &&
                VK_DOWN == 40);
  for (const Case& c : cases) {
    PushKey(c.sym, false);
    MSG m = Next();
    EXPECT_EQ(m.message, WM_KEYDOWN) << SDL_GetKeyName(c.sym);
    EXPECT_EQ(m.wParam, c.vk) << SDL_GetKeyName(c.sym);
  }
  // A key without a code makes no message.
  PushKey(SDLK_LSHIFT, false);
  SendNotifyMessageA(hwnd_, WM_USER, 0, 0);
  EXPECT_EQ(Next().message, WM_USER);
}

TEST_F(WindowTest, HeldKeyRepeatsAsKeyDowns) {
  PaintFirst();
  PushKey(SDLK_UP, false);
  for (int i = 0; i < 3; ++i) PushKey(SDLK_UP, true);
  for (int i = 0; i < 4; ++i) {
    MSG m = Next();
    EXPECT_EQ(m.message, WM_KEYDOWN);
    EXPECT_EQ(m.wParam, VK_UP);
    EXPECT_EQ((m.lParam >> 30) & 1, i == 0 ? 0 : 1) << "previous-state bit, key-down " << i;
  }
}

TEST_F(WindowTest, MouseMoveCarriesThePositionAndBringsTheCursorBack) {
  PaintFirst();
  EXPECT_EQ(SetCursor(nullptr), LoadCursorA(nullptr, IDC_ARROW));
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  SDL_Event ev{};
  ev.type = SDL_MOUSEMOTION;
  ev.motion.windowID = SDL_GetWindowID(hwnd_->sdl);
  ev.motion.x = 1000;
  ev.motion.y = 700;
  ASSERT_EQ(SDL_PushEvent(&ev), 1);
  MSG m = Next();
  EXPECT_EQ(m.message, WM_MOUSEMOVE);
  EXPECT_EQ(m.lParam & 0xFFFF, 1000);
  EXPECT_EQ((m.lParam >> 16) & 0xFFFF, 700);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);  // the class cursor again
}

// Each way of ending: WM_DESTROY once, the quit message ends GetMessageA with its code, and the
// SDL window is gone.
TEST_F(WindowTest, EveryQuitPathGoesThroughWmDestroy) {
  PaintFirst();
  g_quit_code = 7;
  Uint32 id = SDL_GetWindowID(hwnd_->sdl);
  // The console's way: Esc destroys the window from the key handler.
  g_hook = [](HWND hwnd, const Seen& s) {
    if (s.message == WM_KEYDOWN && s.wparam == VK_ESCAPE) DestroyWindow(hwnd);
  };
  PushKey(SDLK_ESCAPE, false);
  MSG m{};
  int messages = 0;
  while (GetMessageA(&m, nullptr, 0, 0) && ++messages < 100) DispatchMessageA(&m);
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 7u);
  int destroys = 0;
  for (const Seen& s : g_seen) destroys += s.message == WM_DESTROY;
  EXPECT_EQ(destroys, 1);
  EXPECT_EQ(SDL_GetWindowFromID(id), nullptr);
}

struct CloseCase {
  const char* name;
  std::function<void(HWND)> start;
};

void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

class WindowCloseTest : public WindowTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(WindowCloseTest, ClosingDestroysTheWindowAndEndsTheLoop) {
  PaintFirst();
  g_quit_code = 3;
  GetParam().start(hwnd_);
  MSG m{};
  int messages = 0;
  while (GetMessageA(&m, nullptr, 0, 0) && ++messages < 100) DispatchMessageA(&m);
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 3u);
  ASSERT_GE(g_seen.size(), 2u);
  EXPECT_EQ(g_seen[g_seen.size() - 2].message, WM_CLOSE);
  EXPECT_EQ(g_seen.back().message, WM_DESTROY);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, WindowCloseTest,
    ::testing::Values(CloseCase{"WindowCloseButton",
                                [](HWND hwnd) {
                                  SDL_Event ev{};
                                  ev.type = SDL_WINDOWEVENT;
                                  ev.window.event = SDL_WINDOWEVENT_CLOSE;
                                  ev.window.windowID = SDL_GetWindowID(hwnd->sdl);
                                  SDL_PushEvent(&ev);
                                }},
                      CloseCase{"PostedWmClose", [](HWND hwnd) { SendNotifyMessageA(hwnd, WM_CLOSE, 0, 0); }},
                      CloseCase{"SessionQuit",
                                [](HWND) {
                                  SDL_Event ev{};
                                  ev.type = SDL_QUIT;
                                  SDL_PushEvent(&ev);
                                }},
                      // Every paint posts a message whose handler invalidates again, so a paint is
                      // always due; a termination signal in the third paint still ends the loop.
                      CloseCase{"SignalWhileAPaintIsAlwaysDue",
                                [](HWND hwnd) {
                                  static int paints;
                                  paints = 0;
                                  g_hook = [](HWND h, const Seen& s) {
                                    if (s.message == WM_USER) InvalidateRect(h, nullptr, FALSE);
                                    if (s.message != WM_PAINT) return;
                                    SendNotifyMessageA(h, WM_USER, 0, 0);
                                    if (++paints == 3) raise(SIGTERM);
                                  };
                                  InvalidateRect(hwnd, nullptr, FALSE);
                                }}),
    [](const ::testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A termination signal taken while the loop waits reaches the window procedure as WM_CLOSE at
// once, whichever thread takes it, with or without a timer.
struct SignalCase {
  const char* name;
  int sig;
  bool loop_thread;  // the thread waiting in GetMessageA takes it, else another thread
  UINT timer_ms;     // 0: no timer
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class WindowSignalTest : public WindowTest, public ::testing::WithParamInterface<SignalCase> {};

// Whether the thread sleeps in poll(2).
bool in_poll(pid_t tid) {
  std::ifstream f("/proc/self/task/" + std::to_string(tid) + "/wchan");
  std::string where;
  f >> where;
  return where.find("poll") != std::string::npos;
}

TEST_P(WindowSignalTest, QuitSignalClosesTheWaitingLoopsWindowAtOnce) {
  const SignalCase& c = GetParam();
  PaintFirst();
  if (c.timer_ms != 0) {
    ASSERT_NE(SetTimer(hwnd_, 1, c.timer_ms, nullptr), 0u);
  }
  const pid_t loop_tid = gettid();
  const pthread_t loop_thread = pthread_self();
  std::atomic<bool> closed{false};
  g_hook = [&](HWND, const Seen& s) {
    if (s.message == WM_CLOSE) closed.store(true);
  };
  Clock::time_point sent{};
  std::thread sender([&] {
    if (kavo::test::wait_until([&] { return in_poll(loop_tid); }, 2000)) {
      sent = Clock::now();
      if (c.loop_thread) {
        pthread_kill(loop_thread, c.sig);
      } else {
        raise(c.sig);  // this thread's own
      }
      if (kavo::test::wait_until([&] { return closed.load(); }, 2000)) return;
    }
    SendNotifyMessageA(hwnd_, kWatchdog, 0, 0);  // give up
  });
  MSG m{};
  int messages = 0;
  while (GetMessageA(&m, nullptr, 0, 0) && m.message != kWatchdog && ++messages < 1000) DispatchMessageA(&m);
  sender.join();
  EXPECT_EQ(m.message, WM_QUIT);
  const auto close =
      std::find_if(g_seen.begin(), g_seen.end(), [](const Seen& s) { return s.message == WM_CLOSE; });
  ASSERT_NE(close, g_seen.end()) << "no WM_CLOSE";
  EXPECT_LT(ms_between(sent, close->at), kavo::test::scaled_ms(40));
}

INSTANTIATE_TEST_SUITE_P(Threads, WindowSignalTest,
                         ::testing::Values(SignalCase{"SigtermOnAnotherThread", SIGTERM, false, 0},
                                           SignalCase{"SigintOnAnotherThreadWithATimer", SIGINT, false, 1000},
                                           SignalCase{"SigtermOnTheLoopThread", SIGTERM, true, 0}),
                         [](const ::testing::TestParamInfo<SignalCase>& info) {
                           return std::string(info.param.name);
                         });

// What a program in a process of its own does first: registers the class and opens its window.
HWND OpenWindow() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = test_proc;
  wc.lpszClassName = "KAVO QMX3";
  if (RegisterClassA(&wc) == 0) return nullptr;
  return CreateWindowA("KAVO QMX3", "KAVO3 QMX 3.01", WS_SYSMENU, 0, 0, 320, 200, nullptr, nullptr, nullptr,
                       nullptr);
}

// And at its end: destroys the window (or leaves it), takes the quit message, and ends SDL's video.
void CloseWindowAndSdl(HWND hwnd, bool destroy_window) {
  if (destroy_window) {
    DestroyWindow(hwnd);
    MSG m{};
    int messages = 0;
    while (GetMessageA(&m, nullptr, 0, 0) && ++messages < 100) DispatchMessageA(&m);
    EXPECT_EQ(m.message, WM_QUIT);
  }
  SDL_Quit();
}

bool IsDefault(int sig) {
  struct sigaction now {};
  return sigaction(sig, nullptr, &now) == 0 && (now.sa_flags & SA_SIGINFO) == 0 && now.sa_handler == SIG_DFL;
}

// How a child of this process ends when it raises sig: the signal's number when the signal ended
// it, else 0.
int EndingSignalOfAChildThatRaises(int sig) {
  const pid_t pid = fork();
  if (pid == 0) {
    raise(sig);
    _exit(0);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

constexpr int kQuitSignals[] = {SIGINT, SIGTERM};

// Once the window and SDL's video are gone, SIGINT and SIGTERM end a plain program again, as
// before its first window (where the window went first, their disposition is the default again).
struct EndCase {
  const char* name;
  bool destroy_window;  // DestroyWindow before SDL_Quit, else SDL_Quit under the window
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class WindowQuitSignalEndTest : public ::testing::TestWithParam<EndCase> {};

TEST_P(WindowQuitSignalEndTest, SignalsEndThePlainProgramOnceSdlsVideoEnded) {
  if (kavo::test::ran_in_new_process()) return;
  const EndCase& c = GetParam();
  for (int sig : kQuitSignals) ASSERT_TRUE(IsDefault(sig)) << strsignal(sig) << ": not a plain program";
  HWND hwnd = OpenWindow();
  ASSERT_NE(hwnd, nullptr);
  CloseWindowAndSdl(hwnd, c.destroy_window);
  for (int sig : kQuitSignals) {
    if (c.destroy_window) {
      EXPECT_TRUE(IsDefault(sig)) << strsignal(sig);
    }
    EXPECT_EQ(EndingSignalOfAChildThatRaises(sig), sig) << strsignal(sig);
  }
}

INSTANTIATE_TEST_SUITE_P(Orders, WindowQuitSignalEndTest,
                         ::testing::Values(EndCase{"DestroyWindowThenSdlQuit", true},
                                           EndCase{"SdlQuitUnderTheWindow", false}),
                         [](const ::testing::TestParamInfo<EndCase>& info) {
                           return std::string(info.param.name);
                         });

// A handler of SIGINT and SIGTERM that the program installs itself, before its window or while it
// exists, stays in force whatever the window layer does, and each signal runs it once; it calls
// the handler it found, as handlers that chain do.
std::atomic<int> g_own_calls{0};
struct sigaction g_found[NSIG];

void own_handler(int sig, siginfo_t* info, void* context) {
  g_own_calls.fetch_add(1);
  const struct sigaction& found = g_found[sig];
  if ((found.sa_flags & SA_SIGINFO) != 0) {
    found.sa_sigaction(sig, info, context);
  } else if (found.sa_handler != SIG_DFL && found.sa_handler != SIG_IGN) {
    found.sa_handler(sig);
  }
}

bool OwnHandlerInForce(int sig) {
  struct sigaction now {};
  return sigaction(sig, nullptr, &now) == 0 && (now.sa_flags & SA_SIGINFO) != 0 &&
         now.sa_sigaction == own_handler;
}

struct OwnHandlerCase {
  const char* name;
  bool before_window;  // installed before the window, else while it exists
};

void PrintTo(const OwnHandlerCase& c, std::ostream* os) { *os << c.name; }

class WindowOwnSignalHandlerTest : public ::testing::TestWithParam<OwnHandlerCase> {};

TEST_P(WindowOwnSignalHandlerTest, StaysAndRunsOncePerSignal) {
  if (kavo::test::ran_in_new_process()) return;
  const OwnHandlerCase& c = GetParam();
  auto install = [] {
    for (int sig : kQuitSignals) {
      struct sigaction own {};
      own.sa_sigaction = own_handler;
      own.sa_flags = SA_SIGINFO;
      sigemptyset(&own.sa_mask);
      ASSERT_EQ(sigaction(sig, &own, &g_found[sig]), 0);
    }
  };
  auto expect_own_runs_once = [](const char* when) {
    for (int sig : kQuitSignals) {
      EXPECT_TRUE(OwnHandlerInForce(sig)) << strsignal(sig) << " " << when;
      g_own_calls.store(0);
      raise(sig);
      EXPECT_EQ(g_own_calls.load(), 1) << strsignal(sig) << " " << when;
      EXPECT_TRUE(OwnHandlerInForce(sig)) << strsignal(sig) << " after a signal " << when;
    }
  };
  if (c.before_window) install();
  HWND hwnd = OpenWindow();
  ASSERT_NE(hwnd, nullptr);
  if (!c.before_window) install();
  expect_own_runs_once("with the window");
  CloseWindowAndSdl(hwnd, true);
  expect_own_runs_once("after the window and SDL's video");
}

INSTANTIATE_TEST_SUITE_P(Installed, WindowOwnSignalHandlerTest,
                         ::testing::Values(OwnHandlerCase{"BeforeTheWindow", true},
                                           OwnHandlerCase{"WhileTheWindowExists", false}),
                         [](const ::testing::TestParamInfo<OwnHandlerCase>& info) {
                           return std::string(info.param.name);
                         });

// With no display SDL would fall back to its offscreen driver; the layer takes that only when
// SDL_VIDEODRIVER names it, so a program without a display gets no window.
TEST(WindowWithoutDisplay, ClassRegistersButNoWindowIsCreated) {
  if (kavo::test::ran_in_new_process()) return;
  for (const char* var : {"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY"}) unsetenv(var);
  WNDCLASSA wc{};
  wc.lpfnWndProc = test_proc;
  wc.lpszClassName = "KAVO QMX3";
  ASSERT_NE(RegisterClassA(&wc), 0);
  EXPECT_EQ(CreateWindowA("KAVO QMX3", "KAVO3 QMX 3.01", WS_SYSMENU, 0, 0, 1024, 744, nullptr, nullptr,
                          nullptr, nullptr),
            nullptr);
  EXPECT_TRUE(g_seen.empty());  // no WM_CREATE
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}

}  // namespace
