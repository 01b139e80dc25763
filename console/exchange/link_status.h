// The overlay's top lines about the link: link state with the board address, the JPEG, SIO and
// user indicators, requested and measured video speed, signal bars, and the camera number.
//
// User-interface thread only; every routine draws into the device context it is given.
#pragma once

#include "platform/types/win_types.h"

// Formats the link-state text for link state mode with board_address into out (size bytes);
// returns its length.
int format_link_state(char* out, int size, int mode);
// Formats the speed line from the requested and measured speeds in kbit/s; returns its length.
int format_speed_line(char* out, int size, int req_kbps, int measured_kbps);

// Link state at (50, 5), indicators at (0, 5), speed line at (50, 25), signal bars at (500, 25).
// Drawn in the caller's font and colours.
void draw_link_status(HDC dc);
// " JPEG" at (x, y) and "  SIO" at (x, y + 20): grey when not requested, green when requested
// and reported, red when requested only. " user" over "  SIO" when requested and reported.
void draw_com_indicators(HDC dc, int x, int y, int req, int stat);
// An antenna and five bars 4 to 20 pixels high; the first bars of them white, the rest black.
void draw_signal_bars(HDC dc, int x, int y, int bars);
// "Camera NO: n" with cameras counted from 1.
void draw_camera_no(HDC dc, int x, int y);
