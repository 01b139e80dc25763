// The frame's road, measured against its plain counterparts: GDSP_decode against libjpeg-turbo's
// own decode into a plain buffer, GDSP_copy against a memcpy of the 640x480 destination rows,
// and GDSP_screen.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "GDSP_12.h"
#include "platform/window/window.h"
#include "test_jpeg.h"

namespace {

// Holds a window and a display on it for one benchmark. The destructor runs in reverse order,
// because the display was created on the window and has to go first.
struct Display {
  explicit Display(int mode) {
    // The last argument 0 keeps a video driver already chosen in the environment.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    SDL_Init(SDL_INIT_VIDEO);
    window = SDL_CreateWindow("bench", 0, 0, 1024, 744, SDL_WINDOW_SHOWN);
    hwnd.sdl = window;
    GDSP_create(&hwnd, mode, nullptr);
  }
  ~Display() {
    GDSP_delete();
    SDL_DestroyWindow(window);
    SDL_Quit();
  }
  SDL_Window* window;
  HWND__ hwnd;
};

void BM_GDSP_decode(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = w * 3 / 4;
  // The mode has to match the frame width: mode 0 takes the 320 wide frames, mode 1 the 640 wide
  // ones.
  Display display(w == 320 ? 0 : 1);
  const std::vector<uint8_t> jpeg = test_jpeg::EncodePattern(w, h);
  for (auto _ : state) {
    if (GDSP_decode(jpeg.data(), static_cast<uint32_t>(jpeg.size())) != 1) state.SkipWithError("decode");
  }
}
BENCHMARK(BM_GDSP_decode)->Arg(320)->Arg(640)->Unit(benchmark::kMicrosecond);

void BM_tjDecompress2(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = w * 3 / 4;
  const std::vector<uint8_t> jpeg = test_jpeg::EncodePattern(w, h);
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * 3);
  tjhandle tj = tjInitDecompress();
  for (auto _ : state) {
    // Pitch 0 means tightly packed rows, which is why w * h * 3 bytes are enough for the BGR
    // output.
    if (tjDecompress2(tj, jpeg.data(), jpeg.size(), out.data(), w, 0, h, TJPF_BGR, 0) != 0)
      state.SkipWithError("decode");
    benchmark::DoNotOptimize(out.data());
  }
  tjDestroy(tj);
}
BENCHMARK(BM_tjDecompress2)->Arg(320)->Arg(640)->Unit(benchmark::kMicrosecond);

void BM_GDSP_copy(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = w * 3 / 4;
  Display display(w == 320 ? 0 : 1);
  const std::vector<uint8_t> jpeg = test_jpeg::EncodePattern(w, h);
  // One decode outside the loop fills the frame surface, so only the copy is timed.
  GDSP_decode(jpeg.data(), static_cast<uint32_t>(jpeg.size()));
  for (auto _ : state) {
    if (GDSP_copy(192, 100) != 1) state.SkipWithError("copy");
  }
}
BENCHMARK(BM_GDSP_copy)->Arg(320)->Arg(640)->Unit(benchmark::kMicrosecond);

void BM_memcpy_640x480_rows(benchmark::State& state) {
  std::vector<uint8_t> from(640 * 480 * 4, 1), to(1024 * 744 * 4);
  for (auto _ : state) {
    // Each row lands at (192, 100 + y) in a 1024 pixel wide, 4 byte per pixel target, the place
    // BM_GDSP_copy draws to. Row 0 starts at byte (100 * 1024 + 192) * 4 = 410368.
    for (int y = 0; y < 480; ++y) std::memcpy(&to[((100 + y) * 1024 + 192) * 4], &from[y * 640 * 4], 640 * 4);
    benchmark::DoNotOptimize(to.data());
  }
}
BENCHMARK(BM_memcpy_640x480_rows)->Unit(benchmark::kMicrosecond);

void BM_GDSP_screen(benchmark::State& state) {
  // No frame is decoded or copied here; the loop times presenting alone.
  Display display(0);
  for (auto _ : state) {
    if (GDSP_screen() != 1) state.SkipWithError("screen");
  }
}
BENCHMARK(BM_GDSP_screen)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
