#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/dinput/dinput.h"

namespace {

constexpr int kAxes = 8;
constexpr int kHats = 4;
constexpr int kButtons = 128;
constexpr DWORD kCentred = 0xFFFFFFFF;

// Where SDL axis n lands in DIJOYSTATE2: X, Y, Z, X rotation, Y rotation, Z rotation, two sliders.
constexpr DWORD kAxisOffset[kAxes] = {0, 4, 8, 12, 16, 20, 24, 28};
constexpr const char* kAxisName[kAxes] = {"X Axis",     "Y Axis",     "Z Axis", "X Rotation",
                                          "Y Rotation", "Z Rotation", "Slider", "Slider"};

// SDL axis value (-32768..32767) onto min..max; exact for the default 0..65535 and for
// -32768..32767.
LONG scale_axis(Sint16 v, LONG min, LONG max) {
  // Widened to 64 bits because max - min can exceed a LONG, and the product below needs still more
  // room.
  const int64_t span = static_cast<int64_t>(max) - min;
  // Adding 32768 moves v to 0..65535, so the two ends land exactly on min and max. For v = 0 and
  // the range -1000..1000 this is -1000 + 32768 * 2000 / 65535 = -1000 + 1000 = 0.
  return static_cast<LONG>(min + (static_cast<int64_t>(v) + 32768) * span / 65535);
}

// SDL hat position as an angle in hundredths of a degree clockwise from up.
DWORD hat_angle(Uint8 hat) {
  switch (hat) {
    case SDL_HAT_UP:
      return 0;
    case SDL_HAT_RIGHTUP:
      return 4500;
    case SDL_HAT_RIGHT:
      return 9000;
    case SDL_HAT_RIGHTDOWN:
      return 13500;
    case SDL_HAT_DOWN:
      return 18000;
    case SDL_HAT_LEFTDOWN:
      return 22500;
    case SDL_HAT_LEFT:
      return 27000;
    case SDL_HAT_LEFTUP:
      return 31500;
    // Catches the centred position and any bit combination not listed above.
    default:
      return kCentred;
  }
}

}  // namespace

// SDL joystick type -> DirectInput type code:
//   game controller, arcade pad                  -> DI8DEVTYPE_GAMEPAD
//   wheel                                        -> DI8DEVTYPE_DRIVING
//   flight stick, throttle                       -> DI8DEVTYPE_FLIGHT
//   dance pad, guitar, drum kit                  -> DI8DEVTYPE_SUPPLEMENTAL
//   arcade stick, unknown (generic HID joystick) -> DI8DEVTYPE_JOYSTICK
DWORD dinput_type_of_sdl(int sdl_type) {
  switch (sdl_type) {
    case SDL_JOYSTICK_TYPE_GAMECONTROLLER:
    case SDL_JOYSTICK_TYPE_ARCADE_PAD:
      return DI8DEVTYPE_GAMEPAD;
    case SDL_JOYSTICK_TYPE_WHEEL:
      return DI8DEVTYPE_DRIVING;
    case SDL_JOYSTICK_TYPE_FLIGHT_STICK:
    case SDL_JOYSTICK_TYPE_THROTTLE:
      return DI8DEVTYPE_FLIGHT;
    case SDL_JOYSTICK_TYPE_DANCE_PAD:
    case SDL_JOYSTICK_TYPE_GUITAR:
    case SDL_JOYSTICK_TYPE_DRUM_KIT:
      return DI8DEVTYPE_SUPPLEMENTAL;
    default:
      return DI8DEVTYPE_JOYSTICK;
  }
}

IDirectInputDevice8A::IDirectInputDevice8A(_SDL_Joystick* joystick, DWORD dev_type)
    : joystick_(joystick), dev_type_(dev_type) {
  SDL_InitSubSystem(SDL_INIT_JOYSTICK);  // keeps the joystick usable after the input object is gone
  for (AxisRange& r : ranges_) r = AxisRange{0, 65535};
  const SDL_JoystickGUID guid = SDL_JoystickGetGUID(joystick_);
  static_assert(sizeof(guid.data) == sizeof(sdl_guid_));
  std::memcpy(sdl_guid_, guid.data, sizeof(sdl_guid_));
  attached();
}

IDirectInputDevice8A::~IDirectInputDevice8A() {
  // The joystick is closed before the subsystem reference goes, since dropping the last reference
  // shuts the subsystem down.
  SDL_JoystickClose(joystick_);
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

ULONG IDirectInputDevice8A::AddRef() { return ++refs_; }

ULONG IDirectInputDevice8A::Release() {
  const ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

// SDL numbers joysticks in the order they appear and never reuses a number, so the newest one
// listed while this controller is attached marks every joystick that was there beside it.
// The list is read before the controller is checked: whatever it holds was there alongside it.
bool IDirectInputDevice8A::attached() {
  SDL_JoystickID newest = -1;
  const int count = SDL_NumJoysticks();
  for (int i = 0; i < count; ++i) newest = std::max(newest, SDL_JoystickGetDeviceInstanceID(i));
  if (SDL_JoystickGetAttached(joystick_) != SDL_TRUE) return false;
  newest_alongside_ = std::max(newest_alongside_, newest);
  return true;
}

DWORD IDirectInputDevice8A::axis_count() const {
  // The cap of 8 keeps indexes inside ranges_, kAxisOffset and kAxisName; a negative error result
  // from SDL becomes 0 instead of a huge DWORD.
  return static_cast<DWORD>(std::clamp(SDL_JoystickNumAxes(joystick_), 0, kAxes));
}

HRESULT IDirectInputDevice8A::GetCapabilities(DIDEVCAPS* caps) {
  // The caller must fill in dwSize beforehand; it is checked before the struct is overwritten.
  if (caps == nullptr || caps->dwSize != sizeof(DIDEVCAPS)) return DIERR_INVALIDPARAM;
  *caps = DIDEVCAPS{};
  caps->dwSize = sizeof(DIDEVCAPS);
  caps->dwFlags = attached() ? DIDC_ATTACHED : 0;
  caps->dwDevType = dev_type_;
  caps->dwAxes = axis_count();
  caps->dwButtons = static_cast<DWORD>(std::clamp(SDL_JoystickNumButtons(joystick_), 0, kButtons));
  caps->dwPOVs = static_cast<DWORD>(std::clamp(SDL_JoystickNumHats(joystick_), 0, kHats));
  return DI_OK;
}

HRESULT IDirectInputDevice8A::SetDataFormat(const DIDATAFORMAT* format) {
  // The address is compared, not the contents, so null and even a copy with equal fields are
  // refused.
  if (format != &c_dfDIJoystick2) return DIERR_INVALIDPARAM;
  if (acquired_) return DIERR_ACQUIRED;
  format_set_ = true;
  return DI_OK;
}

HRESULT IDirectInputDevice8A::SetCooperativeLevel(HWND window, DWORD flags) {
  if (window == nullptr) return E_HANDLE;
  const DWORD access = flags & (DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE);
  const DWORD focus = flags & (DISCL_FOREGROUND | DISCL_BACKGROUND);
  // Exactly one flag of each pair is required. DISCL_EXCLUSIVE | DISCL_BACKGROUND is 9, which
  // splits into access 1 and focus 8 and passes; neither or both flags of a pair fail.
  if (access == 0 || access == (DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE)) return DIERR_INVALIDPARAM;
  if (focus == 0 || focus == (DISCL_FOREGROUND | DISCL_BACKGROUND)) return DIERR_INVALIDPARAM;
  // Background access: the joystick keeps reporting while another window has the focus.
  if (focus == DISCL_BACKGROUND) SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  return DI_OK;
}

HRESULT IDirectInputDevice8A::EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKA callback, void* ref, DWORD flags) {
  if (callback == nullptr) return DIERR_INVALIDPARAM;
  // Axes are the only objects offered; a request that leaves them out enumerates nothing.
  if (flags != 0 && (flags & DIDFT_AXIS) == 0) return DI_OK;
  const DWORD n = axis_count();
  for (DWORD i = 0; i < n; ++i) {
    DIDEVICEOBJECTINSTANCEA obj{};
    obj.dwSize = sizeof(obj);
    obj.dwOfs = kAxisOffset[i];
    // The axis number sits above the low type byte, so axis 3 gives 0x302. SetProperty accepts
    // this value as dwObj with DIPH_BYID.
    obj.dwType = DIDFT_ABSAXIS | DIDFT_MAKEINSTANCE(i);
    std::snprintf(obj.tszName, sizeof(obj.tszName), "%s", kAxisName[i]);
    if (callback(&obj, ref) == DIENUM_STOP) break;
  }
  return DI_OK;
}

HRESULT IDirectInputDevice8A::SetProperty(DWORD property, const DIPROPHEADER* header) {
  if (header == nullptr || header->dwHeaderSize != sizeof(DIPROPHEADER)) return DIERR_INVALIDPARAM;
  switch (property) {
    // A range may change while the device is acquired and takes effect at the next GetDeviceState;
    // the other two properties are refused then.
    case DIPROP_RANGE: {
      if (header->dwSize != sizeof(DIPROPRANGE)) return DIERR_INVALIDPARAM;
      // The header is the first member of DIPROPRANGE and dwSize has just been matched, so the
      // pointer can be read as the larger struct.
      const auto* range = reinterpret_cast<const DIPROPRANGE*>(header);
      if (range->lMin >= range->lMax) return DIERR_INVALIDPARAM;
      const AxisRange r{range->lMin, range->lMax};
      if (header->dwHow == DIPH_DEVICE && header->dwObj == 0) {
        for (AxisRange& a : ranges_) a = r;
        return DI_OK;
      }
      if (header->dwHow != DIPH_BYID) return DIERR_INVALIDPARAM;
      // A dwObj of 0x302 gives 3, which selects ranges_[3]. The test against axis_count below also
      // keeps the index inside the array.
      const DWORD inst = DIDFT_GETINSTANCE(header->dwObj);
      if ((header->dwObj & DIDFT_AXIS) == 0 || inst >= axis_count()) return DIERR_OBJECTNOTFOUND;
      ranges_[inst] = r;
      return DI_OK;
    }
    case DIPROP_AXISMODE:
    case DIPROP_BUFFERSIZE: {
      if (header->dwSize != sizeof(DIPROPDWORD)) return DIERR_INVALIDPARAM;
      if (header->dwHow != DIPH_DEVICE || header->dwObj != 0) return DIERR_INVALIDPARAM;
      if (acquired_) return DIERR_ACQUIRED;
      const DWORD value = reinterpret_cast<const DIPROPDWORD*>(header)->dwData;
      if (property == DIPROP_BUFFERSIZE) {
        buffer_size_ = value;
        return DI_OK;
      }
      if (value == DIPROPAXISMODE_ABS) return DI_OK;
      return value == DIPROPAXISMODE_REL ? DIERR_UNSUPPORTED : DIERR_INVALIDPARAM;
    }
    default:
      return DIERR_UNSUPPORTED;
  }
}

HRESULT IDirectInputDevice8A::Acquire() {
  if (!format_set_) return DIERR_INVALIDPARAM;
  if (!attached()) {
    acquired_ = false;
    // A controller plugged in again comes back under a new SDL instance: take one of the same
    // model (GUID) that appeared after the loss. Others of that model were attached beside it.
    SDL_JoystickUpdate();
    const int count = SDL_NumJoysticks();
    SDL_Joystick* again = nullptr;
    for (int i = 0; i < count && again == nullptr; ++i) {
      if (SDL_JoystickGetDeviceInstanceID(i) <= newest_alongside_) continue;
      const SDL_JoystickGUID guid = SDL_JoystickGetDeviceGUID(i);
      if (std::memcmp(guid.data, sdl_guid_, sizeof(sdl_guid_)) == 0) again = SDL_JoystickOpen(i);
    }
    if (again == nullptr) return DIERR_INPUTLOST;
    SDL_JoystickClose(joystick_);
    joystick_ = again;
  }
  if (acquired_) return DI_NOEFFECT;
  acquired_ = true;
  return DI_OK;
}

HRESULT IDirectInputDevice8A::Unacquire() {
  if (!acquired_) return DI_NOEFFECT;
  acquired_ = false;
  return DI_OK;
}

HRESULT IDirectInputDevice8A::Poll() {
  if (!acquired_) return DIERR_NOTACQUIRED;
  SDL_JoystickUpdate();
  if (!attached()) {
    // The loss is reported once: further Poll calls return DIERR_NOTACQUIRED until Acquire
    // succeeds.
    acquired_ = false;
    return DIERR_INPUTLOST;
  }
  return DI_OK;
}

HRESULT IDirectInputDevice8A::GetDeviceState(DWORD size, void* data) {
  if (data == nullptr || size != sizeof(DIJOYSTATE2)) return DIERR_INVALIDPARAM;
  if (!acquired_) return DIERR_NOTACQUIRED;
  if (!attached()) {
    acquired_ = false;
    return DIERR_INPUTLOST;
  }
  // Filled locally from zero and copied out at the end, so missing axes and buttons read 0 and a
  // failed call leaves the caller's buffer untouched.
  DIJOYSTATE2 state{};
  // The order must match kAxisOffset, since EnumObjects reports those offsets for the same axis
  // numbers.
  LONG* const axes[kAxes] = {&state.lX,  &state.lY,  &state.lZ,           &state.lRx,
                             &state.lRy, &state.lRz, &state.rglSlider[0], &state.rglSlider[1]};
  const int naxes = static_cast<int>(axis_count());
  for (int i = 0; i < naxes; ++i) {
    *axes[i] = scale_axis(SDL_JoystickGetAxis(joystick_, i), ranges_[i].min, ranges_[i].max);
  }
  const int nhats = std::clamp(SDL_JoystickNumHats(joystick_), 0, kHats);
  // Runs over all four entries, not just the hats present, because a leftover 0 would read as up.
  for (int i = 0; i < kHats; ++i) {
    state.rgdwPOV[i] = i < nhats ? hat_angle(SDL_JoystickGetHat(joystick_, i)) : kCentred;
  }
  const int nbuttons = std::clamp(SDL_JoystickNumButtons(joystick_), 0, kButtons);
  for (int i = 0; i < nbuttons; ++i) {
    state.rgbButtons[i] = SDL_JoystickGetButton(joystick_, i) != 0 ? 0x80 : 0;
  }
  std::memcpy(data, &state, sizeof(state));
  return DI_OK;
}
