// The three JPEG converters on arbitrary bytes, each into a buffer of exactly the size the
// image needs and into one a byte short, which must be refused. A read or write outside either
// buffer is caught by AddressSanitizer.
#include <opencv2/core/types_c.h>
#include <turbojpeg.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "include/GDSP_12.h"

namespace {

constexpr uint64_t kMaxOut = 32u << 20;
constexpr uint32_t kDibHeader = 40;

// Pixel bytes of a w x h image in 24-bit rows padded to 4 bytes, or 0 for a header that does
// not parse.
uint64_t PixelBytes(const uint8_t* data, size_t size) {
  tjhandle tj = tjInitDecompress();
  int w = 0, h = 0, sub = 0, cs = 0;
  const int r = tjDecompressHeader3(tj, data, static_cast<unsigned long>(size), &w, &h, &sub, &cs);
  tjDestroy(tj);
  if (r != 0 || w <= 0 || h <= 0) return 0;
  return ((static_cast<uint64_t>(w) * 3 + 3) & ~uint64_t{3}) * static_cast<uint64_t>(h);
}

// want: the only non-zero result allowed (0: any that fits).
void ToDib(std::vector<uint8_t>& jpeg, uint32_t out_size, uint32_t want, bool from_file) {
  auto out = std::make_unique<uint8_t[]>(out_size);
  auto* bih = reinterpret_cast<BITMAPINFOHEADER*>(out.get());
  int r;
  if (from_file) {
    const std::string path = fuzz::write_file("frame.jpg", jpeg.data(), jpeg.size());
    r = GDSP_JPEGfile2DIB(path.c_str(), bih, out_size);
  } else {
    r = GDSP_JPEGbuffer2DIB(jpeg.data(), jpeg.size(), bih, out_size);
  }
  FUZZ_CHECK(r >= 0 && static_cast<uint32_t>(r) <= out_size);
  if (r != 0) FUZZ_CHECK(static_cast<uint32_t>(r) > kDibHeader);
  if (r != 0 && want != 0) FUZZ_CHECK(static_cast<uint32_t>(r) == want);
}

void ToCv(std::vector<uint8_t>& jpeg, uint32_t out_size, uint32_t want) {
  auto out = std::make_unique<char[]>(out_size);
  IplImage image;
  std::memset(&image, 0, sizeof(image));
  image.imageSize = static_cast<int>(out_size);
  image.imageData = out.get();
  const int r = GDSP_JPEGbuffer2CV(jpeg.data(), jpeg.size(), &image);
  FUZZ_CHECK(r >= 0 && static_cast<uint32_t>(r) <= out_size);
  if (r != 0 && want != 0) FUZZ_CHECK(static_cast<uint32_t>(r) == want);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact copy, so a read past the end is caught.
  std::vector<uint8_t> jpeg(data, data + size);
  const uint64_t pixels = PixelBytes(data, size);
  if (pixels == 0 || pixels + kDibHeader > kMaxOut) {
    ToDib(jpeg, 4096, 0, false);
    ToCv(jpeg, 4096, 0);
    return 0;
  }
  const auto dib = static_cast<uint32_t>(pixels + kDibHeader);
  const auto cv = static_cast<uint32_t>(pixels);
  // A byte short must be refused: want is then a size no result can have.
  ToDib(jpeg, dib, dib, false);
  ToDib(jpeg, dib - 1, dib, false);
  ToCv(jpeg, cv, cv);
  ToCv(jpeg, cv - 1, cv);
  // The file reader shares the decoding; it is run on every fourth input to keep the pace.
  if (size % 4 == 0) ToDib(jpeg, dib, dib, true);
  return 0;
}
