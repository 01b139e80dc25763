// Helpers shared by the control link tests: board datagrams built byte by byte.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace ctrl_test {

inline uint32_t get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
inline uint32_t get16(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8;
}

// A board datagram: header with version, status, sequence, wireless value and stay time, then payload.
inline std::vector<uint8_t> board_dgram(const std::vector<uint8_t>& payload, uint8_t seq = 0,
                                        uint8_t version = 130, uint8_t status = 0, uint8_t wlink = 0,
                                        uint32_t stay = 0) {
  std::vector<uint8_t> d(32 + payload.size(), 0);
  d[0] = 0x40;
  d[1] = version;
  d[2] = static_cast<uint8_t>(payload.size());
  d[3] = static_cast<uint8_t>(payload.size() >> 8);
  d[4] = status;
  d[5] = seq;
  d[7] = wlink;
  for (int i = 0; i < 4; ++i) d[20 + i] = static_cast<uint8_t>(stay >> (8 * i));
  if (!payload.empty()) std::memcpy(d.data() + 32, payload.data(), payload.size());
  return d;
}

}  // namespace ctrl_test
