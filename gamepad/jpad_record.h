// The JPAD_DT_STR record from one controller state.
#pragma once

#include <cstdint>

#include "JPAD_11.h"
#include "platform/dinput/dinput.h"

// Direction bits of one hat angle: up 1, right 2, down 4, left 8; 0 when centred.
uint32_t jpad_pov_code(uint32_t pov);

// Fills rec from state. The button mask that rec holds becomes buttons_prev.
void jpad_fill_record(const DIJOYSTATE2& state, JPAD_DT_STR* rec);
