// Value clamping and range mapping with the system's rounding and dead-zone rules,
// and the two small string functions of the mapping-file readers. No state, no locks.
#pragma once

// v limited to lo..hi: raised to lo first, then lowered to hi, so with lo > hi every value gives hi.
int clamp_range(int v, int lo, int hi);

// v < lo gives hi, v > hi gives lo, else v.
int wrap_range(int v, int lo, int hi);

// v carried from in_lo..in_hi onto out_lo..out_hi in single precision, rounded half away from zero.
int map_range(int v, int in_lo, int in_hi, int out_lo, int out_hi);

// As map_range, with a dead zone of pct per cent of the half input range about the centre.
int map_axis_deadzone(int v, int in_lo, int in_hi, int out_lo, int out_hi, int pct);

// Cuts text at the first occurrence of pattern (writes a zero there) and returns that position;
// null and text unchanged when pattern does not occur.
char* cut_at(char* text, const char* pattern);

// Splits a "name[digits]" text: cuts it to the bare name and returns the text between the
// brackets; null and text unchanged when there is no such suffix.
char* split_bank_suffix(char* text);
