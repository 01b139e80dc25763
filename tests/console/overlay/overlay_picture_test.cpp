// Draws the whole overlay of a paint pass over a test frame and writes it as a PNG: into the
// test's directory, or to $KAVO_OVERLAY_PNG (the overlay_png target points it at docs/).
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "board_exchange.h"
#include "io_panel.h"
#include "io_table.h"
#include "overlay_gdi.h"
#include "overlay_pass.h"
#include "shared_state.h"
#include "tests/console/overlay/region.h"

namespace {

using kavo::test::count_in;
using kavo::test::Surface;

constexpr int kWidth = 1024, kHeight = 744;
constexpr int kFrameX = 192, kFrameY = 100, kFrameW = 640, kFrameH = 480;

// Colour bars over a grey ramp, where the paint pass puts the stretched video frame.
uint32_t frame_pixel(int x, int y) {
  static const uint32_t bars[8] = {0xC0C0C0, 0xC0C000, 0x00C0C0, 0x00C000,
                                   0xC000C0, 0xC00000, 0x0000C0, 0x202020};
  if (y < kFrameH * 2 / 3) return bars[x * 8 / kFrameW];
  const uint32_t v = static_cast<uint32_t>(x * 255 / (kFrameW - 1));
  return (v << 16) | (v << 8) | v;
}

bool write_png(const Surface& s, const char* path) {
  cairo_surface_t* img = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(s.pixels.data())), CAIRO_FORMAT_RGB24, s.width,
      s.height, s.width * 4);
  const bool ok = cairo_surface_write_to_png(img, path) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(img);
  return ok;
}

TEST(OverlayPicture, WholeOverlayOverATestFrame) {
  Surface s(kWidth, kHeight, 0);
  for (int y = 0; y < kFrameH; ++y) {
    for (int x = 0; x < kFrameW; ++x) s.pixels[(kFrameY + y) * kWidth + kFrameX + x] = frame_pixel(x, y);
  }

  create_overlay_gdi();
  build_io_table();
  // A controller half-way on some axes, two buttons and a hat direction held.
  pad_state.axis[0] = 16000;
  pad_state.axis[1] = -8000;
  pad_state.buttons = 0x5;
  pad_state.pov_dirs = 0x2;
  update_inputs();
  // Camera 2, outputs DO1 and DO9 on.
  for (const char* name : {"VSEL", "DO1", "DO9"}) {
    if (IO_ctrl* io = get_io(find_io(name))) io->set_value(1);
  }
  apply_outputs();
  battery_decivolt = 72;

  console_mode = 3;  // the IO overlay on
  draw_overlay(s.dc);

  // The overlay's pieces where the paint pass puts them; the frame shows around them.
  EXPECT_GT(count_in(s, RECT{50, 5, 500, 25}, 0x00FFFF), 0);      // link state
  EXPECT_GT(count_in(s, RECT{50, 100, 200, 140}, 0xFFD2D2), 0);   // camera and video size
  EXPECT_GT(count_in(s, RECT{750, 30, 1024, 60}, 0xFAFAFF), 0);   // battery text
  EXPECT_GT(count_in(s, RECT{760, 9, 960, 30}, 0x00FF00), 0);     // lit battery cells
  EXPECT_GT(count_in(s, RECT{10, 600, 1024, 720}, 0xFF9600), 0);  // IO panel
  EXPECT_EQ(s.at(kFrameX + 320, kFrameY + 200), frame_pixel(320, 200));

  const char* env = std::getenv("KAVO_OVERLAY_PNG");
  const std::string path = env && *env ? env : "overlay.png";
  ASSERT_TRUE(write_png(s, path.c_str())) << path;
  EXPECT_GT(std::filesystem::file_size(path), 1000u);

  free_io_table();
  delete_overlay_gdi();
}

}  // namespace
