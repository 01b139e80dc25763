/*
 * Counts failed controller reads and, once the controller counts as lost, sends the link
 * destinations home and stops their ramps.
 */
#include "pad_loss.h"

#include "JPAD_11.h"
#include "link_rules.h"
#include "shared_state.h"

PadWatch pad_watch = {};

bool read_pad() {
  const bool read = JPAD_get(&pad_state) != 0;
  note_pad_read(read);
  return read;
}

void note_pad_read(bool read) {
  if (read) {
    pad_watch.seen = true;
    pad_watch.failed = 0;
    return;
  }
  // Stopping at the limit makes the homing happen once per loss: failure 1, failure 2 with homing,
  // then nothing until a read succeeds.
  if (!pad_watch.seen || pad_watch.failed >= PAD_LOST_TICKS) return;
  if (++pad_watch.failed == PAD_LOST_TICKS) home_link_destinations();
}

void home_link_destinations() {
  const int count = link_rules.count < LINK_RULE_MAX ? link_rules.count : LINK_RULE_MAX;
  for (int i = 0; i < count; ++i) {
    CtrlLinkRule* rule = link_rules.entries[i];
    if (rule == nullptr || rule->destination == nullptr) continue;
    rule->destination->set_value(rule->home);
    rule->ramp = 0;
  }
}
