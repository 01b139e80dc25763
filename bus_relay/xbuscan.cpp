// Exports of the CAN relay library XBUSCAN.
#include "relay_link.h"

using namespace xbus;

namespace {

constexpr int kMaxData = 8;
constexpr int kHeaderSize = 4;

}  // namespace

extern "C" {

XBUSCAN_API int XBUSCAN_init(const char* ip) {
  start_relay(ip);
  return 0;
}

XBUSCAN_API int XBUSCAN_close(void) {
  stop_relay();
  return 0;
}

XBUSCAN_API int XBUSCAN_Send_data(xbus_can_str* rec, int len) {
  RelayLink& link = relay_link();
  if (!link.initialised.load() || rec == nullptr || len <= 0) return 0;
  if (len > kMaxData) len = kMaxData;
  if (link.connected.load() == -1) return 0;
  rec->length = static_cast<uint8_t>(len);
  // A full queue drops the record, which is refused; the sender is woken either way.
  const bool queued = link.send_queue->Put(rec, len + kHeaderSize) != 0;
  wake_sender(link);
  return queued ? len + 10 : 0;
}

XBUSCAN_API int XBUSCAN_Recv_data(xbus_can_str* dst) {
  RelayLink& link = relay_link();
  if (!link.initialised.load() || dst == nullptr) return 0;
  // An empty queue answers at once, so polling does not spend the wait inside Get.
  if (link.receive_queue->count() == 0) return 0;
  return link.receive_queue->Get(dst, kRecvWaitMs);
}

}  // extern "C"
