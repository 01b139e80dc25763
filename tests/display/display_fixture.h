// A real SDL window (1024x744, the console's size) for the display tests.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/ddraw/ddraw.h"
#include "platform/window/window.h"

class WindowTest : public testing::Test {
 protected:
  static constexpr int kWidth = 1024;
  static constexpr int kHeight = 744;

  void SetUp() override {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    window_ = SDL_CreateWindow("display test", 40, 30, kWidth, kHeight, SDL_WINDOW_SHOWN);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    hwnd_.sdl = window_;
  }
  void TearDown() override {
    SDL_DestroyWindow(window_);
    SDL_Quit();
  }

  // A pixel that the window's client area shows (0x00RRGGBB, the X byte dropped).
  uint32_t WindowPixel(int x, int y) const {
    SDL_Surface* s = ShownSurface(window_);
    uint32_t p = 0;
    std::memcpy(&p, static_cast<uint8_t*>(s->pixels) + y * s->pitch + x * 4, 4);
    return p & 0x00FFFFFF;
  }
  std::vector<uint32_t> WindowPixels() const {
    std::vector<uint32_t> all;
    SDL_Surface* s = ShownSurface(window_);
    for (int y = 0; y < s->h; ++y)
      for (int x = 0; x < s->w; ++x) all.push_back(WindowPixel(x, y));
    return all;
  }

  SDL_Window* window_ = nullptr;
  HWND__ hwnd_;
};

// 0x00RRGGBB of the BGR pixel at byte offset i.
inline uint32_t Bgr(const uint8_t* p) { return (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0]; }

// The source index that a nearest-neighbour stretch samples for destination index d.
inline int Nearest(int d, int dst_len, int src_len) {
  return static_cast<int>(((2 * int64_t{d} + 1) * src_len) / (2 * int64_t{dst_len}));
}
