// The whole console at 30 frames a second from the stand-in board, at 320x240 and 640x480, beside
// a bare reference loop doing the same work in the same run: latency from a frame's last packet
// leaving the board to the end of the present that showed it, and the CPU per displayed frame
// of each (the process, plus the X server's when KAVO_XSERVER_PID names it;
// tests/console/e2e/run_bench.sh runs it so under Xvfb). A last phase measures the console idle:
// the board answers the control channel but sends no video.
//
// The bare loop: request a frame, reassemble it, tjDecompress2 into BGR, the console's stretch
// (StretchBlt of the GDI layer) straight into the 1024x744 XRGB window surface at (192, 100),
// and an SDL window-surface present of the window (MIT-SHM under X).
//
// Each board and the bare loop run in child processes, forked before anything else, so that
// their CPU is not counted with the console's; each phase runs alone, so the X server's CPU
// belongs to it. The boards' sendto is intercepted to stamp each frame's last packet into
// shared memory. The console runs its own start-up, window procedure, tick and paint pass here;
// the message loop is the program's, with the time taken around each WM_PAINT.
#include <SDL.h>
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <turbojpeg.h>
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
#include "board_tcp.h"
#include "board_video.h"
#include "main_window.h"
#include "platform/gdi/gdi.h"
#include "tests/support/test_hosts.h"

namespace {

constexpr const char* kBoardIp = kavo::test::host("e2e.bench");           // the console's board
constexpr const char* kBareBoardIp = kavo::test::host("e2e.bench_bare");  // the bare loop's board
constexpr int kRing = 1 << 14;
constexpr int kMaxSamples = 1 << 13;

// One stream of stamped last packets (one per board).
struct Stamps {
  std::atomic<uint64_t> frames;
  int64_t last_packet_ns[kRing];
};

// Figures of one phase.
struct Figures {
  double cpu_ms = 0;  // the process
  double x_ms = 0;    // the X server
  double seconds = 0;
  int frames = 0;  // distinct frames presented
  double lat_p50 = 0, lat_p99 = 0;
};

struct Shared {
  std::atomic<int> video_type;   // console's board
  std::atomic<int> video_quiet;  // console's board: ignore video requests
  std::atomic<int> bare_type;
  std::atomic<int> stop;
  // The bare loop: the parent sets bare_run to 1 with bare_seconds; the loop sets it to 0 with
  // its figures in bare.
  std::atomic<int> bare_run;
  std::atomic<int> bare_seconds;
  Figures bare;
  Stamps console_stamps;
  Stamps bare_stamps;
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

pid_t xserver_pid() { return getenv("KAVO_XSERVER_PID") ? atoi(getenv("KAVO_XSERVER_PID")) : 0; }
int phase_seconds() { return getenv("KAVO_BENCH_SECONDS") ? atoi(getenv("KAVO_BENCH_SECONDS")) : 10; }

double at(std::vector<double>& v, double p) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1))];
}

// The newest stamped frame whose last packet left before t; -1 when none.
int64_t frame_before(const Stamps& s, int64_t t) {
  const uint64_t n = s.frames.load(std::memory_order_acquire);
  uint64_t k = n;
  while (k > 0 && n - k < kRing && s.last_packet_ns[(k - 1) % kRing] > t) --k;
  return k > 0 ? static_cast<int64_t>(k - 1) : -1;
}

// Both boards; their video at its own pace, 30 frames a second, like a camera.
void run_boards() {
  board_sim::BoardCtrl ctrl(kBoardIp);
  board_sim::BoardVideo video(kBoardIp);
  board_sim::BoardTcp tcp(kBoardIp);  // the bus relays' ports, as a board has them
  board_sim::BoardVideo bare(kBareBoardIp);
  if (!ctrl.ok() || !video.Start() || !tcp.start() || !bare.Start()) _exit(1);
  int type = -1, bare_type = -1, quiet = 0;
  while (!g_shared->stop.load()) {
    const int want = g_shared->video_type.load();
    if (want != type) video.SetVideoType(type = want);
    const int want_bare = g_shared->bare_type.load();
    if (want_bare != bare_type) bare.SetVideoType(bare_type = want_bare);
    const int want_quiet = g_shared->video_quiet.load();
    if (want_quiet != quiet) video.IgnoreRequests((quiet = want_quiet) ? -1 : 0);
    usleep(5000);
  }
  _exit(0);
}

// The bare loop's process: waits for a phase, runs it, reports.
void run_bare() {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) _exit(1);
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(board_sim::kVideoPort);
  inet_pton(AF_INET, kBareBoardIp, &to.sin_addr);
  connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof(to));
  tjhandle tj = tjInitDecompress();
  static uint8_t jpeg[81920];
  static uint8_t bgr[640 * 480 * 3];
  uint8_t packet[1400];
  const uint8_t request[8] = {0x04, 0, 0, 0, 0, 0, 0, 0};
  std::vector<double> latency;
  latency.reserve(kMaxSamples);

  while (!g_shared->stop.load()) {
    if (g_shared->bare_run.load() == 0) {
      SDL_PumpEvents();
      usleep(10000);
      continue;
    }
    // A window of its own for the phase, over the console's (a window underneath another costs
    // the X server nothing to draw).
    SDL_Window* window = SDL_CreateWindow("bare", 0, 0, 1024, 744, 0);
    SDL_Surface* screen = window ? SDL_GetWindowSurface(window) : nullptr;
    if (screen == nullptr || screen->format->BytesPerPixel != 4) _exit(1);
    HDC screen_dc =
        CreateSurfaceDC(static_cast<uint8_t*>(screen->pixels), screen->w, screen->h, screen->pitch);
    const int64_t warm_end = now_ns() + 1000000000LL;
    int64_t end = 0, t0 = 0;
    double cpu0 = 0;
    int64_t shown = -1;
    int bytes = 0;
    latency.clear();
    send(fd, request, sizeof(request), 0);
    for (;;) {
      const int64_t now = now_ns();
      if (end == 0 && now >= warm_end) {
        t0 = now;
        end = now + g_shared->bare_seconds.load() * 1000000000LL;
        cpu0 = cpu_ms_self();
        latency.clear();
      }
      if (end != 0 && now >= end) break;
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 40) <= 0) {
        send(fd, request, sizeof(request), 0);  // lost: ask again
        continue;
      }
      const ssize_t n = recv(fd, packet, sizeof(packet), 0);
      if (n < 8) continue;
      const int len = packet[2] | packet[3] << 8;
      if (packet[0] & 0x01) bytes = 0;
      if (len > n - 8 || bytes + len > static_cast<int>(sizeof(jpeg))) continue;
      std::memcpy(jpeg + bytes, packet + 8, static_cast<size_t>(len));
      bytes += len;
      if ((packet[0] & 0x02) == 0) continue;
      send(fd, request, sizeof(request), 0);  // the next one at once, as the video link does
      int w = 0, h = 0, sub = 0, cs = 0;
      if (tjDecompressHeader3(tj, jpeg, static_cast<unsigned long>(bytes), &w, &h, &sub, &cs) != 0 ||
          w > 640 || h > 480)
        continue;
      tjDecompress2(tj, jpeg, static_cast<unsigned long>(bytes), bgr, w, w * 3, h, TJPF_BGR, 0);
      HDC frame_dc = CreateSurfaceDC24(bgr, w, h, w * 3);
      StretchBlt(screen_dc, 192, 100, 640, 480, frame_dc, 0, 0, w, h, SRCCOPY);
      DeleteSurfaceDC(frame_dc);
      DeleteSurfaceDC(screen_dc);  // flushes the pixels
      screen_dc = CreateSurfaceDC(static_cast<uint8_t*>(screen->pixels), screen->w, screen->h, screen->pitch);
      SDL_UpdateWindowSurface(window);
      SDL_PumpEvents();
      const int64_t presented = now_ns();
      const int64_t k = frame_before(g_shared->bare_stamps, presented);
      if (k >= 0 && k != shown) {
        shown = k;
        if (end != 0 && latency.size() < kMaxSamples)
          latency.push_back((presented - g_shared->bare_stamps.last_packet_ns[k % kRing]) / 1e6);
      }
    }
    DeleteSurfaceDC(screen_dc);
    SDL_DestroyWindow(window);
    SDL_PumpEvents();
    Figures& f = g_shared->bare;
    f.cpu_ms = cpu_ms_self() - cpu0;
    f.seconds = (now_ns() - t0) / 1e9;
    f.frames = static_cast<int>(latency.size());
    f.lat_p50 = at(latency, 0.50);
    f.lat_p99 = at(latency, 0.99);
    g_shared->bare_run.store(0);
  }
  tjDestroy(tj);
  _exit(0);
}

Figures g_bare[2], g_console[2];
Figures g_idle;
HWND g_window = nullptr;
int g_console_type = 0;

void set_counters(benchmark::State& state, const Figures& f) {
  state.counters["fps"] = f.frames / f.seconds;
  state.counters["lat_p50_ms"] = f.lat_p50;
  state.counters["lat_p99_ms"] = f.lat_p99;
  state.counters["cpu_ms_per_frame"] = (f.cpu_ms + f.x_ms) / f.frames;
  state.counters["process_ms_per_frame"] = f.cpu_ms / f.frames;
  state.counters["xserver_ms_per_frame"] = f.x_ms / f.frames;
}

void run_bare_at(benchmark::State& state, int type) {
  const pid_t xserver = xserver_pid();
  g_shared->bare_type.store(type);
  for (auto _ : state) {
    usleep(200000);  // the board's type has changed
    g_shared->bare_seconds.store(phase_seconds());
    const double x0 = cpu_ms_of(xserver);
    g_shared->bare_run.store(1);
    const int64_t deadline = now_ns() + (phase_seconds() + 10) * 1000000000LL;
    while (g_shared->bare_run.load() != 0 && now_ns() < deadline) usleep(10000);
    Figures f = g_shared->bare;
    // The warm-up second is in the X server's figure too: take its share.
    const double x = cpu_ms_of(xserver) - x0;
    f.x_ms = x * f.seconds / (f.seconds + 1.0);
    g_bare[type] = f;
    state.SetIterationTime(f.seconds);
  }
  if (g_bare[type].frames == 0) {
    state.SkipWithError("no frame presented");
    return;
  }
  set_counters(state, g_bare[type]);
}

// Runs the console's message loop for a warm-up second and then the phase; latency samples go
// to latency_ms (when not null) for each distinct frame presented.
Figures run_console_phase(std::vector<double>* latency_ms, std::vector<double>* wait_ms,
                          std::vector<double>* paint_ms) {
  const pid_t xserver = xserver_pid();
  int64_t phase_end = now_ns() + 1000000000LL;  // warm-up first
  bool measuring = false;
  double cpu0 = 0, x0 = 0;
  int64_t t0 = 0;
  int64_t matched = -1;
  Figures f;
  for (;;) {
    MSG msg{};
    if (GetMessageA(&msg, nullptr, 0, 0) <= 0) return f;
    const int64_t start = now_ns();
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
    if (msg.message == WM_PAINT && latency_ms != nullptr) {
      const int64_t presented = now_ns();
      // The frame shown is the newest whose last packet left before the pass began.
      const int64_t k = frame_before(g_shared->console_stamps, start);
      if (k >= 0 && k != matched) {
        matched = k;
        if (measuring) {
          const int64_t last_packet = g_shared->console_stamps.last_packet_ns[k % kRing];
          latency_ms->push_back((presented - last_packet) / 1e6);
          wait_ms->push_back((start - last_packet) / 1e6);
          paint_ms->push_back((presented - start) / 1e6);
        }
      }
    }
    if (now_ns() < phase_end) continue;
    if (measuring) break;
    measuring = true;
    if (latency_ms != nullptr) {
      latency_ms->clear();
      wait_ms->clear();
      paint_ms->clear();
    }
    cpu0 = cpu_ms_self();
    x0 = cpu_ms_of(xserver);
    t0 = now_ns();
    phase_end = t0 + phase_seconds() * 1000000000LL;
  }
  f.cpu_ms = cpu_ms_self() - cpu0;
  f.x_ms = cpu_ms_of(xserver) - x0;
  f.seconds = (now_ns() - t0) / 1e9;
  if (latency_ms != nullptr) {
    f.frames = static_cast<int>(latency_ms->size());
    f.lat_p50 = at(*latency_ms, 0.50);
    f.lat_p99 = at(*latency_ms, 0.99);
  }
  return f;
}

void run_console_at(benchmark::State& state, int type) {
  if (type != g_console_type) handle_key(g_window, 'X');
  g_console_type = type;
  g_shared->video_type.store(type);
  std::vector<double> latency_ms, wait_ms, paint_ms;
  latency_ms.reserve(kMaxSamples);
  wait_ms.reserve(kMaxSamples);
  paint_ms.reserve(kMaxSamples);
  for (auto _ : state) {
    g_console[type] = run_console_phase(&latency_ms, &wait_ms, &paint_ms);
    state.SetIterationTime(g_console[type].seconds);
  }
  if (g_console[type].frames == 0) {
    state.SkipWithError("no frame presented");
    return;
  }
  set_counters(state, g_console[type]);
  // The two parts: from the last packet to the paint message, and the paint pass itself.
  state.counters["wait_p99_ms"] = at(wait_ms, 0.99);
  state.counters["paint_p50_ms"] = at(paint_ms, 0.50);
  state.counters["paint_p99_ms"] = at(paint_ms, 0.99);
}

void run_console_idle(benchmark::State& state) {
  g_shared->video_quiet.store(1);
  for (auto _ : state) {
    g_idle = run_console_phase(nullptr, nullptr, nullptr);
    state.SetIterationTime(g_idle.seconds);
  }
  g_shared->video_quiet.store(0);
  state.counters["cpu_ms_per_s"] = (g_idle.cpu_ms + g_idle.x_ms) / g_idle.seconds;
  state.counters["process_ms_per_s"] = g_idle.cpu_ms / g_idle.seconds;
  state.counters["xserver_ms_per_s"] = g_idle.x_ms / g_idle.seconds;
}

void print_summary() {
  std::printf("\n%-8s | %-23s | %-23s | %-5s | %-27s\n", "", "CPU ms/frame (+X)", "", "",
              "last packet to present ms");
  std::printf("%-8s | %11s %11s | %5s %5s %11s | %-5s | %13s %13s\n", "size", "console", "bare loop", "fps",
              "fps", "", "ratio", "console 50/99", "bare 50/99");
  const char* names[2] = {"320x240", "640x480"};
  for (int t = 0; t < 2; ++t) {
    const Figures& c = g_console[t];
    const Figures& b = g_bare[t];
    if (c.frames == 0 || b.frames == 0) continue;
    const double cc = (c.cpu_ms + c.x_ms) / c.frames, bb = (b.cpu_ms + b.x_ms) / b.frames;
    std::printf("%-8s | %5.2f (%4.2f) %5.2f (%4.2f) | %5.1f %5.1f %11s | %5.2f | %6.2f/%6.2f %6.2f/%6.2f\n",
                names[t], cc, c.x_ms / c.frames, bb, b.x_ms / b.frames, c.frames / c.seconds,
                b.frames / b.seconds, "", cc / bb, c.lat_p50, c.lat_p99, b.lat_p50, b.lat_p99);
  }
  if (g_idle.seconds > 0)
    std::printf("idle console: %.1f ms CPU per second (process %.1f, X server %.1f)\n",
                (g_idle.cpu_ms + g_idle.x_ms) / g_idle.seconds, g_idle.cpu_ms / g_idle.seconds,
                g_idle.x_ms / g_idle.seconds);
}

}  // namespace

// Stamps the last packet of each frame a board sends; everything else passes straight on.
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
      in_addr bare{};
      inet_pton(AF_INET, kBareBoardIp, &bare);
      Stamps& s = local.sin_addr.s_addr == bare.s_addr ? g_shared->bare_stamps : g_shared->console_stamps;
      const uint64_t n = s.frames.load(std::memory_order_relaxed);
      s.last_packet_ns[n % kRing] = now_ns();
      s.frames.store(n + 1, std::memory_order_release);
    }
  }
  return r;
}

int main(int argc, char** argv) {
  void* mem = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (mem == MAP_FAILED) return 1;
  g_shared = new (mem) Shared{};
  const pid_t boards = fork();
  if (boards == 0) {
    g_is_board = true;
    run_boards();
  }
  const pid_t bare = fork();
  if (bare == 0) run_bare();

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
    const char* names[2] = {"320x240", "640x480"};
    for (int type = 0; type < 2; ++type) {
      benchmark::RegisterBenchmark((std::string("bare/") + names[type]).c_str(),
                                   [type](benchmark::State& s) { run_bare_at(s, type); })
          ->Iterations(1)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark((std::string("console/") + names[type]).c_str(),
                                   [type](benchmark::State& s) { run_console_at(s, type); })
          ->Iterations(1)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("console/idle", run_console_idle)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    print_summary();
    DestroyWindow(g_window);
    MSG msg{};
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
    rc = 0;
  }
  g_shared->stop.store(1);
  int status = 0;
  waitpid(bare, &status, 0);
  waitpid(boards, &status, 0);
  return rc;
}
