#include "platform/window/quit_signal.h"

#include <SDL.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM};
constexpr int kSignalCount = 2;

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the handler uses only lock-free atomics");

// Per signal: the layer installed its handler and has not given the signal back yet.
std::atomic<bool> g_installed[kSignalCount];
std::atomic<int> g_wake_fd{-1};
std::atomic<bool> g_taken{false};

void on_signal(int sig);

// Puts the default back for signal i when the handler is still in force there; true when it did.
// Only the caller that clears the flag looks.
bool give_back(int i) {
  if (!g_installed[i].exchange(false)) return false;
  struct sigaction now {};
  if (sigaction(kSignals[i], nullptr, &now) != 0 || (now.sa_flags & SA_SIGINFO) != 0 ||
      now.sa_handler != on_signal)
    return false;
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  return sigaction(kSignals[i], &standard, nullptr) == 0;
}

void on_signal(int sig) {
  const int saved_errno = errno;
  const int i = sig == SIGINT ? 0 : 1;
  if (!g_installed[i].load()) {
    // Called by a handler that the program put in its place and that calls the one it found:
    // the signal is the program's now.
  } else if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
    // SDL's video ended under a window: the default again, and the signal once more for it (held
    // until this handler returns).
    if (give_back(i)) raise(sig);
  } else {
    g_taken.store(true);
    const uint64_t one = 1;
    const int fd = g_wake_fd.load();
    if (fd >= 0) {
      // A write that fails finds the counter full, which wakes the loop as well.
      [[maybe_unused]] const ssize_t written = write(fd, &one, sizeof one);
    }
  }
  errno = saved_errno;
}

}  // namespace

void take_quit_signals(int wake_fd) {
  g_wake_fd.store(wake_fd);
  for (int i = 0; i < kSignalCount; ++i) {
    if (g_installed[i].load()) continue;
    struct sigaction now {};
    if (sigaction(kSignals[i], nullptr, &now) != 0) continue;
    // A handler of the program's own, or an ignored signal, stays as it is.
    if ((now.sa_flags & SA_SIGINFO) != 0 || now.sa_handler != SIG_DFL) continue;
    struct sigaction mine {};
    mine.sa_handler = on_signal;
    sigemptyset(&mine.sa_mask);
    mine.sa_flags = SA_RESTART;
    g_installed[i].store(true);
    if (sigaction(kSignals[i], &mine, nullptr) != 0) g_installed[i].store(false);
  }
}

void give_back_quit_signals() {
  for (int i = 0; i < kSignalCount; ++i) give_back(i);
}

bool quit_signal_taken() { return g_taken.exchange(false); }
