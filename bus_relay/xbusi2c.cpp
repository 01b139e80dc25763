// Exports of the I2C relay library XBUSI2C.
#include <cstring>

#include "relay_link.h"

using namespace xbus;

namespace {

constexpr uint8_t kWriteCommand = 'P';
constexpr uint8_t kReadCommand = 'R';
constexpr int kMaxData = 32;
constexpr uint32_t kMaxDeviceAddress = 127;

bool valid_request(int addr, int len) {
  // The cast folds both address limits into one comparison: -1 becomes 4294967295 and fails, while
  // 0 and 127 pass.
  return len >= 1 && len <= kMaxData && static_cast<uint32_t>(addr) <= kMaxDeviceAddress;
}

// Queues one record and wakes the sender, also when the queue was full; false, with nothing
// queued, then.
bool queue_request(RelayLink& link, uint8_t command, int addr, int len, const char* data) {
  xbus_i2c_str rec{};
  rec.command = command;
  rec.address = static_cast<uint8_t>(addr);
  rec.count = static_cast<uint8_t>(len);
  if (data) std::memcpy(rec.data, data, static_cast<size_t>(len));
  const bool queued = link.send_queue->Put(&rec, sizeof(rec)) != 0;
  wake_sender(link);
  return queued;
}

}  // namespace

extern "C" {

// An init while the link is running gives 0 and leaves that link and its queues as they are.
XBUSI2C_API int XBUSI2C_init(const char* ip) { return start_relay(ip) ? 1 : 0; }

XBUSI2C_API int XBUSI2C_close(void) { return stop_relay() ? 1 : 0; }

XBUSI2C_API int XBUSI2C_Send_data(const char* data, int addr, int len) {
  RelayLink& link = relay_link();
  if (!link.initialised.load() || data == nullptr || !valid_request(addr, len)) return 0;
  if (link.connected.load() == -1) return 0;
  return queue_request(link, kWriteCommand, addr, len, data) ? len + 6 : 0;
}

XBUSI2C_API int XBUSI2C_Req_Recv_data(int addr, int len) {
  RelayLink& link = relay_link();
  if (!link.initialised.load() || !valid_request(addr, len)) return 0;
  // Without a connection the request would be sent on no socket and lost, so it is refused as a
  // write is.
  if (link.connected.load() == -1) return 0;
  return queue_request(link, kReadCommand, addr, len, nullptr) ? 6 : 0;
}

XBUSI2C_API int XBUSI2C_Recv_data(xbus_i2c_str* dst) {
  RelayLink& link = relay_link();
  if (!link.initialised.load() || dst == nullptr) return 0;
  // Cleared before the queue is looked at, so a caller that gets 0 from here on does not find the
  // start of an earlier record in dst.
  std::memset(dst, 0, 4);
  if (link.receive_queue->count() == 0) return 0;
  return link.receive_queue->Get(dst, kRecvWaitMs);
}

}  // extern "C"
