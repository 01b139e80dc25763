// What the message loop waits on for the input of a video driver (window layer internal).
#pragma once

struct SDL_Window;

struct InputWait {
  // The loop may wait in poll(2): on fd when it is not -1 (the display's connection), else on its
  // own wake-up alone (a driver whose events all come from calls of the loop's thread).
  bool direct = false;
  int fd = -1;
};

// For the driver of window; not direct for a driver that needs SDL's own wait.
InputWait input_wait_of(SDL_Window* window);
