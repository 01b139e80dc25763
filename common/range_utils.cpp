/*
 * Limits, wraps and rescales integers, and cuts text in place. Both mapping functions clamp their
 * input first, calculate in float and end in the same rounding helper, so ties round alike on
 * either side of zero. The text functions write zeros into the caller's buffer and return pointers
 * into it, so the buffer must be writable and outlive the result.
 */
#include "common/range_utils.h"

#include <cmath>
#include <cstring>

namespace {

// Half away from zero, formed in double precision from the single value, truncated toward zero.
int round_half_away(float y) {
  double d = static_cast<double>(y);
  // The cast drops the fraction, so the half is added away from zero first: 2.5 gives 3 and -2.5
  // gives -3.
  return static_cast<int>(d >= 0.0 ? d + 0.5 : d - 0.5);
}

}  // namespace

int clamp_range(int v, int lo, int hi) {
  if (v < lo) v = lo;
  if (v > hi) v = hi;
  return v;
}

int wrap_range(int v, int lo, int hi) {
  if (v < lo) return hi;
  if (v > hi) return lo;
  return v;
}

int map_range(int v, int in_lo, int in_hi, int out_lo, int out_hi) {
  v = clamp_range(v, in_lo, in_hi);
  const float in_span = static_cast<float>(in_hi - in_lo);
  const float out_span = static_cast<float>(out_hi - out_lo);
  // The input limits must differ, as their span is the divisor. Mapping 5 from 0..10 to 0..255
  // gives k 25.5, then 127.5, rounded to 128.
  const float k = out_span / in_span;
  const float scaled_in_lo = static_cast<float>(in_lo) * k;
  const float offset = static_cast<float>(out_lo) - scaled_in_lo;
  const float scaled_v = static_cast<float>(v) * k;
  const float y = scaled_v + offset;
  return round_half_away(y);
}

int map_axis_deadzone(int v, int in_lo, int in_hi, int out_lo, int out_hi, int pct) {
  v = clamp_range(v, in_lo, in_hi);
  // Integer halves: 0..255 gives half 127 and centre 127, so 255 lies 128 steps from the centre.
  const int half_in = (in_hi - in_lo) / 2;
  const int half_out = (out_hi - out_lo) / 2;
  const int centre_in = in_lo + half_in;
  const int centre_out = out_lo + half_out;
  const float dz = static_cast<float>(pct / 100.0);
  const int x = v - centre_in;
  const int sign = x >= 0 ? 1 : -1;
  const float r = static_cast<float>(std::abs(x)) / static_cast<float>(half_in);
  float f;
  if (dz > r) {
    f = 0.0f;
  } else {
    const float above = r - dz;
    // Rescales what is left outside the dead zone, so the output leaves the centre without a jump:
    // with pct 20, r 0.6 gives 0.4 / 0.8 = 0.5.
    f = static_cast<float>(static_cast<double>(above) / (1.0 - static_cast<double>(dz)) * sign);
  }
  const float scaled = static_cast<float>(half_out) * f;
  const float y = scaled + static_cast<float>(centre_out);
  return round_half_away(y);
}

char* cut_at(char* text, const char* pattern) {
  char* p = std::strstr(text, pattern);
  if (p != nullptr) *p = '\0';
  return p;
}

char* split_bank_suffix(char* text) {
  char* open = std::strchr(text, '[');
  if (open == nullptr) return nullptr;
  if (std::strlen(open) < 3) return nullptr;
  char* close = std::strchr(open + 1, ']');
  if (close == nullptr) return nullptr;
  *close = '\0';
  *open = '\0';
  // Both brackets are now zeros: "B[12]" has become "B" and the result reads "12".
  return open + 1;
}
