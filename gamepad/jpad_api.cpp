// The five exports of JPAD_11 over one process-wide controller.
#include <cstring>

#include "JPAD_11.h"
#include "gamepad/jpad_record.h"
#include "platform/dinput/dinput.h"

namespace {

constexpr size_t kNameMax = 255;  // characters kept of the instance name

// A lost controller reports lost input on every Acquire until it comes back, so the repeated
// Acquire after a failed Poll is bounded: ten attempts cost next to nothing on a 50 ms tick and
// more would not help, since nothing changes between two attempts in the same call.
constexpr int kAcquireAttempts = 10;

// Process-wide state; one thread calls the exports.
HINSTANCE g_instance = nullptr;
HWND g_window = nullptr;
LPDIRECTINPUT8A g_input = nullptr;
LPDIRECTINPUTDEVICE8A g_device = nullptr;
uint8_t g_initialised = 0;  // set once JPAD_init completed, never cleared
uint32_t g_type = 0;
char g_name[kNameMax + 1] = {};
DIDEVCAPS g_caps = {};

// Keeps at most kNameMax bytes of name, cut back so that no UTF-8 character is split.
void keep_name(const char* name) {
  size_t n = strnlen(name, kNameMax + 1);
  if (n > kNameMax) {
    n = kNameMax;
    while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
  }
  std::memcpy(g_name, name, n);
  g_name[n] = '\0';
}

BOOL enum_device(const DIDEVICEINSTANCEA* inst, void*) {
  if (FAILED(g_input->CreateDevice(inst->guidInstance, &g_device, nullptr))) return DIENUM_CONTINUE;
  g_type = inst->dwDevType;
  keep_name(inst->tszInstanceName);
  g_caps.dwSize = sizeof(DIDEVCAPS);
  if (SUCCEEDED(g_device->GetCapabilities(&g_caps))) return DIENUM_STOP;
  g_device->Release();
  g_device = nullptr;
  return DIENUM_CONTINUE;
}

BOOL enum_axis(const DIDEVICEOBJECTINSTANCEA* obj, void*) {
  DIPROPRANGE range{};
  range.diph.dwSize = sizeof(DIPROPRANGE);
  range.diph.dwHeaderSize = sizeof(DIPROPHEADER);
  range.diph.dwHow = DIPH_BYID;
  range.diph.dwObj = obj->dwType;
  range.lMin = -32768;
  range.lMax = 32767;
  if (FAILED(g_device->SetProperty(DIPROP_RANGE, &range.diph))) return DIENUM_STOP;
  return DIENUM_CONTINUE;
}

HRESULT set_device_dword(DWORD property, DWORD value) {
  DIPROPDWORD prop{};
  prop.diph.dwSize = sizeof(DIPROPDWORD);
  prop.diph.dwHeaderSize = sizeof(DIPROPHEADER);
  prop.diph.dwHow = DIPH_DEVICE;
  prop.diph.dwObj = 0;
  prop.dwData = value;
  return g_device->SetProperty(property, &prop.diph);
}

}  // namespace

extern "C" {

uint8_t JPAD_init(HINSTANCE instance, HWND window) {
  g_instance = instance;
  g_window = window;
  if (FAILED(DirectInput8Create(g_instance, DIRECTINPUT_VERSION, IID_IDirectInput8A,
                                reinterpret_cast<void**>(&g_input), nullptr))) {
    return 0;
  }
  if (FAILED(g_input->EnumDevices(DI8DEVCLASS_GAMECTRL, enum_device, nullptr, DIEDFL_ATTACHEDONLY))) return 0;
  if (g_device == nullptr) return 0;
  if (FAILED(g_device->SetDataFormat(&c_dfDIJoystick2))) return 0;
  if (FAILED(g_device->SetCooperativeLevel(g_window, DISCL_EXCLUSIVE | DISCL_BACKGROUND))) return 0;
  if (FAILED(g_device->EnumObjects(enum_axis, nullptr, DIDFT_AXIS))) return 0;
  if (FAILED(set_device_dword(DIPROP_AXISMODE, DIPROPAXISMODE_ABS))) return 0;
  if (FAILED(set_device_dword(DIPROP_BUFFERSIZE, 100))) return 0;
  g_initialised = 1;
  g_device->Acquire();
  return 1;
}

uint8_t JPAD_close(void) {
  if (g_device != nullptr) {
    g_device->Unacquire();
    g_device->Release();
    g_device = nullptr;
  }
  if (g_input != nullptr) {
    g_input->Release();
    g_input = nullptr;
  }
  return 1;
}

uint8_t JPAD_get(JPAD_DT_STR* data) {
  if (g_device == nullptr || g_initialised == 0) return 0;
  if (FAILED(g_device->Poll())) {
    HRESULT hr = g_device->Acquire();
    for (int i = 1; i < kAcquireAttempts && hr == DIERR_INPUTLOST; ++i) hr = g_device->Acquire();
  }
  DIJOYSTATE2 state;
  const HRESULT hr = g_device->GetDeviceState(sizeof(state), &state);
  if (FAILED(hr)) {
    if (hr == DIERR_INPUTLOST) g_device->Acquire();
    return 0;
  }
  jpad_fill_record(state, data);
  return 1;
}

uint32_t JPAD_get_type(void) { return g_type; }

uint8_t JPAD_get_name(char* name) {
  if (g_initialised != 0) std::memcpy(name, g_name, std::strlen(g_name) + 1);
  return g_initialised;
}

}  // extern "C"
