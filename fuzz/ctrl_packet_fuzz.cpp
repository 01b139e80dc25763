// The control link's handling of board datagrams: each datagram is checked and, when valid,
// parsed and dispatched into the queues and the sensor store, as the receive thread does. The
// queued messages are then taken out through the message operations.
//
// Input: datagrams, each a 16-bit little-endian length (cut to the 1056-byte receive buffer)
// and that many bytes.
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "ctrl_link.h"
#include "fuzz_support.h"

namespace {

void CheckState(CtrlLink& link) {
  FUZZ_CHECK(link.GetClink() >= 0 && link.GetClink() <= 100);
  for (int q = 0; q < kQueueCount; ++q)
    FUZZ_CHECK(link.Queue(q).Count() >= 0 && link.Queue(q).Count() <= kFifoSlots);
  FUZZ_CHECK(link.Queue(kSendQueue).Count() == 0);  // the board's datagrams never queue a send
}

void Drain(CtrlLink& link) {
  for (int ch = 0; ch < 4; ++ch) {
    for (int i = 0; i <= kFifoSlots; ++i) {
      mctrl_can_str can;
      int n = link.RecvCANData(ch, &can);
      FUZZ_CHECK(n >= 0 && n <= 8);
      if (link.Queue(kCanQueue0 + ch).Count() == 0) break;
    }
    for (int i = 0; i <= kFifoSlots; ++i) {
      char data[32];
      int addr = -1;
      int len = -1;
      int n = link.RecvI2CData(ch, data, &addr, &len);
      FUZZ_CHECK(n >= 0 && n <= 32);
      if (link.Queue(kI2cQueue0 + ch).Count() == 0) break;
    }
    for (int i = 0; i <= kFifoSlots; ++i) {
      INP_PI_DT_STR pi;
      int n = link.RecvPIData(ch, &pi);
      FUZZ_CHECK(n == 0 || n == 32);
      if (link.Queue(kPiQueue0 + ch).Count() == 0) break;
    }
    for (int i = 0; i <= kFifoSlots; ++i) {
      auto msg = std::make_unique<mctrl_dt_t>();
      int n = link.RecvRESdata(ch, msg.get(), 0);
      FUZZ_CHECK(n >= 0 && n <= kFifoMsgMax);
      if (link.Queue(kResQueue0 + ch).Count() == 0) break;
    }
  }
  for (int q = 1; q < kQueueCount; ++q) FUZZ_CHECK(link.Queue(q).Count() == 0);
  uint8_t input[kInputAreaLen];
  link.Lock();
  link.CopyInput(input, kInputAreaLen);
  link.Unlock();
}

// A fresh link for every input, built in the same storage each time: its queues are large, and
// fresh pages for each input would cost more than the input itself.
alignas(CtrlLink) uint8_t g_storage[sizeof(CtrlLink)];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CtrlLink* link = new (g_storage) CtrlLink;
  size_t pos = 0;
  for (int count = 0; pos + 2 <= size && count < 256; ++count) {
    size_t len = static_cast<size_t>(data[pos] | data[pos + 1] << 8) % (kCtrlDatagramMax + 1);
    pos += 2;
    if (len > size - pos) len = size - pos;
    // An exact copy, so a read past the datagram is caught.
    std::vector<uint8_t> dgram(data + pos, data + pos + len);
    pos += len;
    const int n = static_cast<int>(len);
    const int v = CtrlLink::CheckPacket(dgram.data(), n);
    FUZZ_CHECK(v == 0 || v >= 120);
    if (v != 0) {
      FUZZ_CHECK(n >= 32);
      link->ParsePacket(dgram.data(), n);
    }
    CheckState(*link);
  }
  Drain(*link);
  link->~CtrlLink();
  return 0;
}
