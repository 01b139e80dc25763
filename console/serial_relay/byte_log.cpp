/*
 * Keeps the newest entries in a ring: push overwrites the oldest once the ring is full, and
 * read_last copies from the end without removing anything. Each method takes the lock, so none may
 * call another while holding it.
 */
#include "byte_log.h"

#include <mutex>

void ByteLog::create(int capacity) {
  std::lock_guard<kavo::Mutex> g(lock_);
  if (capacity <= 0) {
    buffer_.reset();
    capacity_ = 0;
    write_index_ = 0;
    count_ = 0;
    return;
  }
  buffer_ = std::make_unique<uint16_t[]>(static_cast<size_t>(capacity));
  capacity_ = capacity;
  // push writes at this index before advancing it, so it must lie inside the new buffer.
  if (write_index_ >= capacity_) write_index_ = 0;
  if (count_ > capacity_) count_ = capacity_;
}

void ByteLog::push(uint8_t tag, uint8_t byte) {
  std::lock_guard<kavo::Mutex> g(lock_);
  if (capacity_ == 0) return;
  buffer_[write_index_] = static_cast<uint16_t>(tag << 8 | byte);
  write_index_ = (write_index_ + 1) % capacity_;
  if (count_ < capacity_) ++count_;
}

int ByteLog::read_last(uint16_t* dst, int n) const {
  std::lock_guard<kavo::Mutex> g(lock_);
  if (dst == nullptr || n <= 0 || capacity_ == 0) return 0;
  const int m = n < count_ ? n : count_;
  // Adding capacity_ keeps the sum from going negative: capacity 8, write index 2 and m = 5 start
  // at 5 and read 5, 6, 7, 0, 1.
  int at = (capacity_ + write_index_ - m) % capacity_;
  for (int i = 0; i < m; ++i) {
    dst[i] = buffer_[at];
    at = at + 1 == capacity_ ? 0 : at + 1;
  }
  return m;
}

int ByteLog::capacity() const {
  std::lock_guard<kavo::Mutex> g(lock_);
  return capacity_;
}

int ByteLog::count() const {
  std::lock_guard<kavo::Mutex> g(lock_);
  return count_;
}
