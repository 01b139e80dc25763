// Multimedia timer layer.
//
// Porting from Windows:
//   timeGetTime                 -> CLOCK_MONOTONIC in milliseconds, cut to 32 bits (wraps after ~49.7 days)
//   timeBeginPeriod/EndPeriod   -> nothing to do; Linux clocks already have 1 ms resolution; report success
//
// To exercise code near the 32-bit wrap, an offset is added to the clock: KAVO_TIMER_OFFSET_MS
// (decimal) in the environment gives the one a process starts with, and kavo::set_timer_offset
// changes it at any time.
#pragma once

#include <cstdint>

#include "platform/types/win_types.h"  // timeGetTime, with C linkage

using MMRESULT = uint32_t;
constexpr MMRESULT TIMERR_NOERROR = 0;

MMRESULT timeBeginPeriod(uint32_t period_ms);
MMRESULT timeEndPeriod(uint32_t period_ms);

namespace kavo {
// Sets the offset timeGetTime adds to the clock, for every thread; it gives the one before.
uint32_t set_timer_offset(uint32_t offset_ms);
}  // namespace kavo
