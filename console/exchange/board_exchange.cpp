/*
 * Converts between the link's raw records and the console's plain values once per tick: channel
 * 0's sensor record is read and scaled first, then the output state is packed into channel 0's
 * control record and sent.
 */
#include "board_exchange.h"

#include "VLNK3.h"
#include "common/range_utils.h"
#include "shared_state.h"

INP_DT_STR sens_in[4] = {};
OUT_DT_STR ctrl_out[4] = {};
int32_t battery_raw = 0;
int32_t battery_decivolt = 0;
int32_t analog_centivolt[8] = {};
int32_t pulse_value[4] = {};

void exchange_board_io() {
  VLNK_get_sens(sens_in, sizeof(sens_in));

  const INP_DT_STR& in = sens_in[0];
  battery_raw = in.battery;
  // Multiplying before dividing keeps the digits: a raw 1234 gives 123, that is 12.3 V.
  battery_decivolt = battery_raw * 300 / 3000;
  for (int i = 0; i < 8; ++i) analog_centivolt[i] = static_cast<int32_t>(in.analog[i]) * 500 / 65535;
  for (int i = 0; i < 4; ++i) {
    const int32_t v = in.pulse[i] / 100;  // truncates toward zero before the magnitude is taken
    pulse_value[i] = v < 0 ? -v : v;
  }

  OUT_DT_STR& out = ctrl_out[0];
  // Nine bits pass, one for each of DO1 to DO9.
  out.digital = static_cast<uint16_t>(do_bits & 0x1FF);
  for (int i = 0; i < 4; ++i) out.pwm[i] = static_cast<int16_t>(map_range(pwm_out[i], 0, 255, -1000, 1000));
  for (int i = 0; i < 16; ++i)
    out.pwm2[i] = static_cast<int16_t>(map_range(pwm2_out[i], 0, 255, -1000, 1000));
  VLNK_set_ctrl(ctrl_out, sizeof(ctrl_out));
}
