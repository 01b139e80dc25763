/*
 * Creates the input object, lists SDL's joysticks to a callback and opens the one whose identifier
 * is handed back. EnumDevices packs an SDL instance id into a GUID; CreateDevice checks the GUID's
 * fixed fields, then searches the current SDL list for that id, so the identifier still works
 * after device indexes shift. The input object holds one reference on the joystick subsystem until
 * its destructor runs.
 */
#include "platform/dinput/dinput.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

const GUID IID_IDirectInput8A = {
    0xBF798030, 0x483A, 0x4DA2, {0xAA, 0x99, 0x5D, 0x64, 0xED, 0x36, 0x97, 0x00}};

// The count of 164 matches the members of DIJOYSTATE2: 32 LONG values, 4 hat values and 128 button
// bytes.
const DIDATAFORMAT c_dfDIJoystick2 = {sizeof(DIDATAFORMAT), 16, DIDF_ABSAXIS, sizeof(DIJOYSTATE2), 164};

namespace {

// The instance identifier names the SDL joystick instance; the other fields mark it as ours.
GUID instance_guid(SDL_JoystickID id) {
  return GUID{static_cast<DWORD>(id), 0x4A50, 0x4144, {'S', 'D', 'L', 'J', 'O', 'Y', 0, 0}};
}

// Data1 differs per controller, so it is left out of the comparison and the 0 is only a filler.
bool is_instance_guid(REFGUID g) {
  const GUID mark = instance_guid(0);
  return g.Data2 == mark.Data2 && g.Data3 == mark.Data3 && std::memcmp(g.Data4, mark.Data4, 8) == 0;
}

}  // namespace

HRESULT DirectInput8Create(HINSTANCE, DWORD version, REFIID riid, void** out, void* outer) {
  if (out == nullptr) return DIERR_INVALIDPARAM;
  *out = nullptr;
  if (outer != nullptr || version != DIRECTINPUT_VERSION) return DIERR_INVALIDPARAM;
  if (std::memcmp(&riid, &IID_IDirectInput8A, sizeof(GUID)) != 0) return DIERR_NOINTERFACE;
  // The checks above come first so that a refused call takes no subsystem reference.
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return DIERR_NOTINITIALIZED;
  *out = new IDirectInput8A();
  return DI_OK;
}

IDirectInput8A::IDirectInput8A() = default;

IDirectInput8A::~IDirectInput8A() { SDL_QuitSubSystem(SDL_INIT_JOYSTICK); }

ULONG IDirectInput8A::AddRef() { return ++refs_; }

ULONG IDirectInput8A::Release() {
  const ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

HRESULT IDirectInput8A::EnumDevices(DWORD dev_type, LPDIENUMDEVICESCALLBACKA callback, void* ref, DWORD) {
  if (callback == nullptr) return DIERR_INVALIDPARAM;
  // SDL lists attached controllers only, so DIEDFL_ATTACHEDONLY changes nothing.
  if (dev_type != DI8DEVCLASS_GAMECTRL) return DI_OK;
  SDL_JoystickUpdate();  // picks up controllers plugged in since the last update
  const int count = SDL_NumJoysticks();
  for (int i = 0; i < count; ++i) {
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
    if (id < 0) continue;
    DIDEVICEINSTANCEA inst{};
    inst.dwSize = sizeof(inst);
    inst.guidInstance = instance_guid(id);
    inst.dwDevType = dinput_type_of_sdl(SDL_JoystickGetDeviceType(i));
    const char* name = SDL_JoystickNameForIndex(i);
    std::snprintf(inst.tszInstanceName, sizeof(inst.tszInstanceName), "%s", name != nullptr ? name : "");
    std::snprintf(inst.tszProductName, sizeof(inst.tszProductName), "%s", name != nullptr ? name : "");
    // inst lives only for this loop pass, so a callback that opens the device later must copy
    // guidInstance.
    if (callback(&inst, ref) == DIENUM_STOP) break;
  }
  return DI_OK;
}

HRESULT IDirectInput8A::CreateDevice(REFGUID instance, LPDIRECTINPUTDEVICE8A* device, void* outer) {
  if (device == nullptr) return DIERR_INVALIDPARAM;
  *device = nullptr;
  if (outer != nullptr) return DIERR_INVALIDPARAM;
  if (!is_instance_guid(instance)) return DIERR_DEVICENOTREG;
  const int count = SDL_NumJoysticks();
  for (int i = 0; i < count; ++i) {
    if (SDL_JoystickGetDeviceInstanceID(i) != static_cast<SDL_JoystickID>(instance.Data1)) continue;
    // The device object takes over this handle and closes it in its destructor.
    SDL_Joystick* joystick = SDL_JoystickOpen(i);
    if (joystick == nullptr) return DIERR_DEVICENOTREG;
    *device = new IDirectInputDevice8A(joystick, dinput_type_of_sdl(SDL_JoystickGetType(joystick)));
    return DI_OK;
  }
  return DIERR_DEVICENOTREG;
}
