// The DirectInput layer over SDL's virtual joysticks.
#include "platform/dinput/dinput.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/window/window.h"
#include "virtual_pad.h"

namespace {

// Drives the DirectInput calls against SDL's virtual joysticks and checks their result codes and
// the state they report. For each test the fixture starts SDL's joystick subsystem and creates the
// interface. A test then attaches pads, opens the first one enumerated, acquires it, sets axes,
// hats or buttons through SDL and reads them back through DirectInput. Pads must be attached
// before open_first, which enumerates at that moment. The device and pad handles stay in members,
// so that TearDown can release what a test leaves open.
class DinputTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    void* out = nullptr;
    ASSERT_EQ(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, IID_IDirectInput8A, &out, nullptr), DI_OK);
    input_ = static_cast<LPDIRECTINPUT8A>(out);
  }

  // The order runs from user to provider: device, interface, SDL handles, then the subsystem. The
  // device may be null, since some tests never open one.
  void TearDown() override {
    if (device_ != nullptr) device_->Release();
    input_->Release();
    for (SDL_Joystick* j : pads_) SDL_JoystickClose(j);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  }

  // The handle stays in pads_ for TearDown to close, so a test that closes one itself must also
  // take it out of the list. The check is an EXPECT because gtest's ASSERT macros need a function
  // returning void.
  SDL_Joystick* attach(const char* name, SDL_JoystickType type = SDL_JOYSTICK_TYPE_UNKNOWN, int axes = 8,
                       int buttons = 16, int hats = 2) {
    SDL_Joystick* j = kavo::test::attach_virtual_pad(name, type, axes, buttons, hats);
    EXPECT_NE(j, nullptr) << SDL_GetError();
    pads_.push_back(j);
    return j;
  }

  std::vector<DIDEVICEINSTANCEA> enumerate() {
    std::vector<DIDEVICEINSTANCEA> found;
    // A lambda without captures converts to the plain function pointer the API takes, so the
    // vector travels through ref.
    auto cb = [](const DIDEVICEINSTANCEA* inst, void* ref) -> BOOL {
      static_cast<std::vector<DIDEVICEINSTANCEA>*>(ref)->push_back(*inst);
      return DIENUM_CONTINUE;
    };
    EXPECT_EQ(input_->EnumDevices(DI8DEVCLASS_GAMECTRL, cb, &found, DIEDFL_ATTACHEDONLY), DI_OK);
    return found;
  }

  // Creates the first controller, ready to read with the given cooperative window.
  void open_first() {
    const auto found = enumerate();
    ASSERT_FALSE(found.empty());
    ASSERT_EQ(input_->CreateDevice(found[0].guidInstance, &device_, nullptr), DI_OK);
    // This format makes GetDeviceState fill a DIJOYSTATE2, the struct that read() passes.
    ASSERT_EQ(device_->SetDataFormat(&c_dfDIJoystick2), DI_OK);
    ASSERT_EQ(device_->SetCooperativeLevel(&window_, DISCL_EXCLUSIVE | DISCL_BACKGROUND), DI_OK);
  }

  // Needs an acquired device; without one both calls return DIERR_NOTACQUIRED. Poll comes first so
  // that the state reflects what the test has just set on the virtual pad.
  DIJOYSTATE2 read() {
    DIJOYSTATE2 s{};
    EXPECT_EQ(device_->Poll(), DI_OK);
    EXPECT_EQ(device_->GetDeviceState(sizeof(s), &s), DI_OK);
    return s;
  }

  // The meaning of obj depends on how: an axis id under DIPH_BYID, 0 under DIPH_DEVICE. The header
  // carries the size of the whole struct and then its own, as only the header's address is passed
  // on.
  HRESULT set_range(DWORD how, DWORD obj, LONG min, LONG max) {
    DIPROPRANGE r{{sizeof(DIPROPRANGE), sizeof(DIPROPHEADER), obj, how}, min, max};
    return device_->SetProperty(DIPROP_RANGE, &r.diph);
  }

  HRESULT set_dword(DWORD property, DWORD value) {
    DIPROPDWORD p{{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, value};
    return device_->SetProperty(property, &p.diph);
  }

  // Its address serves as the window handle; no real window is created.
  HWND__ window_{};
  LPDIRECTINPUT8A input_ = nullptr;
  LPDIRECTINPUTDEVICE8A device_ = nullptr;
  std::vector<SDL_Joystick*> pads_;
};

TEST_F(DinputTest, CreateChecksVersionAndInterface) {
  // Starts non-null so that the null check below proves the failing call cleared it.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(DirectInput8Create(nullptr, 0x0700, IID_IDirectInput8A, &out, nullptr), DIERR_INVALIDPARAM);
  EXPECT_EQ(out, nullptr);
  const GUID other{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  EXPECT_EQ(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, other, &out, nullptr), DIERR_NOINTERFACE);
  // The failed call must leave device_ null, or TearDown would release it.
  EXPECT_EQ(input_->CreateDevice(other, &device_, nullptr), DIERR_DEVICENOTREG);
  EXPECT_EQ(device_, nullptr);
}

TEST_F(DinputTest, EnumeratesInSdlOrderWithTypeCodes) {
  struct Case {
    SDL_JoystickType type;
    DWORD code;
  };
  // The order matters: entry i is compared with the i-th controller enumerated, which must be the
  // i-th attached.
  const Case cases[] = {
      {SDL_JOYSTICK_TYPE_UNKNOWN, DI8DEVTYPE_JOYSTICK},
      {SDL_JOYSTICK_TYPE_GAMECONTROLLER, DI8DEVTYPE_GAMEPAD},
      {SDL_JOYSTICK_TYPE_WHEEL, DI8DEVTYPE_DRIVING},
      {SDL_JOYSTICK_TYPE_ARCADE_STICK, DI8DEVTYPE_JOYSTICK},
      {SDL_JOYSTICK_TYPE_FLIGHT_STICK, DI8DEVTYPE_FLIGHT},
      {SDL_JOYSTICK_TYPE_DANCE_PAD, DI8DEVTYPE_SUPPLEMENTAL},
      {SDL_JOYSTICK_TYPE_GUITAR, DI8DEVTYPE_SUPPLEMENTAL},
      {SDL_JOYSTICK_TYPE_DRUM_KIT, DI8DEVTYPE_SUPPLEMENTAL},
      {SDL_JOYSTICK_TYPE_ARCADE_PAD, DI8DEVTYPE_GAMEPAD},
      {SDL_JOYSTICK_TYPE_THROTTLE, DI8DEVTYPE_FLIGHT},
  };
  std::vector<std::string> names;
  for (const Case& c : cases) {
    names.push_back("pad " + std::to_string(names.size()));
    attach(names.back().c_str(), c.type);
  }
  const auto found = enumerate();
  ASSERT_EQ(found.size(), std::size(cases));
  for (size_t i = 0; i < found.size(); ++i) {
    EXPECT_STREQ(found[i].tszInstanceName, names[i].c_str());
    EXPECT_EQ(found[i].dwDevType, cases[i].code) << "SDL type " << cases[i].type;
  }

  // Other device classes hold nothing; a callback that stops ends the enumeration.
  int calls = 0;
  auto stop = [](const DIDEVICEINSTANCEA*, void* ref) -> BOOL {
    ++*static_cast<int*>(ref);
    return DIENUM_STOP;
  };
  // Class 1 is not the game controller class, so the count stays 0. The second call then brings it
  // to 1 although ten pads are attached.
  EXPECT_EQ(input_->EnumDevices(1, stop, &calls, DIEDFL_ATTACHEDONLY), DI_OK);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(input_->EnumDevices(DI8DEVCLASS_GAMECTRL, stop, &calls, DIEDFL_ATTACHEDONLY), DI_OK);
  EXPECT_EQ(calls, 1);
}

TEST_F(DinputTest, CapabilitiesAndAxisObjects) {
  // Each count exceeds what DIJOYSTATE2 holds: 10 axes against 8, 130 buttons against 128, 5 hats
  // against 4.
  attach("pad", SDL_JOYSTICK_TYPE_GAMECONTROLLER, 10, 130, 5);
  open_first();
  DIDEVCAPS caps{};
  // The caller must put the struct's size in dwSize first; a wrong one is refused.
  caps.dwSize = 40;
  EXPECT_EQ(device_->GetCapabilities(&caps), DIERR_INVALIDPARAM);
  caps.dwSize = sizeof(caps);
  ASSERT_EQ(device_->GetCapabilities(&caps), DI_OK);
  EXPECT_EQ(caps.dwFlags, DIDC_ATTACHED);
  EXPECT_EQ(caps.dwDevType, DI8DEVTYPE_GAMEPAD);
  EXPECT_EQ(caps.dwAxes, 8u);  // as many as DIJOYSTATE2 holds
  EXPECT_EQ(caps.dwButtons, 128u);
  EXPECT_EQ(caps.dwPOVs, 4u);

  std::vector<DIDEVICEOBJECTINSTANCEA> axes;
  auto cb = [](const DIDEVICEOBJECTINSTANCEA* obj, void* ref) -> BOOL {
    static_cast<std::vector<DIDEVICEOBJECTINSTANCEA>*>(ref)->push_back(*obj);
    return DIENUM_CONTINUE;
  };
  ASSERT_EQ(device_->EnumObjects(cb, &axes, DIDFT_AXIS), DI_OK);
  ASSERT_EQ(axes.size(), 8u);
  for (DWORD i = 0; i < 8; ++i) {
    // Axes are consecutive 4-byte fields from lX on, so axis 7 lies at offset 28, which is
    // rglSlider[1].
    EXPECT_EQ(axes[i].dwOfs, 4 * i);
    EXPECT_EQ(axes[i].dwType, DIDFT_ABSAXIS | DIDFT_MAKEINSTANCE(i));
  }
}

TEST_F(DinputTest, AxesScaleOntoTheirRange) {
  SDL_Joystick* pad = attach("pad");
  open_first();
  // Only axes 1 (lY) and 7 (rglSlider[1]) get a range here; axis 0 (lX) keeps the default one.
  EXPECT_EQ(set_range(DIPH_BYID, DIDFT_ABSAXIS | DIDFT_MAKEINSTANCE(1), -32768, 32767), DI_OK);
  EXPECT_EQ(set_range(DIPH_BYID, DIDFT_ABSAXIS | DIDFT_MAKEINSTANCE(7), -1000, 1000), DI_OK);
  ASSERT_EQ(device_->Acquire(), DI_OK);
  EXPECT_EQ(device_->Acquire(), DI_NOEFFECT);
  struct Case {
    Sint16 v;
    LONG x, y, slider1;  // default 0..65535, -32768..32767, -1000..1000
  };
  // The position within the range is (v + 32768) / 65535. For v = 0 that is 32768 / 65535: 32768
  // on the default range, -32768 + 32768 = 0 on the second, and about -1000 + 1000 = 0 on the
  // third.
  const Case cases[] = {{-32768, 0, -32768, -1000}, {0, 32768, 0, 0}, {32767, 65535, 32767, 1000}};
  for (const Case& c : cases) {
    for (int i : {0, 1, 7}) ASSERT_EQ(SDL_JoystickSetVirtualAxis(pad, i, c.v), 0);
    const DIJOYSTATE2 s = read();
    EXPECT_EQ(s.lX, c.x) << c.v;
    EXPECT_EQ(s.lY, c.y) << c.v;
    EXPECT_EQ(s.rglSlider[1], c.slider1) << c.v;
  }
  // The whole device at once.
  ASSERT_EQ(device_->Unacquire(), DI_OK);
  // Replaces the range set for axis 7 alone. That axis still rests at 32767 from the last case, so
  // it now reads the new maximum, 100.
  EXPECT_EQ(set_range(DIPH_DEVICE, 0, -100, 100), DI_OK);
  ASSERT_EQ(device_->Acquire(), DI_OK);
  EXPECT_EQ(read().rglSlider[1], 100);
}

TEST_F(DinputTest, HatsAndButtons) {
  SDL_Joystick* pad = attach("pad", SDL_JOYSTICK_TYPE_UNKNOWN, 2, 16, 2);
  open_first();
  ASSERT_EQ(device_->Acquire(), DI_OK);
  // Angles are hundredths of a degree clockwise from up, so right-down is 135 degrees, 13500. A
  // centred hat has no angle and reads 0xFFFFFFFF.
  const struct {
    Uint8 hat;
    DWORD angle;
  } hats[] = {
      {SDL_HAT_CENTERED, 0xFFFFFFFF}, {SDL_HAT_UP, 0},       {SDL_HAT_RIGHTUP, 4500},   {SDL_HAT_RIGHT, 9000},
      {SDL_HAT_RIGHTDOWN, 13500},     {SDL_HAT_DOWN, 18000}, {SDL_HAT_LEFTDOWN, 22500}, {SDL_HAT_LEFT, 27000},
      {SDL_HAT_LEFTUP, 31500}};
  ASSERT_EQ(SDL_JoystickSetVirtualButton(pad, 15, SDL_PRESSED), 0);
  for (const auto& h : hats) {
    // Only the second hat moves, so the first must stay centred throughout; a mixed-up index would
    // show there.
    ASSERT_EQ(SDL_JoystickSetVirtualHat(pad, 1, h.hat), 0);
    const DIJOYSTATE2 s = read();
    EXPECT_EQ(s.rgdwPOV[0], 0xFFFFFFFFu);
    EXPECT_EQ(s.rgdwPOV[1], h.angle) << int{h.hat};
    EXPECT_EQ(s.rgdwPOV[2], 0xFFFFFFFFu);  // not on this controller
    EXPECT_EQ(s.rgbButtons[15], 0x80);
    EXPECT_EQ(s.rgbButtons[14], 0x00);
  }
}

TEST_F(DinputTest, PropertiesAndOrderOfCalls) {
  attach("pad");
  open_first();
  DIJOYSTATE2 s{};
  EXPECT_EQ(device_->Poll(), DIERR_NOTACQUIRED);
  EXPECT_EQ(device_->GetDeviceState(sizeof(s), &s), DIERR_NOTACQUIRED);
  // The pad has 8 axes, numbered 0 to 7, so 8 is the first that does not exist.
  EXPECT_EQ(set_range(DIPH_BYID, DIDFT_ABSAXIS | DIDFT_MAKEINSTANCE(8), -1, 1), DIERR_OBJECTNOTFOUND);
  // Axis 0 exists, so it is the empty range, with minimum equal to maximum, that is refused.
  EXPECT_EQ(set_range(DIPH_BYID, DIDFT_ABSAXIS, 5, 5), DIERR_INVALIDPARAM);
  EXPECT_EQ(set_dword(DIPROP_AXISMODE, DIPROPAXISMODE_REL), DIERR_UNSUPPORTED);
  EXPECT_EQ(set_dword(DIPROP_AXISMODE, DIPROPAXISMODE_ABS), DI_OK);
  EXPECT_EQ(set_dword(DIPROP_BUFFERSIZE, 100), DI_OK);
  EXPECT_EQ(device_->SetCooperativeLevel(nullptr, DISCL_EXCLUSIVE | DISCL_BACKGROUND), E_HANDLE);
  // Exclusive access alone is not enough; foreground or background must be given too.
  EXPECT_EQ(device_->SetCooperativeLevel(&window_, DISCL_EXCLUSIVE), DIERR_INVALIDPARAM);
  // With this hint at 1, SDL reports joystick input even when the program has no focus.
  EXPECT_STREQ(SDL_GetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS), "1");

  ASSERT_EQ(device_->Acquire(), DI_OK);
  EXPECT_EQ(set_dword(DIPROP_BUFFERSIZE, 10), DIERR_ACQUIRED);
  EXPECT_EQ(device_->SetDataFormat(&c_dfDIJoystick2), DIERR_ACQUIRED);
  // The size must match the data format, so 100 bytes are refused even on an acquired device.
  EXPECT_EQ(device_->GetDeviceState(100, &s), DIERR_INVALIDPARAM);
  EXPECT_EQ(device_->Unacquire(), DI_OK);
  EXPECT_EQ(device_->Unacquire(), DI_NOEFFECT);
}

TEST_F(DinputTest, UnpluggedControllerIsLostUntilItComesBack) {
  SDL_Joystick* pad = attach("pad");
  open_first();
  ASSERT_EQ(device_->Acquire(), DI_OK);
  ASSERT_EQ(SDL_JoystickDetachVirtual(0), 0);
  DIJOYSTATE2 s{};
  // Poll is what notices the loss. The device then no longer counts as acquired, which is why
  // GetDeviceState below answers DIERR_NOTACQUIRED and not DIERR_INPUTLOST.
  EXPECT_EQ(device_->Poll(), DIERR_INPUTLOST);
  EXPECT_EQ(device_->Acquire(), DIERR_INPUTLOST);
  EXPECT_EQ(device_->GetDeviceState(sizeof(s), &s), DIERR_NOTACQUIRED);
  DIDEVCAPS caps{};
  caps.dwSize = sizeof(caps);
  ASSERT_EQ(device_->GetCapabilities(&caps), DI_OK);
  // Capabilities can still be read after the loss, but DIDC_ATTACHED is gone.
  EXPECT_EQ(caps.dwFlags, 0u);

  // A different controller does not stand in for it.
  attach("other", SDL_JOYSTICK_TYPE_WHEEL);
  EXPECT_EQ(device_->Acquire(), DIERR_INPUTLOST);

  SDL_Joystick* again = attach("pad");
  // The old handle is still open, so the returned pad has a new one; the button read below shows
  // that Acquire moved the device over to it.
  ASSERT_NE(again, pad);
  ASSERT_EQ(SDL_JoystickSetVirtualButton(again, 3, SDL_PRESSED), 0);
  ASSERT_EQ(device_->Acquire(), DI_OK);
  EXPECT_EQ(read().rgbButtons[3], 0x80);
}

// Two controllers of one model share SDL's GUID; only one that appears after the loss is the
// unplugged one back.
TEST_F(DinputTest, SameModelStandsInOnlyWhenPluggedInAfterTheLoss) {
  struct Case {
    const char* what;
    bool replug_before_poll;  // unplugged and plugged in again before the device noticed
  };
  const Case cases[] = {{"replugged after the loss was seen", false}, {"replugged between two polls", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SDL_Joystick* pad = attach("pad");
    SDL_Joystick* beside = attach("pad");
    open_first();
    ASSERT_EQ(device_->Acquire(), DI_OK);
    // The reads before and after the next attach place that pad's arrival ahead of the loss, so it
    // must not be taken for the returned one.
    read();
    SDL_Joystick* plugged_later = attach("pad");
    read();
    // Index 0 is the pad attached first, the one the device has open.
    ASSERT_EQ(SDL_JoystickDetachVirtual(0), 0);
    if (!c.replug_before_poll) {
      EXPECT_EQ(device_->Poll(), DIERR_INPUTLOST);
      EXPECT_EQ(device_->Acquire(), DIERR_INPUTLOST);  // neither the one beside it nor the later one
    }
    SDL_Joystick* again = attach("pad");
    // Button 3 marks the returned pad and button 5 the two others, so the final state tells which
    // one was acquired.
    ASSERT_EQ(SDL_JoystickSetVirtualButton(again, 3, SDL_PRESSED), 0);
    for (SDL_Joystick* other : {beside, plugged_later}) {
      ASSERT_EQ(SDL_JoystickSetVirtualButton(other, 5, SDL_PRESSED), 0);
    }
    if (c.replug_before_poll) {
      // The loss must be reported even though a pad of the same model is already back; only the
      // Acquire that follows may take it.
      EXPECT_EQ(device_->Poll(), DIERR_INPUTLOST);
    }
    ASSERT_EQ(device_->Acquire(), DI_OK);
    const DIJOYSTATE2 s = read();
    EXPECT_EQ(s.rgbButtons[3], 0x80);
    EXPECT_EQ(s.rgbButtons[5], 0x00);

    device_->Release();
    // Cleared so that TearDown does not release the device a second time if the next round stops
    // early.
    device_ = nullptr;
    for (SDL_Joystick* j : {pad, beside, plugged_later, again}) {
      SDL_JoystickClose(j);
      // Taken out of the list because TearDown closes whatever is still in it.
      pads_.erase(std::find(pads_.begin(), pads_.end(), j));
    }
    // Three pads are still attached here. Index 0 is detached each time because the remaining ones
    // move down, and the next round needs its own first pad at index 0.
    for (int n = SDL_NumJoysticks(); n > 0; --n) {
      ASSERT_EQ(SDL_JoystickDetachVirtual(0), 0);
    }
  }
}

}  // namespace
