/*
 * Draws the dump in one pass: a title line, then the log entries copied into a local array and
 * painted cell by cell. Each 16-bit entry carries its tag in the high byte, which picks the cell's
 * background, and the data byte in the low one, so 0x0A41 shows as 41 on (0, 0, 150). With no log,
 * the title stands alone.
 */
#include "sio_dump.h"

#include <cstdio>

#include "platform/gdi/gdi.h"
#include "serial_relay.h"

namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0);

}  // namespace

void set_tag_background(HDC dc, uint8_t tag) {
  COLORREF c;
  if (tag <= 5) {
    c = kBlack;
  } else if (tag <= 50) {
    c = RGB(0, 0, 150);
  } else if (tag <= 100) {
    c = RGB(100, 100, 0);
  } else if (tag == RELAY_TAG_UDP) {
    c = RGB(0, 150, 0);
  } else {
    c = RGB(150, 0, 0);
  }
  SetBkColor(dc, c);
}

void draw_sio_dump(HDC dc, int x, int y) {
  char title[96];
  int n = std::snprintf(title, sizeof title, "SIO DUMP ( UDP-SIO:%d sio speed = %dbps, COM port = %.*s )",
                        relay_settings.start_result, relay_settings.baud, RELAY_DEVICE_SIZE - 1,
                        relay_settings.device);
  // snprintf returns the length the whole text would have had. If that is 120, n becomes 95, the
  // characters title really holds before its terminator.
  if (n >= static_cast<int>(sizeof title)) n = sizeof title - 1;
  if (n > 0) TextOutA(dc, x, y, title, n);

  // The log is created and deleted by start and stop on this thread; the relay thread only
  // pushes into it, and the log's own lock keeps this read whole.
  const ByteLog* log = serial_relay.log.get();
  if (log == nullptr) return;
  uint16_t entries[SIO_DUMP_ROWS * SIO_DUMP_COLUMNS];
  const int count = log->read_last(entries, SIO_DUMP_ROWS * SIO_DUMP_COLUMNS);

  int row_y = y + SIO_DUMP_FIRST_ROW;
  int i = 0;
  for (int row = 0; row < SIO_DUMP_ROWS && i < count; ++row) {
    for (int col = 0; col < SIO_DUMP_COLUMNS && i < count; ++col, ++i) {
      const int cell_x = x + SIO_DUMP_CELL_WIDTH * col;
      SetBkColor(dc, kBlack);
      // Blanks on black clear the cell first, since the two digits drawn next cover less than five
      // characters.
      TextOutA(dc, cell_x, row_y, "     ", 5);
      set_tag_background(dc, static_cast<uint8_t>(entries[i] >> 8));
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02X", entries[i] & 0xFF);
      TextOutA(dc, cell_x, row_y, hex, 2);
    }
    if (i < count) row_y += SIO_DUMP_ROW_HEIGHT;
  }
  SetBkColor(dc, kBlack);
}
