// The whole fetch of one frame on loopback: from the request leaving to the frame complete in
// the store, for frames of about 11, 35 and 80 KB that the stand-in board serves as fast as
// asked. BM_PlainLoop is the yardstick measured in the same run: a bare socket that sends the
// request and receives the packets into a buffer until the last one.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "board_video.h"
#include "ctrl_link.h"
#include "tests/support/test_hosts.h"
#include "video_link.h"

namespace {

// A real JPEG of noise at 640x480 whose size is closest to target without passing one slot.
std::vector<uint8_t> jpeg_near(int target) {
  std::vector<uint8_t> rgb(640 * 480 * 3);
  std::mt19937 rng(7);
  for (size_t i = 0; i < rgb.size(); i += 3) {
    uint8_t v = static_cast<uint8_t>(rng() % 64 + (i / 3 % 640) / 4);  // noise over a ramp
    rgb[i] = rgb[i + 1] = rgb[i + 2] = v;
  }
  tjhandle tj = tjInitCompress();
  std::vector<uint8_t> best;
  for (int q = 1; q <= 100; ++q) {
    unsigned char* out = nullptr;
    unsigned long size = 0;
    if (tjCompress2(tj, rgb.data(), 640, 0, 480, TJPF_RGB, &out, &size, TJSAMP_420, q, 0) == 0 &&
        size <= static_cast<unsigned long>(kJpegSlotCapacity) &&
        (best.empty() ||
         std::labs(static_cast<long>(size) - target) < std::labs(static_cast<long>(best.size()) - target))) {
      best.assign(out, out + size);
    }
    tjFree(out);
  }
  tjDestroy(tj);
  return best;
}

const std::vector<uint8_t>& frame_for(int kb) {
  static std::vector<uint8_t> frames[3] = {jpeg_near(11000), jpeg_near(35000), jpeg_near(80000)};
  return frames[kb == 11 ? 0 : kb == 35 ? 1 : 2];
}

void BM_PlainLoop(benchmark::State& state) {
  const auto& jpeg = frame_for(static_cast<int>(state.range(0)));
  board_sim::BoardVideo board(kavo::test::host("video_bench.fetch"), 0);
  if (!board.Start()) {
    state.SkipWithError("board");
    return;
  }
  board.ServeJpeg(jpeg);
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(9876);
  inet_pton(AF_INET, kavo::test::host("video_bench.fetch"), &to.sin_addr);
  connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof(to));
  timeval tv{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
  static uint8_t frame[kJpegSlotCapacity];
  uint8_t packet[1400];
  const uint8_t request[8] = {0x04, 0, 0, 0, 0, 0, 0, 0};
  int64_t datagrams = 0;
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    send(fd, request, sizeof(request), 0);
    int bytes = 0;
    for (;;) {
      ssize_t n = recv(fd, packet, sizeof(packet), 0);
      if (n < 8) {
        state.SkipWithError("receive");
        break;
      }
      ++datagrams;
      int len = packet[2] | packet[3] << 8;
      if (packet[0] & 0x01) bytes = 0;
      std::memcpy(frame + bytes, packet + 8, static_cast<size_t>(len));
      bytes += len;
      if (packet[0] & 0x02) break;
    }
    benchmark::DoNotOptimize(bytes);
  }
  double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
  state.counters["us/fetch"] = us / static_cast<double>(state.iterations());
  state.counters["datagrams/frame"] =
      static_cast<double>(datagrams) / static_cast<double>(state.iterations());
  state.counters["bytes"] = static_cast<double>(jpeg.size());
  close(fd);
  board.Stop();
}

// The video link requests the next frame as soon as one completes, so the time between two
// completions is the fetch of one frame. The reader waits for each completion (no window, so
// it receives every count).
void BM_VideoLink(benchmark::State& state) {
  const auto& jpeg = frame_for(static_cast<int>(state.range(0)));
  board_sim::BoardVideo board(kavo::test::host("video_bench.link"), 0);
  if (!board.Start()) {
    state.SkipWithError("board");
    return;
  }
  board.ServeJpeg(jpeg);
  CtrlLink ctrl;
  ctrl.com_mode = kComOpen;
  VideoLink link(&ctrl, 0);
  link.Start(kavo::test::host("video_bench.link"), nullptr);
  int size = 0;
  for (int i = 0; i < 20; ++i) {  // connected and streaming
    if (link.GetJpegFile(1, 2000, &size) != nullptr) link.FreeJpegFile();
  }
  int start_frames = board.frames_sent();
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    // A count left by a frame discarded beside the one just lent ends a wait at once with no
    // frame: wait again.
    void* frame = nullptr;
    for (int tries = 0; tries < 3 && frame == nullptr; ++tries) frame = link.GetJpegFile(1, 1000, &size);
    if (frame == nullptr) {
      state.SkipWithError("no frame");
      break;
    }
    link.FreeJpegFile();
  }
  // A reader that falls behind misses completions, so the time per fetch counts the frames the
  // board sent, not the frames the reader took.
  double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
  state.counters["us/fetch"] = us / static_cast<double>(board.frames_sent() - start_frames);
  state.counters["bytes"] = static_cast<double>(jpeg.size());
  link.Stop();
  board.Stop();
}

}  // namespace

BENCHMARK(BM_PlainLoop)->Arg(11)->Arg(35)->Arg(80)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_VideoLink)->Arg(11)->Arg(35)->Arg(80)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();
