// Exports of the CAN relay library XBUSCAN.
#include <cstring>

#include "relay_link.h"

using namespace xbus;

namespace {

constexpr int kMaxData = 8;
constexpr int kHeaderSize = 4;

}  // namespace

extern "C" {

XBUSCAN_API int XBUSCAN_init(const char* ip) {
  RelayLink& link = relay_link();
  if (link.initialised.load() || ip == nullptr) return 0;
  if (!set_board_address(link, ip)) return 0;
  link.stop_requested.store(0);
  link.send_queue = std::make_unique<RelayQueue>();
  link.receive_queue = std::make_unique<RelayQueue>();
  link.wake_up = std::make_unique<kavo::Semaphore>(0, 1);
  link.sender_thread.start(SendThread);
  link.receiver_thread.start(RecvThread);
  link.initialised.store(1);
  return 0;
}

XBUSCAN_API int XBUSCAN_close(void) {
  RelayLink& link = relay_link();
  if (!link.initialised.load()) return 0;
  link.initialised.store(0);
  link.stop_requested.store(1);
  link.link_socket.interrupt();
  link.wake_up->release();
  // A socket that the receiver attached meanwhile.
  link.link_socket.interrupt();
  link.sender_thread.join();
  link.receiver_thread.join();
  link.wake_up.reset();
  link.send_queue.reset();
  link.receive_queue.reset();
  return 0;
}

XBUSCAN_API int XBUSCAN_Send_data(xbus_can_str* rec, int len) {
  RelayLink& link = relay_link();
  if (!link.initialised.load() || rec == nullptr || len <= 0) return 0;
  if (len > kMaxData) len = kMaxData;
  if (link.connected.load() == -1) return 0;
  rec->length = static_cast<uint8_t>(len);
  link.send_queue->Put(rec, len + kHeaderSize);
  wake_sender(link);
  return len + 10;
}

XBUSCAN_API int XBUSCAN_Recv_data(xbus_can_str* dst) {
  RelayLink& link = relay_link();
  if (!link.initialised.load() || dst == nullptr) return 0;
  if (link.receive_queue->count() == 0) return 0;
  return link.receive_queue->Get(dst, kRecvWaitMs);
}

}  // extern "C"
