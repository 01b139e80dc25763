/*
 * Takes JpegDecodeRecord through its cycle of init, a read of the parameters, a read of the image
 * and free, and compares the rows written with a reference decode. Most tests go through
 * DecodeInto, which uses the size found by the first read to allocate the output and describe it
 * for the second read on the same record. Reads return 0 on success and something else on failure.
 * Guard bytes around the rows and canary values in the row padding reveal writes outside the
 * pixels.
 */
#include "display/jpeg_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "test_jpeg.h"

namespace {

constexpr uint8_t kCanary = 0xA5;

// If the parameters cannot be read, result stays -1 and buffer stays empty, so look at result
// before indexing into buffer.
struct Decoded {
  int result = -1;
  std::vector<uint8_t> buffer;  // guard + rows + guard
};

constexpr size_t kGuard = 64;

// Decodes jpeg from memory into rows of the image's width with pad bytes, between guard bytes.
Decoded DecodeInto(const std::vector<uint8_t>& jpeg, int pad, bool bottom_up) {
  Decoded d;
  JpegDecodeRecord r;
  // EXPECT and not ASSERT, since gtest's ASSERT macros return without a value and this function
  // returns one.
  EXPECT_EQ(jpeg_decoder_init(&r), 0);
  r.in_data = jpeg.data();
  r.in_length = jpeg.size();
  // This first read supplies the image size that the buffer and the output fields below depend on.
  if (jpeg_decoder_read(&r, READ_PARAMS_FROM_BUFFER) != 0) {
    jpeg_decoder_free(&r);
    return d;
  }
  const size_t stride = static_cast<size_t>(r.image_width) * 3 + pad;
  d.buffer.assign(kGuard * 2 + stride * r.image_height, kCanary);
  r.out_pixels = d.buffer.data() + kGuard;
  r.out_width = r.image_width;
  // A negative height asks for bottom-up rows; out_pixels still points at the lowest address of
  // the rows in both cases.
  r.out_height = bottom_up ? -r.image_height : r.image_height;
  r.out_channels = 3;
  r.out_colour = COLOUR_BGR;
  r.out_row_pad = pad;
  // Chosen from the component count alone, so CMYK and YCCK images both go in as
  // COLOUR_YCBCR_ALPHA.
  r.in_colour = r.image_components == 1   ? COLOUR_GREY
                : r.image_components == 4 ? COLOUR_YCBCR_ALPHA
                                          : COLOUR_YCBCR;
  d.result = jpeg_decoder_read(&r, READ_IMAGE_FROM_BUFFER);
  jpeg_decoder_free(&r);
  return d;
}

// One image for each component count that DecodeInto tells apart: 3, 1 and 4.
TEST(JpegDecoder, ReadsParametersOfColourAndGreyImages) {
  struct Case {
    std::vector<uint8_t> jpeg;
    int w, h, components;
  } cases[] = {{test_jpeg::EncodePattern(320, 240), 320, 240, 3},
               {test_jpeg::EncodeGrey(17, 5), 17, 5, 1},
               {test_jpeg::EncodeCmyk(8, 8), 8, 8, 4}};
  for (const Case& c : cases) {
    JpegDecodeRecord r;
    ASSERT_EQ(jpeg_decoder_init(&r), 0);
    r.in_data = c.jpeg.data();
    r.in_length = c.jpeg.size();
    EXPECT_EQ(jpeg_decoder_read(&r, READ_PARAMS_FROM_BUFFER), 0);
    EXPECT_EQ(r.image_width, c.w);
    EXPECT_EQ(r.image_height, c.h);
    EXPECT_EQ(r.image_components, c.components);
    jpeg_decoder_free(&r);
  }
}

TEST(JpegDecoder, WritesRowsTopDownAndBottomUpWithPadUntouched) {
  const int w = 37, h = 11, pad = 1;  // 111 bytes a row, padded to 112
  const std::vector<uint8_t> jpeg = test_jpeg::EncodePattern(w, h);
  const std::vector<uint8_t> ref = test_jpeg::Decode(jpeg);
  for (bool bottom_up : {false, true}) {
    Decoded d = DecodeInto(jpeg, pad, bottom_up);
    ASSERT_EQ(d.result, 0);
    const size_t stride = w * 3 + pad;
    for (size_t i = 0; i < kGuard; ++i) {
      ASSERT_EQ(d.buffer[i], kCanary);
      // Counts back from the last byte, so one loop covers both the front and the back guard.
      ASSERT_EQ(d.buffer[d.buffer.size() - 1 - i], kCanary);
    }
    for (int row = 0; row < h; ++row) {
      // Going bottom-up with 11 rows, buffer row 0 must hold image row 10.
      const int image_row = bottom_up ? h - 1 - row : row;
      const uint8_t* got = d.buffer.data() + kGuard + row * stride;
      ASSERT_EQ(std::memcmp(got, &ref[static_cast<size_t>(image_row) * w * 3], w * 3), 0) << row;
      EXPECT_EQ(got[w * 3], kCanary) << "pad byte of row " << row;
    }
  }
}

TEST(JpegDecoder, GreyImageBecomesBgr) {
  const std::vector<uint8_t> jpeg = test_jpeg::EncodeGrey(16, 4);
  Decoded d = DecodeInto(jpeg, 0, false);
  ASSERT_EQ(d.result, 0);
  // The pixel at x = 5, y = 2. EncodeGrey stores x + 2 * y there, so 5 + 4 = 9 is expected, with a
  // tolerance of 3 because JPEG is lossy.
  const uint8_t* px = d.buffer.data() + kGuard + (2 * 16 + 5) * 3;
  EXPECT_EQ(px[0], px[1]);
  EXPECT_EQ(px[1], px[2]);
  EXPECT_NEAR(px[0], 5 + 4, 3);
}

TEST(JpegDecoder, CorruptAndTruncatedDataFailCleanly) {
  const std::vector<uint8_t> good = test_jpeg::EncodePattern(64, 48);
  std::vector<uint8_t> garbage(500);
  // Starts with 0, 7, 14, so there is no JPEG start marker at the front.
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 7);
  std::vector<uint8_t> corrupt = good;
  // Spoils every third byte of the second half but stops before the last two, so the end marker
  // survives and the failure has to come from the damaged data.
  for (size_t i = corrupt.size() / 2; i < corrupt.size() - 2; i += 3) corrupt[i] = 0xFF;
  const std::vector<uint8_t> inputs[] = {
      garbage,
      std::vector<uint8_t>(good.begin(), good.begin() + 20),               // inside the headers
      std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2),  // half the scan
      std::vector<uint8_t>(good.begin(), good.end() - 2),                  // no end marker
      corrupt,
  };
  for (const auto& input : inputs) {
    // Some inputs may fail at the parameters and others only at the image; both give a nonzero
    // result. Even the one that lacks just its end marker counts as a failure.
    Decoded d = DecodeInto(input, 0, false);
    EXPECT_NE(d.result, 0) << input.size();
    // The buffer is empty when the parameters could not be read, so the guard check is skipped
    // then.
    for (size_t i = 0; i < kGuard && !d.buffer.empty(); ++i) {
      ASSERT_EQ(d.buffer[d.buffer.size() - 1 - i], kCanary);
    }
  }
}

TEST(JpegDecoder, RefusesOutputItCannotWrite) {
  const std::vector<uint8_t> jpeg = test_jpeg::EncodePattern(8, 8);
  std::vector<uint8_t> out(8 * 8 * 3);
  // Each case departs from the valid 8x8, 3 channels, COLOUR_BGR in one field. Height 9 would need
  // 216 bytes and 4 channels 256, more than the 192 in out, so these must be refused before any
  // row beyond it is written.
  struct Case {
    int width, height, channels, colour;
  } cases[] = {{4, 8, 3, COLOUR_BGR}, {8, 9, 3, COLOUR_BGR}, {8, 8, 4, COLOUR_BGR}, {8, 8, 3, COLOUR_OTHER}};
  for (const Case& c : cases) {
    JpegDecodeRecord r;
    ASSERT_EQ(jpeg_decoder_init(&r), 0);
    r.in_data = jpeg.data();
    r.in_length = jpeg.size();
    r.out_pixels = out.data();
    r.out_width = c.width;
    r.out_height = c.height;
    r.out_channels = c.channels;
    r.out_colour = c.colour;
    // The image is requested directly, without a parameter read first, so the decoder has to
    // compare the output fields with the JPEG within this call.
    EXPECT_NE(jpeg_decoder_read(&r, READ_IMAGE_FROM_BUFFER), 0);
    jpeg_decoder_free(&r);
  }
}

// What TurboJPEG's decoder refuses but the library reads: sampling factors TurboJPEG has no
// name for, and Adobe CMYK and YCCK. Rows as the library's classic decode gives them, CMYK
// turned into BGR with R = C x K / 255 and so on (the values inverted, as Adobe stores them).
TEST(JpegDecoder, DecodesEveryImageTheLibraryReads) {
  // Neither side is a multiple of 8, so the blocks at the right and bottom edges are only partly
  // used.
  const int w = 37, h = 21;
  const std::vector<uint8_t> bgr = test_jpeg::Pattern(w, h);
  const std::vector<uint8_t> cmyk = test_jpeg::CmykQuadrants(w, h);
  struct Case {
    const char* name;
    std::vector<uint8_t> jpeg;
    int components;
  } cases[] = {
      {"luma 3x1", test_jpeg::EncodeClassic(bgr, w, h, JCS_EXT_BGR, JCS_YCbCr, {3, 1, 1, 1, 1, 1}), 3},
      {"luma 4x2", test_jpeg::EncodeClassic(bgr, w, h, JCS_EXT_BGR, JCS_YCbCr, {4, 2, 1, 1, 1, 1}), 3},
      {"chroma finer than luma",
       test_jpeg::EncodeClassic(bgr, w, h, JCS_EXT_BGR, JCS_YCbCr, {1, 1, 2, 2, 2, 2}), 3},
      {"progressive, Cr 1x2",
       test_jpeg::EncodeClassic(bgr, w, h, JCS_EXT_BGR, JCS_YCbCr, {2, 2, 2, 1, 1, 2}, true), 3},
      {"Adobe CMYK", test_jpeg::EncodeClassic(cmyk, w, h, JCS_CMYK, JCS_CMYK), 4},
      {"Adobe YCCK", test_jpeg::EncodeClassic(cmyk, w, h, JCS_CMYK, JCS_YCCK, {2, 2, 1, 1, 1, 1, 2, 2}), 4},
      {"TurboJPEG's YCCK", test_jpeg::EncodeCmyk(w, h), 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.jpeg.empty());
    // Shows that the case really lies outside what TurboJPEG decodes to BGR; otherwise it would
    // prove nothing here.
    EXPECT_TRUE(test_jpeg::Decode(c.jpeg).empty());
    const std::vector<uint8_t> ref = test_jpeg::DecodeReference(c.jpeg);
    ASSERT_EQ(ref.size(), static_cast<size_t>(w) * h * 3);

    JpegDecodeRecord r;
    ASSERT_EQ(jpeg_decoder_init(&r), 0);
    r.in_data = c.jpeg.data();
    r.in_length = c.jpeg.size();
    // Read separately because DecodeInto does not hand back the component count.
    EXPECT_EQ(jpeg_decoder_read(&r, READ_PARAMS_FROM_BUFFER), 0);
    EXPECT_EQ(r.image_width, w);
    EXPECT_EQ(r.image_height, h);
    EXPECT_EQ(r.image_components, c.components);
    jpeg_decoder_free(&r);

    for (bool bottom_up : {false, true}) {
      const int pad = 2;
      Decoded d = DecodeInto(c.jpeg, pad, bottom_up);
      ASSERT_EQ(d.result, 0) << "bottom-up " << bottom_up;
      for (size_t i = 0; i < kGuard; ++i) {
        ASSERT_EQ(d.buffer[i], kCanary);
        ASSERT_EQ(d.buffer[d.buffer.size() - 1 - i], kCanary);
      }
      const size_t stride = w * 3 + pad;
      for (int y = 0; y < h; ++y) {
        // y counts image rows here, and the buffer row is derived from it. With a stride of 113,
        // row 0 of a bottom-up decode starts at 64 + 20 * 113 = 2324.
        const uint8_t* got = d.buffer.data() + kGuard + (bottom_up ? h - 1 - y : y) * stride;
        ASSERT_EQ(std::memcmp(got, &ref[static_cast<size_t>(y) * w * 3], w * 3), 0)
            << "row " << y << ", bottom-up " << bottom_up;
        EXPECT_EQ(got[w * 3], kCanary) << "pad of row " << y;
      }
    }
  }

  // The CMYK quadrants come out in their colours.
  Decoded d = DecodeInto(test_jpeg::EncodeClassic(cmyk, w, h, JCS_CMYK, JCS_CMYK), 0, false);
  ASSERT_EQ(d.result, 0);
  for (int q = 0; q < 4; ++q) {
    // Picks the middle of each quadrant, away from the colour edges that compression blurs: x is 9
    // or 27 and y is 5 or 15.
    const int x = (q % 2) * (w / 2) + w / 4, y = (q / 2) * (h / 2) + h / 4;
    const uint8_t* px = d.buffer.data() + kGuard + (static_cast<size_t>(y) * w + x) * 3;
    // Checks against the intended colours and not the reference decode, so an error shared by both
    // would show. Quadrant 0 is stored as C 255, M and Y 46, K 220, which gives back red 220 and,
    // from 46 * 220 / 255, green and blue 40.
    for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(px[ch], test_jpeg::kQuadrantBgr[q][ch], 12) << q << " " << ch;
  }

  // Truncated, they fail as other images do.
  for (const Case& c : cases) {
    const std::vector<uint8_t> half(c.jpeg.begin(), c.jpeg.begin() + c.jpeg.size() / 2);
    EXPECT_NE(DecodeInto(half, 0, false).result, 0) << c.name;
  }
}

TEST(JpegDecoder, ReadsFromFile) {
  const std::vector<uint8_t> jpeg = test_jpeg::EncodePattern(24, 16);
  std::FILE* f = std::fopen("frame.jpg", "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(jpeg.data(), 1, jpeg.size(), f);
  std::fclose(f);

  // One record serves both reads; the output fields are filled in between them, as in DecodeInto.
  JpegDecodeRecord r;
  ASSERT_EQ(jpeg_decoder_init(&r), 0);
  r.in_file = "frame.jpg";
  ASSERT_EQ(jpeg_decoder_read(&r, READ_PARAMS_FROM_FILE), 0);
  EXPECT_EQ(r.image_width, 24);
  std::vector<uint8_t> out(24 * 16 * 3);
  r.out_pixels = out.data();
  r.out_width = 24;
  r.out_height = 16;
  r.out_channels = 3;
  r.out_colour = COLOUR_BGR;
  EXPECT_EQ(jpeg_decoder_read(&r, READ_IMAGE_FROM_FILE), 0);
  jpeg_decoder_free(&r);
  // out_row_pad is not set in this test, so equality with the tight reference rows also relies on
  // init leaving it at no padding.
  EXPECT_EQ(out, test_jpeg::Decode(jpeg));

  // The freed record is initialised again before reuse, which must not leave anything of the first
  // file behind.
  ASSERT_EQ(jpeg_decoder_init(&r), 0);
  r.in_file = "missing.jpg";
  EXPECT_NE(jpeg_decoder_read(&r, READ_PARAMS_FROM_FILE), 0);
  jpeg_decoder_free(&r);
}

}  // namespace
