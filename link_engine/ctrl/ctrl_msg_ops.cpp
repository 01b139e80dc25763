// Message operations of the control link: requests built in a buffer of each call's own and put
// on the send queue; the board's messages taken out of the per-channel queues.
#include <cstring>

#include "ctrl_link.h"
#include "ctrl_packet.h"

namespace {
bool valid_channel(int ch) { return ch >= 0 && ch <= 3; }
}  // namespace

int CtrlLink::QueueMessage(const uint8_t* payload, int len) {
  int r = queues[kSendQueue].Put(payload, len);
  if (r == 0) return 0;
  WakeSender();
  return r;
}

int CtrlLink::SendCMDdata(int ch, mctrl_dt_t* msg, int len) {
  if (!valid_channel(ch) || msg == nullptr) return 0;
  msg->channel = static_cast<uint8_t>(ch);
  if (len <= 0) return 0;
  if (len > kFifoMsgMax) len = kFifoMsgMax;
  return QueueMessage(reinterpret_cast<const uint8_t*>(msg), len);
}

int CtrlLink::RecvRESdata(int ch, mctrl_dt_t* msg, int timeout_ms) {
  if (!valid_channel(ch) || msg == nullptr) return 0;
  // The caller's record holds exactly one whole message.
  static_assert(sizeof(mctrl_dt_t) == kFifoMsgMax);
  return queues[kResQueue0 + ch].Get(msg, timeout_ms);
}

int CtrlLink::SendCANData(int ch, const mctrl_can_str* rec, int len) {
  if (len <= 0) return 0;
  if (len > 8) len = 8;
  if (!valid_channel(ch) || rec == nullptr) return 0;
  uint8_t p[18];
  p[0] = 0x02;
  p[1] = 0x00;
  p[2] = ctrl_packet::kKindCan;
  p[3] = static_cast<uint8_t>(ch);
  std::memcpy(p + 4, rec, 6);
  p[4] = 1;
  p[6] = static_cast<uint8_t>(len);
  std::memcpy(p + 10, rec->data, static_cast<size_t>(len));
  return QueueMessage(p, len + 10);
}

int CtrlLink::RecvCANData(int ch, mctrl_can_str* rec) {
  if (rec == nullptr || !valid_channel(ch)) return 0;
  uint8_t m[kFifoMsgMax];
  int n = queues[kCanQueue0 + ch].Get(m, 0);
  if (n <= 0) return 0;
  // A data length above 8 is reported as 8: the record holds no more. Bytes past the end of a
  // short message read as 0.
  if (n < 18) std::memset(m + n, 0, static_cast<size_t>(18 - n));
  int d = m[6] > 8 ? 8 : m[6];
  std::memcpy(rec, m + 4, static_cast<size_t>(6 + d));
  return d;
}

int CtrlLink::QueueI2C(int ch, const char* data, int addr, int len, int kind) {
  if (len < 1 || len > 32) return 0;
  if (!valid_channel(ch)) return 0;
  if (kind == ctrl_packet::kKindI2cWrite && data == nullptr) return 0;
  uint8_t p[6 + 32];
  p[0] = 0x02;
  p[1] = 0x00;
  p[2] = static_cast<uint8_t>(kind);
  p[3] = static_cast<uint8_t>(ch);
  p[4] = static_cast<uint8_t>(len);
  p[5] = static_cast<uint8_t>(addr);
  int total = 6;
  if (kind == ctrl_packet::kKindI2cWrite) {
    std::memcpy(p + 6, data, static_cast<size_t>(len));
    total += len;
  }
  return QueueMessage(p, total);
}

int CtrlLink::SendI2CData(int ch, const char* data, int addr, int len) {
  return QueueI2C(ch, data, addr, len, ctrl_packet::kKindI2cWrite);
}

int CtrlLink::ReqRecvI2CData(int ch, int addr, int len) {
  return QueueI2C(ch, nullptr, addr, len, ctrl_packet::kKindI2cRead);
}

int CtrlLink::RecvI2CData(int ch, char* data, int* addr, int* len) {
  if (data == nullptr || addr == nullptr || len == nullptr || !valid_channel(ch)) return 0;
  uint8_t m[kFifoMsgMax];
  int n = queues[kI2cQueue0 + ch].Get(m, 0);
  if (n <= 0) return 0;
  // A count above 32 is reported as 32, and a count beyond the message as the bytes it holds:
  // the caller's buffer takes 32 bytes.
  int count = n > 4 ? m[4] : 0;
  if (count > 32) count = 32;
  if (count > n - 6) count = n > 6 ? n - 6 : 0;
  *addr = n > 5 ? m[5] : 0;
  *len = count;
  std::memcpy(data, m + 6, static_cast<size_t>(count));
  return count;
}

int CtrlLink::ReqRecvPIData(int ch) {
  if (!valid_channel(ch)) return 0;
  const uint8_t p[4] = {0x02, 0x00, ctrl_packet::kKindPi, static_cast<uint8_t>(ch)};
  return QueueMessage(p, 4);
}

int CtrlLink::ReqResetPIData(int ch) {
  if (!valid_channel(ch)) return 0;
  const uint8_t p[5] = {0x02, 0x00, ctrl_packet::kKindPi, static_cast<uint8_t>(ch), 0x01};
  return QueueMessage(p, 5);
}

int CtrlLink::RecvPIData(int ch, INP_PI_DT_STR* dst) {
  if (!valid_channel(ch) || dst == nullptr) return 0;
  uint8_t m[kFifoMsgMax];
  int n = queues[kPiQueue0 + ch].Get(m, 0);
  if (n <= 0) return 0;
  // A message shorter than 36 bytes fills the rest of the record with 0.
  if (n < 36) std::memset(m + n, 0, static_cast<size_t>(36 - n));
  std::memcpy(dst, m + 4, sizeof(INP_PI_DT_STR));
  return 32;
}
