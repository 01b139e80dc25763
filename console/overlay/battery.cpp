#include "battery.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "board_exchange.h"
#include "platform/gdi/gdi.h"
#include "shared_state.h"

namespace {

constexpr char kCell[] = "\x81\xA1";  // "■" in code page 932

}  // namespace

int battery_percent() {
  const int64_t lo = battery_range[0];
  const int64_t hi = battery_range[1];
  // A range without width (a "BATT" setting may give both limits one value) shows full at or
  // above its maximum and empty below it.
  if (hi <= lo) return battery_decivolt >= hi ? 100 : 0;
  // 64-bit, so that limits far apart cannot overflow.
  const int64_t percent = (battery_decivolt - lo) * 100 / (hi - lo);
  return static_cast<int>(std::clamp<int64_t>(percent, 0, 100));
}

void draw_battery(HDC dc, int x, int y) {
  SelectObject(dc, GetStockObject(SYSTEM_FIXED_FONT));
  SetTextCharacterExtra(dc, 3);
  SetTextColor(dc, RGB(250, 250, 255));

  const int percent = battery_percent();
  const int cells = 16 * percent / 100;
  char line[48];
  const int n =
      std::snprintf(line, sizeof line, "BATTERY :%2d.%1dV  %3d%%", static_cast<int>(battery_decivolt / 10),
                    static_cast<int>(battery_decivolt % 10), percent);
  TextOutA(dc, x, y, line, std::clamp(n, 0, static_cast<int>(sizeof line) - 1));
  draw_battery_bar(dc, x, y - 21, cells);

  SetTextCharacterExtra(dc, 0);
}

void draw_battery_bar(HDC dc, int x, int y, int cells) {
  SetTextColor(dc, RGB(255, 0, 0));
  TextOutA(dc, x, y, "E", 1);
  for (int i = 0; i < 16; ++i) {
    if (i == 0) SetTextColor(dc, RGB(255, 0, 0));
    if (i == 4) SetTextColor(dc, RGB(255, 255, 0));
    if (i == 8) SetTextColor(dc, RGB(0, 255, 0));
    if (i >= cells) SetTextColor(dc, RGB(0, 0, 0));
    TextOutA(dc, x + 10 + 12 * i, y, kCell, 2);
  }
  SetTextColor(dc, RGB(0, 255, 0));
  TextOutA(dc, x + 208, y, "F", 1);
}
