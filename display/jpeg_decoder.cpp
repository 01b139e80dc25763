#include "display/jpeg_decoder.h"

#include <turbojpeg.h>

#include <climits>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

namespace {

struct Header {
  int width = 0;
  int height = 0;
  int components = 0;
  bool classic = false;  // decoded through the classic decompressor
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

// The classic decompressor, for what TurboJPEG's calls refuse although the library reads it:
// sampling factors outside TurboJPEG's named set and four-component (CMYK, YCCK) images.
struct ClassicError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

[[noreturn]] void ClassicErrorExit(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<ClassicError*>(cinfo->err)->jump, 1);
}

void ClassicQuiet(j_common_ptr) {}

// The component count the kit reports, 0 for a colour space that cannot become BGR.
int ClassicComponents(J_COLOR_SPACE space) {
  switch (space) {
    case JCS_GRAYSCALE:
      return 1;
    case JCS_RGB:
    case JCS_YCbCr:
      return 3;
    case JCS_CMYK:
    case JCS_YCCK:
      return 4;
    default:
      return 0;
  }
}

// One row of Adobe CMYK, as the library reports it (inverted: 255 is no ink), to BGR.
void CmykRowToBgr(const uint8_t* cmyk, uint8_t* bgr, int width) {
  for (int x = 0; x < width; ++x, cmyk += 4, bgr += 3) {
    const int k = cmyk[3];
    bgr[0] = static_cast<uint8_t>((cmyk[2] * k + 127) / 255);
    bgr[1] = static_cast<uint8_t>((cmyk[1] * k + 127) / 255);
    bgr[2] = static_cast<uint8_t>((cmyk[0] * k + 127) / 255);
  }
}

// Reads the header into h and, when r is given, decodes the image into r's rows (BGR, with r's
// layout already checked against h by the caller).
bool ClassicRead(const unsigned char* data, unsigned long length, Header* h, JpegDecodeRecord* r) {
  jpeg_decompress_struct cinfo;
  ClassicError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = ClassicErrorExit;
  err.mgr.output_message = ClassicQuiet;
  uint8_t* volatile cmyk_row = nullptr;
  if (setjmp(err.jump) != 0) {
    std::free(cmyk_row);
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, length);
  jpeg_read_header(&cinfo, TRUE);
  const int components = ClassicComponents(cinfo.jpeg_color_space);
  // A warning (corrupt or missing data) fails the read, as it fails TurboJPEG's calls.
  bool ok = components != 0 && err.mgr.num_warnings == 0 && cinfo.image_width > 0 && cinfo.image_height > 0 &&
            cinfo.image_width <= INT_MAX && cinfo.image_height <= INT_MAX;
  if (ok) {
    h->width = static_cast<int>(cinfo.image_width);
    h->height = static_cast<int>(cinfo.image_height);
    h->components = components;
    h->classic = true;
  }
  if (ok && r != nullptr) {
    cinfo.out_color_space = components == 4 ? JCS_CMYK : JCS_EXT_BGR;
    jpeg_start_decompress(&cinfo);
    const int width = static_cast<int>(cinfo.output_width);
    ok = width == h->width && static_cast<int>(cinfo.output_height) == h->height;
    if (ok && components == 4) {
      cmyk_row = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(width) * 4));
      ok = cmyk_row != nullptr;
    }
    const std::ptrdiff_t pitch = static_cast<std::ptrdiff_t>(r->out_width) * 3 + r->out_row_pad;
    while (ok && cinfo.output_scanline < cinfo.output_height) {
      const int y = static_cast<int>(cinfo.output_scanline);
      uint8_t* row = r->out_pixels + (r->out_height < 0 ? h->height - 1 - y : y) * pitch;
      JSAMPROW target = cmyk_row != nullptr ? cmyk_row : row;
      if (jpeg_read_scanlines(&cinfo, &target, 1) != 1) {
        ok = false;  // data ended early
      } else if (cmyk_row != nullptr) {
        CmykRowToBgr(cmyk_row, row, width);
      }
    }
    if (ok) jpeg_finish_decompress(&cinfo);
    ok = ok && err.mgr.num_warnings == 0;
  }
  std::free(cmyk_row);
  jpeg_destroy_decompress(&cinfo);
  return ok;
}

bool ReadHeader(tjhandle tj, const unsigned char* data, unsigned long length, Header* h) {
  int subsamp = 0, colourspace = 0;
  if (tjDecompressHeader3(tj, data, length, &h->width, &h->height, &subsamp, &colourspace) != 0) {
    // TurboJPEG gives up on sampling factors it has no name for; the library itself may not.
    *h = Header{};
    return ClassicRead(data, length, h, nullptr);
  }
  if (h->width <= 0 || h->height <= 0) return false;
  h->components = colourspace == TJCS_GRAY                                 ? 1
                  : (colourspace == TJCS_CMYK || colourspace == TJCS_YCCK) ? 4
                                                                           : 3;
  h->classic = h->components == 4;  // TurboJPEG offers no CMYK to BGR conversion
  return true;
}

// Decodes into the caller's rows. Only BGR output of three bytes a pixel is offered; a
// four-component image, for which callers may ask no conversion, is turned into BGR too.
bool ReadImage(JpegDecodeRecord* r, tjhandle tj, const unsigned char* data, unsigned long length) {
  Header h;
  if (!ReadHeader(tj, data, length, &h)) return false;
  const bool bgr = r->out_colour == COLOUR_BGR || (r->out_colour == COLOUR_OTHER && h.components == 4);
  if (r->out_pixels == nullptr || r->out_channels != 3 || !bgr) return false;
  const int rows = r->out_height < 0 ? -r->out_height : r->out_height;
  if (r->out_width != h.width || rows != h.height || r->out_row_pad < 0 ||
      r->out_row_pad > INT_MAX - r->out_width * 3)
    return false;
  if (h.classic) return ClassicRead(data, length, &h, r);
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
