#include "jpeg_buf.h"

#include <cstring>
#include <mutex>

#include "platform/mmtimer/mmtimer.h"
#include "platform/window/window.h"

namespace {

std::atomic<int32_t> g_instances{0};

}  // namespace

JpegBuf::JpegBuf() : instance_(++g_instances) {}

JpegBuf::~JpegBuf() {
  if (ready_) Release();
}

void JpegBuf::Init(HWND window) {
  if (ready_) return;
  window_ = window;
  state_mutex_.emplace();
  done_sem_.emplace(0, 2);
  for (int i = 0; i < 2; ++i) {
    JpegSlot& s = slots_[i];
    s.state = SLOT_FREE;
    s.index = i;
    s.capacity = kJpegSlotCapacity;
    s.bytes = 0;
    s.buffer = std::make_unique<uint8_t[]>(kJpegSlotCapacity);
    s.cursor = s.buffer.get();
  }
  next_write_ = 0;
  next_read_ = 0;
  lent_ = nullptr;
  ready_ = true;
  if (window_ != nullptr) {
    run_flag_ = 1;
    repaint_ended_ = false;
    if (!repaint_thread_.start([this] { RepaintThread(); })) repaint_ended_ = true;
  }
}

void JpegBuf::Release() {
  if (!ready_) return;
  for (JpegSlot& s : slots_) {
    s.buffer.reset();
    s.cursor = nullptr;
    s.bytes = 0;
    s.state = SLOT_FREE;
  }
  lent_ = nullptr;
  if (window_ != nullptr) {
    run_flag_ = 0;
    do {
      // Wakes the repaint thread (at the maximum it is not waiting), again each pass in case a
      // reader took the count.
      done_sem_->release();
      Sleep(300);
    } while (!repaint_ended_);
    repaint_thread_.join();
  }
  done_sem_.reset();
  state_mutex_.reset();
  window_ = nullptr;
  ready_ = false;
}

JpegSlot* JpegBuf::GetWriteSlot() {
  if (!ready_) return nullptr;
  std::lock_guard<kavo::Mutex> lock(*state_mutex_);
  for (int probe = 0; probe < 2; ++probe) {
    JpegSlot& s = slots_[next_write_];
    next_write_ = (next_write_ + 1) % 2;
    if (s.state == SLOT_FREE) {
      s.cursor = s.buffer.get();
      s.bytes = 0;
      s.state = SLOT_WRITING;
      return &s;
    }
  }
  return nullptr;
}

JpegSlot* JpegBuf::GetReadSlot() {
  if (!ready_) return nullptr;
  std::lock_guard<kavo::Mutex> lock(*state_mutex_);
  for (int probe = 0; probe < 2; ++probe) {
    JpegSlot& s = slots_[next_read_];
    next_read_ = (next_read_ + 1) % 2;
    if (s.state == SLOT_COMPLETE) {
      s.cursor = s.buffer.get();
      s.state = SLOT_READING;
      return &s;
    }
  }
  return nullptr;
}

// Without the mutex: a slot in SLOT_WRITING belongs to the writer thread.
int JpegBuf::Append(JpegSlot* slot, const uint8_t* data, int length) {
  if (slot == nullptr || slot->state != SLOT_WRITING || data == nullptr || length < 1) return 0;
  if (length > slot->capacity - slot->bytes) return 0;
  std::memcpy(slot->cursor, data, static_cast<size_t>(length));
  slot->cursor += length;
  slot->bytes += length;
  return slot->bytes;
}

void JpegBuf::Finish(JpegSlot* slot, int mode) {
  if (slot == nullptr || !ready_) return;
  std::lock_guard<kavo::Mutex> lock(*state_mutex_);
  if (slot->state == SLOT_WRITING || slot->state == SLOT_READING) slot->state = (slot->state & 0x7F) ^ 1;
  switch (mode) {
    case 1:
      if (slots_[(slot->index + 1) % 2].state == SLOT_COMPLETE) {
        // The older untaken frame stays for the reader; the new one goes.
        slot->state = SLOT_FREE;
        done_sem_->wait(0);
      }
      done_sem_->release();  // past the maximum of 2 this has no effect
      break;
    case 2:
      slot->state = SLOT_FREE;
      break;
    default:
      break;
  }
}

void JpegBuf::DropComplete() {
  if (!ready_) return;
  std::lock_guard<kavo::Mutex> lock(*state_mutex_);
  for (JpegSlot& s : slots_) {
    if (s.state == SLOT_COMPLETE) {
      s.state = SLOT_FREE;
      done_sem_->wait(0);
    }
  }
}

void* JpegBuf::GetJpegFile(int wait_new, int timeout_ms, int* size) {
  if (!ready_) return nullptr;
  if (wait_new == 0) {
    if (lent_ != nullptr) return nullptr;
    lent_ = GetReadSlot();
  } else {
    DropComplete();
    struct Waiting {
      std::atomic<int32_t>& n;
      explicit Waiting(std::atomic<int32_t>& count) : n(count) { ++n; }
      ~Waiting() { --n; }
    } waiting(readers_waiting_);
    // A count can be left over from a frame that was discarded while another was lent; it has
    // no complete slot behind it. Such a count does not end the wait: the reader keeps waiting
    // for a new frame until its time-out, so a null result always means no new frame came.
    const uint32_t start = timeGetTime();
    int remaining = timeout_ms;
    for (;;) {
      if (!done_sem_->wait(remaining)) return nullptr;
      if (lent_ != nullptr) return nullptr;
      lent_ = GetReadSlot();
      if (lent_ != nullptr) break;
      if (timeout_ms >= 0) {
        const int elapsed = static_cast<int>(timeGetTime() - start);
        if (elapsed >= timeout_ms) return nullptr;
        remaining = timeout_ms - elapsed;
      }
    }
  }
  if (lent_ == nullptr) return nullptr;
  if (size != nullptr) *size = lent_->bytes;
  return lent_->buffer.get();
}

void JpegBuf::FreeJpegFile() {
  if (lent_ == nullptr) return;
  Finish(lent_, 0);
  lent_ = nullptr;
}

int JpegBuf::GetJpegData(void* buffer, int size) {
  int n = 0;
  const void* frame = GetJpegFile(1, 2000, &n);
  if (frame == nullptr) return -2;
  if (n > size || buffer == nullptr) {
    FreeJpegFile();
    return -1;
  }
  std::memcpy(buffer, frame, static_cast<size_t>(n));
  FreeJpegFile();
  return n;
}

int JpegBuf::CompletionCount() const { return ready_ ? done_sem_->count() : 0; }

// Takes every completion count and invalidates the window once for each; sleeps until the next
// one, and ends on the count that Release gives after clearing the run flag.
void JpegBuf::RepaintThread() {
  while (run_flag_ != 0) {
    if (done_sem_->wait(-1) && run_flag_ != 0) InvalidateRect(window_, nullptr, FALSE);
  }
  repaint_ended_ = true;
}
