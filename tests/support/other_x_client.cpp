#include "other_x_client.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>

namespace kavo::test {

bool sdl_on_x11() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver != nullptr && std::strcmp(driver, "x11") == 0;
}

OtherXClient::OtherXClient(SDL_Window* window) : window_(window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
    return;
  display_ = XOpenDisplay(DisplayString(info.info.x11.display));
}

unsigned long OtherXClient::XWindow() const {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window_, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return None;
  return info.info.x11.window;
}

OtherXClient::~OtherXClient() {
  if (display_ != nullptr) XCloseDisplay(display_);
}

void OtherXClient::Focus() {
  if (display_ == nullptr) return;
  XSetInputFocus(display_, XWindow(), RevertToParent, CurrentTime);
  XSync(display_, False);
}

void OtherXClient::Type(unsigned long keysym) {
  if (display_ == nullptr) return;
  const Window window = XWindow();
  XKeyEvent key{};
  key.display = display_;
  key.window = window;
  key.root = DefaultRootWindow(display_);
  key.same_screen = True;
  key.keycode = XKeysymToKeycode(display_, keysym);
  for (int type : {KeyPress, KeyRelease}) {
    key.type = type;
    key.time = time_++;
    XEvent ev{};
    ev.xkey = key;
    XSendEvent(display_, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &ev);
  }
  XSync(display_, False);
}

void OtherXClient::RequestClose() {
  if (display_ == nullptr) return;
  const Window window = XWindow();
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = window;
  ev.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(display_, window, False, NoEventMask, &ev);
  XSync(display_, False);
}

std::vector<uint32_t> OtherXClient::Picture(int x, int y, int w, int h) {
  std::vector<uint32_t> colours(static_cast<size_t>(w) * h, 0xFFFFFFFF);
  XImage* image = display_ == nullptr ? nullptr
                                      : XGetImage(display_, XWindow(), x, y, static_cast<unsigned>(w),
                                                  static_cast<unsigned>(h), AllPlanes, ZPixmap);
  if (image == nullptr) return colours;
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w; ++col)
      colours[static_cast<size_t>(row) * w + col] =
          static_cast<uint32_t>(XGetPixel(image, col, row)) & 0xFFFFFF;
  XDestroyImage(image);
  return colours;
}

void OtherXClient::PaintOver(uint32_t colour) {
  if (display_ == nullptr) return;
  const Window window = XWindow();
  GC gc = XCreateGC(display_, window, 0, nullptr);
  XSetForeground(display_, gc, colour);
  XWindowAttributes attributes{};
  XGetWindowAttributes(display_, window, &attributes);
  XFillRectangle(display_, window, gc, 0, 0, static_cast<unsigned>(attributes.width),
                 static_cast<unsigned>(attributes.height));
  XFreeGC(display_, gc);
  XSync(display_, False);
}

}  // namespace kavo::test
