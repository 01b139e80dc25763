// Losing the game controller: once JPAD_get has failed on PAD_LOST_TICKS ticks in a row after a
// tick on which it succeeded, every link rule's destination goes back to its home value, so that
// the outputs a controller that is gone left behind are not sent on and on. The inputs and rules
// follow the controller again from the tick it is read again. A console that never read a
// controller is not affected.
//
// User-interface thread only.
#pragma once

constexpr int PAD_LOST_TICKS = 2;  // 100 ms of 50 ms ticks

// Whether a read has ever succeeded, and the failed reads since the last one that did (counted
// up to PAD_LOST_TICKS).
struct PadWatch {
  bool seen;
  int failed;
};
extern PadWatch pad_watch;

// One tick's JPAD_get into pad_state, counted by note_pad_read; whether it succeeded.
bool read_pad();
// Counts one tick's controller read; on the PAD_LOST_TICKS-th failure in a row after a success,
// home_link_destinations.
void note_pad_read(bool read);
// Sets every link rule's destination to the rule's home value, in table order (so a destination
// of several rules ends at the home of the last, as at start-up), and ends the ramps.
void home_link_destinations();
