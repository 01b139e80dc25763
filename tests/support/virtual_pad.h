// Attaches one of SDL's virtual joysticks, as the game-pad tests use in place of hardware.
#pragma once

#include <SDL.h>

namespace kavo::test {

// Attaches a virtual controller and opens a handle to set its values; null (with SDL's error)
// when SDL refuses.
inline SDL_Joystick* attach_virtual_pad(const char* name, SDL_JoystickType type, int axes, int buttons,
                                        int hats) {
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = static_cast<Uint16>(type);
  desc.naxes = static_cast<Uint16>(axes);
  desc.nbuttons = static_cast<Uint16>(buttons);
  desc.nhats = static_cast<Uint16>(hats);
  desc.name = name;
  const int index = SDL_JoystickAttachVirtualEx(&desc);
  return index < 0 ? nullptr : SDL_JoystickOpen(index);
}

}  // namespace kavo::test
