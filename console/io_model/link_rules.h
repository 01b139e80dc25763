// Link rules: each joins a source IO object to a destination IO object and says by its option
// letter how the source moves the destination on every tick. The rules come from the link
// lines of config.csv and run after the input pass, before the output pass.
//
// User-interface thread only.
#pragma once

#include <stdint.h>

#include "io_ctrl.h"

// One rule; made zeroed. The objects belong to the object table: a rule never deletes them.
struct CtrlLinkRule {
  IO_ctrl* source;
  IO_ctrl* destination;
  int32_t gain;     // multiplier of the source value; |gain| is also the ramp step of 'F'
  int32_t home;     // home value of the destination
  uint32_t option;  // 'C', 'D', 'E', 'F', 'H' or 'R'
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
