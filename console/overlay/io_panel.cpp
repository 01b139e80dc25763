/*
 * Paints the state of the controller and the board as rows of text. Each helper formats a cell or
 * line and hands it to TextOutA, while draw_io_panel decides only positions and table ranges.
 * Values come from pad_state, do_bits and the objects that get_input_io and get_output_io return,
 * looked up anew on each paint. draw_axis, draw_raw_bits and draw_input_names set the text colour
 * themselves; draw_output and draw_bit_row use whatever colour is current, so the caller sets it
 * first.
 */
#include "io_panel.h"

#include <cstdio>

#include "io_table.h"
#include "platform/gdi/gdi.h"
#include "shared_state.h"

namespace {

constexpr COLORREF kPanelColour = RGB(255, 150, 0);
constexpr COLORREF kAbsentAxisColour = RGB(100, 50, 0);
constexpr COLORREF kOnColour = RGB(0, 255, 0);
constexpr COLORREF kOffColour = RGB(0, 80, 0);
constexpr COLORREF kOutputColour = RGB(200, 255, 255);

// snprintf's length, cut to what the buffer holds.
int written(int n, int size) {
  // snprintf reports the length it wanted, or a negative number on failure. A result of 20 for a
  // 16-byte buffer becomes 15, which keeps the terminator out of the printed text.
  if (n < 0) return 0;
  return n < size ? n : size - 1;
}

void draw_axis(HDC dc, int x, int y, int axis) {
  char line[64];
  int n;
  // Without an object for the row, the raw axis from pad_state is shown in a darker colour, so
  // axis must be a valid index there too.
  if (IO_ctrl* io = get_input_io(axis)) {
    SetTextColor(dc, kPanelColour);
    n = std::snprintf(line, sizeof line, "%8s :%6d  ", io->get_name(), io->get_value());
  } else {
    SetTextColor(dc, kAbsentAxisColour);
    n = std::snprintf(line, sizeof line, "AXIS %1d :%6d  ", axis, static_cast<int>(pad_state.axis[axis]));
  }
  TextOutA(dc, x, y, line, written(n, sizeof line));
}

// Raw bits of the pad record, count cells 24 pixels apart.
void draw_raw_bits(HDC dc, int x, int y, uint32_t bits, int count) {
  SetTextColor(dc, kPanelColour);
  for (int i = 0; i < count; ++i) {
    char line[16];
    // Bit 0 is the leftmost cell, the opposite of draw_bit_row.
    const int n = std::snprintf(line, sizeof line, " %s  ", ((bits >> i) & 1) ? " O " : " - ");
    TextOutA(dc, x + 24 * i, y, line, written(n, sizeof line));
  }
}

// The names of the objects of count input rows from first, lit while their value is not 0.
void draw_input_names(HDC dc, int x, int y, int first, int count) {
  for (int i = 0; i < count; ++i) {
    IO_ctrl* io = get_input_io(first + i);
    // A missing object leaves its 24-pixel place empty, so later names stay under their own bits.
    if (!io) continue;
    SetTextColor(dc, io->get_value() != 0 ? kOnColour : kOffColour);
    char line[32];
    const int n = std::snprintf(line, sizeof line, " %s  ", io->get_name());
    TextOutA(dc, x + 24 * i, y, line, written(n, sizeof line));
  }
}

// Name, value and edge state at (x, y); minimum and maximum at (x, y + 15).
void draw_output(HDC dc, int x, int y, int row) {
  IO_ctrl* io = get_output_io(row);
  if (!io) return;
  IoInfo info;
  io->get_info(info);
  char line[64];
  int n = std::snprintf(line, sizeof line, "%s: %3d (%d)  ", info.definition.name,
                        static_cast<int>(info.value), static_cast<int>(info.state));
  TextOutA(dc, x, y, line, written(n, sizeof line));
  n = std::snprintf(line, sizeof line, " [%3d, %3d] ", static_cast<int>(info.min),
                    static_cast<int>(info.max));
  TextOutA(dc, x, y + 15, line, written(n, sizeof line));
}

}  // namespace

void draw_io_panel(HDC dc, int x, int y) {
  for (int i = 0; i < 4; ++i) draw_axis(dc, x + 100 * i, y, i);
  for (int i = 0; i < 4; ++i) draw_axis(dc, x + 100 * i, y + 18, i + 4);

  // Input rows 8..23 sit under button bits 0..15; bits 16..19 have no name below them. The hat
  // bits pair with rows 40..55 in the same way.
  draw_raw_bits(dc, x, y + 40, pad_state.buttons, 20);
  draw_input_names(dc, x, y + 55, 8, 16);
  draw_raw_bits(dc, x, y + 75, pad_state.pov_dirs, 16);
  draw_input_names(dc, x, y + 90, 40, 16);

  SetTextColor(dc, kOutputColour);
  for (int i = 0; i < 5; ++i) draw_output(dc, x + 510 + 100 * i, y, i);
  // The 35-pixel step leaves room for the two lines, 15 pixels apart, that each output takes.
  for (int i = 0; i < 5; ++i) draw_output(dc, x + 510 + 100 * i, y + 35, 5 + i);

  const COLORREF select_colours[3] = {RGB(255, 80, 80), RGB(0, 255, 80), RGB(0, 150, 255)};
  for (int i = 0; i < 3; ++i) {
    SetTextColor(dc, select_colours[i]);
    draw_output(dc, x + 610 + 100 * i, y + 75, 21 + i);
  }

  SetTextColor(dc, RGB(255, 255, 0));
  TextOutA(dc, x + 910, y + 75, "DO:   ", 6);
  draw_bit_row(dc, x + 910, y + 90, do_bits, 9);

  SetTextColor(dc, kPanelColour);
}

void draw_bit_row(HDC dc, int x, int y, int bits, int count) {
  for (int i = 0; i < count; ++i) {
    // With count 9, i = 0 shows bit 8 and i = 8 shows bit 0.
    const int bit = count - 1 - i;
    // Shifting a 32-bit value by 32 or more is undefined, so cells above bit 31 are shown as off.
    const bool on = bit < 32 && ((static_cast<uint32_t>(bits) >> bit) & 1);
    TextOutA(dc, x + 8 * i, y, on ? "O " : "- ", 2);
  }
}
