#include "platform/window/quit_signal.h"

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

// Written before the wrapper is installed, read only by it.
struct sigaction g_wrapped[kSignalCount];
struct sigaction g_wrapper[kSignalCount];
std::atomic<int> g_wake_fd{-1};
std::atomic<bool> g_taken{false};

void on_signal(int sig, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  const int i = sig == SIGINT ? 0 : 1;
  const struct sigaction& wrapped = g_wrapped[i];
  if ((wrapped.sa_flags & SA_SIGINFO) != 0) {
    wrapped.sa_sigaction(sig, info, context);
  } else {
    wrapped.sa_handler(sig);
  }
  // SDL's handler installs itself again with signal(2): the wrapper goes back in front of it. (A
  // signal that another thread takes between the two calls is seen at the loop's next pump.)
  struct sigaction now {};
  if (sigaction(sig, nullptr, &now) == 0 && now.sa_handler == wrapped.sa_handler)
    sigaction(sig, &g_wrapper[i], nullptr);
  g_taken.store(true);
  const uint64_t one = 1;
  const int fd = g_wake_fd.load();
  if (fd >= 0) {
    // A write that fails finds the counter full, which wakes the loop as well.
    [[maybe_unused]] const ssize_t written = write(fd, &one, sizeof one);
  }
  errno = saved_errno;
}

}  // namespace

void wake_on_quit_signals(int wake_fd) {
  static bool wrapped = false;
  if (wrapped || wake_fd < 0) return;
  wrapped = true;
  g_wake_fd.store(wake_fd);
  for (int i = 0; i < kSignalCount; ++i) {
    struct sigaction& old = g_wrapped[i];
    if (sigaction(kSignals[i], nullptr, &old) != 0) continue;
    if ((old.sa_flags & SA_SIGINFO) == 0 && (old.sa_handler == SIG_DFL || old.sa_handler == SIG_IGN))
      continue;
    g_wrapper[i] = old;
    g_wrapper[i].sa_flags |= SA_SIGINFO;
    g_wrapper[i].sa_sigaction = on_signal;
    sigaction(kSignals[i], &g_wrapper[i], nullptr);
  }
}

bool quit_signal_taken() { return g_taken.exchange(false); }
