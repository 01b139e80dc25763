/*
 * Feeds JPEGs made by the test_jpeg helpers to the GDSP_JPEG converters and compares what they
 * write, as a DIB or as IplImage data, with a reference decode. A converter is expected to return
 * the number of bytes it produced, or 0 when it fails. Output buffers start out filled with a
 * canary value, so a refused call that still wrote something, or a write past the end, shows up as
 * a changed byte.
 */
#include <gtest/gtest.h>
#include <opencv2/core/types_c.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "GDSP_12.h"
#include "test_jpeg.h"

namespace {

constexpr uint8_t kCanary = 0xA5;

// out_size is passed apart from out.size(), so a test can claim less room than the vector really
// has.
int ToDib(std::vector<uint8_t>& jpeg, std::vector<uint8_t>& out, unsigned int out_size) {
  return GDSP_JPEGbuffer2DIB(jpeg.data(), jpeg.size(), reinterpret_cast<BITMAPINFOHEADER*>(out.data()),
                             out_size);
}

// A row of 3 pixels takes 9 bytes, padded to 12; two rows make 24, and with the 40-byte header the
// DIB needs exactly 64.
TEST(JpegConverters, DibHeaderAndSizeCheckOfA3x2Image) {
  std::vector<uint8_t> jpeg = test_jpeg::EncodePattern(3, 2);
  std::vector<uint8_t> out(64, kCanary);
  // One byte too few must be refused before anything is written, header included.
  EXPECT_EQ(ToDib(jpeg, out, 63), 0);
  EXPECT_EQ(out, std::vector<uint8_t>(64, kCanary));
  ASSERT_EQ(ToDib(jpeg, out, 64), 64);
  BITMAPINFOHEADER h;
  std::memcpy(&h, out.data(), sizeof(h));
  EXPECT_EQ(h.biSize, 40u);
  EXPECT_EQ(h.biWidth, 3);
  // A positive height marks a bottom-up DIB, which is the row order checked below.
  EXPECT_EQ(h.biHeight, 2);
  EXPECT_EQ(h.biPlanes, 1);
  EXPECT_EQ(h.biBitCount, 24);
  EXPECT_EQ(h.biCompression, 0u);
  // Zero is valid here because the pixels are uncompressed.
  EXPECT_EQ(h.biSizeImage, 0u);
  EXPECT_EQ(h.biXPelsPerMeter, 0);
  EXPECT_EQ(h.biClrUsed, 0u);
  EXPECT_EQ(h.biClrImportant, 0u);
  // Rows of 12 bytes, the bottom row first.
  const std::vector<uint8_t> ref = test_jpeg::Decode(jpeg);
  // The reference rows are tight, so ref[9] starts the lower row. Only 9 bytes are compared, which
  // leaves the 3 padding bytes out.
  EXPECT_EQ(std::memcmp(&out[40], &ref[9], 9), 0);
  EXPECT_EQ(std::memcmp(&out[52], &ref[0], 9), 0);
}

// Every image the library reads, also sampling factors TurboJPEG has no name for and Adobe CMYK
// (turned into BGR, though the converters ask for no conversion of four components).
TEST(JpegConverters, DibIsBottomUpAndIplImageTopDown) {
  enum Kind { kTurbo, kLuma3x1, kCmyk, kYcck };
  struct Case {
    int w, h;
    Kind kind;
  } cases[] = {{640, 480, kTurbo}, {1, 7, kTurbo}, {5, 3, kTurbo},
               {33, 9, kLuma3x1},  {7, 5, kCmyk},  {640, 480, kYcck}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " kind " << c.kind);
    std::vector<uint8_t> jpeg;
    switch (c.kind) {
      case kTurbo:
        jpeg = test_jpeg::EncodePattern(c.w, c.h);
        break;
      case kLuma3x1:
        jpeg = test_jpeg::EncodeClassic(test_jpeg::Pattern(c.w, c.h), c.w, c.h, JCS_EXT_BGR, JCS_YCbCr,
                                        {3, 1, 1, 1, 1, 1});
        break;
      case kCmyk:
      case kYcck:
        jpeg = test_jpeg::EncodeClassic(test_jpeg::CmykQuadrants(c.w, c.h), c.w, c.h, JCS_CMYK,
                                        c.kind == kCmyk ? JCS_CMYK : JCS_YCCK);
        break;
    }
    const std::vector<uint8_t> ref = test_jpeg::DecodeReference(jpeg);
    ASSERT_EQ(ref.size(), static_cast<size_t>(c.w) * c.h * 3);
    const size_t row = static_cast<size_t>(c.w) * 3;
    // Rounds up to a multiple of four: 5 pixels give 15 bytes and a stride of 16, while 640 give
    // 1920, which stays as it is.
    const size_t stride = (row + 3) & ~size_t{3};
    const size_t pixels = stride * c.h;

    std::vector<uint8_t> dib(40 + pixels + 8, kCanary);
    EXPECT_EQ(ToDib(jpeg, dib, static_cast<unsigned int>(40 + pixels - 1)), 0);
    // The size offered includes the 8 guard bytes, so the result has to be the bytes used and not
    // the bytes available.
    ASSERT_EQ(ToDib(jpeg, dib, static_cast<unsigned int>(dib.size())), static_cast<int>(40 + pixels));

    std::vector<uint8_t> cv(pixels + 8, kCanary);
    // Only the data pointer and size are filled in; width, height and widthStep stay zero, so the
    // layout has to come from the JPEG.
    IplImage image{};
    image.imageData = reinterpret_cast<char*>(cv.data());
    image.imageSize = static_cast<int>(pixels - 1);
    EXPECT_EQ(GDSP_JPEGbuffer2CV(jpeg.data(), jpeg.size(), &image), 0);
    EXPECT_EQ(cv, std::vector<uint8_t>(pixels + 8, kCanary));
    image.imageSize = static_cast<int>(pixels);
    ASSERT_EQ(GDSP_JPEGbuffer2CV(jpeg.data(), jpeg.size(), &image), static_cast<int>(pixels));

    // For the 5x3 case, image row 0 lies at 40 + 2 * 16 = 72 in the DIB and at 0 in the IplImage
    // data.
    for (int r = 0; r < c.h; ++r) {
      const uint8_t* want = &ref[r * row];
      ASSERT_EQ(std::memcmp(&dib[40 + (c.h - 1 - r) * stride], want, row), 0) << r;
      ASSERT_EQ(std::memcmp(&cv[r * stride], want, row), 0) << r;
    }
    for (size_t i = 0; i < 8; ++i) {
      EXPECT_EQ(dib[40 + pixels + i], kCanary);
      EXPECT_EQ(cv[pixels + i], kCanary);
    }
  }
}

TEST(JpegConverters, ReadsFilesAndFailsOnMissingOnes) {
  std::vector<uint8_t> jpeg = test_jpeg::EncodePattern(33, 9);
  std::FILE* f = std::fopen("picture.jpg", "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(jpeg.data(), 1, jpeg.size(), f);
  // Closing flushes the data, so the converter finds the complete file when it opens it by name.
  std::fclose(f);
  // 33 pixels take 99 bytes, padded to 100, for each of 9 rows.
  std::vector<uint8_t> from_file(40 + 100 * 9, kCanary), from_memory(40 + 100 * 9, kCanary);
  ASSERT_EQ(GDSP_JPEGfile2DIB("picture.jpg", reinterpret_cast<BITMAPINFOHEADER*>(from_file.data()),
                              static_cast<unsigned int>(from_file.size())),
            40 + 100 * 9);
  ASSERT_EQ(ToDib(jpeg, from_memory, static_cast<unsigned int>(from_memory.size())), 40 + 100 * 9);
  // Compares the whole buffers, so header and row padding must also agree between the two routes.
  EXPECT_EQ(from_file, from_memory);

  std::vector<uint8_t> out(1000, kCanary);
  EXPECT_EQ(GDSP_JPEGfile2DIB("missing.jpg", reinterpret_cast<BITMAPINFOHEADER*>(out.data()), 1000), 0);
  EXPECT_EQ(out, std::vector<uint8_t>(1000, kCanary));
}

TEST(JpegConverters, DataThatCannotBeConvertedGivesZero) {
  std::vector<uint8_t> garbage(300, 0x5A);
  std::vector<uint8_t> good = test_jpeg::EncodePattern(16, 16);
  std::vector<uint8_t> truncated(good.begin(), good.begin() + good.size() / 2);
  for (std::vector<uint8_t>* jpeg : {&garbage, &truncated}) {
    // Rows of 48 bytes need no padding, so 40 + 48 * 16 is enough for the full image and a 0 must
    // come from the data, not from lack of room.
    std::vector<uint8_t> out(40 + 48 * 16, kCanary);
    EXPECT_EQ(ToDib(*jpeg, out, static_cast<unsigned int>(out.size())), 0);
    IplImage image{};
    image.imageData = reinterpret_cast<char*>(out.data());
    image.imageSize = static_cast<int>(out.size());
    EXPECT_EQ(GDSP_JPEGbuffer2CV(jpeg->data(), jpeg->size(), &image), 0);
  }
}

}  // namespace
