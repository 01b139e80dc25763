/*
 * Keeps a table of timing objects that is filled on demand: reset_timers creates what is missing,
 * the draw functions skip empty slots, and free_timers clears the table so that a later reset can
 * fill it again.
 */
#include "timing_slots.h"

#include <new>

TM* timing_slots[TIMING_SLOT_COUNT] = {};
int32_t jpeg_size = 0;

void reset_timers() {
  for (TM*& slot : timing_slots) {
    if (!slot) {
      slot = new (std::nothrow) TM();
      // The slot stays null, and the next reset tries again.
      if (!slot) continue;
      slot->Init(TIMING_WINDOW);
    }
    slot->Reset();
  }
}

void draw_timing_slot0(HDC dc) {
  if (timing_slots[0]) timing_slots[0]->Draw(dc, 260, 0);
}

void draw_timing_slot1(HDC dc) {
  if (timing_slots[1]) timing_slots[1]->Draw(dc, 500, 0);
}

void draw_timing_slot2(HDC dc) {
  if (timing_slots[2]) timing_slots[2]->DrawSize(dc, 0, 0, jpeg_size);
}

int set_jpeg_size(int size) {
  jpeg_size = size;
  return size;
}

void free_timers() {
  for (TM*& slot : timing_slots) {
    delete slot;
    slot = nullptr;
  }
}
