// The whole console against the stand-in board while its window's size is changed from outside,
// as a tiling window manager does: the main window's own start-up and message loop in this
// process (SDL's offscreen driver), the window resized through SDL.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "board_ctrl.h"
#include "board_tcp.h"
#include "board_video.h"
#include "e2e_pictures.h"
#include "fresh_process.h"
#include "main_window.h"
#include "platform/ddraw/ddraw.h"
#include "test_hosts.h"
#include "timing.h"

namespace {

using Clock = std::chrono::steady_clock;
using e2e::Near;
using kavo::test::host;

// A 320x240 JPEG of one colour (0x00RRGGBB).
std::vector<uint8_t> PlainJpeg(uint32_t colour) {
  std::vector<uint8_t> rgb(320 * 240 * 3);
  for (size_t i = 0; i < rgb.size(); i += 3) {
    rgb[i] = static_cast<uint8_t>(colour >> 16);
    rgb[i + 1] = static_cast<uint8_t>(colour >> 8);
    rgb[i + 2] = static_cast<uint8_t>(colour);
  }
  return e2e::Jpeg320x240(rgb);
}

// The console starts once per process: the test runs in a new process of its own.
class ConsoleResize : public testing::Test {
 protected:
  void TearDown() override {
    if (running_) {
      DestroyWindow(window_);
      RunUntil([] { return false; }, 2000);
    }
  }

  bool RunUntil(const std::function<bool()>& cond, int timeout_ms) {
    const auto deadline =
        Clock::now() + std::chrono::milliseconds(static_cast<int>(timeout_ms * kavo::test::time_factor()));
    while (!cond()) {
      if (!running_ || Clock::now() >= deadline) return cond();
      MSG msg{};
      if (GetMessageA(&msg, nullptr, 0, 0) <= 0) {
        running_ = false;
        return cond();
      }
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    return true;
  }

  // A pixel of the presented picture, 0x00RRGGBB; all ones outside it.
  uint32_t Pixel(int x, int y) const {
    SDL_Surface* s = ShownSurface(window_->sdl);
    if (s == nullptr || x >= s->w || y >= s->h) return 0xFFFFFFFF;
    uint32_t p = 0;
    std::memcpy(&p, static_cast<const uint8_t*>(s->pixels) + y * s->pitch + x * 4, 4);
    return p & 0x00FFFFFF;
  }

  HWND window_ = nullptr;
  bool running_ = false;
};

// New frames are shown at every size, also after a size changed and changed back between two
// presents, with the 640x480 picture where it always is.
TEST_F(ConsoleResize, NewFramesAreShownAtEverySize) {
  if (kavo::test::ran_in_new_process()) return;
  const char* ip = host("e2e.resized_window");
  board_sim::BoardCtrl ctrl(ip);
  board_sim::BoardVideo video(ip, 0);
  board_sim::BoardTcp tcp(ip);
  ASSERT_TRUE(ctrl.ok() && video.Start() && tcp.start());
  std::ofstream("config.csv") << "$IP," << ip << "\n";
  video.ServeJpeg(PlainJpeg(0x808080));
  int code = -1;
  window_ = start_console(nullptr, SW_SHOWNORMAL, &code);
  ASSERT_NE(window_, nullptr) << "exit code " << code;
  running_ = true;
  ASSERT_TRUE(RunUntil([&] { return Near(Pixel(FRAME_X + 8, FRAME_Y + 8), 0x808080); }, 3000));

  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> sizes;  // set one after the other without a message between
    uint32_t colour;                         // of the frames served from then on
  } cases[] = {
      {"changed and changed back", {{1064, 784}, {1024, 744}}, 0xC832C8},
      {"grown", {{1064, 784}}, 0xC83232},
      {"grown and changed back", {{1100, 800}, {1064, 784}}, 0x32C832},
      {"shrunk", {{900, 650}}, 0x3232C8},
      {"cut through the picture", {{700, 500}}, 0xC8C832},
      {"back to the start size", {{1024, 744}}, 0x32C8C8},
  };
  for (const Case& c : cases) {
    for (auto [w, h] : c.sizes) SDL_SetWindowSize(window_->sdl, w, h);
    video.ServeJpeg(PlainJpeg(c.colour));
    const auto [w, h] = c.sizes.back();
    const int right = std::min(FRAME_X + 631, w - 1), bottom = std::min(FRAME_Y + 471, h - 1);
    EXPECT_TRUE(RunUntil(
        [&] {
          return Near(Pixel(FRAME_X + 8, FRAME_Y + 8), c.colour) && Near(Pixel(right, bottom), c.colour);
        },
        3000))
        << c.name << std::hex << ": " << Pixel(FRAME_X + 8, FRAME_Y + 8) << " " << Pixel(right, bottom);
  }
}

}  // namespace
