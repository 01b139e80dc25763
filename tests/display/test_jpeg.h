// Real JPEG data for the display tests, encoded and decoded by libjpeg-turbo itself.
#pragma once

#include <turbojpeg.h>

#include <cstdint>
#include <vector>

namespace test_jpeg {

// A camera-like BGR picture (tight rows): gradients, bands and some fine detail, with a seed so
// two frames differ everywhere.
inline std::vector<uint8_t> Pattern(int w, int h, int seed = 0) {
  std::vector<uint8_t> bgr(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &bgr[(static_cast<size_t>(y) * w + x) * 3];
      p[0] = static_cast<uint8_t>((x * 255) / (w > 1 ? w - 1 : 1) + seed * 40);
      p[1] = static_cast<uint8_t>((y * 255) / (h > 1 ? h - 1 : 1) + seed * 70);
      p[2] = static_cast<uint8_t>(((x / 8 + y / 8) % 2) * 160 + ((x * y + seed * 13) % 50));
    }
  }
  return bgr;
}

// Encodes pixels of format pf (TJPF_BGR, TJPF_GRAY or TJPF_CMYK) as a JPEG.
inline std::vector<uint8_t> Encode(const std::vector<uint8_t>& pixels, int w, int h, int pf = TJPF_BGR,
                                   int subsamp = TJSAMP_420, int quality = 85) {
  tjhandle tj = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  std::vector<uint8_t> jpeg;
  if (pf == TJPF_GRAY) subsamp = TJSAMP_GRAY;
  if (tjCompress2(tj, pixels.data(), w, 0, h, pf, &out, &size, subsamp, quality, 0) == 0) {
    jpeg.assign(out, out + size);
  }
  tjFree(out);
  tjDestroy(tj);
  return jpeg;
}

inline std::vector<uint8_t> EncodePattern(int w, int h, int seed = 0) {
  return Encode(Pattern(w, h, seed), w, h);
}

inline std::vector<uint8_t> EncodeGrey(int w, int h) {
  std::vector<uint8_t> grey(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      grey[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>((x + 2 * y) & 0xFF);
  return Encode(grey, w, h, TJPF_GRAY);
}

inline std::vector<uint8_t> EncodeCmyk(int w, int h) {
  std::vector<uint8_t> cmyk(static_cast<size_t>(w) * h * 4, 0x40);
  return Encode(cmyk, w, h, TJPF_CMYK, TJSAMP_444);
}

// The reference decode: BGR rows of w * 3 bytes, top-down.
inline std::vector<uint8_t> Decode(const std::vector<uint8_t>& jpeg, int* w = nullptr, int* h = nullptr) {
  tjhandle tj = tjInitDecompress();
  int width = 0, height = 0, subsamp = 0, cs = 0;
  std::vector<uint8_t> bgr;
  if (tjDecompressHeader3(tj, jpeg.data(), jpeg.size(), &width, &height, &subsamp, &cs) == 0) {
    bgr.resize(static_cast<size_t>(width) * height * 3);
    if (tjDecompress2(tj, jpeg.data(), jpeg.size(), bgr.data(), width, 0, height, TJPF_BGR, 0) != 0)
      bgr.clear();
  }
  tjDestroy(tj);
  if (w != nullptr) *w = width;
  if (h != nullptr) *h = height;
  return bgr;
}

}  // namespace test_jpeg
