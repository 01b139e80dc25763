// board_sim [address] [--seconds N] [--fps N]: the stand-in board on a loopback address
// (127.0.0.1 by default): control channel on UDP 7070, video on UDP 9876, bus relays on TCP
// 51000/52000. Runs until SIGINT or SIGTERM, or for N seconds. Video comes at N frames a second
// like a camera's (30 by default; 0 answers every request at once). The sensor values move slowly so that a
// console shows them changing; the video follows the video type and camera the PC asks for.
#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "board_ctrl.h"
#include "board_tcp.h"
#include "board_video.h"

namespace {

constexpr int kStepMs = 50;
constexpr int kBlocks = 4;
constexpr int kBlockLen = 38;  // 4 lead bytes, then a 34-byte input block
constexpr double kPi = 3.14159265358979323846;

volatile std::sig_atomic_t g_stop = 0;

void on_signal(int) { g_stop = 1; }

void put16(uint8_t* p, int v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

double wave(double t, double period_s, double phase) { return std::sin(2 * kPi * t / period_s + phase); }

// The sensor payload at t seconds: per channel i, analog inputs sweeping most of 0..65535 with
// periods of 4 to 11 s, pulse counts swinging through +-30000, and a battery drifting around
// 1250 (12.5 V); block 0 carries the sensor kind 0x11, block i the status byte i.
void build_sensors(double t, uint8_t* payload) {
  std::memset(payload, 0, kBlocks * kBlockLen);
  for (int i = 0; i < kBlocks; ++i) {
    uint8_t* b = payload + kBlockLen * i;
    b[0] = 0x02;
    b[2] = i == 0 ? 0x11 : 0;
    b[3] = static_cast<uint8_t>(i);
    uint8_t* in = b + 4;
    for (int k = 0; k < 8; ++k)
      put16(in + 2 + 2 * k, static_cast<int>(32768 + 30000 * wave(t, 4 + k, i + 0.7 * k)));
    for (int k = 0; k < 4; ++k) put16(in + 18 + 2 * k, static_cast<int>(30000 * wave(t, 6 + 2 * k, i + k)));
    put16(in + 26, static_cast<int>(1250 + 150 * wave(t, 20, i)));
  }
}

bool is_loopback(const char* ip) {
  in_addr a{};
  return inet_pton(AF_INET, ip, &a) == 1 && (ntohl(a.s_addr) >> 24) == 127;
}

// The usage on stdout for --help (exit 0), on stderr for a wrong argument (exit 2).
int usage(bool asked = false) {
  std::fprintf(
      asked ? stdout : stderr,
      "usage: board_sim [address] [--seconds N] [--fps N]\n"
      "  address     in 127.0.0.0/8 (default 127.0.0.1)\n"
      "  --seconds N stop after N seconds (more than 0); by default it runs until stopped\n"
      "              (SIGINT or SIGTERM)\n"
      "  --fps N     video frames a second, 0 to 1000 (default 30; 0 answers every request at once)\n");
  return asked ? 0 : 2;
}

// A refused argument: why, then the usage on stderr (exit 2).
int refuse(const char* why, const char* arg) {
  std::fprintf(stderr, "board_sim: %s: '%s'\n", why, arg);
  return usage();
}

}  // namespace

int main(int argc, char** argv) {
  const char* ip = "127.0.0.1";
  double seconds = -1;
  int fps = board_sim::kDefaultFps;
  bool have_ip = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return usage(true);
    const bool takes_value = std::strcmp(argv[i], "--seconds") == 0 || std::strcmp(argv[i], "--fps") == 0;
    if (takes_value && i + 1 == argc) return refuse("a value must follow", argv[i]);
    if (std::strcmp(argv[i], "--seconds") == 0) {
      char* end = nullptr;
      seconds = std::strtod(argv[++i], &end);
      if (end == argv[i] || *end != '\0' || seconds <= 0)
        return refuse("--seconds takes a number above 0", argv[i]);
    } else if (std::strcmp(argv[i], "--fps") == 0) {
      char* end = nullptr;
      const long v = std::strtol(argv[++i], &end, 10);
      if (end == argv[i] || *end != '\0' || v < 0 || v > 1000)
        return refuse("--fps takes a whole number from 0 to 1000", argv[i]);
      fps = static_cast<int>(v);
    } else if (argv[i][0] == '-') {
      return refuse("unknown option", argv[i]);
    } else if (have_ip) {
      return refuse("one address only; a second one", argv[i]);
    } else {
      ip = argv[i];
      have_ip = true;
    }
  }
  if (!is_loopback(ip)) {
    std::fprintf(
        stderr,
        "board_sim: %s is not an address in 127.0.0.0/8 (loopback); the stand-in board serves nowhere else\n",
        ip);
    return 2;
  }

  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);

  board_sim::BoardCtrl ctrl(ip);
  if (!ctrl.ok()) {
    std::fprintf(stderr, "board_sim: cannot bind %s:%d (UDP)\n", ip, board_sim::kCtrlPort);
    return 1;
  }
  board_sim::BoardVideo video(ip, fps);
  if (!video.Start()) {
    std::fprintf(stderr, "board_sim: cannot bind %s:%d (UDP)\n", ip, board_sim::kVideoPort);
    return 1;
  }
  board_sim::BoardTcp tcp(ip);
  if (!tcp.start()) {
    std::fprintf(stderr, "board_sim: cannot listen on %s:%u/%u (TCP)\n", ip, board_sim::kCanRelayPort,
                 board_sim::kI2cRelayPort);
    video.Stop();
    return 1;
  }
  std::printf("board_sim: serving on %s: control UDP %d, video UDP %d (%d frames/s), relays TCP %u/%u\n", ip,
              board_sim::kCtrlPort, board_sim::kVideoPort, fps, board_sim::kCanRelayPort,
              board_sim::kI2cRelayPort);
  std::fflush(stdout);

  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  Clock::time_point next = start;
  uint8_t payload[kBlocks * kBlockLen];
  int video_type = -1;
  int camera = -1;
  while (g_stop == 0) {
    double t = std::chrono::duration<double>(Clock::now() - start).count();
    if (seconds > 0 && t >= seconds) break;
    build_sensors(t, payload);
    ctrl.SetSensorPayload(payload, sizeof(payload));
    // The PC's request, as its last control header gave it (-1 before the first).
    int vt = ctrl.video_type();
    if ((vt == 0 || vt == 1) && vt != video_type) video.SetVideoType(video_type = vt);
    int cam = ctrl.camera();
    if (cam >= 0 && cam != camera) video.SetCamera(camera = cam);
    next += std::chrono::milliseconds(kStepMs);
    std::this_thread::sleep_until(next);
  }

  tcp.stop();
  video.Stop();
  std::printf("board_sim: stopped (%d control answers, %d video frames)\n", ctrl.AnswersSent(),
              video.frames_sent());
  return 0;
}
