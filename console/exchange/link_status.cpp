#include "link_status.h"

#include <cstdio>
#include <cstring>

#include "VLNK3.h"
#include "common/range_utils.h"
#include "platform/gdi/gdi.h"
#include "shared_state.h"

namespace {

const char* link_state_format(int mode) {
  switch (mode) {
    case -1:
      return "<    Error    >  [ %s ]              ";
    case 0:
      return "<   Offline   >                      ";
    case 1:
      return "<    Ready    >  [ %s ]              ";
    case 2:
    case 3:
      return "<Connecting...>  [ %s ]              ";
    case 4:
      return "<   Online    >  [ %s ]              ";
    default:
      return "<    ?????    >";
  }
}

// The length snprintf wrote into a buffer of size bytes.
int written(int n, int size) {
  if (n < 0 || size <= 0) return 0;
  return n < size ? n : size - 1;
}

// The text drawn last at one place. The back buffer keeps it between paints.
struct DrawnText {
  char text[80];
  int length;
};
DrawnText drawn_state;  // at (50, 5)
DrawnText drawn_speed;  // at (50, 25)

// Draws text at (x, y) over the text drawn there before. An earlier text that differs is first
// drawn again in the background colour, which blanks its whole box, so no part of it stays beside
// a narrower one; as each text blanks the one before it, every text covers the widest drawn there.
void draw_over(HDC dc, DrawnText& before, int x, int y, const char* text, int length) {
  if (length > static_cast<int>(sizeof before.text)) length = sizeof before.text;
  if (before.length > 0 &&
      (before.length != length || std::memcmp(before.text, text, static_cast<size_t>(length)) != 0)) {
    const COLORREF background = SetBkColor(dc, RGB(0, 0, 0));
    SetBkColor(dc, background);
    const COLORREF ink = SetTextColor(dc, background);
    TextOutA(dc, x, y, before.text, before.length);
    SetTextColor(dc, ink);
  }
  std::memcpy(before.text, text, static_cast<size_t>(length));
  before.length = length;
  TextOutA(dc, x, y, text, length);
}

}  // namespace

int format_link_state(char* out, int size, int mode) {
  return written(std::snprintf(out, static_cast<size_t>(size), link_state_format(mode), board_address), size);
}

int format_speed_line(char* out, int size, int req_kbps, int measured_kbps) {
  const int r = req_kbps / 100;
  const int s = measured_kbps / 100;
  return written(std::snprintf(out, static_cast<size_t>(size), "ReqSpeed:%2d.%01d[Mbps] Speed:%2d.%01d[Mbps]",
                               r / 10, r % 10, s / 10, s % 10),
                 size);
}

void draw_link_status(HDC dc) {
  char line[80];
  int n = format_link_state(line, sizeof line, VLNK_get_com_mode());
  const int bars = clamp_range(VLNK_Get_Wlink(), 0, 50) / 10;
  draw_over(dc, drawn_state, 50, 5, line, n);
  draw_com_indicators(dc, 0, 5, VLNK_get_com_req(), VLNK_get_com_stat());
  n = format_speed_line(line, sizeof line, get_req_speed(), VLNK_get_vspeed());
  draw_over(dc, drawn_speed, 50, 25, line, n);
  draw_signal_bars(dc, 500, 25, bars);
}

void draw_com_indicators(HDC dc, int x, int y, int req, int stat) {
  const COLORREF grey = RGB(80, 80, 80);
  const COLORREF green = RGB(0, 255, 0);
  const COLORREF red = RGB(255, 0, 0);
  const COLORREF kept = SetTextColor(dc, grey);
  if (req & 1) SetTextColor(dc, (stat & 1) ? green : red);
  TextOutA(dc, x, y, " JPEG", 5);
  SetTextColor(dc, grey);
  if (req & 2) SetTextColor(dc, (stat & 2) ? green : red);
  TextOutA(dc, x, y + 20, "  SIO", 5);
  if ((req & 4) && (stat & 4)) {
    SetTextColor(dc, RGB(0, 255, 255));
    TextOutA(dc, x, y + 20, " user", 5);
  }
  SetTextColor(dc, kept);
}

void draw_signal_bars(HDC dc, int x, int y, int bars) {
  HPEN thin_white = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
  HPEN white = CreatePen(PS_SOLID, 2, RGB(255, 255, 255));
  HPEN black = CreatePen(PS_SOLID, 2, RGB(0, 0, 0));

  HGDIOBJ previous = SelectObject(dc, thin_white);
  MoveToEx(dc, x, y, nullptr);
  LineTo(dc, x + 10, y);
  LineTo(dc, x + 5, y + 5);
  LineTo(dc, x, y);
  MoveToEx(dc, x + 5, y + 5, nullptr);
  LineTo(dc, x + 5, y + 20);

  SelectObject(dc, white);
  for (int i = 0; i < 5; ++i) {
    if (i == bars) SelectObject(dc, black);
    MoveToEx(dc, x + 10 + 5 * i, y + 19, nullptr);
    LineTo(dc, x + 10 + 5 * i, y + 15 - 4 * i);
  }

  // The previous pen goes back in before the pens are deleted, so none of them stays selected.
  SelectObject(dc, previous);
  DeleteObject(thin_white);
  DeleteObject(white);
  DeleteObject(black);
}

void draw_camera_no(HDC dc, int x, int y) {
  char line[32];
  const int n = written(std::snprintf(line, sizeof line, "Camera NO: %d", camera_no + 1), sizeof line);
  TextOutA(dc, x, y, line, n);
}
