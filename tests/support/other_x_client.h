// A second client of the X display that an SDL window is on (SDL's x11 driver), as another
// program or a window manager would be: it sends the window keys and close requests, and reads
// what the X server shows of the window. Every call waits until the server has handled it, so
// what it sent reaches SDL's connection before the reply to any later request of SDL's.
#pragma once

#include <cstdint>
#include <vector>

struct SDL_Window;
struct _XDisplay;

namespace kavo::test {

// Whether SDL's video runs with its x11 driver.
bool sdl_on_x11();

class OtherXClient {
 public:
  // Connects to the display of window (ok() false when window is not an X window or the display
  // refuses). The calls act on the X window that stands for window at the time (SDL makes a new
  // one when it recreates the window).
  explicit OtherXClient(SDL_Window* window);
  ~OtherXClient();
  OtherXClient(const OtherXClient&) = delete;
  OtherXClient& operator=(const OtherXClient&) = delete;

  bool ok() const { return display_ != nullptr; }
  // Gives the window the keyboard focus.
  void Focus();
  // A press and a release of the key of an X key symbol (a letter's or digit's is its ASCII code).
  void Type(unsigned long keysym);
  // What a window manager sends when the window's close button is clicked (WM_DELETE_WINDOW).
  void RequestClose();
  // The colours that the server shows in the w x h rectangle at (x, y) of the window, row by row
  // (0x00RRGGBB; all 0xFFFFFFFF when it cannot be read).
  std::vector<uint32_t> Picture(int x, int y, int w, int h);
  // Paints the whole window on the server in one colour (0x00RRGGBB), as a window loses what it
  // showed.
  void PaintOver(uint32_t colour);

 private:
  unsigned long XWindow() const;

  SDL_Window* window_;
  _XDisplay* display_ = nullptr;
  unsigned long time_ = 1;  // of the next key event, counted up so that no two events look alike
};

}  // namespace kavo::test
