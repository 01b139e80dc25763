#include "platform/window/live_windows.h"

#include <mutex>

#include "platform/window/window.h"

namespace {

// The live handles, linked through HWND__::next_live; both guarded by g_live_mutex. Constant
// initialised, so HWND__ objects of static storage may register before main.
std::mutex g_live_mutex;
HWND g_first_live = nullptr;

bool Registered(HWND hwnd) {
  if (hwnd == nullptr) return false;
  for (HWND w = g_first_live; w != nullptr; w = w->next_live)
    if (w == hwnd) return true;
  return false;
}

}  // namespace

// Registered once all members are made; unregistered before any goes.
HWND__::HWND__() {
  std::lock_guard<std::mutex> lock(g_live_mutex);
  next_live = g_first_live;
  g_first_live = this;
}

HWND__::~HWND__() {
  std::lock_guard<std::mutex> lock(g_live_mutex);
  for (HWND* link = &g_first_live; *link != nullptr; link = &(*link)->next_live) {
    if (*link == this) {
      *link = next_live;
      break;
    }
  }
}

LiveWindow::LiveWindow(HWND hwnd) {
  g_live_mutex.lock();
  live_ = Registered(hwnd);
}

LiveWindow::~LiveWindow() { g_live_mutex.unlock(); }

bool IsLiveWindow(HWND hwnd) { return static_cast<bool>(LiveWindow(hwnd)); }
