// Shared pieces of the video tests: a stand-in board on its own loopback address, a control link
// whose com_mode the test sets, and helpers that take frames from a video link.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "board_video.h"
#include "ctrl_link.h"
#include "timing.h"
#include "video_link.h"

namespace video_test {

using Clock = std::chrono::steady_clock;

inline int elapsed_ms(Clock::time_point since) {
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// Bytes that start as a real JPEG and are padded with zeros (still decodable) up to `bytes`.
inline std::vector<uint8_t> jpeg_of_size(int bytes, int frame = 0) {
  std::vector<uint8_t> j = board_sim::BoardVideo::EncodePattern(80, 60, frame, 0, 50);
  if (static_cast<int>(j.size()) > bytes) {
    j.resize(static_cast<size_t>(bytes));
  } else {
    j.resize(static_cast<size_t>(bytes), 0);
  }
  return j;
}

// Takes the complete frame out of the link's store (polling without waiting, so no count is
// consumed); empty when none came within timeout_ms.
inline std::vector<uint8_t> take_frame(VideoLink& link, int timeout_ms) {
  std::vector<uint8_t> out;
  kavo::test::wait_until(
      [&] {
        int size = 0;
        auto* data = static_cast<const uint8_t*>(link.GetJpegFile(0, 0, &size));
        if (data == nullptr) return false;
        out.assign(data, data + size);
        link.FreeJpegFile();
        return true;
      },
      timeout_ms);
  return out;
}

// A board on ip and a video link to it. The control link is never started: the test
// sets its com_mode to say that the control socket is open.
class VideoFixture : public ::testing::Test {
 protected:
  void Open(const char* board_ip, int mode = 0) {
    ip = board_ip;
    board = std::make_unique<board_sim::BoardVideo>(ip, 0);  // at once: tests count frames
    ASSERT_TRUE(board->Start()) << ip;
    link = std::make_unique<VideoLink>(&ctrl, mode);
    ctrl.com_mode = kComOpen;
  }
  void TearDown() override {
    if (link) link->Stop();
    link.reset();
    if (board) board->Stop();
  }

  // Lets the board answer exactly one request and waits until that frame went out and the
  // first request after it came; its gap in ms, or -1.
  int serve_one() {
    int sent = board->frames_sent();
    board->LimitAnswers(1);
    if (!kavo::test::wait_until([&] { return board->frames_sent() > sent; }, 3000)) return -1;
    if (!kavo::test::wait_until([&] { return board->request_gap_us() >= 0; }, 2000)) return -1;
    return static_cast<int>(board->request_gap_us() / 1000);
  }

  std::string ip;
  CtrlLink ctrl;
  std::unique_ptr<board_sim::BoardVideo> board;
  std::unique_ptr<VideoLink> link;
};

}  // namespace video_test
