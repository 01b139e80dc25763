// JPAD_11 over SDL's virtual joysticks. The library keeps one controller per process: every
// test closes it again, and the tests of the state before the first init run in a new process.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "JPAD_11.h"
#include "fresh_process.h"
#include "platform/window/window.h"
#include "timing.h"
#include "virtual_pad.h"

namespace {

// Keeps SDL's joystick subsystem up for one test and owns the handles of its virtual pads. A test
// attaches pads, calls JPAD_init, sets values through the SDL handle and reads them back through
// JPAD_get.
class JpadTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError(); }

  // The library lets go of its controller first, then the test's own handles are closed, and the
  // subsystem goes last because both depend on it.
  void TearDown() override {
    JPAD_close();
    for (SDL_Joystick* j : pads_) SDL_JoystickClose(j);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  }

  // Attaches a virtual controller and opens a handle to set its values.
  SDL_Joystick* attach(const char* name, int axes = 8, int buttons = 24, int hats = 4,
                       SDL_JoystickType type = SDL_JOYSTICK_TYPE_GAMECONTROLLER) {
    SDL_Joystick* j = kavo::test::attach_virtual_pad(name, type, axes, buttons, hats);
    EXPECT_NE(j, nullptr) << SDL_GetError();
    // Stored even when null after a failed attach, since the EXPECT above does not end the test.
    pads_.push_back(j);
    return j;
  }

  // SDL detaches by device index, while a handle gives an instance id. Indices shift as devices
  // come and go, so the current index is looked up by id each time. A fatal failure in here leaves
  // only this helper, not the calling test.
  static void detach(SDL_Joystick* j) {
    const SDL_JoystickID id = SDL_JoystickInstanceID(j);
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
      if (SDL_JoystickGetDeviceInstanceID(i) == id) {
        ASSERT_EQ(SDL_JoystickDetachVirtual(i), 0) << SDL_GetError();
        return;
      }
    }
    FAIL() << "virtual controller not listed";
  }

  // Filled as raw bytes, padding included, so that a whole-record memcmp is meaningful.
  static JPAD_DT_STR marked_record() {
    JPAD_DT_STR rec;
    std::memset(&rec, 0xA5, sizeof(rec));
    return rec;
  }

  static void expect_untouched(const JPAD_DT_STR& rec) {
    const JPAD_DT_STR mark = marked_record();
    EXPECT_EQ(std::memcmp(&rec, &mark, sizeof(rec)), 0);
  }

  HWND__ window_{};  // no SDL window needed: background access does not depend on the focus
  std::vector<SDL_Joystick*> pads_;
};

TEST_F(JpadTest, NoControllerFailsAndLeavesEverythingAlone) {
  // The process-wide controller state may already have been changed by an earlier test, so the
  // body runs only where this returns false.
  if (kavo::test::ran_in_new_process()) return;
  JPAD_DT_STR rec = marked_record();
  EXPECT_EQ(JPAD_get(&rec), 0);  // before init
  expect_untouched(rec);

  EXPECT_EQ(JPAD_init(nullptr, &window_), 0);
  EXPECT_EQ(JPAD_get(&rec), 0);
  expect_untouched(rec);
  EXPECT_EQ(JPAD_get_type(), 0u);
  char name[256];
  std::memset(name, 'x', sizeof(name));
  EXPECT_EQ(JPAD_get_name(name), 0);
  EXPECT_EQ(name[0], 'x');
  // Closing succeeds even though no controller was ever opened.
  EXPECT_EQ(JPAD_close(), 1);
}

TEST_F(JpadTest, InitFailingAfterTheChoiceKeepsGetAtZero) {
  if (kavo::test::ran_in_new_process()) return;
  attach("pad");
  EXPECT_EQ(JPAD_init(nullptr, nullptr), 0);  // no window for the cooperative level
  EXPECT_EQ(JPAD_get_type(), 0x15u);          // the controller was created all the same
  JPAD_DT_STR rec = marked_record();
  EXPECT_EQ(JPAD_get(&rec), 0);
  expect_untouched(rec);
  char name[256] = "untouched";
  // The type is already known after the failed init, but the name is refused and the buffer keeps
  // its text.
  EXPECT_EQ(JPAD_get_name(name), 0);
  EXPECT_STREQ(name, "untouched");
  EXPECT_EQ(JPAD_close(), 1);
}

TEST_F(JpadTest, AxesInEachPlace) {
  SDL_Joystick* pad = attach("pad");
  ASSERT_EQ(JPAD_init(nullptr, &window_), 1);
  // A virtual game controller starts its trigger axes (4 and 5) at -32768.
  for (int i = 0; i < 8; ++i) ASSERT_EQ(SDL_JoystickSetVirtualAxis(pad, i, 0), 0);
  // One record serves all rounds, so a value left over from the previous place would show up in
  // the checks below.
  JPAD_DT_STR rec{};
  for (int place = 0; place < 8; ++place) {
    for (Sint16 v : {Sint16{-32768}, Sint16{0}, Sint16{32767}}) {
      ASSERT_EQ(SDL_JoystickSetVirtualAxis(pad, place, v), 0);
      ASSERT_EQ(JPAD_get(&rec), 1);
      // All eight axes are compared each time, which catches a value that lands in two places or
      // in the wrong one.
      for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(rec.axis[i], i == place ? v : 0) << "axis " << i << " set " << place << " to " << v;
      }
    }
    // Back to zero before the next place is tried, as the check expects a single axis off centre.
    ASSERT_EQ(SDL_JoystickSetVirtualAxis(pad, place, 0), 0);
  }
}

TEST_F(JpadTest, HatsAsAnglesAndDirections) {
  SDL_Joystick* pad = attach("pad");
  ASSERT_EQ(JPAD_init(nullptr, &window_), 1);
  // Hat n occupies bits 4n to 4n+3 of dirs. Down, left, left-up and right-up give 4, 8, 9 and 3,
  // so the fourth row packs to 0x3984.
  struct Case {
    Uint8 hats[4];
    uint32_t pov[4];
    uint32_t dirs;
  };
  const uint32_t c = 0xFFFFFFFF;
  const Case cases[] = {
      {{SDL_HAT_CENTERED, SDL_HAT_CENTERED, SDL_HAT_CENTERED, SDL_HAT_CENTERED}, {c, c, c, c}, 0},
      {{SDL_HAT_CENTERED, SDL_HAT_CENTERED, SDL_HAT_RIGHT, SDL_HAT_CENTERED}, {c, c, 9000, c}, 0x200},
      {{SDL_HAT_UP, SDL_HAT_UP, SDL_HAT_UP, SDL_HAT_UP}, {0, 0, 0, 0}, 0x1111},
      {{SDL_HAT_DOWN, SDL_HAT_LEFT, SDL_HAT_LEFTUP, SDL_HAT_RIGHTUP}, {18000, 27000, 31500, 4500}, 0x3984},
      {{SDL_HAT_RIGHTDOWN, SDL_HAT_LEFTDOWN, SDL_HAT_CENTERED, SDL_HAT_CENTERED}, {13500, 22500, c, c}, 0xC6},
  };
  // The record is reused over the rows, so a centred hat must overwrite the angle of the row
  // before with 0xFFFFFFFF.
  JPAD_DT_STR rec{};
  for (const Case& k : cases) {
    for (int n = 0; n < 4; ++n) ASSERT_EQ(SDL_JoystickSetVirtualHat(pad, n, k.hats[n]), 0);
    ASSERT_EQ(JPAD_get(&rec), 1);
    for (int n = 0; n < 4; ++n) EXPECT_EQ(rec.pov[n], k.pov[n]) << "hat " << n;
    EXPECT_EQ(rec.pov_dirs, k.dirs);
  }
}

TEST_F(JpadTest, ButtonsAndChangeBitsAcrossCalls) {
  SDL_Joystick* pad = attach("pad");
  ASSERT_EQ(JPAD_init(nullptr, &window_), 1);
  // 19 is the last button the record reports, and 20 and 23 exist on the pad but lie beyond it.
  for (int b : {0, 5, 19, 20, 23}) ASSERT_EQ(SDL_JoystickSetVirtualButton(pad, b, SDL_PRESSED), 0);
  JPAD_DT_STR rec{};
  ASSERT_EQ(JPAD_get(&rec), 1);
  const uint32_t pressed = (1u << 0) | (1u << 5) | (1u << 19);  // 20 and 23 are not reported
  EXPECT_EQ(rec.buttons, pressed);
  EXPECT_EQ(rec.buttons_prev, 0u);
  EXPECT_EQ(rec.buttons_changed, pressed);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(rec.button_raw[i], (pressed >> i) & 1 ? 0x80 : 0x00) << "button " << i;
  }

  // Nothing moved between the two calls, so the held buttons turn into the previous state and no
  // change bit is left.
  ASSERT_EQ(JPAD_get(&rec), 1);
  EXPECT_EQ(rec.buttons_prev, pressed);
  EXPECT_EQ(rec.buttons_changed, 0u);

  ASSERT_EQ(SDL_JoystickSetVirtualButton(pad, 5, SDL_RELEASED), 0);
  ASSERT_EQ(SDL_JoystickSetVirtualButton(pad, 1, SDL_PRESSED), 0);
  ASSERT_EQ(JPAD_get(&rec), 1);
  EXPECT_EQ(rec.buttons, (1u << 0) | (1u << 1) | (1u << 19));
  // Buttons 0 and 19 are held and cancel out: 0x80021 ^ 0x80003 = 0x22, which is bits 1 and 5.
  EXPECT_EQ(rec.buttons_changed, (1u << 1) | (1u << 5));
}

TEST_F(JpadTest, ControllerRemovedWhileRunning) {
  SDL_Joystick* pad = attach("pad");
  ASSERT_EQ(JPAD_init(nullptr, &window_), 1);
  JPAD_DT_STR rec{};
  ASSERT_EQ(SDL_JoystickSetVirtualButton(pad, 2, SDL_PRESSED), 0);
  ASSERT_EQ(JPAD_get(&rec), 1);

  detach(pad);
  // Taken after the last successful read, so it holds button 2 as pressed.
  const JPAD_DT_STR last = rec;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(JPAD_get(&rec), 0);
    EXPECT_EQ(std::memcmp(&rec, &last, sizeof(rec)), 0);  // keeps its last values
  }
  // Calls without a controller must stay short, because an application makes them in its regular
  // loop.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kavo::test::scaled_ms(2000)));

  // Plugged in again: the next call takes it back.
  SDL_Joystick* again = attach("pad");
  ASSERT_EQ(SDL_JoystickSetVirtualButton(again, 4, SDL_PRESSED), 0);
  ASSERT_EQ(JPAD_get(&rec), 1);
  EXPECT_EQ(rec.buttons, 1u << 4);
  // The failed calls left button 2 in the record, so the first good read compares against it: 0x04
  // ^ 0x10 = 0x14.
  EXPECT_EQ(rec.buttons_changed, (1u << 2) | (1u << 4));
}

TEST_F(JpadTest, UnpluggedControllerIsNotReplacedByAnotherOfTheSameModel) {
  SDL_Joystick* opened = attach("pad");
  SDL_Joystick* beside = attach("pad");
  ASSERT_EQ(JPAD_init(nullptr, &window_), 1);
  SDL_Joystick* plugged_later = attach("pad");  // while the first one is still open
  for (SDL_Joystick* other : {beside, plugged_later}) {
    ASSERT_EQ(std::memcmp(SDL_JoystickGetGUID(other).data, SDL_JoystickGetGUID(opened).data, 16), 0);
    ASSERT_EQ(SDL_JoystickSetVirtualButton(other, 7, SDL_PRESSED), 0);
  }
  ASSERT_EQ(SDL_JoystickSetVirtualButton(opened, 2, SDL_PRESSED), 0);
  JPAD_DT_STR rec{};
  ASSERT_EQ(JPAD_get(&rec), 1);
  ASSERT_EQ(rec.buttons, 1u << 2);

  detach(opened);
  const JPAD_DT_STR last = rec;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(JPAD_get(&rec), 0) << "call " << i;
    EXPECT_EQ(std::memcmp(&rec, &last, sizeof(rec)), 0);
  }

  // The controller itself plugged in again.
  SDL_Joystick* again = attach("pad");
  ASSERT_EQ(SDL_JoystickSetVirtualButton(again, 4, SDL_PRESSED), 0);
  ASSERT_EQ(JPAD_get(&rec), 1);
  EXPECT_EQ(rec.buttons, 1u << 4);
}

TEST_F(JpadTest, NameAndTypeOfTheFirstController) {
  if (kavo::test::ran_in_new_process()) return;
  // Two pads of different types and names, so that picking the second would change both results
  // below.
  attach("first pad", 2, 4, 1, SDL_JOYSTICK_TYPE_WHEEL);
  attach("second pad");
  char name[256];
  std::memset(name, 'x', sizeof(name));
  // With pads attached but no init yet, there is still no name to give.
  EXPECT_EQ(JPAD_get_name(name), 0);
  EXPECT_EQ(name[0], 'x');

  ASSERT_EQ(JPAD_init(nullptr, &window_), 1);
  EXPECT_EQ(JPAD_get_type(), 0x16u);  // driving
  EXPECT_EQ(JPAD_get_name(name), 1);
  EXPECT_STREQ(name, "first pad");

  // Closed: no more state, but the flag and the name stay.
  EXPECT_EQ(JPAD_close(), 1);
  JPAD_DT_STR rec = marked_record();
  EXPECT_EQ(JPAD_get(&rec), 0);
  expect_untouched(rec);
  std::memset(name, 'x', sizeof(name));
  EXPECT_EQ(JPAD_get_name(name), 1);
  EXPECT_STREQ(name, "first pad");
  EXPECT_EQ(JPAD_close(), 1);
}

TEST_F(JpadTest, LongNameKeepsItsFirst255Characters) {
  const std::string long_name(300, 'n');
  attach(long_name.c_str());
  ASSERT_EQ(JPAD_init(nullptr, &window_), 1);
  char name[257];
  // One byte more than the library's buffer size, as a guard: 255 characters and the terminator
  // fill name[0] to name[255].
  std::memset(name, 'x', sizeof(name));
  EXPECT_EQ(JPAD_get_name(name), 1);
  EXPECT_EQ(std::string(name), long_name.substr(0, 255));
  EXPECT_EQ(name[256], 'x');  // nothing written past the 256-character buffer
}

TEST_F(JpadTest, FewerPartsThanTheRecordReadAsIdle) {
  // Two axes, three buttons and one hat, far fewer than the record has room for.
  SDL_Joystick* pad = attach("small", 2, 3, 1);
  ASSERT_EQ(JPAD_init(nullptr, &window_), 1);
  ASSERT_EQ(SDL_JoystickSetVirtualAxis(pad, 1, -32768), 0);
  ASSERT_EQ(SDL_JoystickSetVirtualHat(pad, 0, SDL_HAT_LEFT), 0);
  ASSERT_EQ(SDL_JoystickSetVirtualButton(pad, 2, SDL_PRESSED), 0);
  JPAD_DT_STR rec{};
  ASSERT_EQ(JPAD_get(&rec), 1);
  const int32_t axes[8] = {0, -32768, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(rec.axis[i], axes[i]) << "axis " << i;
  EXPECT_EQ(rec.pov[0], 27000u);
  // Missing hats must read as centred, because 0 would mean up and set a direction bit.
  for (int n = 1; n < 4; ++n) EXPECT_EQ(rec.pov[n], 0xFFFFFFFFu);
  EXPECT_EQ(rec.pov_dirs, 0x8u);
  EXPECT_EQ(rec.buttons, 1u << 2);
}

}  // namespace
