// The whole console at 30 frames a second from the stand-in board, at 320x240 and 640x480:
// latency from a frame's last packet leaving the board to the end of the paint pass that
// presented it, and the console's CPU per displayed frame (this process, plus the X server's
// when KAVO_XSERVER_PID names it; tests/console/e2e/run_bench.sh runs it so under Xvfb).
//
// The board runs in a child process, forked before anything else, so that its CPU is not
// counted; its sendto is intercepted to stamp each frame's last packet into shared memory.
// The console runs its own start-up, window procedure, tick and paint pass here; the message
// loop is the program's, with the time taken around each WM_PAINT.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "board_ctrl.h"
#include "board_video.h"
#include "main_window.h"

namespace {

constexpr char kBoardIp[] = "127.0.0.210";
constexpr int kRing = 1 << 14;
constexpr double kFramePeriodMs = 1000.0 / 30;

struct Shared {
  std::atomic<int> video_type;  // console -> board
  std::atomic<int> stop;
  std::atomic<uint64_t> frames;  // board -> console: last packets sent
  int64_t last_packet_ns[kRing];
};
Shared* g_shared = nullptr;
bool g_is_board = false;

int64_t now_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

double cpu_ms_self() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// utime + stime of another process in ms; 0 when there is none.
double cpu_ms_of(pid_t pid) {
  if (pid <= 0) return 0;
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(f)), {});
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  unsigned long long fields[15] = {};
  // Fields after the command name start with the state (field 3); utime and stime are 14 and 15.
  std::sscanf(stat.c_str() + close + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &fields[13],
              &fields[14]);
  return static_cast<double>(fields[13] + fields[14]) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The board at its own pace, 30 frames a second, like a camera.
void run_board() {
  board_sim::BoardCtrl ctrl(kBoardIp);
  board_sim::BoardVideo video(kBoardIp);
  if (!ctrl.ok() || !video.Start()) _exit(1);
  int type = -1;
  while (!g_shared->stop.load()) {
    const int want = g_shared->video_type.load();
    if (want != type) video.SetVideoType(type = want);
    usleep(5000);
  }
  _exit(0);
}

void run_at(benchmark::State& state, HWND window, int type) {
  const pid_t xserver = getenv("KAVO_XSERVER_PID") ? atoi(getenv("KAVO_XSERVER_PID")) : 0;
  const int seconds = getenv("KAVO_BENCH_SECONDS") ? atoi(getenv("KAVO_BENCH_SECONDS")) : 5;
  if (type == 1) handle_key(window, 'X');
  g_shared->video_type.store(type);

  std::vector<double> latency_ms, wait_ms, paint_ms, tick_ms;
  tick_ms.reserve(4096);
  latency_ms.reserve(4096);
  wait_ms.reserve(4096);
  paint_ms.reserve(4096);
  int64_t phase_end = now_ns() + 1000000000LL;  // warm-up first
  bool measuring = false;
  double cpu0 = 0, x0 = 0;
  int64_t t0 = 0;
  uint64_t matched = UINT64_MAX;
  for (auto _ : state) {
    for (;;) {
      MSG msg{};
      if (GetMessageA(&msg, nullptr, 0, 0) <= 0) {
        state.SkipWithError("the loop ended");
        return;
      }
      const int64_t start = now_ns();
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
      if (msg.message == WM_TIMER && measuring) tick_ms.push_back((now_ns() - start) / 1e6);
      if (msg.message == WM_PAINT) {
        const int64_t presented = now_ns();
        // The frame shown is the newest whose last packet left before the pass began.
        const uint64_t n = g_shared->frames.load(std::memory_order_acquire);
        uint64_t k = n;
        while (k > 0 && n - k < kRing && g_shared->last_packet_ns[(k - 1) % kRing] > start) --k;
        if (k > 0 && k - 1 != matched) {
          matched = k - 1;
          if (measuring) {
            const int64_t last_packet = g_shared->last_packet_ns[matched % kRing];
            latency_ms.push_back((presented - last_packet) / 1e6);
            wait_ms.push_back((start - last_packet) / 1e6);
            paint_ms.push_back((presented - start) / 1e6);
          }
        }
      }
      if (now_ns() < phase_end) continue;
      if (measuring) break;
      measuring = true;
      latency_ms.clear();
      wait_ms.clear();
      paint_ms.clear();
      tick_ms.clear();
      cpu0 = cpu_ms_self();
      x0 = cpu_ms_of(xserver);
      t0 = now_ns();
      phase_end = t0 + seconds * 1000000000LL;
    }
    state.SetIterationTime((now_ns() - t0) / 1e9);
  }
  const double cpu = cpu_ms_self() - cpu0;
  const double x = cpu_ms_of(xserver) - x0;
  const double elapsed_s = (now_ns() - t0) / 1e9;
  if (latency_ms.empty()) {
    state.SkipWithError("no frame presented");
    return;
  }
  const double frames = static_cast<double>(latency_ms.size());
  for (std::vector<double>* v : {&latency_ms, &wait_ms, &paint_ms, &tick_ms}) std::sort(v->begin(), v->end());
  auto at = [](const std::vector<double>& v, double p) {
    return v.empty() ? 0.0 : v[static_cast<size_t>(p * static_cast<double>(v.size() - 1))];
  };
  auto pct = [&](double p) { return at(latency_ms, p); };
  state.counters["fps"] = frames / elapsed_s;
  state.counters["lat_p50_ms"] = pct(0.50);
  state.counters["lat_p99_ms"] = pct(0.99);
  state.counters["lat_max_ms"] = latency_ms.back();
  // The two parts: from the last packet to the paint message, and the paint pass itself.
  state.counters["wait_p99_ms"] = at(wait_ms, 0.99);
  state.counters["paint_p50_ms"] = at(paint_ms, 0.50);
  state.counters["paint_p99_ms"] = at(paint_ms, 0.99);
  state.counters["tick_p99_ms"] = at(tick_ms, 0.99);
  state.counters["cpu_ms_per_frame"] = (cpu + x) / frames;
  state.counters["process_ms_per_frame"] = cpu / frames;
  state.counters["xserver_ms_per_frame"] = x / frames;
}

HWND g_window = nullptr;

}  // namespace

// Stamps the last packet of each frame the board sends; everything else passes straight on.
extern "C" ssize_t sendto(int fd, const void* buf, size_t len, int flags, const sockaddr* to,
                          socklen_t to_len) {
  using SendTo = ssize_t (*)(int, const void*, size_t, int, const sockaddr*, socklen_t);
  static const SendTo real = reinterpret_cast<SendTo>(dlsym(RTLD_NEXT, "sendto"));
  const ssize_t r = real(fd, buf, len, flags, to, to_len);
  if (g_is_board && r > 8 && (static_cast<const uint8_t*>(buf)[0] & 0x02) != 0) {
    sockaddr_in local{};
    socklen_t local_len = sizeof(local);
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_len) == 0 &&
        ntohs(local.sin_port) == board_sim::kVideoPort) {
      const uint64_t n = g_shared->frames.load(std::memory_order_relaxed);
      g_shared->last_packet_ns[n % kRing] = now_ns();
      g_shared->frames.store(n + 1, std::memory_order_release);
    }
  }
  return r;
}

int main(int argc, char** argv) {
  void* mem = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (mem == MAP_FAILED) return 1;
  g_shared = new (mem) Shared{};
  const pid_t board = fork();
  if (board == 0) {
    g_is_board = true;
    run_board();
  }

  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kavo-console-bench";
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);
  // The overlay as the demo draws it: meters on both sides.
  std::ofstream("config.csv") << "$IP," << kBoardIp << "\n"
                              << "@AI01,AI1,20,200,150,60,100,400\n@AI02,AI2,20,290,150,60,50,450\n"
                                 "@AI03,AI3,860,200,150,60,100,400\n@AI04,AI4,860,290,150,60,150,350\n"
                                 "@PI01,CNT1,20,400,150,60,10,100\n@PI02,CNT2,860,400,150,60,10,100\n";
  int code = 0;
  g_window = start_console(nullptr, SW_SHOWNORMAL, &code);
  int rc = 1;
  if (g_window != nullptr) {
    benchmark::RegisterBenchmark("console/320x240", [](benchmark::State& s) { run_at(s, g_window, 0); })
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("console/640x480", [](benchmark::State& s) { run_at(s, g_window, 1); })
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    DestroyWindow(g_window);
    MSG msg{};
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
    rc = 0;
  }
  g_shared->stop.store(1);
  int status = 0;
  waitpid(board, &status, 0);
  return rc;
}
