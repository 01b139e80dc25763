// Pictures for the console's end-to-end tests: the board's JPEG frames and a colour match that
// allows for the JPEG round trip.
#pragma once

#include <turbojpeg.h>

#include <cstdint>
#include <vector>

namespace e2e {

// A 320x240 JPEG of tight RGB rows.
inline std::vector<uint8_t> Jpeg320x240(const std::vector<uint8_t>& rgb) {
  tjhandle tj = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  std::vector<uint8_t> jpeg;
  if (tjCompress2(tj, rgb.data(), 320, 0, 240, TJPF_RGB, &out, &size, TJSAMP_444, 95, 0) == 0)
    jpeg.assign(out, out + size);
  tjFree(out);
  tjDestroy(tj);
  return jpeg;
}

// Each channel of a and b (0x00RRGGBB) within tolerance.
inline bool Near(uint32_t a, uint32_t b, int tolerance = 24) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (d > tolerance || d < -tolerance) return false;
  }
  return true;
}

}  // namespace e2e
