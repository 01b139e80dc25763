// Real JPEG data for the display tests, encoded and decoded by libjpeg-turbo itself.
#pragma once

#include <turbojpeg.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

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

// Through the classic API, for what TurboJPEG's encoder cannot make. pixels: w * h pixels of
// in_space (JCS_EXT_BGR, or JCS_CMYK as Adobe stores it: 255 is no ink); the JPEG holds
// jpeg_space; factors: h and v sampling factor of each component, 0 for the library's default.
inline std::vector<uint8_t> EncodeClassic(const std::vector<uint8_t>& pixels, int w, int h,
                                          J_COLOR_SPACE in_space, J_COLOR_SPACE jpeg_space,
                                          std::array<int, 8> factors = {}, bool progressive = false,
                                          int quality = 90) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = in_space == JCS_CMYK ? 4 : 3;
  c.in_color_space = in_space;
  jpeg_set_defaults(&c);
  jpeg_set_colorspace(&c, jpeg_space);
  jpeg_set_quality(&c, quality, TRUE);
  for (int i = 0; i < c.num_components && i < 4; ++i) {
    if (factors[2 * i] > 0) c.comp_info[i].h_samp_factor = factors[2 * i];
    if (factors[2 * i + 1] > 0) c.comp_info[i].v_samp_factor = factors[2 * i + 1];
  }
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  const size_t row_bytes = static_cast<size_t>(w) * c.input_components;
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<JSAMPLE*>(&pixels[c.next_scanline * row_bytes]);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::vector<uint8_t> jpeg(out, out + size);
  std::free(out);
  return jpeg;
}

// The library's own decode through the classic API, top-down, tight rows: BGR, or for a
// four-component image the CMYK values as the library reports them.
inline std::vector<uint8_t> DecodeClassic(const std::vector<uint8_t>& jpeg, int* components = nullptr,
                                          int* w = nullptr, int* h = nullptr) {
  jpeg_decompress_struct d;
  jpeg_error_mgr err;
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, jpeg.data(), jpeg.size());
  jpeg_read_header(&d, TRUE);
  const bool four = d.jpeg_color_space == JCS_CMYK || d.jpeg_color_space == JCS_YCCK;
  d.out_color_space = four ? JCS_CMYK : JCS_EXT_BGR;
  jpeg_start_decompress(&d);
  const size_t row_bytes = static_cast<size_t>(d.output_width) * d.output_components;
  std::vector<uint8_t> out(row_bytes * d.output_height);
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = &out[d.output_scanline * row_bytes];
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  if (components != nullptr) *components = d.output_components;
  if (w != nullptr) *w = static_cast<int>(d.output_width);
  if (h != nullptr) *h = static_cast<int>(d.output_height);
  jpeg_destroy_decompress(&d);
  return out;
}

// The reference for the kit: the classic decode in BGR, CMYK turned into it with
// R = C x K / 255 (rounded) and so on.
inline std::vector<uint8_t> DecodeReference(const std::vector<uint8_t>& jpeg, int* w = nullptr,
                                            int* h = nullptr) {
  int components = 0;
  std::vector<uint8_t> rows = DecodeClassic(jpeg, &components, w, h);
  if (components != 4) return rows;
  std::vector<uint8_t> bgr(rows.size() / 4 * 3);
  for (size_t i = 0; i < rows.size() / 4; ++i) {
    const uint8_t* p = &rows[i * 4];
    for (int ch = 0; ch < 3; ++ch) bgr[i * 3 + ch] = static_cast<uint8_t>((p[2 - ch] * p[3] + 127) / 255);
  }
  return bgr;
}

// Flat quadrants in Adobe's inverted CMYK (the value the ink leaves, 255 for none) whose
// colours, with R = C x K / 255 and so on, are kQuadrantBgr.
constexpr uint8_t kQuadrantBgr[4][3] = {{40, 40, 220}, {40, 200, 40}, {220, 40, 40}, {40, 220, 220}};
inline std::vector<uint8_t> CmykQuadrants(int w, int h) {
  std::vector<uint8_t> cmyk(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t* bgr = kQuadrantBgr[(y >= h / 2 ? 2 : 0) + (x >= w / 2 ? 1 : 0)];
      const int k = std::max({bgr[0], bgr[1], bgr[2]});
      uint8_t* p = &cmyk[(static_cast<size_t>(y) * w + x) * 4];
      p[0] = static_cast<uint8_t>(bgr[2] * 255 / k);
      p[1] = static_cast<uint8_t>(bgr[1] * 255 / k);
      p[2] = static_cast<uint8_t>(bgr[0] * 255 / k);
      p[3] = static_cast<uint8_t>(k);
    }
  }
  return cmyk;
}

}  // namespace test_jpeg
