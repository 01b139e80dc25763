// Bounded, thread-safe first-in-first-out store of fixed-size records.
//
// Any number of producers call Put; one consumer calls Get. All storage is part of the object,
// so storing and taking a record allocate nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "platform/sync/sync.h"

template <int Capacity, int SlotSize>
class PacketQueue {
  static_assert(Capacity > 0 && SlotSize > 0);

 public:
  static constexpr int capacity = Capacity;
  static constexpr int slot_size = SlotSize;

  PacketQueue() : arrivals_(0, Capacity) {
    std::memset(slots_, 0, sizeof(slots_));
    std::memset(lengths_, 0, sizeof(lengths_));
  }
  PacketQueue(const PacketQueue&) = delete;  // owns its lock and semaphore
  PacketQueue& operator=(const PacketQueue&) = delete;

  // Stores one record of len bytes (cut to slot_size; a negative length, taken unsigned,
  // becomes slot_size). Returns the bytes stored, or 0 when the queue was full.
  int32_t Put(const void* src, int32_t len) {
    uint32_t n = static_cast<uint32_t>(len);
    if (n > static_cast<uint32_t>(SlotSize)) n = SlotSize;
    std::lock_guard<kavo::Mutex> hold(mutex_);
    int32_t stored = count_.load(std::memory_order_relaxed);
    if (stored >= Capacity) return 0;
    if (n > 0) std::memcpy(slots_[tail_], src, n);
    lengths_[tail_] = static_cast<int32_t>(n);
    tail_ = (tail_ + 1) % Capacity;
    count_.store(stored + 1, std::memory_order_release);
    arrivals_.release();
    return static_cast<int32_t>(n);
  }

  // Waits up to wait_ms for a record, then takes the oldest into dst (bytes of dst beyond the
  // record's length stay as they were). Returns its length, or 0 when none was taken.
  int32_t Get(void* dst, int32_t wait_ms) {
    // Only a wait: the decision is made by count under the lock.
    arrivals_.wait(wait_ms);
    std::lock_guard<kavo::Mutex> hold(mutex_);
    int32_t stored = count_.load(std::memory_order_relaxed);
    if (stored <= 0) return 0;
    int32_t len = lengths_[head_];
    if (len > 0) std::memcpy(dst, slots_[head_], static_cast<size_t>(len));
    lengths_[head_] = 0;
    head_ = (head_ + 1) % Capacity;
    count_.store(stored - 1, std::memory_order_release);
    return len;
  }

  // Records stored, read without the lock: a hint whether Get is worth calling. With one
  // consumer it can only be too low, never too high.
  int32_t count() const { return count_.load(std::memory_order_acquire); }

  // Slot indices, for tests.
  int32_t head() {
    std::lock_guard<kavo::Mutex> hold(mutex_);
    return head_;
  }
  int32_t tail() {
    std::lock_guard<kavo::Mutex> hold(mutex_);
    return tail_;
  }

 private:
  kavo::Mutex mutex_;
  kavo::Semaphore arrivals_;
  uint8_t slots_[Capacity][SlotSize];
  int32_t lengths_[Capacity];
  int32_t head_ = 0;
  int32_t tail_ = 0;
  std::atomic<int32_t> count_{0};
};
