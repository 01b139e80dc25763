#include "platform/window/input_wait.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstring>

InputWait input_wait_of(SDL_Window* window) {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (window == nullptr || driver == nullptr) return {};
  // Windows without a display: their events are made by the calls of the loop's thread.
  if (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) return {true, -1};
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return {};
  // Every event of an X display comes in on its one connection.
  return {true, ConnectionNumber(info.info.x11.display)};
}
