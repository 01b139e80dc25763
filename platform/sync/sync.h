// Threads and synchronisation layer.
//
// Porting from Windows:
//   CreateMutex / WaitForSingleObject(mutex) / ReleaseMutex -> kavo::Mutex (std::mutex)
//   CreateSemaphore(initial, max) / ReleaseSemaphore       -> kavo::Semaphore (mutex + condition variable)
//   WaitForSingleObject(semaphore, ms)                      -> Semaphore::wait(ms): true when a count was
//   taken CreateThread / WaitForSingleObject(thread, INFINITE)   -> kavo::Thread (std::thread, joined)
//   Sleep(ms)                                              -> Sleep (std::this_thread::sleep_for)
//
// Differences on Linux: a semaphore release that would pass the maximum count has no effect and
// reports false, as on Windows; waits use the steady clock, so they are not shortened or
// lengthened by changes of the wall-clock time.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

// Timed waits take milliseconds: 0 does not wait, kInfinite (-1) waits without limit.
constexpr int kInfinite = -1;

void Sleep(uint32_t ms);

namespace kavo {

// A plain non-recursive mutex (the system's mutexes are always taken without a time-out).
class Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;  // owns a kernel-level lock
  Mutex& operator=(const Mutex&) = delete;

  void lock() { m_.lock(); }
  void unlock() { m_.unlock(); }
  bool try_lock() { return m_.try_lock(); }

 private:
  std::mutex m_;
};

// A counting semaphore with an initial and a maximum count.
class Semaphore {
 public:
  Semaphore(int initial, int maximum);
  Semaphore(const Semaphore&) = delete;  // waiters hold references to it
  Semaphore& operator=(const Semaphore&) = delete;

  // Takes one count, waiting up to timeout_ms (0: no wait, kInfinite: no limit).
  // Returns true when a count was taken, false on time-out.
  bool wait(int timeout_ms);

  // Adds n counts. When the count would pass the maximum, nothing changes and the result is false.
  bool release(int n = 1);

  // The current count: a snapshot, which another thread may change at once.
  int count() const;

 private:
  mutable std::mutex m_;
  std::condition_variable cv_;
  int count_;
  const int maximum_;
};

// A thread that is joined, never detached: its owner decides when it has ended.
class Thread {
 public:
  Thread() = default;
  Thread(const Thread&) = delete;  // owns a running thread
  Thread& operator=(const Thread&) = delete;
  ~Thread() { join(); }

  // Starts fn on a new thread; false if one is already running or the start failed.
  bool start(std::function<void()> fn);
  // Waits for the thread to end; does nothing if none was started or it was already joined.
  void join();
  bool running() const { return t_.joinable(); }

 private:
  std::thread t_;
};

}  // namespace kavo
