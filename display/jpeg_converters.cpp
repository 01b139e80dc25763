// The three JPEG converters: to a bottom-up 24-bit DIB (from a file or memory) and into the
// pixel buffer of an IplImage. They share nothing with the display.
#include <opencv2/core/types_c.h>

#include <cstdint>
#include <cstring>

#include "GDSP_12.h"
#include "display/jpeg_decoder.h"
#include "platform/types/win_types.h"

namespace {

constexpr uint64_t kHeaderSize = sizeof(BITMAPINFOHEADER);

// kDib is a header followed by bottom-up rows; kIplImage is top-down rows with no header.
enum class Target { kDib, kIplImage };

// out (kDib) or image (kIplImage) receives the pixels; capacity is out_size or imageSize.
// Returns the bytes the call reports, 0 on failure.
int Convert(bool from_file, const char* path, const void* jpeg, unsigned long length, Target target,
            uint8_t* out, uint64_t capacity) {
  // A failure clears ok and skips the later steps instead of returning, so the one
  // jpeg_decoder_free below serves every path, a failed init included.
  bool ok = true;
  uint64_t pixel_bytes = 0;
  JpegDecodeRecord record;
  if (jpeg_decoder_init(&record) != 0) ok = false;
  if (ok) {
    if (from_file) {
      record.in_file = path;
    } else {
      record.in_data = jpeg;
      record.in_length = length;
    }
    ok = jpeg_decoder_read(&record, from_file ? READ_PARAMS_FROM_FILE : READ_PARAMS_FROM_BUFFER) == 0;
  }
  // The record's dimensions are used only after a successful read; otherwise both are 0.
  const uint64_t w = ok ? static_cast<uint64_t>(record.image_width) : 0;
  const uint64_t h = ok ? static_cast<uint64_t>(record.image_height) : 0;
  // Rows are padded to four bytes, as a DIB requires. An image 5 wide and 4 high has 15 bytes a
  // row, stored as 16, so 64 pixel bytes, and 104 with the 40-byte header.
  const uint64_t stride = (w * 3 + 3) & ~uint64_t{3};
  pixel_bytes = stride * h;
  if (ok) {
    const uint64_t needed = target == Target::kDib ? kHeaderSize + pixel_bytes : pixel_bytes;
    // The result must also fit the int it is reported in.
    ok = out != nullptr && needed <= capacity && needed <= INT32_MAX;
  }
  // Written after the capacity check, so a buffer that is too small stays untouched.
  if (ok && target == Target::kDib) {
    BITMAPINFOHEADER header{};
    header.biSize = static_cast<DWORD>(kHeaderSize);
    header.biWidth = static_cast<LONG>(w);
    header.biHeight = static_cast<LONG>(h);
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    std::memcpy(out, &header, sizeof(header));
  }
  if (ok) {
    record.out_width = static_cast<int>(w);
    // A negative height makes the decoder store the last row first, matching the positive
    // biHeight, which marks a DIB as bottom-up.
    record.out_height = target == Target::kDib ? -static_cast<int>(h) : static_cast<int>(h);
    record.out_channels = 3;
    record.out_colour = COLOUR_BGR;
    record.out_row_pad = static_cast<int>(stride - w * 3);
    record.out_pixels = target == Target::kDib ? out + kHeaderSize : out;
    if (record.image_components == 1) {
      record.in_colour = COLOUR_GREY;
    } else if (record.image_components == 3) {
      record.in_colour = COLOUR_YCBCR;
    } else {
      // Reached for four components. COLOUR_OTHER on both sides asks for no conversion, yet the
      // decoder still delivers three-byte BGR for such images, so the size worked out above holds.
      record.in_colour = COLOUR_OTHER;
      record.out_colour = COLOUR_OTHER;
    }
    ok = jpeg_decoder_read(&record, from_file ? READ_IMAGE_FROM_FILE : READ_IMAGE_FROM_BUFFER) == 0;
  }
  jpeg_decoder_free(&record);
  if (!ok) return 0;
  return static_cast<int>(target == Target::kDib ? kHeaderSize + pixel_bytes : pixel_bytes);
}

}  // namespace

// out must have room for header and pixels together, out_size bytes in all. The return value is
// the number of bytes used, or 0.
int GDSP_JPEGfile2DIB(const char* path, BITMAPINFOHEADER* out, unsigned int out_size) {
  return Convert(true, path, nullptr, 0, Target::kDib, reinterpret_cast<uint8_t*>(out), out_size);
}

int GDSP_JPEGbuffer2DIB(void* jpeg, unsigned long length, BITMAPINFOHEADER* out, unsigned int out_size) {
  return Convert(false, nullptr, jpeg, length, Target::kDib, reinterpret_cast<uint8_t*>(out), out_size);
}

// Capacity is the image's imageSize, and the rows use the stride computed from the JPEG's own
// width. The result counts pixel bytes alone.
int GDSP_JPEGbuffer2CV(void* jpeg, unsigned long length, IplImage* image) {
  if (image == nullptr) return 0;
  return Convert(false, nullptr, jpeg, length, Target::kIplImage,
                 reinterpret_cast<uint8_t*>(image->imageData), static_cast<uint32_t>(image->imageSize));
}
