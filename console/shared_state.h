// Process-wide values of the console that the IO objects, the object table, the configuration
// reader, the link rules, the board exchange, the overlay and the main window share.
//
// Everything here is read and written on the user-interface thread only; nothing is locked.
#pragma once

#include <stdint.h>

#include "JPAD_11.h"

// Switches of the console (bit 1: game controller, IO passes and IO overlay; 5: serial relay).
extern int32_t console_mode;
// Bit 1 of console_mode: the game controller, the IO passes and the IO overlay.
inline bool pad_mode() { return (console_mode & 2) != 0; }
// The game-controller record of the last tick; the same record is passed to every JPAD_get.
extern JPAD_DT_STR pad_state;
// 0 or 1, inverted every 10 ticks.
extern int32_t blink_on;
// The bank in force, 0..3.
extern int32_t current_bank;

// Output state left by the output objects for the board exchange.
extern uint8_t pwm_out[4];    // "PWM1".."PWM4"
extern uint8_t pwm2_out[16];  // "PWM5".."PWM20"
extern uint16_t do_bits;      // bit 0 "DO1" .. bit 8 "DO9"
extern int32_t camera_no;
extern int32_t video_mode;  // 0 QVGA, 1 VGA

// Entries 0 and 1: requested video speed in kbit/s for QVGA and VGA; entries 2 and 3: the
// battery range minimum and maximum in 0.1 V.
extern int32_t req_speed_table[4];
// The battery range: entries 2 and 3 of req_speed_table.
extern int32_t* const battery_range;

constexpr int BOARD_ADDRESS_SIZE = 16;
// The board's IPv4 address as text, at most 15 characters and the terminating zero.
extern char board_address[BOARD_ADDRESS_SIZE];

// Requested video speed of the current video_mode.
int get_req_speed();
// Stores kbps limited to 0..10000 for the current video_mode; returns the stored value.
int set_req_speed(int kbps);
// Passes a camera number of 3 or less to the link; a larger one is not passed on.
void select_camera(int camera);
// Copies text into board_address, cut to 15 characters.
void set_board_address(const char* text);

// The record that describes one IO object: copied whole between the definition tables and
// the head of every IO object.
struct IoDefinition {
  char name[12];  // zero-terminated
  int8_t bank;    // -1: not banked; 0..3: the bank the object serves
  uint8_t kind;   // kind code, IO_KIND_*; IO_KIND_END marks the terminator of a table
  int16_t index;  // channel within the kind
};
static_assert(sizeof(IoDefinition) == 16);

constexpr uint8_t IO_KIND_AXIS = 0;
constexpr uint8_t IO_KIND_BUTT = 1;
constexpr uint8_t IO_KIND_POV = 2;
constexpr uint8_t IO_KIND_DCMT = 10;
constexpr uint8_t IO_KIND_PWM = 11;
constexpr uint8_t IO_KIND_DO = 12;
constexpr uint8_t IO_KIND_VSEL = 13;
constexpr uint8_t IO_KIND_VGA = 14;
constexpr uint8_t IO_KIND_PWM2 = 15;
constexpr uint8_t IO_KIND_MODE = 20;
constexpr uint8_t IO_KIND_END = 0xFF;

// One row of the kind table: where objects of the kind sit in the input or output map
// (row = row_base + index) and which indices the kind has.
struct IoKindInfo {
  uint8_t code;
  const char* keyword;  // keyword in def_game_ctrl.csv, or null for the outputs
  bool input;           // input map (true) or output map
  int row_base;
  int index_max;  // indices 0..index_max
};

constexpr int IO_KIND_COUNT = 10;
extern const IoKindInfo io_kind_table[IO_KIND_COUNT];

// The kind table's row for a kind code read signed (as get_kind gives it), or null.
const IoKindInfo* find_io_kind(int code);
