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
  return len >= 1 && len <= kMaxData && static_cast<uint32_t>(addr) <= kMaxDeviceAddress;
}

// Queues one record and wakes the sender, also when the queue was full.
void queue_request(RelayLink& link, uint8_t command, int addr, int len, const char* data) {
  xbus_i2c_str rec{};
  rec.command = command;
  rec.address = static_cast<uint8_t>(addr);
  rec.count = static_cast<uint8_t>(len);
  if (data) std::memcpy(rec.data, data, static_cast<size_t>(len));
  link.send_queue->Put(&rec, sizeof(rec));
  wake_sender(link);
}

}  // namespace

extern "C" {

XBUSI2C_API int XBUSI2C_init(const char* ip) {
  RelayLink& link = relay_link();
  if (link.initialised.load() || ip == nullptr) return 0;
  if (!set_board_address(link, ip)) return 0;
  link.wake_up = std::make_unique<kavo::Semaphore>(0, 1);
  link.send_queue = std::make_unique<RelayQueue>();
  link.receive_queue = std::make_unique<RelayQueue>();
  link.stop_requested.store(0);
  link.sender_thread.start(SendThread);
  link.receiver_thread.start(RecvThread);
  link.initialised.store(1);
  return 1;
}

XBUSI2C_API int XBUSI2C_close(void) {
  RelayLink& link = relay_link();
  if (!link.initialised.load()) return 0;
  link.stop_requested.store(1);
  link.link_socket.interrupt();
  link.wake_up->release();
  link.sender_thread.join();
  link.receiver_thread.join();
  link.wake_up.reset();
  link.send_queue.reset();
  link.receive_queue.reset();
  link.initialised.store(0);
  return 1;
}

XBUSI2C_API int XBUSI2C_Send_data(const char* data, int addr, int len) {
  RelayLink& link = relay_link();
  if (!link.initialised.load() || data == nullptr || !valid_request(addr, len)) return 0;
  if (link.connected.load() == -1) return 0;
  queue_request(link, kWriteCommand, addr, len, data);
  return len + 6;
}

XBUSI2C_API int XBUSI2C_Req_Recv_data(int addr, int len) {
  RelayLink& link = relay_link();
  if (!link.initialised.load() || !valid_request(addr, len)) return 0;
  queue_request(link, kReadCommand, addr, len, nullptr);
  return 6;
}

XBUSI2C_API int XBUSI2C_Recv_data(xbus_i2c_str* dst) {
  RelayLink& link = relay_link();
  if (!link.initialised.load() || dst == nullptr) return 0;
  std::memset(dst, 0, 4);
  if (link.receive_queue->count() == 0) return 0;
  return link.receive_queue->Get(dst, kRecvWaitMs);
}

}  // extern "C"
