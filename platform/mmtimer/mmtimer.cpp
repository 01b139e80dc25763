#include "platform/mmtimer/mmtimer.h"

#include <cstdlib>
#include <ctime>

namespace {
uint32_t offset_from_environment() {
  const char* v = std::getenv("KAVO_TIMER_OFFSET_MS");
  return v ? static_cast<uint32_t>(std::strtoul(v, nullptr, 10)) : 0u;
}
}  // namespace

uint32_t timeGetTime() {
  static const uint32_t offset = offset_from_environment();
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms) + offset;
}

MMRESULT timeBeginPeriod(uint32_t) { return TIMERR_NOERROR; }
MMRESULT timeEndPeriod(uint32_t) { return TIMERR_NOERROR; }
