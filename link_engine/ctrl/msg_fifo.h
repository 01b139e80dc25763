// Message FIFO: a bounded first-in, first-out queue of whole messages of at most 1024 bytes,
// one thread putting and another taking, in storage fixed at construction.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/sync/sync.h"

constexpr int kFifoSlots = 50;
constexpr int kFifoMsgMax = 1024;

class MsgFifo {
 public:
  MsgFifo();
  ~MsgFifo();
  MsgFifo(const MsgFifo&) = delete;  // owns a lock and a semaphore
  MsgFifo& operator=(const MsgFifo&) = delete;

  // Appends one message (len above 1024 cut to 1024, 0 or less an empty message).
  // The stored length, or 0 when the queue is full (the message is dropped).
  int Put(const void* src, int len);
  // Waits up to timeout_ms (0 no wait) for a message, then takes the oldest into dst, which has
  // room for 1024 bytes. Its length, or 0 when the queue is empty.
  int Get(void* dst, int timeout_ms);
  // Byte 2 of the oldest message, 0 when the queue is empty or the message empty.
  int PeekKind();
  int Count() const { return msg_count.load(); }
  void Lock() { queue_lock.lock(); }
  void Unlock() { queue_lock.unlock(); }

 private:
  kavo::Mutex queue_lock;
  kavo::Semaphore arrivals{0, kFifoSlots};
  uint8_t slots[kFifoSlots][kFifoMsgMax] = {};
  int32_t lengths[kFifoSlots] = {};
  int32_t read_index = 0;
  int32_t write_index = 0;
  std::atomic<int32_t> msg_count{0};  // written under queue_lock, read by Count without it
};
