// Control channel datagram format: a 32-byte header and a payload of 0 to 1024 bytes,
// little-endian, built and read byte by byte.
#pragma once

#include <cstdint>

namespace ctrl_packet {

constexpr int kHeaderLen = 32;
constexpr int kPayloadMax = 1024;
constexpr int kDatagramMax = kHeaderLen + kPayloadMax;
constexpr uint8_t kMark = 0x40;   // "@"
constexpr int kMinVersion = 120;  // the lowest valid board version, and the PC's first one
constexpr int kKeepAliveLen = kHeaderLen + 6;

// Payload kinds, PC to board.
constexpr uint8_t kKindControl = 0x10;
constexpr uint8_t kKindCan = 0x20;
constexpr uint8_t kKindI2cWrite = 0x50;
constexpr uint8_t kKindI2cRead = 0x52;
constexpr uint8_t kKindPi = 0x80;
// Payload kinds, board to PC.
constexpr uint8_t kKindSensor = 0x11;
constexpr uint8_t kKindCanData = 0x21;
constexpr uint8_t kKindI2cData = 0x53;
constexpr uint8_t kKindPiData = 0x81;

inline void put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint32_t get16(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8;
}
inline uint32_t get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// The fields of a PC-to-board header; every other header byte is 0.
struct PcHeader {
  uint8_t version;
  uint16_t payload_len;
  uint8_t com_req;
  uint8_t seq;
  uint32_t delay;
  uint32_t send_time;
  uint16_t video_type;
  uint16_t video_speed;
  uint8_t camera;
  uint8_t fps;
};

// Writes all 32 header bytes.
void WriteHeader(uint8_t* dst, const PcHeader& h);

// The five validity rules in order: the board version (byte 1) of a valid datagram, else 0.
int Check(const uint8_t* dgram, int len);

// The header fields the PC reads from a board datagram of at least 32 bytes.
struct BoardHeader {
  uint8_t version;
  uint16_t payload_len;
  uint8_t com_stat;
  uint8_t seq;
  uint8_t wlink;
  uint32_t echo;
  uint32_t stay_time;
};
BoardHeader ReadBoardHeader(const uint8_t* dgram);

}  // namespace ctrl_packet
