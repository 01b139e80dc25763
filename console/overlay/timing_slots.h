// Eight timing statistics objects in a table of slots, created and reset by the Z key, and the
// operations that print three of them into a device context.
//
// User-interface thread only.
#pragma once

#include "common/tm.h"

constexpr int TIMING_SLOT_COUNT = 8;
constexpr int TIMING_WINDOW = 60;  // moving-average window of every object

// The table owns the objects; an empty slot is null.
extern TM* timing_slots[TIMING_SLOT_COUNT];
// The size printed by draw_timing_slot2.
extern int32_t jpeg_size;

// Creates the objects of empty slots (each with TM::Init(60)), then resets every object.
void reset_timers();
// The statistics of slots 0 and 1 at (260, 0) and (500, 0); slot 2 with jpeg_size at (0, 0).
// Nothing is drawn for an empty slot.
void draw_timing_slot0(HDC dc);
void draw_timing_slot1(HDC dc);
void draw_timing_slot2(HDC dc);
int set_jpeg_size(int size);
// Deletes every object and empties its slot.
void free_timers();
