/*
 * Serves a 32-bit millisecond clock from the monotonic clock plus one process-wide atomic offset,
 * which is taken from the environment on first use, even when that use is set_timer_offset.
 */
#include "platform/mmtimer/mmtimer.h"

#include <atomic>
#include <cstdlib>
#include <ctime>

namespace {
uint32_t offset_from_environment() {
  const char* v = std::getenv("KAVO_TIMER_OFFSET_MS");
  return v ? static_cast<uint32_t>(std::strtoul(v, nullptr, 10)) : 0u;
}

std::atomic<uint32_t>& timer_offset() {
  static std::atomic<uint32_t> offset{offset_from_environment()};
  return offset;
}
}  // namespace

uint32_t timeGetTime() {
  const uint32_t offset = timer_offset().load(std::memory_order_relaxed);
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  // The sum wraps modulo 2^32: ms 1000 with offset 4294967290 gives 994.
  return static_cast<uint32_t>(ms) + offset;
}

MMRESULT timeBeginPeriod(uint32_t) { return TIMERR_NOERROR; }
MMRESULT timeEndPeriod(uint32_t) { return TIMERR_NOERROR; }

uint32_t kavo::set_timer_offset(uint32_t offset_ms) { return timer_offset().exchange(offset_ms); }
