// The window handles that are alive in the process (window layer internal).
//
// A HWND__ is a live handle from its construction to its destruction (DestroyWindow deletes the
// HWND__ of a window it created). Every call that takes a window looks the handle up here before
// it touches the window, so the handle of a destroyed window, whose memory may be freed or given
// to another object, is refused and never dereferenced. A window made later may be given the
// handle of one destroyed before it at once (Windows reuses a handle seldom).
//
// Any thread. A window is destroyed only on the user-interface thread; another thread holds the
// registry (LiveWindow) for as long as it touches the window.
#pragma once

#include "platform/types/win_types.h"

// Looks hwnd up and holds the registry for the object's life: while the handle is live, no thread
// destroys its window meanwhile. Held only for a few plain accesses to the window (no call into
// SDL or into the window layer).
class LiveWindow {
 public:
  explicit LiveWindow(HWND hwnd);
  ~LiveWindow();
  // Holds the registry: never copied.
  LiveWindow(const LiveWindow&) = delete;
  LiveWindow& operator=(const LiveWindow&) = delete;

  explicit operator bool() const { return live_; }

 private:
  bool live_ = false;
};

// Whether hwnd is a live handle now. On the user-interface thread it stays live until that thread
// destroys the window.
bool IsLiveWindow(HWND hwnd);
