/*
 * Builds a counting semaphore from a mutex-guarded count and a condition variable that release
 * signals and wait sleeps on, plus a restartable thread wrapper.
 */
#include "platform/sync/sync.h"

#include <chrono>
#include <system_error>

void Sleep(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

namespace kavo {

Semaphore::Semaphore(int initial, int maximum) : count_(initial), maximum_(maximum) {}

bool Semaphore::wait(int timeout_ms) {
  std::unique_lock<std::mutex> lock(m_);
  if (count_ == 0) {
    if (timeout_ms == 0) return false;
    if (timeout_ms < 0) {
      cv_.wait(lock, [this] { return count_ > 0; });
    } else if (!cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] { return count_ > 0; })) {
      return false;
    }
  }
  --count_;
  return true;
}

bool Semaphore::release(int n) {
  if (n <= 0) return false;
  {
    std::lock_guard<std::mutex> lock(m_);
    // Subtracting n keeps count_ + n from overflowing: maximum 5, count 4, n 2 gives 4 > 3,
    // refused.
    if (count_ > maximum_ - n) return false;
    count_ += n;
  }
  if (n == 1) {
    cv_.notify_one();
  } else {
    // Several waiters may proceed; those finding no count left sleep again.
    cv_.notify_all();
  }
  return true;
}

int Semaphore::count() const {
  std::lock_guard<std::mutex> lock(m_);
  return count_;
}

bool Thread::start(std::function<void()> fn) {
  // A thread whose fn has ended stays joinable until join, so start still refuses.
  if (t_.joinable()) return false;
  try {
    t_ = std::thread(std::move(fn));
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void Thread::join() {
  if (t_.joinable() && t_.get_id() != std::this_thread::get_id()) t_.join();
}

}  // namespace kavo
