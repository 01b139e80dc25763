// SIGINT and SIGTERM while the window layer has windows (window layer internal).
//
// SDL installs no handler of its own (start_video turns them off). While a window exists, each of
// the two signals whose disposition was the default has the layer's handler, which notes the
// signal and writes the loop's wake-up, from whichever thread takes it; the loop then closes every
// window. A disposition that the program set, before or meanwhile, is never replaced, and the
// handler calls no other. When the last window is destroyed, a signal whose handler is still the
// layer's gets its default back; a signal taken after SDL's video ended under a window puts the
// default back and acts as it.
#pragma once

// Installs the handler for each of the two signals at its default (nothing while installed).
// wake_fd is the loop's eventfd (-1: none).
void take_quit_signals(int wake_fd);

// Puts the default back for each signal whose handler is still the layer's.
void give_back_quit_signals();

// Whether a signal came to the handler since the last call; clears the note.
bool quit_signal_taken();
