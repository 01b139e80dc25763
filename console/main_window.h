// The console's main window: start-up, the window procedure, the 50 ms tick, the paint pass,
// the keyboard commands and the teardown.
//
// User-interface thread only: every routine here and every library call it makes.
#pragma once

#include <stdint.h>

#include "platform/types/win_types.h"
#include "platform/window/window.h"

constexpr char MAIN_CLASS_NAME[] = "KAVO QMX3";
constexpr char MAIN_WINDOW_TITLE[] = "KAVO3 QMX 3.01";
constexpr int MAIN_WINDOW_WIDTH = 1024;
constexpr int MAIN_WINDOW_HEIGHT = 744;
constexpr UINT_PTR TICK_TIMER_ID = 1;
constexpr UINT TICK_PERIOD_MS = 50;
constexpr uint32_t REPAINT_AFTER_MS = 100;  // the tick repaints when no paint came for longer
constexpr int CURSOR_HIDE_TICKS = 30;
constexpr int FRAME_X = 192;  // top-left corner of the 640x480 video picture
constexpr int FRAME_Y = 100;

// State of the window, kept for the life of the process.
extern uint32_t last_paint_time;  // ms of timeGetTime, when the last paint pass ended
extern int32_t pointer_x;         // x of the last pointer movement
extern int32_t seen_x;            // pointer_x as the last tick saw it
extern int32_t hide_countdown;    // ticks left before the cursor is removed
extern int32_t blink_phase;
extern int32_t blink_count;
extern int32_t shown_video_mode;  // the video_mode the display was last created for
extern bool last_dc_probe_ok;     // whether the previous paint pass could get the device context

// Start-up up to the message loop: class, overlay resources, IO table, config.csv, window,
// display, link, first paint, game controller (and the serial relay in console mode 5).
// The window; null when the class cannot be registered (after the message box; exit code 0)
// or the window cannot be created (exit code 1), with the program's exit code in *exit_code.
HWND start_console(HINSTANCE instance, int show, int* exit_code);
// Runs the message loop until WM_QUIT; its exit code.
int run_message_loop();

LRESULT main_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
void console_tick(HWND window);
void paint_window(HWND window);
void handle_key(HWND window, int vk);
void shutdown_console();
