// Shared tolerance for timing assertions.
//
// Sanitizer builds run several times slower; the CI sets KAVO_TIME_FACTOR for them so the
// same assertions hold in every run without loosening the normal one.
#pragma once

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

namespace kavo::test {

inline double time_factor() {
  static const double factor = [] {
    const char* v = std::getenv("KAVO_TIME_FACTOR");
    double f = v ? std::atof(v) : 1.0;
    return f >= 1.0 ? f : 1.0;
  }();
  return factor;
}

// Every upper bound on a time goes through one of these two, and each is scaled once only.
//
// An upper bound in milliseconds for something expected to take about `ms`, with slack for a
// busy machine, scaled by the run's factor.
inline int slack_ms(int ms) { return static_cast<int>((ms * 1.5 + 50) * time_factor()); }

// A tight upper bound or a tolerance: `ms` on a normal run, scaled by the run's factor. For
// bounds that tell apart two outcomes close together, where slack_ms would let the wrong one pass.
inline int scaled_ms(int ms) { return static_cast<int>(ms * time_factor()); }

// Polls cond every millisecond until it holds or `bound_ms` passes; the bound is taken as given
// (slack_ms or scaled_ms has scaled it already).
inline bool holds_within(const std::function<bool()>& cond, int bound_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound_ms);
  while (!cond()) {
    if (std::chrono::steady_clock::now() >= deadline) return cond();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Polls cond until it holds or `timeout_ms` (scaled here) passes.
inline bool wait_until(const std::function<bool()>& cond, int timeout_ms) {
  return holds_within(cond, scaled_ms(timeout_ms));
}

}  // namespace kavo::test
