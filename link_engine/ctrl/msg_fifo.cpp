/*
 * Keeps messages in a ring of fixed slots: Put copies in at write_index and signals arrivals, Get
 * waits on that semaphore and copies out at read_index. Both touch the indexes and the slots only
 * under queue_lock.
 */
#include "msg_fifo.h"

#include <cstring>
#include <mutex>

MsgFifo::MsgFifo() = default;

MsgFifo::~MsgFifo() = default;

int MsgFifo::Put(const void* src, int len) {
  if (len > kFifoMsgMax) len = kFifoMsgMax;
  if (len < 0 || src == nullptr) len = 0;
  std::lock_guard<kavo::Mutex> hold(queue_lock);
  int32_t n = msg_count.load(std::memory_order_relaxed);
  if (n == kFifoSlots) return 0;
  if (len > 0) std::memcpy(slots[write_index], src, static_cast<size_t>(len));
  lengths[write_index] = len;
  write_index = (write_index + 1) % kFifoSlots;
  msg_count.store(n + 1);
  arrivals.release();
  return len;
}

// A negative timeout_ms waits without limit.
int MsgFifo::Get(void* dst, int timeout_ms) {
  // Wait before taking the lock, so that a waiting taker never blocks a putter.
  arrivals.wait(timeout_ms < 0 ? kInfinite : timeout_ms);
  std::lock_guard<kavo::Mutex> hold(queue_lock);
  int32_t count = msg_count.load(std::memory_order_relaxed);
  // The count decides, not the outcome of the wait: after a timeout, a message that arrived just
  // before the lock is still taken.
  if (count == 0) return 0;
  int n = lengths[read_index];
  if (n > 0) std::memcpy(dst, slots[read_index], static_cast<size_t>(n));
  lengths[read_index] = 0;
  read_index = (read_index + 1) % kFifoSlots;
  msg_count.store(count - 1);
  return n;
}

int MsgFifo::PeekKind() {
  std::lock_guard<kavo::Mutex> hold(queue_lock);
  if (msg_count.load(std::memory_order_relaxed) == 0) return 0;
  return lengths[read_index] > 0 ? slots[read_index][2] : 0;
}
