/*
 * Delivers output values to their destinations once apply_output is called on each object. PWM and
 * DO values land in shared arrays and bits that exchange_board_io later packs for the board,
 * whereas camera and video settings go to the link at once. The bank choice feeds back into
 * get_input_io, which uses it to pick the input object of a row.
 */
#include "io_outputs.h"

#include "VLNK3.h"

DCMT_ctrl::DCMT_ctrl() : IO_ctrl(0, 255, 0, 255, 127) {}

void DCMT_ctrl::apply_output() {}

PWM_ctrl::PWM_ctrl() : IO_ctrl(0, 255, 0, 255, 127) {}

// An index outside the output arrays writes nothing.
void PWM_ctrl::apply_output() {
  const int index = definition_.index;
  // The class limits of 0..255 make the narrowing cast lossless.
  if (index >= 0 && index < static_cast<int>(sizeof(pwm_out))) pwm_out[index] = static_cast<uint8_t>(value_);
}

PWM2_ctrl::PWM2_ctrl() : IO_ctrl(0, 255, 0, 255, 127) {}

void PWM2_ctrl::apply_output() {
  const int index = definition_.index;
  if (index >= 0 && index < static_cast<int>(sizeof(pwm2_out)))
    pwm2_out[index] = static_cast<uint8_t>(value_);
}

DO_ctrl::DO_ctrl() : IO_ctrl(0, 1, 0, 1, 0) {}

void DO_ctrl::set_min(int) {}

void DO_ctrl::set_max(int) {}

void DO_ctrl::apply_output() {
  if (value_ != 0) {
    // Only this object's bit changes, because all DO objects share do_bits.
    do_bits = static_cast<uint16_t>(do_bits | mask_);
  } else {
    do_bits = static_cast<uint16_t>(do_bits & ~mask_);
  }
}

VSEL_ctrl::VSEL_ctrl() : IO_ctrl(0, 3, 0, 3, 0) {}

void VSEL_ctrl::apply_output() {
  camera_no = value_;
  select_camera(value_);
}

VGA_ctrl::VGA_ctrl() : IO_ctrl(0, 1, 0, 1, 0) {}

void VGA_ctrl::set_min(int) {}

void VGA_ctrl::set_max(int) {}

void VGA_ctrl::apply_output() {
  video_mode = value_;
  VLNK_set_video_inf(value_);
  VLNK_set_vspeed(get_req_speed());
}

MODE_ctrl::MODE_ctrl() : IO_ctrl(0, 3, 0, 3, 0) {}

// The 0..3 limits match the bank columns of input_map.
void MODE_ctrl::apply_output() { current_bank = value_; }
