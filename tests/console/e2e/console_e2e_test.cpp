// The whole console against the stand-in board: the main window's own start-up, message loop,
// tick, paint pass, keys and teardown in this process (SDL's offscreen driver, a virtual
// joystick, key and pointer events pushed into SDL's queue), and the real program as a child.
#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "VLNK3.h"
#include "board_ctrl.h"
#include "board_exchange.h"
#include "board_tcp.h"
#include "board_video.h"
#include "common/range_utils.h"
#include "e2e_pictures.h"
#include "fresh_process.h"
#include "io_table.h"
#include "link_rules.h"
#include "lsan_suppressions.h"
#include "main_window.h"
#include "meters.h"
#include "overlay_gdi.h"
#include "platform/ddraw/ddraw.h"
#include "platform/mmtimer/mmtimer.h"
#include "shared_state.h"
#include "test_hosts.h"
#include "tests/console/overlay/region.h"
#include "threads.h"
#include "timing.h"
#include "timing_slots.h"
#include "virtual_pad.h"

namespace {

using Clock = std::chrono::steady_clock;
using e2e::Near;
using kavo::test::host;
using kavo::test::Surface;
using kavo::test::text;

// Channel 0's control block in a control datagram: behind the 32-byte header and the six-byte
// control head; its first two bytes are the flag byte (DO9 in bit 7) and DO1..DO8.
constexpr int kBlock = 32 + 6;
constexpr int kControlDatagram = kBlock + 44;

// The rules of every test's config.csv, and what the board sees for an output value.
constexpr char kRules[] =
    "#LX,0,255\n"
    "LX,PWM1,1,127,D      // the stick's X straight to PWM1\n"
    "RR,PWM3,5,200,F      // held: up by 5 a tick; released: ramps back to 200\n"
    "RU,DO1,1,0,R         // held: on; released: back to 0\n"
    "@AI01,AI1,20,200,150,60,100,400\n"
    "@PI01,CNT1,20,300,150,60,10,100\n";
int Wire(int value) { return map_range(value, 0, 255, -1000, 1000); }

struct Record {
  bool valid = false;
  int digital = 0;  // DO1 in bit 0 .. DO9 in bit 8
  int pwm[4] = {};
};

// The newest control record the board received.
Record LastRecord(const board_sim::BoardCtrl& board) {
  const std::vector<board_sim::PcDatagram> all = board.Received();
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    const uint8_t* d = it->data;
    if (it->len < kControlDatagram || d[32] != 0x07) continue;
    Record r;
    r.valid = true;
    r.digital = d[kBlock + 1] | ((d[kBlock] >> 7) << 8);
    for (int i = 0; i < 4; ++i)
      r.pwm[i] = static_cast<int16_t>(d[kBlock + 4 + 2 * i] | (d[kBlock + 5 + 2 * i] << 8));
    return r;
  }
  return {};
}

void WriteConfig(const char* ip) {
  std::ofstream f("config.csv");
  f << "$IP," << ip << "\n" << kRules;
}

// The board's sensor payload with channel 0's battery and first analog input raw values.
void SetSensors(board_sim::BoardCtrl& board, int battery, int analog0) {
  uint8_t payload[152] = {};
  payload[2] = 0x11;
  uint8_t* in = payload + 4;  // channel 0's input record
  in[2] = static_cast<uint8_t>(analog0);
  in[3] = static_cast<uint8_t>(analog0 >> 8);
  in[26] = static_cast<uint8_t>(battery);
  in[27] = static_cast<uint8_t>(battery >> 8);
  board.SetSensorPayload(payload, sizeof payload);
}

// A 320x240 JPEG of four coloured quadrants: red, green / blue, yellow.
const uint32_t kQuadrant[4] = {0xDC2828, 0x28C828, 0x2828DC, 0xDCDC28};
std::vector<uint8_t> QuadrantJpeg() {
  std::vector<uint8_t> rgb(320 * 240 * 3);
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 320; ++x) {
      const uint32_t c = kQuadrant[(y >= 120 ? 2 : 0) + (x >= 160 ? 1 : 0)];
      uint8_t* p = &rgb[(y * 320 + x) * 3];
      p[0] = static_cast<uint8_t>(c >> 16);
      p[1] = static_cast<uint8_t>(c >> 8);
      p[2] = static_cast<uint8_t>(c);
    }
  }
  return e2e::Jpeg320x240(rgb);
}

// The console starts once per process (its window class, its link and its tables are the
// process's): each test runs in a new process of its own.
class ConsoleE2e : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    pad_ = kavo::test::attach_virtual_pad("e2e pad", SDL_JOYSTICK_TYPE_GAMECONTROLLER, 8, 20, 4);
    ASSERT_NE(pad_, nullptr) << SDL_GetError();
  }

  void TearDown() override {
    if (running_) {
      DestroyWindow(window_);
      window_ = nullptr;
      RunUntil([] { return false; }, 2000);
    }
    if (pad_ != nullptr) SDL_JoystickClose(pad_);
  }

  void StartBoard(const char* ip) {
    ctrl_ = std::make_unique<board_sim::BoardCtrl>(ip);
    ASSERT_TRUE(ctrl_->ok());
    video_ = std::make_unique<board_sim::BoardVideo>(ip, 0);
    ASSERT_TRUE(video_->Start());
    tcp_ = std::make_unique<board_sim::BoardTcp>(ip);
    ASSERT_TRUE(tcp_->start());
  }

  void Start() {
    int code = -1;
    window_ = start_console(nullptr, SW_SHOWNORMAL, &code);
    ASSERT_NE(window_, nullptr) << "exit code " << code;
    running_ = true;
  }

  // Dispatches one message as the program's loop does; false once WM_QUIT has come.
  bool Step() {
    MSG msg{};
    if (GetMessageA(&msg, nullptr, 0, 0) <= 0) {
      running_ = false;
      window_ = nullptr;  // the window is gone with WM_DESTROY
      exit_code_ = static_cast<int>(msg.wParam);
      return false;
    }
    if (msg.message == WM_PAINT) paints_.push_back(Clock::now());
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
    return true;
  }

  // Runs the message loop until cond holds (checked between messages), the loop ends, or
  // timeout_ms (scaled) pass.
  bool RunUntil(const std::function<bool()>& cond, int timeout_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(kavo::test::scaled_ms(timeout_ms));
    while (!cond()) {
      if (!running_ || Clock::now() >= deadline) return cond();
      Step();
    }
    return true;
  }
  void RunFor(int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (running_ && Clock::now() < end) Step();
  }

  void Key(SDL_Keycode sym) {
    SDL_Event ev{};
    ev.type = SDL_KEYDOWN;
    ev.key.windowID = SDL_GetWindowID(window_->sdl);
    ev.key.state = SDL_PRESSED;
    ev.key.keysym.sym = sym;
    ASSERT_EQ(SDL_PushEvent(&ev), 1) << SDL_GetError();
  }
  void Move(int x, int y) {
    SDL_Event ev{};
    ev.type = SDL_MOUSEMOTION;
    ev.motion.windowID = SDL_GetWindowID(window_->sdl);
    ev.motion.x = x;
    ev.motion.y = y;
    ASSERT_EQ(SDL_PushEvent(&ev), 1) << SDL_GetError();
  }

  // A pixel of the presented picture, 0x00RRGGBB.
  uint32_t Pixel(int x, int y) const {
    SDL_Surface* s = ShownSurface(window_->sdl);
    uint32_t p = 0;
    std::memcpy(&p, static_cast<const uint8_t*>(s->pixels) + y * s->pitch + x * 4, 4);
    return p & 0x00FFFFFF;
  }
  // Share of a 16x12 grid over the 640x480 video picture that is not black.
  double FrameCoverage() const {
    int lit = 0;
    for (int j = 0; j < 12; ++j)
      for (int i = 0; i < 16; ++i)
        if (Pixel(FRAME_X + 20 + i * 40, FRAME_Y + 20 + j * 40) != 0) ++lit;
    return lit / 192.0;
  }

  // Pixels of the presented picture within r that differ from ref; the first of them in *first.
  int Differing(const Surface& ref, RECT r, POINT* first) const {
    SDL_Surface* s = ShownSurface(window_->sdl);
    int n = 0;
    for (LONG y = r.top; y < r.bottom; ++y) {
      for (LONG x = r.left; x < r.right; ++x) {
        uint32_t p = 0;
        std::memcpy(&p, static_cast<const uint8_t*>(s->pixels) + y * s->pitch + x * 4, 4);
        if ((p & 0x00FFFFFF) != ref.at(x, y) && n++ == 0) *first = {x, y};
      }
    }
    return n;
  }

  bool RecordIs(const std::function<bool(const Record&)>& want, int timeout_ms = 2000) {
    return RunUntil(
        [&] {
          last_ = LastRecord(*ctrl_);
          return last_.valid && want(last_);
        },
        timeout_ms);
  }

  SDL_Joystick* pad_ = nullptr;
  HWND window_ = nullptr;
  bool running_ = false;
  int exit_code_ = -1;
  std::vector<Clock::time_point> paints_;
  Record last_;
  std::unique_ptr<board_sim::BoardCtrl> ctrl_;
  std::unique_ptr<board_sim::BoardVideo> video_;
  std::unique_ptr<board_sim::BoardTcp> tcp_;
};

// The start-up's window: title, fixed 1024x744, shown, painted once before the loop runs, and
// the tick's timer running.
TEST_F(ConsoleE2e, StartUpShowsTheFixedWindowPaintedOnce) {
  if (kavo::test::ran_in_new_process()) return;
  WriteConfig(host("e2e.start_up"));
  const uint32_t before = timeGetTime();
  Start();
  const uint32_t started = timeGetTime() - before;
  EXPECT_STREQ(SDL_GetWindowTitle(window_->sdl), "KAVO3 QMX 3.01");
  int w = 0, h = 0;
  SDL_GetWindowSize(window_->sdl, &w, &h);
  EXPECT_EQ(w, 1024);
  EXPECT_EQ(h, 744);
  const Uint32 flags = SDL_GetWindowFlags(window_->sdl);
  EXPECT_EQ(flags & SDL_WINDOW_RESIZABLE, 0u);
  EXPECT_NE(flags & SDL_WINDOW_SHOWN, 0u);
  // UpdateWindow painted inside the start-up.
  EXPECT_LE(static_cast<uint32_t>(last_paint_time - before), started);
  EXPECT_EQ(console_mode, 3);
  EXPECT_EQ(window_->timer_period_ns, int64_t{50} * 1000000);
}

TEST_F(ConsoleE2e, BoardFramesAreShownStretchedTo640x480At192x100) {
  if (kavo::test::ran_in_new_process()) return;
  StartBoard(host("e2e.frames_shown"));
  WriteConfig(host("e2e.frames_shown"));
  video_->ServeJpeg(QuadrantJpeg());
  Start();

  ASSERT_TRUE(RunUntil([&] { return Near(Pixel(FRAME_X + 8, FRAME_Y + 8), kQuadrant[0]); }, 3000))
      << std::hex << Pixel(FRAME_X + 8, FRAME_Y + 8);
  // The 320x240 frame doubled: the quadrant borders at 320 and 240 from the corner.
  struct Probe {
    int dx, dy;
    uint32_t want;
  };
  const Probe inside[] = {
      {8, 8, kQuadrant[0]},   {311, 8, kQuadrant[0]},   {328, 8, kQuadrant[1]},
      {631, 8, kQuadrant[1]}, {8, 231, kQuadrant[0]},   {8, 248, kQuadrant[2]},
      {8, 471, kQuadrant[2]}, {328, 248, kQuadrant[3]}, {631, 471, kQuadrant[3]},
  };
  for (const Probe& p : inside) {
    EXPECT_TRUE(Near(Pixel(FRAME_X + p.dx, FRAME_Y + p.dy), p.want))
        << p.dx << "," << p.dy << ": " << std::hex << Pixel(FRAME_X + p.dx, FRAME_Y + p.dy);
  }
  // Nothing of the frame outside 640x480 at (192, 100).
  for (auto [x, y] :
       {std::pair{FRAME_X - 3, 340}, {FRAME_X + 643, 340}, {512, FRAME_Y - 3}, {512, FRAME_Y + 483}})
    EXPECT_EQ(Pixel(x, y), 0u) << x << "," << y;
  // The board counts a frame once its last packet is sent, which may be after the window shows it.
  EXPECT_TRUE(kavo::test::wait_until([&] { return video_->frames_sent() >= 1; }, 3000));
}

// After a paint against the board the window shows the overlay: the link-state line with the
// board's address, the camera and video-size labels, the battery text and the first meter of
// config.csv, each as that piece drawn alone at its place with the paint's font and colours.
TEST_F(ConsoleE2e, PaintShowsTheOverlayPiecesAtTheirPlaces) {
  if (kavo::test::ran_in_new_process()) return;
  StartBoard(host("e2e.overlay_shown"));
  SetSensors(*ctrl_, 720, 32768);  // 7.2 V, and 2.50 V on AI1
  WriteConfig(host("e2e.overlay_shown"));
  Start();
  ASSERT_TRUE(RunUntil(
      [] { return VLNK_get_com_mode() == 4 && battery_decivolt == 72 && analog_centivolt[0] == 250; }, 3000))
      << VLNK_get_com_mode() << " " << battery_decivolt << " " << analog_centivolt[0];
  paint_window(window_);

  Surface ref(MAIN_WINDOW_WIDTH, MAIN_WINDOW_HEIGHT, 0);
  SetBkColor(ref.dc, RGB(0, 0, 0));
  SetTextColor(ref.dc, RGB(0, 255, 255));
  text(ref.dc, 50, 5, "<   Online    >  [ 127.0.0.231 ]              ");
  SelectObject(ref.dc, get_overlay_font(0));
  SetTextColor(ref.dc, RGB(255, 210, 210));
  text(ref.dc, 50, 100, "Camera NO: 1");
  text(ref.dc, 80, 120, "QVGA   ");
  SelectObject(ref.dc, GetStockObject(SYSTEM_FIXED_FONT));
  SetTextCharacterExtra(ref.dc, 3);
  SetTextColor(ref.dc, RGB(250, 250, 255));
  text(ref.dc, 750, 30, "BATTERY : 7.2V   70%");
  SetTextCharacterExtra(ref.dc, 0);
  // "@AI01,AI1,20,200,150,60,100,400": the text line at (20, 200), below it the bar 150 x 42,
  // half filled at 2.50 V between 1.00 and 4.00 V.
  SelectObject(ref.dc, get_overlay_font(2));
  SetTextColor(ref.dc, RGB(0, 200, 0));
  text(ref.dc, 20, 200, "AI1:2.50v ");
  const struct {
    RECT r;
    COLORREF colour;
    bool frame;
  } bar[] = {{{20, 218, 95, 260}, RGB(0, 130, 0), false},
             {{95, 218, 170, 260}, RGB(50, 50, 50), false},
             {{20, 218, 170, 260}, RGB(180, 200, 255), true}};
  for (const auto& b : bar) {
    HBRUSH brush = CreateSolidBrush(b.colour);
    b.frame ? FrameRect(ref.dc, &b.r, brush) : FillRect(ref.dc, &b.r, brush);
    DeleteObject(brush);
  }
  SelectObject(ref.dc, GetStockObject(SYSTEM_FIXED_FONT));

  const struct {
    const char* piece;
    RECT area;
  } pieces[] = {
      {"link state", {50, 5, 495, 25}},       {"camera", {0, 100, FRAME_X, 117}},
      {"video size", {0, 120, FRAME_X, 137}}, {"battery text", {750, 30, MAIN_WINDOW_WIDTH, 60}},
      {"meter AI01", {0, 195, FRAME_X, 265}},
  };
  for (const auto& p : pieces) {
    POINT first{};
    EXPECT_EQ(Differing(ref, p.area, &first), 0)
        << p.piece << ", first at " << first.x << "," << first.y << ": " << std::hex
        << Pixel(first.x, first.y) << " for " << ref.at(first.x, first.y);
  }
}

TEST_F(ConsoleE2e, ControlRecordsCarryTheHomeValuesAndFollowTheJoystickThroughTheRules) {
  if (kavo::test::ran_in_new_process()) return;
  StartBoard(host("e2e.control_records"));
  WriteConfig(host("e2e.control_records"));
  Start();

  // Home values: PWM3 at 200 and DO1 off from their rules, PWM2 at the outputs' 127, PWM1
  // following the centred stick.
  ASSERT_TRUE(RecordIs([](const Record& r) { return r.pwm[2] == Wire(200); }))
      << last_.valid << " " << last_.pwm[2];
  EXPECT_EQ(last_.digital, 0);
  EXPECT_EQ(last_.pwm[1], Wire(127));
  EXPECT_EQ(last_.pwm[0], Wire(127));

  // "D": the stick straight through (the axis maps onto 0..254 about its centre 127).
  ASSERT_EQ(SDL_JoystickSetVirtualAxis(pad_, 0, 32767), 0);
  EXPECT_TRUE(RecordIs([](const Record& r) { return r.pwm[0] == Wire(254); })) << last_.pwm[0];
  ASSERT_EQ(SDL_JoystickSetVirtualAxis(pad_, 0, -32768), 0);
  EXPECT_TRUE(RecordIs([](const Record& r) { return r.pwm[0] == Wire(0); })) << last_.pwm[0];

  // "R": on while held, home when released.
  ASSERT_EQ(SDL_JoystickSetVirtualButton(pad_, 0, SDL_PRESSED), 0);
  EXPECT_TRUE(RecordIs([](const Record& r) { return r.digital == 1; })) << last_.digital;
  ASSERT_EQ(SDL_JoystickSetVirtualButton(pad_, 0, SDL_RELEASED), 0);
  EXPECT_TRUE(RecordIs([](const Record& r) { return r.digital == 0; })) << last_.digital;

  // "F": up to the maximum while held, then a ramp back to home, not a jump.
  ASSERT_EQ(SDL_JoystickSetVirtualButton(pad_, 1, SDL_PRESSED), 0);
  EXPECT_TRUE(RecordIs([](const Record& r) { return r.pwm[2] == 1000; })) << last_.pwm[2];
  ASSERT_EQ(SDL_JoystickSetVirtualButton(pad_, 1, SDL_RELEASED), 0);
  bool ramping = false;
  EXPECT_TRUE(RecordIs([&](const Record& r) {
    if (r.pwm[2] > Wire(200) && r.pwm[2] < 1000) ramping = true;
    return r.pwm[2] == Wire(200);
  })) << last_.pwm[2];
  EXPECT_TRUE(ramping);
}

// The controller unplugged while the stick is pushed and buttons are held: the control records
// go back to the rules' home values, and follow the controller again once it is back.
TEST_F(ConsoleE2e, UnpluggedControllerSendsTheHomeValuesUntilItIsBack) {
  if (kavo::test::ran_in_new_process()) return;
  StartBoard(host("e2e.unplugged_controller"));
  WriteConfig(host("e2e.unplugged_controller"));
  Start();
  ASSERT_TRUE(RecordIs([](const Record& r) { return r.pwm[2] == Wire(200); })) << last_.pwm[2];

  ASSERT_EQ(SDL_JoystickSetVirtualAxis(pad_, 0, 32767), 0);
  ASSERT_EQ(SDL_JoystickSetVirtualButton(pad_, 0, SDL_PRESSED), 0);
  ASSERT_EQ(SDL_JoystickSetVirtualButton(pad_, 1, SDL_PRESSED), 0);
  ASSERT_TRUE(RecordIs([](const Record& r) {
    return r.pwm[0] == Wire(254) && r.digital == 1 && r.pwm[2] == 1000;
  })) << last_.pwm[0]
      << " " << last_.digital << " " << last_.pwm[2];

  const SDL_JoystickID id = SDL_JoystickInstanceID(pad_);
  int index = -1;
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    if (SDL_JoystickGetDeviceInstanceID(i) == id) index = i;
  }
  ASSERT_GE(index, 0);
  ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0) << SDL_GetError();
  auto home = [](const Record& r) {
    return r.pwm[0] == Wire(127) && r.digital == 0 && r.pwm[2] == Wire(200);
  };
  EXPECT_TRUE(RecordIs(home)) << last_.pwm[0] << " " << last_.digital << " " << last_.pwm[2];
  RunFor(300);  // and they stay there
  last_ = LastRecord(*ctrl_);
  EXPECT_TRUE(home(last_)) << last_.pwm[0] << " " << last_.digital << " " << last_.pwm[2];

  // Plugged in again with the stick pushed the other way.
  SDL_JoystickClose(pad_);
  pad_ = kavo::test::attach_virtual_pad("e2e pad", SDL_JOYSTICK_TYPE_GAMECONTROLLER, 8, 20, 4);
  ASSERT_NE(pad_, nullptr) << SDL_GetError();
  ASSERT_EQ(SDL_JoystickSetVirtualAxis(pad_, 0, -32768), 0);
  EXPECT_TRUE(RecordIs([](const Record& r) { return r.pwm[0] == Wire(0); })) << last_.pwm[0];
}

TEST_F(ConsoleE2e, KeysStepTheCameraAndTheRequestedSpeed) {
  if (kavo::test::ran_in_new_process()) return;
  StartBoard(host("e2e.keys"));
  WriteConfig(host("e2e.keys"));
  Start();
  ASSERT_TRUE(RunUntil([&] { return ctrl_->camera() == 0 && ctrl_->video_speed() == 4000; }, 3000))
      << ctrl_->camera() << " " << ctrl_->video_speed();

  for (int want : {1, 2, 3, 0}) {
    Key(SDLK_RIGHT);
    EXPECT_TRUE(RunUntil([&] { return ctrl_->camera() == want; }, 1000)) << want;
  }
  Key(SDLK_LEFT);
  EXPECT_TRUE(RunUntil([&] { return ctrl_->camera() == 3; }, 1000)) << ctrl_->camera();

  Key(SDLK_UP);
  EXPECT_TRUE(RunUntil([&] { return ctrl_->video_speed() == 4100; }, 1000)) << ctrl_->video_speed();
  Key(SDLK_DOWN);
  Key(SDLK_DOWN);
  EXPECT_TRUE(RunUntil([&] { return ctrl_->video_speed() == 3900; }, 1000)) << ctrl_->video_speed();

  // Keys outside the table change nothing; Z makes the timing statistics.
  EXPECT_EQ(timing_slots[0], nullptr);
  Key(SDLK_a);
  Key(SDLK_z);
  EXPECT_TRUE(RunUntil([] { return timing_slots[0] != nullptr; }, 1000));
  RunFor(200);
  EXPECT_EQ(ctrl_->camera(), 3);
  EXPECT_EQ(ctrl_->video_speed(), 3900);
  EXPECT_EQ(ctrl_->video_type(), 0);
  EXPECT_TRUE(running_);
}

TEST_F(ConsoleE2e, XTwiceRecreatesTheDisplayOncePerChange) {
  if (kavo::test::ran_in_new_process()) return;
  StartBoard(host("e2e.x_twice"));
  WriteConfig(host("e2e.x_twice"));
  Start();
  ASSERT_TRUE(RunUntil([&] { return FrameCoverage() > 0.9; }, 3000)) << FrameCoverage();

  // Without new frames the picture stays.
  video_->IgnoreRequests(-1);
  RunFor(400);
  ASSERT_GT(FrameCoverage(), 0.9);

  // VGA: the board gets the type and VGA's speed; the next paint re-creates the display, whose
  // new frame surface is empty.
  Key(SDLK_x);
  EXPECT_TRUE(RunUntil([&] { return ctrl_->video_type() == 1 && ctrl_->video_speed() == 5000; }, 1000))
      << ctrl_->video_type() << " " << ctrl_->video_speed();
  EXPECT_TRUE(RunUntil([&] { return FrameCoverage() == 0.0; }, 1000)) << FrameCoverage();
  EXPECT_EQ(shown_video_mode, 1);

  // VGA frames are shown and, once the board stops again, kept: no further re-creation.
  video_->SetVideoType(1);
  video_->IgnoreRequests(0);
  ASSERT_TRUE(RunUntil([&] { return FrameCoverage() > 0.9; }, 3000)) << FrameCoverage();
  video_->IgnoreRequests(-1);
  RunFor(600);
  EXPECT_GT(FrameCoverage(), 0.9);

  // Back to QVGA with QVGA's own speed.
  Key(SDLK_x);
  EXPECT_TRUE(RunUntil([&] { return ctrl_->video_type() == 0 && ctrl_->video_speed() == 4000; }, 1000))
      << ctrl_->video_type() << " " << ctrl_->video_speed();
  EXPECT_TRUE(RunUntil([&] { return FrameCoverage() == 0.0; }, 1000)) << FrameCoverage();
  EXPECT_EQ(shown_video_mode, 0);
}

// A paint whose first device-context probe follows a failed one re-creates the display once (its
// new frame surface is empty); a paint after a good probe keeps the picture.
TEST_F(ConsoleE2e, FirstGoodProbeAfterAFailedOneRecreatesTheDisplayOnce) {
  if (kavo::test::ran_in_new_process()) return;
  StartBoard(host("e2e.first_good_probe"));
  WriteConfig(host("e2e.first_good_probe"));
  Start();
  ASSERT_TRUE(RunUntil([&] { return FrameCoverage() > 0.9; }, 3000)) << FrameCoverage();
  video_->IgnoreRequests(-1);
  RunFor(300);

  paint_window(window_);
  EXPECT_GT(FrameCoverage(), 0.9);
  EXPECT_TRUE(last_dc_probe_ok);

  last_dc_probe_ok = false;  // as after a pass that could not get the context
  paint_window(window_);
  EXPECT_EQ(FrameCoverage(), 0.0);
  EXPECT_TRUE(last_dc_probe_ok);

  // Recovered: the next frame stays on the screen.
  video_->IgnoreRequests(0);
  ASSERT_TRUE(RunUntil([&] { return FrameCoverage() > 0.9; }, 3000)) << FrameCoverage();
  video_->IgnoreRequests(-1);
  RunFor(300);
  paint_window(window_);
  EXPECT_GT(FrameCoverage(), 0.9);
}

TEST_F(ConsoleE2e, WithTheBoardUnreachableTheTickRepaintsEvery100To150Ms) {
  if (kavo::test::ran_in_new_process()) return;
  WriteConfig(host("e2e.unreachable"));  // nothing listens there
  Start();
  RunFor(1600);
  ASSERT_GE(paints_.size(), 8u);
  double sum = 0;
  for (size_t i = 1; i < paints_.size(); ++i) {
    const double gap = std::chrono::duration<double, std::milli>(paints_[i] - paints_[i - 1]).count();
    EXPECT_GE(gap, 99.0) << i;
    EXPECT_LE(gap, kavo::test::slack_ms(150)) << i;
    sum += gap;
  }
  const double mean = sum / static_cast<double>(paints_.size() - 1);
  EXPECT_GE(mean, 100.0);
  EXPECT_LE(mean, 150.0 + kavo::test::scaled_ms(15));
}

TEST_F(ConsoleE2e, BlinkChangesEveryTenTicksFirstOnTheTwelfth) {
  if (kavo::test::ran_in_new_process()) return;
  WriteConfig(host("e2e.blink"));
  Start();
  std::string seen;
  for (int tick = 1; tick <= 32; ++tick) {
    console_tick(window_);
    seen += static_cast<char>('0' + blink_on);
  }
  EXPECT_EQ(seen, "00000000000111111111100000000001");
}

TEST_F(ConsoleE2e, PointerIsHiddenThirtyTicksAfterTheLastHorizontalMove) {
  if (kavo::test::ran_in_new_process()) return;
  WriteConfig(host("e2e.pointer"));
  Start();
  Move(300, 200);
  ASSERT_TRUE(RunUntil([] { return pointer_x == 300 && hide_countdown == CURSOR_HIDE_TICKS; }, 1000));
  const auto moved = Clock::now();
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
  ASSERT_TRUE(RunUntil([] { return SDL_ShowCursor(SDL_QUERY) == SDL_DISABLE; }, 2500));
  const double hidden_after = std::chrono::duration<double, std::milli>(Clock::now() - moved).count();
  EXPECT_GE(hidden_after, 30 * 50 - 60);

  // A vertical move brings the pointer back and does not restart the countdown.
  Move(300, 260);
  ASSERT_TRUE(RunUntil([] { return SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE; }, 1000));
  RunFor(300);
  EXPECT_EQ(hide_countdown, 0);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);

  Move(310, 260);
  EXPECT_TRUE(RunUntil([] { return hide_countdown > 0; }, 1000));
}

class QuitKey : public ConsoleE2e, public testing::WithParamInterface<SDL_Keycode> {};

TEST_P(QuitKey, EndsTheLoopAfterStoppingEveryThread) {
  if (kavo::test::ran_in_new_process()) return;
  const char* ip = GetParam() == SDLK_ESCAPE ? host("e2e.quit_escape") : host("e2e.quit_f12");
  StartBoard(ip);
  WriteConfig(ip);
  const int threads_before = kavo::test::thread_count();
  Start();
  ASSERT_TRUE(RunUntil(
      [&] {
        return video_->frames_sent() >= 3 && LastRecord(*ctrl_).valid &&
               tcp_->connected(board_sim::RelayBus::kCan) && tcp_->connected(board_sim::RelayBus::kI2c);
      },
      3000));
  EXPECT_GT(kavo::test::thread_count(), threads_before);

  Key(GetParam());
  ASSERT_TRUE(RunUntil([] { return false; }, 3000) || !running_);
  ASSERT_FALSE(running_);
  EXPECT_EQ(exit_code_, 0);

  // The teardown freed the console's tables, and the link's threads had ended before it: no
  // link is left to send.
  EXPECT_EQ(find_io("VSEL"), -1);
  EXPECT_EQ(link_rules.count, 0);
  EXPECT_EQ(meters.count, 0);
  EXPECT_EQ(kavo::test::thread_count(), threads_before);
  EXPECT_TRUE(kavo::test::wait_until(
      [&] {
        return !tcp_->connected(board_sim::RelayBus::kCan) && !tcp_->connected(board_sim::RelayBus::kI2c);
      },
      1000));
}

INSTANTIATE_TEST_SUITE_P(EscAndF12, QuitKey, testing::Values(SDLK_ESCAPE, SDLK_F12));

// The program itself, as a child process in this test's directory.
class Program : public testing::Test {
 protected:
  // Starts KAVO3_QMX with extra environment settings ("NAME=value", or "NAME" to leave it
  // out); its stderr goes to stderr.txt.
  pid_t Spawn(std::vector<std::string> env) {
    // Under the leak checker the program needs the test programs' suppressions too.
    std::ofstream("lsan.supp") << kavo::test::kLeakSuppressions;
    // The environment is put together before the fork: the child only execs.
    env.push_back("LSAN_OPTIONS=suppressions=lsan.supp");
    const auto name = [](const std::string& var) { return var.substr(0, var.find('=')); };
    std::vector<std::string> vars;
    for (const std::string& x : env)
      if (x.find('=') != std::string::npos) vars.push_back(x);
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string var(*e);
      bool replaced = false;
      for (const std::string& x : env) replaced |= name(var) == name(x);
      if (!replaced) vars.push_back(var);
    }
    std::vector<char*> envp;
    for (std::string& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    const int fd = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const pid_t pid = fork();
    if (pid == 0) {
      if (fd >= 0) dup2(fd, 2);
      char name[] = "KAVO3_QMX";
      char* argv[] = {name, nullptr};
      execve(KAVO3_QMX_PATH, argv, envp.data());
      _exit(127);
    }
    if (fd >= 0) close(fd);
    return pid;
  }
  // The exit status, or -1 when the child has not ended within timeout_ms (scaled).
  static int Wait(pid_t pid, int timeout_ms) {
    int status = 0;
    if (!kavo::test::wait_until([&] { return waitpid(pid, &status, WNOHANG) == pid; }, timeout_ms)) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  static std::string Read(const char* path) {
    std::ifstream f(path);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
};

TEST_F(Program, RunsAgainstTheBoardAndEndsCleanlyOnSigterm) {
  board_sim::BoardCtrl ctrl(host("e2e.program_sigterm"));
  board_sim::BoardVideo video(host("e2e.program_sigterm"), 0);
  board_sim::BoardTcp tcp(host("e2e.program_sigterm"));
  ASSERT_TRUE(ctrl.ok() && video.Start() && tcp.start());
  WriteConfig(host("e2e.program_sigterm"));

  const pid_t pid = Spawn({});
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(kavo::test::wait_until(
      [&] {
        const Record r = LastRecord(ctrl);
        return r.valid && r.pwm[2] == Wire(200) && video.frames_sent() >= 5 &&
               tcp.connected(board_sim::RelayBus::kCan) && tcp.connected(board_sim::RelayBus::kI2c);
      },
      5000))
      << LastRecord(ctrl).pwm[2] << " " << video.frames_sent();

  kill(pid, SIGTERM);
  EXPECT_EQ(Wait(pid, 3000), 0) << Read("stderr.txt");
  EXPECT_TRUE(kavo::test::wait_until(
      [&] { return !tcp.connected(board_sim::RelayBus::kCan) && !tcp.connected(board_sim::RelayBus::kI2c); },
      1000));
  EXPECT_EQ(Read("err_log.txt"), "");  // the config above has no bad line
}

TEST_F(Program, WithoutAWindowClassShowsTheMessageAndCreatesNothing) {
  WriteConfig(host("e2e.program_without_window_class"));
  const pid_t pid = Spawn({"SDL_VIDEODRIVER=none_such", "DISPLAY=", "WAYLAND_DISPLAY="});
  ASSERT_GT(pid, 0);
  EXPECT_EQ(Wait(pid, 5000), 0);
  EXPECT_NE(Read("stderr.txt").find("This program requires Windows NT!"), std::string::npos)
      << Read("stderr.txt");
  EXPECT_NE(access("err_log.txt", F_OK), 0);  // config.csv was never read
}

// Without a display, none named or one that has no server, SDL would fall back to its offscreen
// driver and the console would run unseen: it ends within a second instead, exit code 1.
TEST_F(Program, WithoutADisplayTheWindowCannotBeCreated) {
  WriteConfig(host("e2e.program_without_display"));
  int free_display = 1000;  // a display number without an X server's socket or lock file
  while (access(("/tmp/.X11-unix/X" + std::to_string(free_display)).c_str(), F_OK) == 0 ||
         access(("/tmp/.X" + std::to_string(free_display) + "-lock").c_str(), F_OK) == 0)
    ++free_display;
  const std::string displays[] = {"DISPLAY", "DISPLAY=:" + std::to_string(free_display)};
  for (const std::string& display : displays) {
    SCOPED_TRACE(display);
    // As a user's session has it: no video driver named.
    const pid_t pid = Spawn({display, "SDL_VIDEODRIVER", "WAYLAND_DISPLAY"});
    ASSERT_GT(pid, 0);
    EXPECT_EQ(Wait(pid, 1000), 1) << Read("stderr.txt");
    EXPECT_NE(Read("stderr.txt").find("KAVO3 QMX 3.01: the main window cannot be created"), std::string::npos)
        << Read("stderr.txt");
  }
}

}  // namespace
