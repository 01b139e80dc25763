#include "shared_state.h"

#include <cstring>

#include "VLNK3.h"
#include "common/default_board.h"
#include "common/range_utils.h"

int32_t console_mode = 3;
JPAD_DT_STR pad_state = {};
int32_t blink_on = 0;
int32_t current_bank = 0;

uint8_t pwm_out[4] = {};
uint8_t pwm2_out[16] = {};
uint16_t do_bits = 0;
int32_t camera_no = 0;
int32_t video_mode = 0;

int32_t req_speed_table[4] = {4000, 5000, 65, 75};
int32_t* const battery_range = req_speed_table + 2;

// The board's default address until config.csv names another.
char board_address[BOARD_ADDRESS_SIZE] = KAVO_DEFAULT_BOARD_ADDRESS;

const IoKindInfo io_kind_table[IO_KIND_COUNT] = {
    {IO_KIND_AXIS, "AXIS_", true, 0, 7},   {IO_KIND_BUTT, "BUTT_", true, 8, 19},
    {IO_KIND_POV, "POV_", true, 40, 15},   {IO_KIND_DCMT, nullptr, false, 20, 0},
    {IO_KIND_PWM, nullptr, false, 0, 3},   {IO_KIND_DO, nullptr, false, 24, 8},
    {IO_KIND_VSEL, nullptr, false, 21, 0}, {IO_KIND_VGA, nullptr, false, 22, 0},
    {IO_KIND_PWM2, nullptr, false, 4, 15}, {IO_KIND_MODE, nullptr, false, 23, 0},
};

const IoKindInfo* find_io_kind(int code) {
  for (const IoKindInfo& k : io_kind_table) {
    if (k.code == code) return &k;
  }
  return nullptr;
}

// The video-size object keeps video_mode at 0 or 1; the index is limited to that anyway so
// that no other value can reach the battery entries or beyond the table.
static int speed_slot() { return clamp_range(video_mode, 0, 1); }

int get_req_speed() { return req_speed_table[speed_slot()]; }

int set_req_speed(int kbps) {
  const int slot = speed_slot();
  req_speed_table[slot] = clamp_range(kbps, 0, 10000);
  return req_speed_table[slot];
}

void select_camera(int camera) {
  if (camera <= 3) VLNK_chg_camera(camera);
}

void set_board_address(const char* text) {
  if (text == nullptr) return;
  std::strncpy(board_address, text, BOARD_ADDRESS_SIZE - 1);
  board_address[BOARD_ADDRESS_SIZE - 1] = '\0';
}
