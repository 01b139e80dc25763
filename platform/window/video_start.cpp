#include "platform/window/video_start.h"

#include <SDL.h>

#include <cstring>

namespace {

bool headless(const char* driver) {
  return SDL_strcasecmp(driver, "offscreen") == 0 || SDL_strcasecmp(driver, "dummy") == 0;
}

// Whether the driver is one of the comma-separated names of SDL_VIDEODRIVER (or of the hint set
// in its place).
bool named(const char* driver) {
  const char* names = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  const size_t length = std::strlen(driver);
  while (names != nullptr && *names != '\0') {
    const char* end = std::strchr(names, ',');
    const size_t n = end != nullptr ? static_cast<size_t>(end - names) : std::strlen(names);
    if (n == length && SDL_strncasecmp(names, driver, n) == 0) return true;
    names = end != nullptr ? end + 1 : nullptr;
  }
  return false;
}

}  // namespace

bool start_video() {
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) return true;
  // SDL_QUIT comes only from the session (signals); closing a window is WM_CLOSE.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // SIGINT and SIGTERM are the window layer's while it has windows (quit_signal.h), not SDL's.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver != nullptr && headless(driver) && !named(driver)) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return true;
}
