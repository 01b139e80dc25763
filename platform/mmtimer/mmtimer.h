// Multimedia timer layer.
//
// Porting from Windows:
//   timeGetTime                 -> CLOCK_MONOTONIC in milliseconds, cut to 32 bits (wraps after ~49.7 days)
//   timeBeginPeriod/EndPeriod   -> nothing to do; Linux clocks already have 1 ms resolution; report success
//
// To exercise code near the 32-bit wrap, a test may set the environment variable
// KAVO_TIMER_OFFSET_MS (decimal) before the first call in the process; it is added to the clock.
#pragma once

#include <cstdint>

using MMRESULT = uint32_t;
constexpr MMRESULT TIMERR_NOERROR = 0;

uint32_t timeGetTime();
MMRESULT timeBeginPeriod(uint32_t period_ms);
MMRESULT timeEndPeriod(uint32_t period_ms);
