// The per-tick exchange with the board: the newest sensor record becomes the console's sensor
// values, and the control record is built from the output state that the output objects left.
//
// User-interface thread only; the link copies the records in and out under its own lock.
#pragma once

#include <stdint.h>

#include "vlnk_records.h"

// The records as the link hands them out and takes them, channel 0 first. Only channel 0 is
// read, and only channel 0's digital, pwm and pwm2 are written.
extern INP_DT_STR sens_in[4];
extern OUT_DT_STR ctrl_out[4];
static_assert(sizeof(sens_in) == 136 && sizeof(ctrl_out) == 176);

// Channel 0's battery field, unchanged.
extern int32_t battery_raw;
// Battery voltage in 0.1 V.
extern int32_t battery_decivolt;
// Analog inputs 1..8 in 0.01 V, 0..500.
extern int32_t analog_centivolt[8];
// Pulse inputs 1..4: the magnitude of the pulse count divided by 100, 0..327.
extern int32_t pulse_value[4];

// Reads the sensor record, converts it, and sends all four control records. Every tick.
void exchange_board_io();
