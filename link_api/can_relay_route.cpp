/*
 * Carries CAN records between callers and the bus relay, reshaping each one because the two
 * layouts differ. Sending converts a copy and hands it on. Receiving takes one relay record, or
 * repeats this until the relay delivers none or the buffer is full.
 */
#include <cstring>

#include "relay_routes.h"

namespace vlnk_api {

namespace {
constexpr unsigned int kCanRecordStride = 14;
constexpr unsigned int kMaxCanRecords = 1024;
constexpr int kMaxCanData = 8;
}  // namespace

xbus_can_str to_relay_record(const mctrl_can_str& rec) {
  const auto* in = reinterpret_cast<const uint8_t*>(&rec);
  xbus_can_str out{};
  auto* o = reinterpret_cast<uint8_t*>(&out);
  o[0] = in[1];
  o[1] = in[2];
  std::memcpy(o + 2, in + 4, 10);
  return out;
}

void from_relay_record(const xbus_can_str& relay, mctrl_can_str& rec) {
  const auto* in = reinterpret_cast<const uint8_t*>(&relay);
  auto* o = reinterpret_cast<uint8_t*>(&rec);
  o[1] = in[0];
  o[2] = in[1];
  std::memcpy(o + 4, in + 2, 10);
}

int relay_send_can(mctrl_can_str* rec, int len) {
  if (rec == nullptr) return 0;
  xbus_can_str relay = to_relay_record(*rec);
  return XBUSCAN_Send_data(&relay, len);
}

int relay_recv_can(mctrl_can_str* rec) {
  if (rec == nullptr) return 0;
  xbus_can_str relay{};
  int r = XBUSCAN_Recv_data(&relay);
  if (r <= 0) return r;
  // Reached only with a record in hand, so rec keeps its old content when the relay returns 0 or
  // an error.
  from_relay_record(relay, *rec);
  // The record holds no more data bytes than this, whatever length byte the board sent.
  return relay.length > kMaxCanData ? kMaxCanData : relay.length;
}

int relay_recv_can_ex(mctrl_can_str* buf, unsigned int size) {
  if (buf == nullptr) return 0;
  // size counts bytes: 100 / 14 gives 7 whole records, and the 2 bytes left over are not written.
  unsigned int n = size / kCanRecordStride;
  if (n > kMaxCanRecords) n = kMaxCanRecords;
  unsigned int filled = 0;
  while (filled < n) {
    xbus_can_str relay{};
    if (XBUSCAN_Recv_data(&relay) <= 0) break;
    from_relay_record(relay, buf[filled]);
    ++filled;
  }
  return static_cast<int>(filled);
}

}  // namespace vlnk_api
