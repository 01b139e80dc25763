// ByteLog: a ring of 16-bit entries, tag x 256 + byte, that records every byte the serial relay
// moves. The relay thread pushes while the user-interface thread reads the newest entries for the
// dump view; a lock of the log's own keeps each push and each read whole.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/sync/sync.h"

class ByteLog {
 public:
  ByteLog() = default;
  ByteLog(const ByteLog&) = delete;  // owns its buffer and lock
  ByteLog& operator=(const ByteLog&) = delete;
  ~ByteLog() = default;

  // Allocates capacity zeroed entries (none for a capacity of 0 or less). The write index and the
  // count stay, cut to fit a smaller buffer than before.
  void create(int capacity);
  // Stores one entry; nothing while the log has no buffer.
  void push(uint8_t tag, uint8_t byte);
  // Copies the newest entries, at most n, oldest first; returns how many were copied.
  int read_last(uint16_t* dst, int n) const;

  int capacity() const;
  int count() const;

 private:
  mutable kavo::Mutex lock_;
  int capacity_ = 0;
  int write_index_ = 0;  // entry written next, 0 .. capacity - 1
  int count_ = 0;        // entries held, at most capacity
  std::unique_ptr<uint16_t[]> buffer_;
};
