#include "io_inputs.h"

#include "common/range_utils.h"

AXIS_ctrl::AXIS_ctrl() : IO_ctrl(-255, 255, 0, 255, 127) {}

int AXIS_ctrl::update_input() {
  const int index = definition_.index;
  // An index outside the record reads as a centred axis.
  const int raw = index >= 0 && index < 8 ? pad_state.axis[index] : 0;
  int mapped;
  if (deadzone_ >= 100) {
    // The whole travel is dead zone: the centre of the range, also at the two ends, where the
    // mapping would divide by zero.
    mapped = min_ + (max_ - min_) / 2;
  } else {
    mapped = map_axis_deadzone(raw, -32768, 32767, min_, max_, deadzone_);
  }
  set_value(mapped);
  const int a = get_value();
  step_edge(a != 0);
  return a;
}

BUTT_ctrl::BUTT_ctrl() : IO_ctrl(0, 1, 0, 1, 0) {}

int BUTT_ctrl::update_input() {
  const int pressed = (pad_state.buttons & mask_) != 0 ? 1 : 0;
  set_value(pressed);
  step_edge(pressed == 1);
  return pressed;
}

POV_ctrl::POV_ctrl() : IO_ctrl(0, 1, 0, 1, 0) {}

int POV_ctrl::update_input() {
  const int pressed = (pad_state.pov_dirs & mask_) != 0 ? 1 : 0;
  set_value(pressed);
  step_edge(pressed == 1);
  return pressed;
}
