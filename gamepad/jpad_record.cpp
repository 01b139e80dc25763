/*
 * Turns one joystick state into the caller's record: axes and hat angles are copied, buttons
 * packed into a mask and compared with the last one, hats reduced to direction bits.
 */
#include "gamepad/jpad_record.h"

#include "common/range_utils.h"

namespace {

// Equals the length of button_raw, so raising it alone would write past that array.
constexpr int kButtons = 20;

// Direction code of each of the nine 45-degree sectors; the last one wraps round to up.
constexpr uint32_t kSectorCode[9] = {1, 3, 2, 6, 4, 12, 8, 9, 1};

}  // namespace

uint32_t jpad_pov_code(uint32_t pov) {
  const int angle = static_cast<int>(pov);
  // A centred hat, 0xFFFFFFFF, becomes -1 here and never indexes the table; 9000 gives index 2,
  // code 2.
  if (angle < 0) return 0;
  return kSectorCode[map_range(angle, 0, 36000, 0, 8)];
}

void jpad_fill_record(const DIJOYSTATE2& state, JPAD_DT_STR* rec) {
  rec->axis[0] = state.lX;
  rec->axis[1] = state.lY;
  rec->axis[2] = state.lZ;
  rec->axis[3] = state.lRx;
  rec->axis[4] = state.lRy;
  rec->axis[5] = state.lRz;
  rec->axis[6] = state.rglSlider[0];
  rec->axis[7] = state.rglSlider[1];
  for (int n = 0; n < 4; ++n) rec->pov[n] = state.rgdwPOV[n];

  // Must precede the store to buttons below, as the record is the only memory of the last call.
  rec->buttons_prev = rec->buttons;
  uint32_t mask = 0;
  for (int i = 0; i < kButtons; ++i) {
    if ((state.rgbButtons[i] & 0x80) != 0) mask |= 1U << i;
    rec->button_raw[i] = state.rgbButtons[i];
  }
  rec->buttons = mask;
  rec->buttons_changed = mask ^ rec->buttons_prev;

  uint32_t dirs = 0;
  // Hat 1 at 9000 adds 2 << 4 = 0x20.
  for (int n = 0; n < 4; ++n) dirs |= jpad_pov_code(rec->pov[n]) << (4 * n);
  rec->pov_dirs = dirs;
}
