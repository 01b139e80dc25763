// Keeps the console's process-wide values (shared_state.h) for the life of a test fixture: what
// a test changes there is put back afterwards, so the next test in the process finds them as
// the program starts.
#pragma once

#include <cstring>

#include "shared_state.h"

namespace kavo::test {

class ConsoleStateGuard {
 public:
  ConsoleStateGuard()
      : console_mode_(console_mode),
        pad_state_(pad_state),
        blink_on_(blink_on),
        current_bank_(current_bank),
        do_bits_(do_bits),
        camera_no_(camera_no),
        video_mode_(video_mode) {
    std::memcpy(pwm_out_, pwm_out, sizeof pwm_out_);
    std::memcpy(pwm2_out_, pwm2_out, sizeof pwm2_out_);
    std::memcpy(req_speed_table_, req_speed_table, sizeof req_speed_table_);
    std::memcpy(board_address_, board_address, sizeof board_address_);
  }
  ~ConsoleStateGuard() {
    console_mode = console_mode_;
    pad_state = pad_state_;
    blink_on = blink_on_;
    current_bank = current_bank_;
    do_bits = do_bits_;
    camera_no = camera_no_;
    video_mode = video_mode_;
    std::memcpy(pwm_out, pwm_out_, sizeof pwm_out_);
    std::memcpy(pwm2_out, pwm2_out_, sizeof pwm2_out_);
    std::memcpy(req_speed_table, req_speed_table_, sizeof req_speed_table_);
    std::memcpy(board_address, board_address_, sizeof board_address_);
  }
  ConsoleStateGuard(const ConsoleStateGuard&) = delete;
  ConsoleStateGuard& operator=(const ConsoleStateGuard&) = delete;

 private:
  int32_t console_mode_;
  JPAD_DT_STR pad_state_;
  int32_t blink_on_;
  int32_t current_bank_;
  uint16_t do_bits_;
  int32_t camera_no_;
  int32_t video_mode_;
  uint8_t pwm_out_[sizeof pwm_out];
  uint8_t pwm2_out_[sizeof pwm2_out];
  int32_t req_speed_table_[4];
  char board_address_[BOARD_ADDRESS_SIZE];
};

}  // namespace kavo::test
