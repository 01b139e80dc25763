// The overlay drawn paint after paint into a back buffer whose drawing is remembered (a damage
// sink) gives, after every paint, the pixels of drawing it whole into one without, while values,
// blinking, the picture under a meter and the panels shown change; an unchanged paint draws
// nothing.
#include <gtest/gtest.h>

#include <vector>

#include "board_exchange.h"
#include "config_csv.h"
#include "io_table.h"
#include "meters.h"
#include "overlay_gdi.h"
#include "overlay_pass.h"
#include "shared_state.h"
#include "tests/console/overlay/region.h"

namespace {

using kavo::test::differing;
using kavo::test::Surface;

constexpr int kWidth = 1024, kHeight = 744;
constexpr int kFrameX = 192, kFrameY = 100, kFrameW = 640, kFrameH = 480;

class OverlayMemo : public testing::Test {
 protected:
  void SetUp() override {
    create_overlay_gdi();
    clear_meters();
    build_io_table();
    // A bar meter beside the link line, one over the picture and a digital meter over the IO panel.
    for (const char* line : {"AI01,Batt,10,20,300,40,300,450", "AI02,Over,300,300,200,40,100,400",
                             "PI01,Motor,600,650,200,100,10,100"}) {
      ASSERT_EQ(parse_meter_line(line), 0) << line;
    }
    SetDamageSink(memo.dc, &sink);
  }
  void TearDown() override {
    SetDamageSink(memo.dc, nullptr);
    DeleteSurfaceDC(frame_dc);
    free_io_table();
    free_meters();
    delete_overlay_gdi();
    console_mode = 0;
  }

  // The paint pass's picture copy: a 24-bit frame stretched 2x into the frame area.
  void copy_picture(int seed) {
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>((i / 3 + i % 3 * 80) * seed);
    for (Surface* s : {&memo, &plain}) {
      StretchBlt(s->dc, kFrameX, kFrameY, kFrameW, kFrameH, frame_dc, 0, 0, kFrameW / 2, kFrameH / 2,
                 SRCCOPY);
    }
  }

  // One paint of the overlay into both; the pixels they differ in.
  int paint() {
    sink.count = 0;
    draw_overlay(memo.dc);
    draw_overlay(plain.dc);
    return differing(memo, plain, RECT{0, 0, kWidth, kHeight});
  }

  Surface memo{kWidth, kHeight, 0};
  Surface plain{kWidth, kHeight, 0};
  GdiDamage sink;
  std::vector<uint8_t> frame = std::vector<uint8_t>(kFrameW / 2 * kFrameH / 2 * 3);
  HDC frame_dc = CreateSurfaceDC24(frame.data(), kFrameW / 2, kFrameH / 2, kFrameW / 2 * 3);
};

TEST_F(OverlayMemo, EveryPaintGivesThePixelsOfDrawingItWhole) {
  console_mode = 3;
  battery_decivolt = 72;
  copy_picture(1);
  ASSERT_EQ(paint(), 0);
  EXPECT_EQ(paint(), 0);
  EXPECT_EQ(sink.count, 0) << "an unchanged overlay draws nothing";

  struct Step {
    const char* what;
    void (*change)();
    bool picture;
  };
  const Step steps[] = {
      {"a bar meter's value", [] { analog_centivolt[0] = 325; }, false},
      {"blinking", [] { blink_on = 1 - blink_on; }, false},
      {"the value beside the picture goes out of range", [] { analog_centivolt[1] = 450; }, false},
      {"a new picture under a meter", [] {}, true},
      {"the digital meter's digits", [] { pulse_value[0] = 123; }, false},
      {"fewer digits", [] { pulse_value[0] = 7; }, false},
      {"the battery falls", [] { battery_decivolt = 65; }, false},
      {"the battery is full", [] { battery_decivolt = 80; }, false},
      {"buttons and a hat direction",
       [] {
         pad_state.buttons = 0x3;
         pad_state.pov_dirs = 0x4;
         update_inputs();
       },
       false},
      {"an axis and the digital outputs",
       [] {
         pad_state.axis[2] = -30000;
         do_bits = 0x101;
         update_inputs();
       },
       false},
      {"blinking and a new picture", [] { blink_on = 1 - blink_on; }, true},
      {"the IO panel and meters go", [] { console_mode = 1; }, false},
      {"and come back", [] { console_mode = 3; }, false},
      {"the byte log shows", [] { console_mode = 5; }, false},
      {"back to the panel", [] { console_mode = 3; }, false},
  };
  int seed = 2;
  for (const Step& step : steps) {
    step.change();
    if (step.picture) copy_picture(seed++);
    ASSERT_EQ(paint(), 0) << step.what;
    ASSERT_EQ(paint(), 0) << step.what << ", painted again";
    EXPECT_EQ(sink.count, 0) << step.what << ", painted again";
  }
}

}  // namespace
