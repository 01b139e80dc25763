/*
 * Runs the console from window messages. In pad mode a timer tick reads the controller, runs the
 * links and applies the outputs; the board exchange follows each tick. Painting is separate: a
 * pass decodes the newest video frame, copies it and draws the overlay over it, and the tick asks
 * for a repaint when passes stop coming. Start-up prepares the tables before config.csv is read,
 * and destroying the window runs the teardown and ends the loop.
 */
#include "main_window.h"

#include <stdio.h>

#include "GDSP_12.h"
#include "JPAD_11.h"
#include "VLNK3.h"
#include "board_exchange.h"
#include "config_csv.h"
#include "io_table.h"
#include "link_rules.h"
#include "meters.h"
#include "overlay_gdi.h"
#include "overlay_pass.h"
#include "pad_loss.h"
#include "platform/gdi/gdi.h"
#include "platform/mmtimer/mmtimer.h"
#include "serial_relay.h"
#include "shared_state.h"
#include "timing_slots.h"

uint32_t last_paint_time = 0;
int32_t pointer_x = 0;
int32_t seen_x = 0;
int32_t hide_countdown = 0;
int32_t blink_phase = 0;
int32_t blink_count = 0;
int32_t shown_video_mode = 0;
// Only whether the last probe gave a context matters; it starts as a success.
bool last_dc_probe_ok = true;

namespace {}  // namespace

HWND start_console(HINSTANCE instance, int show, int* exit_code) {
  WNDCLASSA wc{};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = main_wnd_proc;
  wc.cbClsExtra = 0;
  wc.cbWndExtra = 0;
  wc.hInstance = instance;
  wc.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = GetStockObject(BLACK_BRUSH);
  wc.lpszMenuName = nullptr;
  wc.lpszClassName = MAIN_CLASS_NAME;
  if (!RegisterClassA(&wc)) {
    MessageBoxA(nullptr, "This program requires Windows NT!", MAIN_CLASS_NAME, MB_ICONERROR);
    *exit_code = 0;
    return nullptr;
  }

  create_overlay_gdi();
  build_io_table();
  clear_links();
  // Copies the brushes made by create_overlay_gdi into the palette, so it must come after that
  // call. Like clear_links it must precede load_config, or the entries just read would be dropped.
  clear_meters();
  // Set before load_config so that it cannot overwrite a mode set there.
  console_mode = 3;
  load_config("config.csv");

  HWND window = CreateWindowA(MAIN_CLASS_NAME, MAIN_WINDOW_TITLE, WS_SYSMENU, 0, 0, MAIN_WINDOW_WIDTH,
                              MAIN_WINDOW_HEIGHT, nullptr, nullptr, instance, nullptr);
  if (window == nullptr) {
    // No window, so no display and no link either: release what start-up made and give up.
    fprintf(stderr, "%s: the main window cannot be created\n", MAIN_WINDOW_TITLE);
    shutdown_console();
    *exit_code = 1;
    return nullptr;
  }

  GDSP_create(window, video_mode, nullptr);
  VLNK_init_ex(board_address, window, console_mode);
  ShowWindow(window, show);
  // UpdateWindow sends WM_PAINT at once, ahead of the message loop, and paint_window needs the
  // display and link made above.
  UpdateWindow(window);
  if (pad_mode()) JPAD_init(instance, window);
  if (console_mode == 5) {
    // The port, device and rate come from UDP_set.txt; a missing or bad file leaves them unset
    // and the start fails.
    load_relay_settings();
    relay_settings.start_result =
        start_relay(board_address, relay_settings.udp_port, relay_settings.device, relay_settings.baud);
  }
  return window;
}

int run_message_loop() {
  MSG msg{};
  // Ends on WM_QUIT (0) and also on an error (-1).
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return static_cast<int>(msg.wParam);
}

LRESULT main_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE:
      SetTimer(window, TICK_TIMER_ID, TICK_PERIOD_MS, nullptr);
      return 0;
    case WM_TIMER:
      console_tick(window);
      exchange_board_io();
      return 0;
    case WM_PAINT:
      // Nothing here calls BeginPaint, so the update region must be cleared by hand or WM_PAINT
      // would keep coming.
      ValidateRect(window, nullptr);
      paint_window(window);
      last_paint_time = timeGetTime();
      return 0;
    case WM_KEYDOWN:
      handle_key(window, static_cast<int>(wparam));
      return 0;
    case WM_MOUSEMOVE:
      pointer_x = static_cast<int32_t>(lparam & 0xFFFF);
      return 0;
    case WM_DESTROY:
      shutdown_console();
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(window, message, wparam, lparam);
  }
}

void console_tick(HWND window) {
  if (pad_mode()) {
    // A failed read skips inputs and links, but the outputs are still applied with the values
    // their objects hold, including those homed after a loss.
    if (read_pad()) {
      update_inputs();
      run_links();
    }
    apply_outputs();
  }

  // The unsigned difference stays right when timeGetTime wraps past 32 bits.
  if (static_cast<uint32_t>(timeGetTime() - last_paint_time) > REPAINT_AFTER_MS) {
    InvalidateRect(window, nullptr, FALSE);
  }

  // Only every second tick counts, so once running, blink_on flips every 10 ticks, 500 ms at the
  // nominal period.
  if (blink_phase) {
    if (blink_count >= 5) {
      blink_on = blink_on ? 0 : 1;
      blink_count = 0;
    }
    ++blink_count;
    blink_phase = 0;
  } else {
    blink_phase = 1;
  }

  if (pointer_x != seen_x) {
    seen_x = pointer_x;
    hide_countdown = CURSOR_HIDE_TICKS;
  } else if (hide_countdown > 0) {
    // Thirty ticks without a change of pointer_x, about 1.5 s, remove the cursor.
    --hide_countdown;
    if (hide_countdown == 0) SetCursor(nullptr);
  }
}

void paint_window(HWND window) {
  // Lend the newest frame for the shortest time: get, decode, free.
  int size = 0;
  void* frame = VLNK_get_jpeg_file(0, 0, &size);
  if (frame != nullptr && size > 0) GDSP_decode(frame, static_cast<uint32_t>(size));
  VLNK_free_jpeg_file();

  if (shown_video_mode != video_mode) {
    GDSP_delete();
    GDSP_create(window, video_mode, nullptr);
    shown_video_mode = video_mode;
  }

  HDC dc = GDSP_getDC();
  // The last paint could not get the context but this one can: the display is made anew, after the
  // probe's context is released.
  if (!last_dc_probe_ok && dc != nullptr) {
    GDSP_releaseDC();
    GDSP_delete();
    GDSP_create(window, video_mode, nullptr);
    dc = GDSP_getDC();
  }
  last_dc_probe_ok = dc != nullptr;
  GDSP_releaseDC();

  GDSP_copy(FRAME_X, FRAME_Y);

  dc = GDSP_getDC();
  draw_overlay(dc);
  GDSP_releaseDC();
  GDSP_screen();
}

void handle_key(HWND window, int vk) {
  switch (vk) {
    case 27:   // Esc
    case 123:  // F12
      DestroyWindow(window);
      break;
    case 37:  // Left
      // find_io gives -1 for a missing name and get_io turns that into null, so the key then does
      // nothing.
      if (IO_ctrl* io = get_io(find_io("VSEL"))) io->add_value_wrap(-1);
      break;
    case 39:  // Right
      if (IO_ctrl* io = get_io(find_io("VSEL"))) io->add_value_wrap(+1);
      break;
    case 38:  // Up
      set_req_speed(get_req_speed() + 100);
      break;
    case 40:  // Down
      set_req_speed(get_req_speed() - 100);
      break;
    case 'X':
      if (IO_ctrl* io = get_io(find_io("VGA"))) {
        const int v = io->get_value();
        io->set_value((v + 1) % 2);  // the remainder takes the dividend's sign
      }
      break;
    case 'Z':
      reset_timers();
      break;
    default:
      break;
  }
}

void shutdown_console() {
  // Rules hold pointers into the IO table, so they go before its objects are deleted.
  free_links();
  free_io_table();
  free_meters();
  delete_overlay_gdi();
  VLNK_close();
  GDSP_delete();
}
