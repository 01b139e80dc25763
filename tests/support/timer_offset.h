// Puts the multimedia timer at a chosen value for a test, to exercise code near its sign change
// and its 32-bit wrap.
#pragma once

#include <time.h>

#include <cstdint>

#include "platform/mmtimer/mmtimer.h"

namespace kavo::test {

// The offset that makes timeGetTime read `value` now: the layer's clock without an offset is
// CLOCK_MONOTONIC in milliseconds, cut to 32 bits.
inline uint32_t offset_reading(uint32_t value) {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  const uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  return value - static_cast<uint32_t>(ms);
}

// From construction, timeGetTime counts on from `value`; the destructor puts back the offset
// in force before.
class TimerAt {
 public:
  explicit TimerAt(uint32_t value) : previous_(kavo::set_timer_offset(offset_reading(value))) {}
  ~TimerAt() { kavo::set_timer_offset(previous_); }
  TimerAt(const TimerAt&) = delete;
  TimerAt& operator=(const TimerAt&) = delete;

 private:
  uint32_t previous_;
};

}  // namespace kavo::test
