/*
 * Moves destination objects from their sources once per tick, rule by rule in table order, so a
 * later rule can build on what an earlier one wrote. A rule's effect is worked out afresh from the
 * source's state and value; only its ramp step survives between ticks. The table owns the rules
 * but not the objects they point to.
 */
#include "link_rules.h"

LinkRuleTable link_rules = {};

namespace {

// 32-bit arithmetic that wraps instead of overflowing.
int32_t mul_wrapping(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// The most negative value has no positive counterpart and comes back unchanged.
int32_t abs_wrapping(int32_t a) { return a < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(a)) : a; }

void run_rule(CtrlLinkRule& rule) {
  IO_ctrl& src = *rule.source;
  IO_ctrl& dst = *rule.destination;
  const int bank = src.get_bank();
  // A source with bank -1 acts in every bank, any other only while its bank is current.
  if (bank != -1 && bank != current_bank) return;  // a ramp in progress pauses

  const int s = src.get_state();
  const int v = src.get_value();
  const int d = dst.get_value();
  const int32_t x = mul_wrapping(v, rule.gain);

  switch (rule.option) {
    case LINK_OPTION_DIRECT:
      dst.set_value(x);
      break;
    case LINK_OPTION_STEP:
      if (s == IO_STATE_ACTIVATED) dst.add_value(x);
      break;
    case LINK_OPTION_STEP_WRAP:
      if (s == IO_STATE_ACTIVATED) dst.add_value_wrap(x);
      break;
    case LINK_OPTION_RETURN:
    case LINK_OPTION_HOLD:
    case LINK_OPTION_RAMP:
      if (s == IO_STATE_ACTIVATED || s == IO_STATE_HELD) {
        if (s == IO_STATE_ACTIVATED) rule.ramp = 0;
        dst.add_value(x);
      } else if (s == IO_STATE_RELEASED) {
        if (rule.option == LINK_OPTION_RETURN) {
          dst.set_value(rule.home);
        } else if (rule.option == LINK_OPTION_RAMP) {
          const int32_t step = abs_wrapping(rule.gain);
          // With gain -5, home 100 and d 88 the step is +5, and idle ticks give 93, 98, then 103,
          // which is set back to 100.
          rule.ramp = d < rule.home ? step : static_cast<int32_t>(0u - static_cast<uint32_t>(step));
        }
      } else if (s == IO_STATE_IDLE && rule.ramp != 0) {
        const int n = dst.add_value(rule.ramp);
        // The comparisons are strict: landing exactly on home leaves the ramp running into the
        // next idle tick.
        if ((rule.ramp > 0 && n > rule.home) || (rule.ramp < 0 && n < rule.home)) {
          dst.set_value(rule.home);
          rule.ramp = 0;
        }
      }
      break;
    default:
      break;
  }
}

}  // namespace

void clear_links() {
  for (CtrlLinkRule*& entry : link_rules.entries) entry = nullptr;
  link_rules.count = 0;
}

void free_links() {
  for (CtrlLinkRule*& entry : link_rules.entries) {
    delete entry;
    entry = nullptr;
  }
  link_rules.count = 0;
}

void run_links() {
  const int count = link_rules.count < LINK_RULE_MAX ? link_rules.count : LINK_RULE_MAX;
  for (int i = 0; i < count; ++i) {
    CtrlLinkRule* rule = link_rules.entries[i];
    if (rule != nullptr && rule->source != nullptr && rule->destination != nullptr) run_rule(*rule);
  }
}
