// Two-slot store of reassembled JPEG frames.
//
// The video link's receive thread writes one frame at a time into a free slot; a complete frame
// in the other slot can meanwhile be lent to one reader thread by pointer, without a copy. A
// counting semaphore (maximum 2) counts completed frames; when a window is given, a repaint thread
// invalidates it once for each count it takes.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/sync/sync.h"
#include "platform/types/win_types.h"

// Slot states. The in-use states have bit 7 set; clearing bit 7 and complementing bit 0 gives
// their end state (writing -> complete, reading -> free).
constexpr int32_t SLOT_FREE = 0;
constexpr int32_t SLOT_WRITING = 0x80;
constexpr int32_t SLOT_COMPLETE = 1;
constexpr int32_t SLOT_READING = 0x81;

// Bytes of one slot: the largest frame the store holds.
constexpr int32_t kJpegSlotCapacity = 81920;

struct JpegSlot {
  int32_t state = SLOT_FREE;  // changed only under the store's state mutex
  int32_t index = 0;          // own position, 0 or 1
  int32_t capacity = 0;
  int32_t bytes = 0;  // JPEG bytes held
  std::unique_ptr<uint8_t[]> buffer;
  uint8_t* cursor = nullptr;  // where the next appended byte goes
  uint32_t time_stamp = 0;    // the board's time stamp of the frame's first packet
};

class JpegBuf {
 public:
  JpegBuf();
  ~JpegBuf();
  JpegBuf(const JpegBuf&) = delete;  // owns the slot buffers and the repaint thread
  JpegBuf& operator=(const JpegBuf&) = delete;

  // Allocates the slots; starts the repaint thread when window is not null.
  void Init(HWND window);
  // Frees the slots and ends the repaint thread (checked every 300 ms). Only after the writer ended.
  void Release();

  // Writer side (the video link's receive thread).
  JpegSlot* GetWriteSlot();
  // Appends length bytes; returns the slot's new byte count, or 0 when refused (nothing copied).
  int Append(JpegSlot* slot, const uint8_t* data, int length);
  // mode 1: frame complete; 2: drop it; 0: a lent slot comes back.
  void Finish(JpegSlot* slot, int mode);

  // Reader side (one application thread at a time).
  JpegSlot* GetReadSlot();
  void DropComplete();
  // Lends the complete frame; with wait_new, first discards it and waits up to timeout_ms
  // (-1: no limit) for a new one. Writes the size only when a frame is lent.
  void* GetJpegFile(int wait_new, int timeout_ms, int* size);
  void FreeJpegFile();
  // Copies a newly completed frame: bytes copied, -1 when larger than size, -2 after 2000 ms.
  int GetJpegData(void* buffer, int size);

  // Pending completion counts (a snapshot, for tests and diagnostics).
  int CompletionCount() const;
  // Readers waiting in GetJpegFile for a new frame, counted from after their DropComplete (a
  // snapshot, for tests and diagnostics).
  int ReadersWaiting() const { return readers_waiting_; }

 private:
  void RepaintThread();

  int32_t instance_;
  HWND window_ = nullptr;
  std::optional<kavo::Mutex> state_mutex_;  // guards slot states, both indices and slot changes
  std::optional<kavo::Semaphore> done_sem_;
  kavo::Thread repaint_thread_;
  std::atomic<bool> repaint_ended_{false};  // set by the repaint thread as it leaves
  std::atomic<int32_t> run_flag_{0};
  std::atomic<int32_t> readers_waiting_{0};
  JpegSlot* lent_ = nullptr;  // belongs to the reader thread
  JpegSlot slots_[2];
  int32_t next_write_ = 0;
  int32_t next_read_ = 0;
  std::atomic<bool> ready_{false};  // between Init and Release
};
