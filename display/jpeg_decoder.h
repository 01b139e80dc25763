// JPEG decoding kit: one properties record and three operations, over libjpeg-turbo.
//
// The caller sets the input (file name or memory) and, for an image read, the output rows; a
// parameter read fills image_width, image_height and image_components. An image read writes
// image_height rows of out_width * out_channels bytes, each followed by out_row_pad bytes that are
// left as they are, from out_pixels: top-down for a positive out_height, bottom-up for a negative
// one. Nothing is written outside those rows. Corrupt or truncated data fails the read (a row
// already written may stay written).
#pragma once

#include <cstdint>

// jpeg_decoder_read io types.
constexpr int READ_PARAMS_FROM_FILE = 0;
constexpr int READ_PARAMS_FROM_BUFFER = 1;
constexpr int READ_IMAGE_FROM_FILE = 2;
constexpr int READ_IMAGE_FROM_BUFFER = 3;

// Colour codes of in_colour and out_colour.
constexpr int COLOUR_BGR = 2;
constexpr int COLOUR_YCBCR = 3;
constexpr int COLOUR_GREY = 4;
constexpr int COLOUR_YCBCR_ALPHA = 6;
constexpr int COLOUR_OTHER = 255;

struct JpegDecodeRecord {
  // Output, set by the caller before an image read.
  uint8_t* out_pixels;
  int out_width;
  int out_height;
  int out_row_pad;
  int out_channels;
  int out_colour;
  // Input.
  const char* in_file;
  const void* in_data;
  unsigned long in_length;
  int in_colour;
  // Filled by a parameter read.
  int image_width;
  int image_height;
  int image_components;
  // The kit's own: the decoder and a file's contents.
  void* decoder;
  uint8_t* file_data;
  unsigned long file_length;
};

// 0 on success, any other value on failure. jpeg_decoder_free is safe on a record whose init
// failed, and releases everything that init and the reads took.
int jpeg_decoder_init(JpegDecodeRecord* record);
int jpeg_decoder_read(JpegDecodeRecord* record, int io_type);
void jpeg_decoder_free(JpegDecodeRecord* record);
