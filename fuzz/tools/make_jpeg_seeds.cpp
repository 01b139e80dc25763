// Writes the JPEG seeds of the decoder fuzz targets: a test pattern in each of the encodings
// the decoders must take (baseline 4:2:0, progressive, greyscale, 4:4:4, restart markers, luma
// sampled 3x1 (no TurboJPEG subsampling), Adobe CMYK).
//
//   make_jpeg_seeds <dir> <width>x<height> ...
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

namespace {

struct Kind {
  const char* name;
  bool progressive;
  bool grey;
  bool full_chroma;
  bool restarts;
  int luma_h = 0;  // luma sampling factors with chroma at 1x1; 0: the defaults
  int luma_v = 0;
  bool cmyk = false;
};

constexpr Kind kKinds[] = {
    {"baseline", false, false, false, false},
    {"progressive", true, false, false, false},
    {"grey", false, true, false, false},
    {"444", false, false, true, false},
    {"restart", false, false, false, true},
    {"sampling3x1", false, false, false, false, 3, 1},
    {"cmyk", false, false, true, false, 0, 0, true},
};

bool Write(const std::string& path, const Kind& k, int w, int h) {
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, out);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = k.grey ? 1 : k.cmyk ? 4 : 3;
  c.in_color_space = k.grey ? JCS_GRAYSCALE : k.cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 40, TRUE);
  if (k.full_chroma) {
    for (int i = 0; i < c.num_components; ++i)
      c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
  }
  if (k.luma_h > 0) {
    c.comp_info[0].h_samp_factor = k.luma_h;
    c.comp_info[0].v_samp_factor = k.luma_v;
    for (int i = 1; i < c.num_components; ++i)
      c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
  }
  if (k.progressive) jpeg_simple_progression(&c);
  if (k.restarts) c.restart_in_rows = 1;
  jpeg_start_compress(&c, TRUE);
  std::vector<JSAMPLE> row(static_cast<size_t>(w) * c.input_components);
  while (c.next_scanline < c.image_height) {
    const int y = static_cast<int>(c.next_scanline);
    for (int x = 0; x < w; ++x) {
      for (int ch = 0; ch < c.input_components; ++ch) {
        // Smooth gradients with a few coarse squares: some detail, small files.
        const int v =
            (x * (ch + 1) * 255 / w + y * (3 - ch) * 255 / h + (((x / 64) ^ (y / 64)) & 1) * 40) & 0xFF;
        row[static_cast<size_t>(x) * c.input_components + ch] = static_cast<JSAMPLE>(v);
      }
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&c, rows, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  return std::fclose(out) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <dir> <width>x<height> ...\n", argv[0]);
    return 2;
  }
  for (int i = 2; i < argc; ++i) {
    int w = 0, h = 0;
    if (std::sscanf(argv[i], "%dx%d", &w, &h) != 2 || w <= 0 || h <= 0) return 2;
    for (const Kind& k : kKinds) {
      const std::string path = std::string(argv[1]) + "/" + k.name + "_" + argv[i] + ".jpg";
      if (!Write(path, k, w, h)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
      }
    }
  }
  return 0;
}
