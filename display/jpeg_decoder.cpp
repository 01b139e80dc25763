#include "display/jpeg_decoder.h"

#include <turbojpeg.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Header {
  int width = 0;
  int height = 0;
  int components = 0;
};

// Reads the whole file into the record's own memory.
bool LoadFile(JpegDecodeRecord* r) {
  std::free(r->file_data);
  r->file_data = nullptr;
  r->file_length = 0;
  if (r->in_file == nullptr) return false;
  std::FILE* f = std::fopen(r->in_file, "rb");
  if (f == nullptr) return false;
  bool ok = false;
  long size = -1;
  if (std::fseek(f, 0, SEEK_END) == 0 && (size = std::ftell(f)) > 0 && std::fseek(f, 0, SEEK_SET) == 0) {
    r->file_data = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size)));
    if (r->file_data != nullptr &&
        std::fread(r->file_data, 1, static_cast<size_t>(size), f) == static_cast<size_t>(size)) {
      r->file_length = static_cast<unsigned long>(size);
      ok = true;
    }
  }
  std::fclose(f);
  return ok;
}

bool Source(JpegDecodeRecord* r, bool from_file, const unsigned char** data, unsigned long* length) {
  if (from_file) {
    if (!LoadFile(r)) return false;
    *data = r->file_data;
    *length = r->file_length;
  } else {
    *data = static_cast<const unsigned char*>(r->in_data);
    *length = r->in_length;
  }
  return *data != nullptr && *length > 0;
}

bool ReadHeader(tjhandle tj, const unsigned char* data, unsigned long length, Header* h) {
  int subsamp = 0, colourspace = 0;
  if (tjDecompressHeader3(tj, data, length, &h->width, &h->height, &subsamp, &colourspace) != 0) return false;
  if (h->width <= 0 || h->height <= 0) return false;
  h->components = colourspace == TJCS_GRAY                                 ? 1
                  : (colourspace == TJCS_CMYK || colourspace == TJCS_YCCK) ? 4
                                                                           : 3;
  return true;
}

// Decodes into the caller's rows. Only BGR output of three bytes a pixel is offered; data whose
// colour cannot be turned into it (four-component images) fails in the decoder.
bool ReadImage(JpegDecodeRecord* r, tjhandle tj, const unsigned char* data, unsigned long length) {
  Header h;
  if (!ReadHeader(tj, data, length, &h)) return false;
  if (r->out_pixels == nullptr || r->out_channels != 3 || r->out_colour != COLOUR_BGR) return false;
  const int rows = r->out_height < 0 ? -r->out_height : r->out_height;
  if (r->out_width != h.width || rows != h.height || r->out_row_pad < 0 ||
      r->out_row_pad > INT_MAX - r->out_width * 3)
    return false;
  const int pitch = r->out_width * 3 + r->out_row_pad;
  const int flags = r->out_height < 0 ? TJFLAG_BOTTOMUP : 0;
  return tjDecompress2(tj, data, length, r->out_pixels, h.width, pitch, h.height, TJPF_BGR, flags) == 0;
}

}  // namespace

int jpeg_decoder_init(JpegDecodeRecord* record) {
  if (record == nullptr) return -1;
  std::memset(record, 0, sizeof(*record));
  record->decoder = tjInitDecompress();
  return record->decoder != nullptr ? 0 : -1;
}

int jpeg_decoder_read(JpegDecodeRecord* record, int io_type) {
  if (record == nullptr || record->decoder == nullptr) return -1;
  tjhandle tj = record->decoder;
  const unsigned char* data = nullptr;
  unsigned long length = 0;
  switch (io_type) {
    case READ_PARAMS_FROM_FILE:
    case READ_PARAMS_FROM_BUFFER: {
      Header h;
      if (!Source(record, io_type == READ_PARAMS_FROM_FILE, &data, &length) ||
          !ReadHeader(tj, data, length, &h))
        return -1;
      record->image_width = h.width;
      record->image_height = h.height;
      record->image_components = h.components;
      return 0;
    }
    case READ_IMAGE_FROM_FILE:
    case READ_IMAGE_FROM_BUFFER: {
      // A file already read for its parameters is not read again.
      const bool from_file = io_type == READ_IMAGE_FROM_FILE;
      if (from_file && record->file_data != nullptr) {
        data = record->file_data;
        length = record->file_length;
      } else if (!Source(record, from_file, &data, &length)) {
        return -1;
      }
      return ReadImage(record, tj, data, length) ? 0 : -1;
    }
    default:
      return -1;
  }
}

void jpeg_decoder_free(JpegDecodeRecord* record) {
  if (record == nullptr) return;
  if (record->decoder != nullptr) tjDestroy(record->decoder);
  record->decoder = nullptr;
  std::free(record->file_data);
  record->file_data = nullptr;
  record->file_length = 0;
}
