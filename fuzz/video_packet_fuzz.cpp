// The video link's handling of a sequence of video packets into the frame store, interleaved
// with a reader that borrows and returns frames. After each step the slots must be in states
// the store allows, and no slot may hold more than its 81,920 bytes.
//
// Input: steps. A step byte below 0xF0 is a packet: a 16-bit little-endian length follows (cut
// to the 1400-byte receive buffer), then the datagram. 0xF0..0xFF are reader steps: borrow the
// complete frame, give it back, wait for a new frame without waiting, or drop the complete
// frames.
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz_support.h"
#include "jpeg_buf.h"
#include "private_access.h"
#include "video_link.h"

// The tags live in the namespace of fuzz::Access, so the friend each declares is the one
// that Access defines.
namespace fuzz {

struct OnPacketTag {
  using type = int (VideoLink::*)(int);
  friend type member(OnPacketTag);
};
struct RecvBufTag {
  using type = uint8_t (VideoLink::*)[kVideoRecvBuffer];
  friend type member(RecvBufTag);
};
struct StoreTag {
  using type = JpegBuf* VideoLink::*;
  friend type member(StoreTag);
};
struct StoreReadyTag {
  using type = bool VideoLink::*;
  friend type member(StoreReadyTag);
};
struct WriteSlotTag {
  using type = JpegSlot* VideoLink::*;
  friend type member(WriteSlotTag);
};
struct SlotsTag {
  using type = JpegSlot (JpegBuf::*)[2];
  friend type member(SlotsTag);
};
struct LentTag {
  using type = JpegSlot* JpegBuf::*;
  friend type member(LentTag);
};

}  // namespace fuzz

template struct fuzz::Access<fuzz::OnPacketTag, &VideoLink::OnPacket>;
template struct fuzz::Access<fuzz::RecvBufTag, &VideoLink::recv_buf_>;
template struct fuzz::Access<fuzz::StoreTag, &VideoLink::store_>;
template struct fuzz::Access<fuzz::StoreReadyTag, &VideoLink::store_ready_>;
template struct fuzz::Access<fuzz::WriteSlotTag, &VideoLink::slot_>;
template struct fuzz::Access<fuzz::SlotsTag, &JpegBuf::slots_>;
template struct fuzz::Access<fuzz::LentTag, &JpegBuf::lent_>;

using namespace fuzz;

namespace {

void CheckStore(VideoLink& link) {
  JpegBuf* store = link.*member(StoreTag{});
  JpegSlot(&slots)[2] = store->*member(SlotsTag{});
  JpegSlot* writing = link.*member(WriteSlotTag{});
  JpegSlot* lent = store->*member(LentTag{});
  int writers = 0;
  int readers = 0;
  for (int i = 0; i < 2; ++i) {
    const JpegSlot& s = slots[i];
    FUZZ_CHECK(s.state == SLOT_FREE || s.state == SLOT_WRITING || s.state == SLOT_COMPLETE ||
               s.state == SLOT_READING);
    FUZZ_CHECK(s.index == i);
    FUZZ_CHECK(s.capacity == kJpegSlotCapacity);
    FUZZ_CHECK(s.bytes >= 0 && s.bytes <= kJpegSlotCapacity);
    if (s.state == SLOT_WRITING) {
      ++writers;
      FUZZ_CHECK(&s == writing);
      FUZZ_CHECK(s.cursor == s.buffer.get() + s.bytes);
    }
    if (s.state == SLOT_READING) {
      ++readers;
      FUZZ_CHECK(&s == lent);
    }
    if (s.state == SLOT_COMPLETE) FUZZ_CHECK(s.bytes > 0);
  }
  FUZZ_CHECK(writers <= 1 && readers <= 1);
  FUZZ_CHECK(writing == nullptr || writing->state == SLOT_WRITING);
  FUZZ_CHECK(lent == nullptr || lent->state == SLOT_READING);
  FUZZ_CHECK(store->CompletionCount() >= 0 && store->CompletionCount() <= 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // No thread: the store is made ready as Start does, and packets go straight to the handler.
  auto link = std::make_unique<VideoLink>(nullptr, 0);
  JpegBuf* store = link.get()->*member(StoreTag{});
  store->Init(nullptr);
  link.get()->*member(StoreReadyTag{}) = true;
  uint8_t* recv_buf = link.get()->*member(RecvBufTag{});

  size_t pos = 0;
  for (int steps = 0; pos < size && steps < 4096; ++steps) {
    const uint8_t op = data[pos++];
    if (op < 0xF0) {
      if (size - pos < 2) break;
      size_t len = static_cast<size_t>(data[pos] | data[pos + 1] << 8) % (kVideoMaxPacket + 1);
      pos += 2;
      if (len > size - pos) len = size - pos;
      if (len != 0) std::memcpy(recv_buf, data + pos, len);
      pos += len;
      const int r = (link.get()->*member(OnPacketTag{}))(static_cast<int>(len));
      FUZZ_CHECK(r >= -1 && r <= 1);
    } else if (op < 0xF8) {
      int got = -1;
      void* frame = link->GetJpegFile(0, 0, &got);
      if (frame != nullptr) FUZZ_CHECK(got > 0 && got <= kJpegSlotCapacity);
    } else if (op < 0xFC) {
      link->FreeJpegFile();
    } else if (op < 0xFE) {
      // The reader's wait for a new frame, with no time to wait (no writer runs beside it):
      // it discards the complete frames and lends nothing.
      int got = -1;
      FUZZ_CHECK(link->GetJpegFile(1, 0, &got) == nullptr);
      FUZZ_CHECK(got == -1);
    } else {
      store->DropComplete();
    }
    CheckStore(*link);
  }
  return 0;
}
