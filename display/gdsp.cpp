// The display exports: one display per process, made of the DirectDraw object and three CDD
// objects (screen, frame, optional sprite).
#include <cstdint>

#include "GDSP_12.h"
#include "display/cdd.h"
#include "display/jpeg_decoder.h"
#include "platform/gdi/gdi.h"

namespace {

// Set by GDSP_create_ex and cleared by GDSP_delete. Outside that span they are null, which the
// exports answer with their failure values.
CDD* g_screen = nullptr;
CDD* g_frame = nullptr;
CDD* g_sprite = nullptr;

// Decodes one frame into the locked frame surface at destination. The image's rows are written
// at the image's own stride from the surface's first byte; an image that would not fit the
// surface's memory, or whose width does not suit the surface, is refused before anything is
// written.
int DecodeFrameIntoSurface(uint8_t* destination, const void* jpeg, uint32_t length) {
  if (destination == nullptr || jpeg == nullptr) return 0;
  JpegDecodeRecord record;
  if (jpeg_decoder_init(&record) != 0) {
    jpeg_decoder_free(&record);
    return 0;
  }
  // A first read fetches just the image's dimensions and component count, so that the checks below
  // run before any pixel is written.
  record.in_data = jpeg;
  record.in_length = length;
  if (jpeg_decoder_read(&record, READ_PARAMS_FROM_BUFFER) != 0) {
    jpeg_decoder_free(&record);
    return 0;
  }
  const int w = record.image_width;
  const uint32_t surface_width = g_frame->width;
  // A 320 wide image needs a surface of exactly 320, a 640 wide one at least 640. Other widths are
  // judged by memory size alone.
  const bool width_ok = w == 320 ? surface_width == 320 : w == 640 ? surface_width >= 640 : true;
  // Rows are rounded up to four bytes: 322 pixels take 966 bytes, stored as 968 with a pad of 2.
  const uint64_t stride = (static_cast<uint64_t>(w) * 3 + 3) & ~uint64_t{3};
  const uint64_t needed = stride * static_cast<uint64_t>(record.image_height);
  // The comparison is in total bytes, not rows. A 640 by 480 image needs 1920 * 480 = 921600
  // bytes, just what a 1280 by 240 surface with pitch 3840 holds. Each surface row then carries
  // two image rows, and the left half that CDD::Copy reads is every second one.
  const uint64_t available = g_frame->pitch > 0 ? static_cast<uint64_t>(g_frame->pitch) * g_frame->height : 0;
  if (!width_ok || needed > available) {
    jpeg_decoder_free(&record);
    return 0;
  }
  switch (record.image_components) {
    case 1:
      record.in_colour = COLOUR_GREY;
      break;
    case 3:
      record.in_colour = COLOUR_YCBCR;
      break;
    case 4:
      record.in_colour = COLOUR_YCBCR_ALPHA;
      break;
    default:
      record.in_colour = COLOUR_OTHER;
      break;
  }
  record.out_width = w;
  record.out_height = record.image_height;
  record.out_channels = 3;
  record.out_colour = COLOUR_BGR;
  record.out_row_pad = static_cast<int>(stride - static_cast<uint64_t>(w) * 3);
  record.out_pixels = destination;
  const int result = jpeg_decoder_read(&record, READ_IMAGE_FROM_BUFFER);
  jpeg_decoder_free(&record);
  return result == 0 ? 1 : 0;
}

}  // namespace

extern "C" {

int GDSP_create(HWND hwnd, int mode, HBITMAP sprite) { return GDSP_create_ex(hwnd, mode, sprite, nullptr); }

// DirectDraw comes first because the CDD objects create their surfaces through it. Returns 1 once
// that object exists. A mode outside 0 to 2 leaves the frame without a surface, so decoding and
// copying return 0.
int GDSP_create_ex(HWND hwnd, int mode, HBITMAP sprite, HBRUSH background) {
  if (CreateDirectDraw() == 0) return 0;
  g_screen = new CDD();
  g_screen->CreatePrimary(
      hwnd, background != nullptr ? background : static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  g_frame = new CDD();
  switch (mode) {
    case 0:
      g_frame->CreateFrameSurface(320, 240);
      break;
    case 1:
      g_frame->CreateFrameSurface(640, 480);
      break;
    case 2:
      g_frame->CreateFrameSurface(1280, 240);
      break;
    default:
      break;
  }
  if (sprite != nullptr) {
    // The sprite surface takes its size from the bitmap itself.
    BITMAP bm{};
    GetObjectA(sprite, sizeof(bm), &bm);
    g_sprite = new CDD();
    g_sprite->CreateSprite(bm.bmWidth, bm.bmHeight, sprite);
  }
  return 1;
}

// The surfaces must go before the DirectDraw object that made them. Calling it again does no harm,
// as the pointers are cleared.
void GDSP_delete(void) {
  delete g_frame;
  g_frame = nullptr;
  delete g_screen;
  g_screen = nullptr;
  delete g_sprite;
  g_sprite = nullptr;
  ReleaseDirectDraw();
}

// The lock lasts only for the decode, because GDSP_copy and GDSP_copy2 need a DC of the same
// surface. Returns 1 when the image was decoded.
int GDSP_decode(const void* jpeg, uint32_t length) {
  if (g_frame == nullptr) return 0;
  if (g_frame->Lock() == 0) return 0;
  const int result = DecodeFrameIntoSurface(g_frame->bits, jpeg, length);
  g_frame->Unlock();
  return result;
}

int GDSP_copy(int x, int y) {
  if (g_frame == nullptr || g_screen == nullptr) return 0;
  return g_screen->Copy(g_frame, x, y);
}

int GDSP_copy2(const RECT* src, const RECT* dst) {
  if (g_screen == nullptr || g_frame == nullptr) return 0;
  return g_screen->Copy2(g_frame, src, dst);
}

HDC GDSP_getDC(void) {
  if (g_screen == nullptr) return nullptr;
  return g_screen->GetDC();
}

void GDSP_releaseDC(void) {
  if (g_screen != nullptr) g_screen->ReleaseDC();
}

int GDSP_screen(void) {
  if (g_screen == nullptr) return 0;
  return g_screen->Screen();
}

// -1 means there is no screen or sprite object; 0 is a failed blit and 1 success.
int GDSP_sprite(const RECT* src, int x, int y) {
  if (g_screen == nullptr || g_sprite == nullptr) return -1;
  return g_screen->Sprite(g_sprite, src, x, y);
}

// Here 0 is success, since CDD::Sprite2 passes on the HRESULT.
int GDSP_sprite2(const RECT* src, int x, int y) {
  if (g_screen == nullptr || g_sprite == nullptr) return -1;
  return g_screen->Sprite2(g_sprite, src, x, y);
}

}  // extern "C"
