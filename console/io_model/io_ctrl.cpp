/*
 * Holds the behaviour that controller inputs and board outputs share: a value clamped to an
 * adjustable range, a range confined to fixed class limits, and an edge state. The base
 * update_input and apply_output do nothing, so a subclass overrides the one for its direction.
 * Inputs pass what they read through set_value and then step_edge, while outputs send out value_
 * as it was last set.
 */
#include "io_ctrl.h"

#include "common/range_utils.h"

IO_ctrl::IO_ctrl(int lim_lo, int lim_hi, int min, int max, int value)
    : min_(min), max_(max), value_(value), lim_lo_(lim_lo), lim_hi_(lim_hi) {}

void IO_ctrl::set_deadzone(int pct) { deadzone_ = clamp_range(pct, 0, 100); }

int IO_ctrl::get_bank() { return definition_.bank; }

// Only the low eight bits are kept and read back as signed, so -1 survives as -1 while 300 would
// become 44.
void IO_ctrl::set_bank(int bank) { definition_.bank = static_cast<int8_t>(static_cast<uint8_t>(bank)); }

int IO_ctrl::get_kind() { return static_cast<int8_t>(definition_.kind); }

void IO_ctrl::set_min(int v) {
  const int t = clamp_range(v, lim_lo_, lim_hi_);
  // The minimum stops at the current maximum: with limits 0..255 and a maximum of 100,
  // set_min(150) stores 100. To move a range upwards, set the maximum first.
  min_ = clamp_range(t, lim_lo_, max_);
  value_ = clamp_range(value_, min_, max_);
}

void IO_ctrl::set_max(int v) {
  const int t = clamp_range(v, lim_lo_, lim_hi_);
  // The mirror case: to move a range downwards, set the minimum first.
  max_ = clamp_range(t, min_, lim_hi_);
  value_ = clamp_range(value_, min_, max_);
}

int IO_ctrl::get_min() { return min_; }

int IO_ctrl::get_max() { return max_; }

int IO_ctrl::set_value(int v) {
  value_ = clamp_range(v, min_, max_);
  return value_;
}

int IO_ctrl::get_value() { return value_; }

const char* IO_ctrl::get_name() { return definition_.name; }

const IoDefinition& IO_ctrl::get_definition() { return definition_; }

// The sum is a 32-bit addition that wraps, as the board's integers do.
static int add_wrapping(int a, int b) {
  // Signed overflow is undefined in C++, so the sum is made unsigned: 2147483647 + 1 becomes
  // -2147483648, which add_value then clamps to min_.
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

int IO_ctrl::add_value(int d) {
  value_ = clamp_range(add_wrapping(value_, d), min_, max_);
  return value_;
}

int IO_ctrl::add_value_wrap(int d) {
  value_ = wrap_range(add_wrapping(value_, d), min_, max_);
  return value_;
}

int IO_ctrl::update_input() { return 0; }

int IO_ctrl::get_state() { return state_; }

void IO_ctrl::apply_output() {}

void IO_ctrl::set_definition(int object_index, const IoDefinition& def) {
  if (object_index < 0) return;
  definition_ = def;
  // get_name hands this array out as a C string, so it must end in a zero whatever def held.
  definition_.name[sizeof(definition_.name) - 1] = '\0';
  const int kind = get_kind();
  const int index = definition_.index;
  // Bits outside the 32-bit mask stay clear rather than shifting out of range.
  const bool has_mask = kind == IO_KIND_BUTT || kind == IO_KIND_POV || kind == IO_KIND_DO;
  // Index 3 gives mask 8. With a zero mask a button or hat input reads as not pressed and a DO
  // output changes no bit.
  mask_ = has_mask && index >= 0 && index < 32 ? 1u << index : 0u;
}

int IO_ctrl::get_row() {
  const IoKindInfo* k = find_io_kind(get_kind());
  // The sum is not checked against the map sizes; callers do that before they index with it.
  return k == nullptr ? -1 : k->row_base + definition_.index;
}

void IO_ctrl::get_info(IoInfo& info) {
  info.definition = definition_;
  info.mask = mask_;
  info.min = min_;
  info.max = max_;
  info.value = value_;
  info.lim_lo = lim_lo_;
  info.lim_hi = lim_hi_;
  info.state = state_;
}

void IO_ctrl::step_edge(bool active) {
  // Inputs active, active, inactive, inactive give states 1, 2, 3, 0 from idle.
  switch (state_) {
    case IO_STATE_IDLE:
      state_ = active ? IO_STATE_ACTIVATED : IO_STATE_IDLE;
      break;
    case IO_STATE_ACTIVATED:
    case IO_STATE_HELD:
      state_ = active ? IO_STATE_HELD : IO_STATE_RELEASED;
      break;
    default:  // just released: the next tick is always idle
      state_ = IO_STATE_IDLE;
      break;
  }
}
