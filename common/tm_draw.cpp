// The draw members of TM: the figures printed into a device context with TextOutA.
#include <cstdio>
#include <cstring>

#include "common/tm.h"
#include "platform/gdi/gdi.h"

namespace {

// TextOutA takes a character count and does not look for a terminator, hence the strlen.
void text(HDC hdc, int x, int y, const char* s) { TextOutA(hdc, x, y, s, static_cast<int>(std::strlen(s))); }

// The figures print as signed numbers: a minimum of 0xFFFFFFFF (no sample) shows as -1.
void draw_figures(HDC hdc, int x, int y, const TM& tm) {
  char line[64];
  // The minimum width of 4 keeps the columns in place for values from -999 to 9999.
  std::snprintf(line, sizeof line, "Min:%4d  Max:%4d  Ave:%4d ", static_cast<int>(tm.min),
                static_cast<int>(tm.max), static_cast<int>(tm.average));
  text(hdc, x, y, line);
}

void draw_now(HDC hdc, int x, int y, const TM& tm) {
  char line[32];
  std::snprintf(line, sizeof line, "Now:%4d ", static_cast<int>(tm.now));
  text(hdc, x, y, line);
}

void draw_size(HDC hdc, int x, int y, int size) {
  char line[32];
  std::snprintf(line, sizeof line, "JPEG size:%5d ", size);
  text(hdc, x, y, line);
}

}  // namespace

void TM::Draw(HDC hdc, int x, int y) {
  draw_figures(hdc, x, y, *this);
  // Rows are 20 units apart, here and in the other draw members.
  draw_now(hdc, x, y + 20, *this);
}

void TM::DrawSize(HDC hdc, int x, int y, int size) {
  Draw(hdc, x, y);
  // Draw has used the rows at y and y + 20, so the size goes on a third.
  draw_size(hdc, x + 100, y + 40, size);
}

void TM::DrawTitleSize(HDC hdc, int x, int y, int size, const char* title) {
  // Without a title its row is left undrawn, and the figures keep their place at y + 20.
  if (title) text(hdc, x, y, title);
  draw_figures(hdc, x, y + 20, *this);
  draw_now(hdc, x, y + 40, *this);
  // Shares the row of the last value, set 100 units to its right.
  draw_size(hdc, x + 100, y + 40, size);
}

void TM::DrawTitle(HDC hdc, int x, int y, const char* title) {
  if (title) {
    text(hdc, x, y, title);
  } else {
    // A null title falls back to the name stored by InitNamed. strnlen keeps the read inside the
    // 16-byte field.
    TextOutA(hdc, x, y, name, static_cast<int>(strnlen(name, sizeof name)));
  }
  draw_figures(hdc, x, y + 20, *this);
  draw_now(hdc, x, y + 40, *this);
}
