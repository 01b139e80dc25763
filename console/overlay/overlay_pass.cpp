/*
 * Paints the overlay as one pass between GdiBeginPass and GdiEndPass. Colours are set ahead of the
 * pieces that draw in the caller's colour, because earlier pieces may leave their own behind.
 */
#include "overlay_pass.h"

#include "battery.h"
#include "io_panel.h"
#include "link_status.h"
#include "meters.h"
#include "overlay_gdi.h"
#include "platform/gdi/gdi.h"
#include "shared_state.h"
#include "sio_dump.h"
#include "video_size_label.h"

void draw_overlay(HDC dc) {
  // Recorded and drawn at the end, where it differs from the last paint's overlay.
  GdiBeginPass(dc);
  SetBkColor(dc, RGB(0, 0, 0));
  SetTextColor(dc, RGB(0, 255, 255));
  draw_link_status(dc);

  HGDIOBJ kept_font = SelectObject(dc, get_overlay_font(0));
  SetTextColor(dc, RGB(255, 210, 210));
  draw_camera_no(dc, 50, 100);
  draw_video_size(dc, video_mode, 80, 120);
  if (pad_mode()) draw_battery(dc, 750, 30);

  // Needed after draw_battery, which leaves the stock fixed font selected.
  SelectObject(dc, get_overlay_font(2));
  if (pad_mode()) {
    SetTextColor(dc, RGB(255, 150, 0));
    draw_io_panel(dc, 10, 600);
  }
  if (console_mode == 5) {
    SetTextColor(dc, RGB(255, 255, 255));
    draw_sio_dump(dc, 40, 600);
  }
  if (pad_mode()) {
    SetTextColor(dc, RGB(200, 200, 200));
    draw_meters(dc);
  }

  // kept_font was taken before the first overlay font, so one call undoes all the selections.
  SelectObject(dc, kept_font);
  GdiEndPass(dc);
}
