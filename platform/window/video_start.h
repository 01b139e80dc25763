// Starts SDL's video for the window layer (window layer internal).
#pragma once

// Starts SDL's video subsystem unless it runs already; false when no video driver starts. SDL
// falls back to a driver without a display (offscreen, dummy) when it finds none; such a driver
// is kept only when SDL_VIDEODRIVER names it (tests, headless tools), else video is stopped
// again, true is returned, and no window can be created: a program without a display fails
// instead of running unseen.
bool start_video();
