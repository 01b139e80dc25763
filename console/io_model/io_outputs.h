// The seven output classes: apply_output, once per tick, leaves the object's value in the
// console's output state or hands it to the link.
#pragma once

#include "io_ctrl.h"

// The motor output "MT1": its value goes nowhere outside the object.
class DCMT_ctrl : public IO_ctrl {
 public:
  DCMT_ctrl();
  using IO_ctrl::operator=;
  void apply_output() override;
};

// "PWM1".."PWM4": pwm_out[index].
class PWM_ctrl : public IO_ctrl {
 public:
  PWM_ctrl();
  using IO_ctrl::operator=;
  void apply_output() override;
};

// "PWM5".."PWM20": pwm2_out[index].
class PWM2_ctrl : public IO_ctrl {
 public:
  PWM2_ctrl();
  using IO_ctrl::operator=;
  void apply_output() override;
};

// "DO1".."DO9": the mask bit of do_bits. The range stays 0..1.
class DO_ctrl : public IO_ctrl {
 public:
  DO_ctrl();
  using IO_ctrl::operator=;
  void set_min(int v) override;
  void set_max(int v) override;
  void apply_output() override;
};

// "VSEL": camera_no and the link's camera.
class VSEL_ctrl : public IO_ctrl {
 public:
  VSEL_ctrl();
  using IO_ctrl::operator=;
  void apply_output() override;
};

// "VGA": video_mode (0 QVGA, 1 VGA), the link's video type and requested speed. The range
// stays 0..1.
class VGA_ctrl : public IO_ctrl {
 public:
  VGA_ctrl();
  using IO_ctrl::operator=;
  void set_min(int v) override;
  void set_max(int v) override;
  void apply_output() override;
};

// "MODE": current_bank.
class MODE_ctrl : public IO_ctrl {
 public:
  MODE_ctrl();
  using IO_ctrl::operator=;
  void apply_output() override;
};
