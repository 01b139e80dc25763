// Wakes the message loop for a termination signal taken on any thread (window layer internal).
//
// SDL's handler of SIGINT and SIGTERM only marks the signal; SDL_QUIT is made at the next pump.
// A signal taken by a thread other than the one waiting in poll(2) does not cut that wait short,
// so the handler in force is wrapped: the wrapper runs it, then notes the signal and writes the
// loop's wake-up, and the loop pumps.
#pragma once

// Wraps the handlers of SIGINT and SIGTERM that are in force (once per process; a signal left
// at its default or ignored is not touched). wake_fd is the loop's eventfd.
void wake_on_quit_signals(int wake_fd);

// Whether a wrapped signal came since the last call; clears the note.
bool quit_signal_taken();
