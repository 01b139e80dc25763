/*
 * Checks how one DirectInput joystick state becomes a JPAD_DT_STR, without a device. Each record
 * test starts from a state with centred hats, changes a few inputs and runs jpad_fill_record. The
 * record is output and memory at once: its old buttons become buttons_prev, so successive calls on
 * one record depend on their order.
 */
#include "gamepad/jpad_record.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

DIJOYSTATE2 centred_state() {
  DIJOYSTATE2 s{};
  // A zeroed hat would read as 0 degrees, which is up, so the idle value has to be set.
  for (DWORD& p : s.rgdwPOV) p = 0xFFFFFFFF;
  return s;
}

TEST(JpadRecord, HatSectors) {
  struct Case {
    uint32_t pov;
    uint32_t code;
  };
  // Codes are bits: 1 up, 2 right, 4 down, 8 left, so 22500 gives 4 | 8 = 12. A boundary belongs
  // to the next sector clockwise: 2249 is still 1, 2250 already 3.
  const Case cases[] = {
      {0, 1},     {2249, 1},   {2250, 3},  {6749, 3},       {6750, 2},        {9000, 2},
      {18000, 4}, {22500, 12}, {27000, 8}, {31500, 9},      {33749, 9},       {33750, 1},
      {35999, 1}, {36000, 1},  {65535, 1}, {0xFFFFFFFF, 0}, {0x80000000U, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(jpad_pov_code(c.pov), c.code) << "pov " << c.pov;
}

TEST(JpadRecord, AxesAndHatsInOrder) {
  DIJOYSTATE2 s = centred_state();
  s.lX = -32768, s.lY = -2, s.lZ = 3, s.lRx = -4, s.lRy = 5, s.lRz = -6;
  s.rglSlider[0] = 7, s.rglSlider[1] = 32767;
  s.rgdwPOV[2] = 9000;
  JPAD_DT_STR rec{};
  jpad_fill_record(s, &rec);
  const int32_t want[8] = {-32768, -2, 3, -4, 5, -6, 7, 32767};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(rec.axis[i], want[i]) << "axis " << i;
  EXPECT_EQ(rec.pov[0], 0xFFFFFFFFu);
  EXPECT_EQ(rec.pov[2], 9000u);
  // Four bits per hat: hat 2 pointing right is 2 << 8 = 0x200.
  EXPECT_EQ(rec.pov_dirs, 0x200u);

  for (DWORD& p : s.rgdwPOV) p = 0;
  jpad_fill_record(s, &rec);
  EXPECT_EQ(rec.pov_dirs, 0x1111u);
}

TEST(JpadRecord, ButtonBytesAndMasks) {
  DIJOYSTATE2 s = centred_state();
  s.rgbButtons[0] = 0x80;
  s.rgbButtons[1] = 0x7F;
  s.rgbButtons[2] = 0xFF;
  s.rgbButtons[19] = 0x81;
  s.rgbButtons[20] = 0x80;  // beyond the 20 reported buttons
  s.rgbButtons[127] = 0x80;
  JPAD_DT_STR rec{};
  // The filler shows that released buttons are written too: button_raw[3] must come back as 0.
  std::memset(rec.button_raw, 0x55, sizeof(rec.button_raw));
  jpad_fill_record(s, &rec);
  // Bit 7 alone decides: 0x7F is released, 0x81 pressed.
  EXPECT_EQ(rec.buttons, (1u << 0) | (1u << 2) | (1u << 19));
  EXPECT_EQ(rec.button_raw[0], 0x80);
  EXPECT_EQ(rec.button_raw[1], 0x7F);
  EXPECT_EQ(rec.button_raw[2], 0xFF);
  EXPECT_EQ(rec.button_raw[3], 0x00);
  EXPECT_EQ(rec.button_raw[19], 0x81);
}

TEST(JpadRecord, ChangeBitsComeFromTheRecord) {
  DIJOYSTATE2 s = centred_state();
  s.rgbButtons[3] = 0x80;
  s.rgbButtons[7] = 0x80;
  JPAD_DT_STR rec{};
  jpad_fill_record(s, &rec);
  EXPECT_EQ(rec.buttons_prev, 0u);
  EXPECT_EQ(rec.buttons, 0x88u);
  EXPECT_EQ(rec.buttons_changed, 0x88u);

  jpad_fill_record(s, &rec);
  EXPECT_EQ(rec.buttons_prev, 0x88u);
  EXPECT_EQ(rec.buttons_changed, 0u);

  s.rgbButtons[7] = 0;
  s.rgbButtons[0] = 0x80;
  jpad_fill_record(s, &rec);
  EXPECT_EQ(rec.buttons_prev, 0x88u);
  EXPECT_EQ(rec.buttons, 0x09u);
  // 0x88 ^ 0x09 = 0x81: button 7 released, button 0 pressed, button 3 held.
  EXPECT_EQ(rec.buttons_changed, 0x81u);

  // A different record carries its own previous state.
  JPAD_DT_STR other{};
  other.buttons = 0x09;
  jpad_fill_record(s, &other);
  EXPECT_EQ(other.buttons_changed, 0u);
}

}  // namespace
