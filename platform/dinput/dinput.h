// DirectInput layer: the DirectInput 8 calls of the game-pad library over SDL2's joystick API.
//
// Porting from Windows:
//   DirectInput8Create          -> initialises SDL's joystick subsystem (reference-counted; the
//                                  instance handle is not used)
//   EnumDevices(GAMECTRL)       -> SDL's joysticks, in SDL's device order
//   guidInstance                -> Data1 carries the SDL joystick instance id
//   dwDevType                   -> the type code from SDL's joystick type (dinput_device.cpp);
//                                  no subtype and no HID flag
//   CreateDevice                -> SDL_JoystickOpen
//   SetDataFormat               -> only c_dfDIJoystick2 (absolute axes, DIJOYSTATE2)
//   SetCooperativeLevel         -> needs a window handle; exclusive background access allows SDL's
//                                  background joystick events. Linux has no exclusive hold: other
//                                  programs can still read the controller.
//   EnumObjects(DIDFT_AXIS)     -> SDL axes 0..7 as X, Y, Z, Rx, Ry, Rz, slider 0, slider 1
//   SetProperty                 -> DIPROP_RANGE (per axis or whole device), DIPROP_AXISMODE
//                                  (absolute only), DIPROP_BUFFERSIZE (kept; there is no buffered
//                                  read). Property ids are plain numbers, not GUID pointers.
//   Poll                        -> SDL_JoystickUpdate; GetDeviceState reads what it left
//   unplugged controller        -> DIERR_INPUTLOST from Poll, GetDeviceState and Acquire; Acquire
//                                  takes the controller again once SDL lists a joystick with the
//                                  same GUID (model) that appeared after the loss. Another of the
//                                  same model that was attached while this one was never stands
//                                  in; a different one of that model plugged in after the loss
//                                  is taken as this one.
//   Release                     -> reference counts as in COM; the last one frees the object
//
// Hats read as angles in hundredths of a degree clockwise from up, 0xFFFFFFFF when centred (SDL
// hats have eight positions). Buttons read 0x80 pressed, 0 released. Parts a controller lacks
// read 0 (axes, buttons) or centred (hats). One thread uses these objects.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/types/win_types.h"

struct _SDL_Joystick;

using HRESULT = LONG;
using ULONG = uint32_t;

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

constexpr HRESULT DI_OK = 0;
constexpr HRESULT DI_NOEFFECT = 1;  // S_FALSE: nothing to do (already acquired, not acquired)
constexpr HRESULT DIERR_INPUTLOST = static_cast<HRESULT>(0x8007001EU);
constexpr HRESULT DIERR_NOTACQUIRED = static_cast<HRESULT>(0x8007000CU);
constexpr HRESULT DIERR_INVALIDPARAM = static_cast<HRESULT>(0x80070057U);
constexpr HRESULT DIERR_NOINTERFACE = static_cast<HRESULT>(0x80004002U);
constexpr HRESULT DIERR_UNSUPPORTED = static_cast<HRESULT>(0x80004001U);
constexpr HRESULT DIERR_DEVICENOTREG = static_cast<HRESULT>(0x80040154U);
constexpr HRESULT DIERR_NOTINITIALIZED = static_cast<HRESULT>(0x80070015U);
constexpr HRESULT DIERR_OBJECTNOTFOUND = static_cast<HRESULT>(0x80070002U);
constexpr HRESULT DIERR_ACQUIRED = static_cast<HRESULT>(0x800700AAU);
constexpr HRESULT E_HANDLE = static_cast<HRESULT>(0x80070006U);

constexpr DWORD DIRECTINPUT_VERSION = 0x0800;

struct GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
};
using REFGUID = const GUID&;
using REFIID = const GUID&;

extern const GUID IID_IDirectInput8A;

// Enumeration.
constexpr DWORD DI8DEVCLASS_GAMECTRL = 4;
constexpr DWORD DIEDFL_ATTACHEDONLY = 0x00000001;
constexpr BOOL DIENUM_STOP = 0;
constexpr BOOL DIENUM_CONTINUE = 1;

// Device type codes.
constexpr DWORD DI8DEVTYPE_JOYSTICK = 0x14;
constexpr DWORD DI8DEVTYPE_GAMEPAD = 0x15;
constexpr DWORD DI8DEVTYPE_DRIVING = 0x16;
constexpr DWORD DI8DEVTYPE_FLIGHT = 0x17;
constexpr DWORD DI8DEVTYPE_SUPPLEMENTAL = 0x1C;

constexpr size_t MAX_PATH = 260;

struct DIDEVICEINSTANCEA {
  DWORD dwSize;
  GUID guidInstance;
  DWORD dwDevType;
  char tszInstanceName[MAX_PATH];
  char tszProductName[MAX_PATH];
};

// Capabilities.
constexpr DWORD DIDC_ATTACHED = 0x00000001;

struct DIDEVCAPS {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwDevType;
  DWORD dwAxes;
  DWORD dwButtons;
  DWORD dwPOVs;
  DWORD dwFFSamplePeriod;
  DWORD dwFFMinTimeResolution;
  DWORD dwFirmwareRevision;
  DWORD dwHardwareRevision;
  DWORD dwFFDriverVersion;
};
static_assert(sizeof(DIDEVCAPS) == 44);

// Objects.
constexpr DWORD DIDFT_RELAXIS = 0x00000001;
constexpr DWORD DIDFT_ABSAXIS = 0x00000002;
constexpr DWORD DIDFT_AXIS = DIDFT_RELAXIS | DIDFT_ABSAXIS;
constexpr DWORD DIDFT_MAKEINSTANCE(DWORD n) { return (n & 0xFFFF) << 8; }
constexpr DWORD DIDFT_GETINSTANCE(DWORD type) { return (type >> 8) & 0xFFFF; }

struct DIDEVICEOBJECTINSTANCEA {
  DWORD dwSize;
  DWORD dwOfs;   // offset of the value in DIJOYSTATE2
  DWORD dwType;  // DIDFT_ABSAXIS | DIDFT_MAKEINSTANCE(n)
  DWORD dwFlags;
  char tszName[MAX_PATH];
};

// Data format: the joystick-2 format is the only one.
constexpr DWORD DIDF_ABSAXIS = 0x00000001;

struct DIDATAFORMAT {
  DWORD dwSize;
  DWORD dwObjSize;
  DWORD dwFlags;
  DWORD dwDataSize;
  DWORD dwNumObjs;
};

struct DIJOYSTATE2 {
  LONG lX, lY, lZ;
  LONG lRx, lRy, lRz;
  LONG rglSlider[2];
  DWORD rgdwPOV[4];
  BYTE rgbButtons[128];
  LONG lVX, lVY, lVZ, lVRx, lVRy, lVRz;
  LONG rglVSlider[2];
  LONG lAX, lAY, lAZ, lARx, lARy, lARz;
  LONG rglASlider[2];
  LONG lFX, lFY, lFZ, lFRx, lFRy, lFRz;
  LONG rglFSlider[2];
};
static_assert(sizeof(DIJOYSTATE2) == 272);
static_assert(offsetof(DIJOYSTATE2, rglSlider) == 24);
static_assert(offsetof(DIJOYSTATE2, rgdwPOV) == 32);
static_assert(offsetof(DIJOYSTATE2, rgbButtons) == 48);
static_assert(offsetof(DIJOYSTATE2, lVX) == 176);

extern const DIDATAFORMAT c_dfDIJoystick2;

// Cooperative levels.
constexpr DWORD DISCL_EXCLUSIVE = 0x00000001;
constexpr DWORD DISCL_NONEXCLUSIVE = 0x00000002;
constexpr DWORD DISCL_FOREGROUND = 0x00000004;
constexpr DWORD DISCL_BACKGROUND = 0x00000008;

// Properties.
constexpr DWORD DIPROP_BUFFERSIZE = 1;
constexpr DWORD DIPROP_AXISMODE = 2;
constexpr DWORD DIPROP_RANGE = 4;
constexpr DWORD DIPH_DEVICE = 0;
constexpr DWORD DIPH_BYID = 2;
constexpr DWORD DIPROPAXISMODE_ABS = 0;
constexpr DWORD DIPROPAXISMODE_REL = 1;

struct DIPROPHEADER {
  DWORD dwSize;
  DWORD dwHeaderSize;
  DWORD dwObj;
  DWORD dwHow;
};

struct DIPROPDWORD {
  DIPROPHEADER diph;
  DWORD dwData;
};

struct DIPROPRANGE {
  DIPROPHEADER diph;
  LONG lMin;
  LONG lMax;
};

class IDirectInputDevice8A;
using LPDIRECTINPUTDEVICE8A = IDirectInputDevice8A*;
using LPDIENUMDEVICESCALLBACKA = BOOL (*)(const DIDEVICEINSTANCEA* instance, void* ref);
using LPDIENUMDEVICEOBJECTSCALLBACKA = BOOL (*)(const DIDEVICEOBJECTINSTANCEA* object, void* ref);

// The input object. Created by DirectInput8Create, freed by its last Release.
class IDirectInput8A {
 public:
  // Non-copyable: it holds a reference on SDL's joystick subsystem.
  IDirectInput8A(const IDirectInput8A&) = delete;
  IDirectInput8A& operator=(const IDirectInput8A&) = delete;

  HRESULT EnumDevices(DWORD dev_type, LPDIENUMDEVICESCALLBACKA callback, void* ref, DWORD flags);
  HRESULT CreateDevice(REFGUID instance, LPDIRECTINPUTDEVICE8A* device, void* outer);
  ULONG AddRef();
  ULONG Release();

 private:
  friend HRESULT DirectInput8Create(HINSTANCE, DWORD, REFIID, void**, void*);
  IDirectInput8A();
  ~IDirectInput8A();
  ULONG refs_ = 1;
};
using LPDIRECTINPUT8A = IDirectInput8A*;

// One opened controller. Created by CreateDevice, freed by its last Release.
class IDirectInputDevice8A {
 public:
  // Non-copyable: it owns an opened SDL joystick.
  IDirectInputDevice8A(const IDirectInputDevice8A&) = delete;
  IDirectInputDevice8A& operator=(const IDirectInputDevice8A&) = delete;

  HRESULT GetCapabilities(DIDEVCAPS* caps);
  HRESULT SetDataFormat(const DIDATAFORMAT* format);
  HRESULT SetCooperativeLevel(HWND window, DWORD flags);
  HRESULT EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKA callback, void* ref, DWORD flags);
  HRESULT SetProperty(DWORD property, const DIPROPHEADER* header);
  HRESULT Acquire();
  HRESULT Unacquire();
  HRESULT Poll();
  HRESULT GetDeviceState(DWORD size, void* data);
  ULONG AddRef();
  ULONG Release();

 private:
  friend class IDirectInput8A;
  IDirectInputDevice8A(_SDL_Joystick* joystick, DWORD dev_type);
  ~IDirectInputDevice8A();
  bool attached();
  DWORD axis_count() const;

  struct AxisRange {
    LONG min;
    LONG max;
  };

  ULONG refs_ = 1;
  _SDL_Joystick* joystick_;
  DWORD dev_type_;
  bool format_set_ = false;
  bool acquired_ = false;
  DWORD buffer_size_ = 0;
  AxisRange ranges_[8];
  BYTE sdl_guid_[16];              // its model: finds the controller again after it was unplugged
  int32_t newest_alongside_ = -1;  // newest SDL instance listed while it was attached
};

HRESULT DirectInput8Create(HINSTANCE instance, DWORD version, REFIID riid, void** out, void* outer);

// The DirectInput type code of an SDL joystick type (an SDL_JoystickType value).
DWORD dinput_type_of_sdl(int sdl_type);
