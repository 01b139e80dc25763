// Meters: user-placed displays of the board's sensor values in the overlay. A bar meter shows an
// analog channel in volts with a bar between two thresholds and a red alarm while the value is
// outside them; a digital meter shows a pulse channel in seven-segment digits. The meter lines of
// config.csv create and set them up; every overlay paint draws them.
//
// User-interface thread only; no locks.
#pragma once

#include <stdint.h>

#include "platform/types/win_types.h"

constexpr int METER_MAX = 14;
constexpr int METER_CHANNEL_COUNT = 16;
constexpr int METER_PALETTE_SIZE = 6;

// One meter. Made by create_meter; never changes after its config.csv line has been read.
struct MeterRec {
  int32_t digital;       // 1: drawn as a digital meter, 0: as a bar
  int32_t pulse_source;  // 1: the value comes from pulse_value, 0: from analog_centivolt
  int32_t channel;       // index within that source
  HBRUSH brush;          // fill of the bar
  char label[8];         // zero-terminated, at most 7 characters
  int32_t left;
  int32_t top;     // top of the bar (bar meter) or of the box (digital meter)
  int32_t text_y;  // y of the text line
  int32_t right;
  int32_t bottom;
  int32_t width;
  int32_t height;
  int32_t low;   // lower threshold in 0.01 V (bar meters)
  int32_t high;  // upper threshold in 0.01 V (bar meters)
  int32_t a;     // fields 7 and 8 of a digital meter's line
  int32_t b;
  float factor;

  // Channel position 0..15 of the channel table: 12..15 make a digital meter of a pulse
  // channel, the others a bar meter. The brush is palette entry position % 6; the label keeps
  // at most 7 characters.
  void set_channel(int position, const char* text);
  // Size clamped by the meter's kind; the position is clamped against the size as given.
  void set_geometry(int x, int y, int w, int h);
  // Both clamped to 0..500; low above high is kept.
  void set_thresholds(int low_cv, int high_cv);
  // Stores a and b and the single-precision factor.
  void set_factor(int a_value, int b_value);
  // The current value of the meter's channel: 0.01 V or pulse value.
  int meter_value() const;
  void draw_bar(HDC dc) const;
  void draw_digital(HDC dc) const;
};

// Entries 0..count-1 are the meters in the order of their lines; the table owns the records.
struct MeterTable {
  MeterRec* entries[METER_MAX];
  int count;
};
extern MeterTable meters;

// The bar brushes by channel position % 6, filled from the overlay's brushes by clear_meters.
extern HBRUSH meter_palette[METER_PALETTE_SIZE];

// Empties the table without deleting anything and fills the palette (start-up, after the
// overlay's brushes exist).
void clear_meters();
// Deletes every record and empties the table (shutdown).
void free_meters();
// Position 0..15 of an exact channel name "AI01".."AI12", "PI01".."PI04"; -1 for any other.
int find_meter_channel(const char* name);
// A new meter with the built-in values in the next entry; null when 14 meters exist or memory
// is short.
MeterRec* create_meter();
// Draws every meter, in table order, with the context's current font and background mode.
void draw_meters(HDC dc);
