// GDSP_decode on arbitrary bytes, into the frame surface of a 640x480 display in an offscreen
// window.
#include <SDL.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_support.h"
#include "include/GDSP_12.h"
#include "platform/window/window.h"

namespace {
HWND__ g_window;
}  // namespace

// fontconfig keeps a few bytes of its configuration parse for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  FUZZ_CHECK(SDL_Init(SDL_INIT_VIDEO) == 0);
  g_window.sdl = SDL_CreateWindow("gdsp fuzz", 0, 0, 1024, 744, 0);
  FUZZ_CHECK(g_window.sdl != nullptr);
  FUZZ_CHECK(GDSP_create(&g_window, 1, nullptr) == 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact copy, so a read past the end is caught.
  std::vector<uint8_t> jpeg(data, data + size);
  const int r = GDSP_decode(jpeg.data(), static_cast<uint32_t>(size));
  FUZZ_CHECK(r == 0 || r == 1);
  return 0;
}
