// The three input classes: they read pad_state once per tick in update_input and keep an
// edge state.
#pragma once

#include "io_ctrl.h"

// A controller axis: pad_state.axis[index] mapped onto min..max with the dead zone.
class AXIS_ctrl : public IO_ctrl {
 public:
  AXIS_ctrl();
  using IO_ctrl::operator=;
  int update_input() override;
};

// A controller button: pressed while its mask bit is set in pad_state.buttons.
class BUTT_ctrl : public IO_ctrl {
 public:
  BUTT_ctrl();
  using IO_ctrl::operator=;
  int update_input() override;
};

// One hat direction bit: pressed while its mask bit is set in pad_state.pov_dirs.
class POV_ctrl : public IO_ctrl {
 public:
  POV_ctrl();
  using IO_ctrl::operator=;
  int update_input() override;
};
