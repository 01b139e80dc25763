// Link rules: each joins a source IO object to a destination IO object and says by its option
// letter how the source moves the destination on every tick. The rules come from the link
// lines of config.csv and run after the input pass, before the output pass.
//
// User-interface thread only.
#pragma once

#include <stdint.h>

#include "io_ctrl.h"

// The option letters of a rule, each named; the value is the letter's character code, as the link
// line of config.csv gives it. v is the source's value, x = v * gain; the source's edge state says
// when each acts (a press is its first active tick, a release its first inactive one):
//   D  LINK_OPTION_DIRECT     every tick, whatever the state: the destination is set to x.
//   E  LINK_OPTION_STEP       on a press: x is added, saturating at the destination's range.
//   C  LINK_OPTION_STEP_WRAP  on a press: x is added; past one end of the destination's range the
//                             value goes to the other end.
//   R  LINK_OPTION_RETURN     on a press and while held: x is added, saturating; on the release
//                             the destination is set back to home at once.
//   H  LINK_OPTION_HOLD       as R, but the release leaves the value where it is.
//   F  LINK_OPTION_RAMP       as R, but the release starts a ramp of |gain| per idle tick toward
//                             home, ended at home once passed; a new press stops it.
enum LinkOption : uint32_t {
  LINK_OPTION_DIRECT = 'D',
  LINK_OPTION_STEP = 'E',
  LINK_OPTION_STEP_WRAP = 'C',
  LINK_OPTION_RETURN = 'R',
  LINK_OPTION_HOLD = 'H',
  LINK_OPTION_RAMP = 'F',
};

// One rule; made zeroed. The objects belong to the object table: a rule never deletes them.
struct CtrlLinkRule {
  IO_ctrl* source;
  IO_ctrl* destination;
  int32_t gain;     // multiplier of the source value; |gain| is also the ramp step of F
  int32_t home;     // home value of the destination
  uint32_t option;  // a LinkOption
  int32_t ramp;     // ramp step in progress, 0 when none runs
};

constexpr int LINK_RULE_MAX = 64;

// Entries 0..count-1 are the rules in the order of their lines; the table owns the records.
struct LinkRuleTable {
  CtrlLinkRule* entries[LINK_RULE_MAX];
  int count;
};
extern LinkRuleTable link_rules;

// Empties the table without deleting anything (start-up).
void clear_links();
// Deletes every record of the table and empties it (shutdown).
void free_links();
// Runs every rule once, in table order.
void run_links();
