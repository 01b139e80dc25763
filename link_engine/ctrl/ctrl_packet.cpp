/*
 * Turns header fields into the 32 bytes sent to the board and back, and decides whether a received
 * datagram is valid. Check has to pass before ReadBoardHeader, which tests no length itself.
 */
#include "ctrl_packet.h"

#include <cstring>

namespace ctrl_packet {

void WriteHeader(uint8_t* dst, const PcHeader& h) {
  // Bytes that no field fills, such as 6 to 11, must go out as 0 whatever dst held.
  std::memset(dst, 0, kHeaderLen);
  dst[0] = kMark;
  dst[1] = h.version;
  put16(dst + 2, h.payload_len);
  dst[4] = h.com_req;
  dst[5] = h.seq;
  put32(dst + 12, h.delay);
  put32(dst + 16, h.send_time);
  put16(dst + 24, h.video_type);
  put16(dst + 26, h.video_speed);
  dst[28] = h.camera;
  dst[29] = h.fps;
}

int Check(const uint8_t* dgram, int len) {
  if (dgram == nullptr || len < kHeaderLen) return 0;
  if (dgram[0] != kMark) return 0;
  int payload_len = static_cast<int>(get16(dgram + 2));
  if (payload_len > kPayloadMax) return 0;
  // A payload length of 6 is accepted only in a datagram of exactly 38 bytes.
  if (len != payload_len + kHeaderLen) return 0;
  if (dgram[1] < kMinVersion) return 0;
  return dgram[1];
}

BoardHeader ReadBoardHeader(const uint8_t* dgram) {
  BoardHeader h{};
  h.version = dgram[1];
  h.payload_len = static_cast<uint16_t>(get16(dgram + 2));
  h.com_stat = dgram[4];
  h.seq = dgram[5];
  h.wlink = dgram[7];
  h.echo = get32(dgram + 16);
  h.stay_time = get32(dgram + 20);
  return h;
}

}  // namespace ctrl_packet
