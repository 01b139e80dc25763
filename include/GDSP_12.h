/* Display library GDSP_12: one display per process and three JPEG converters.
 *
 * The display is a screen (the window's primary surface and a back buffer of the window's client
 * size), a 24-bit frame surface of the video size and an optional colour-keyed sprite. Per picture
 * the caller decodes a JPEG frame into the frame surface (GDSP_decode), stretches it into the back
 * buffer (GDSP_copy or GDSP_copy2), draws on the back buffer's device context (GDSP_getDC /
 * GDSP_releaseDC) and presents it (GDSP_screen). Calls made before GDSP_create or after
 * GDSP_delete return 0 (-1 for the sprite blits) and do nothing. All calls come from one thread.
 *
 * Frame surface by mode: 0 = 320x240, 1 = 640x480, 2 = 1280x240, any other mode none.
 *
 * The display functions have C linkage; the three converters are C++ functions (exported by
 * their decorated names) and need no display. */
#ifndef KAVO_GDSP_12_H
#define KAVO_GDSP_12_H

#include <stdint.h>

#include "kavo_win_types.h"

typedef struct _IplImage IplImage;

#if defined(GDSP12_BUILD)
#define GDSP12_API __attribute__((visibility("default")))
#else
#define GDSP12_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Creates the display for window. sprite (or null) is a bitmap whose top-left pixel is its
 * transparent colour. Returns 1; 0 only when the display driver cannot be opened. */
GDSP12_API int GDSP_create(HWND hwnd, int mode, HBITMAP sprite);
/* Deletes the display (frame, screen, sprite, then the driver object). */
GDSP12_API void GDSP_delete(void);
/* Decodes one JPEG frame into the frame surface. 1 when decoded, else 0 (surface untouched
 * unless the image read itself failed part-way). Width rule: a 320-wide image needs the 320-wide
 * surface, a 640-wide one a surface at least 640 wide (640x480 in mode 0 gives 0); any other
 * width is taken when its bytes fit the surface. The rows are written at the image's own
 * stride (3w rounded up to 4) from the surface's first byte, so an image of another width is
 * sheared: 200x100 in mode 0 gives 1, its rows running across the surface's rows. */
GDSP12_API int GDSP_decode(const void* jpeg, uint32_t length);
/* Stretches the frame into 640x480 pixels of the back buffer at (x, y). */
GDSP12_API int GDSP_copy(int x, int y);
/* The back buffer's device context, held until GDSP_releaseDC; 0 when there is none. */
GDSP12_API HDC GDSP_getDC(void);
GDSP12_API void GDSP_releaseDC(void);
/* Presents the back buffer in the window's client area. */
GDSP12_API int GDSP_screen(void);
/* Blits src of the sprite to (x, y) of the back buffer, leaving out the transparent colour.
 * 1 drawn, 0 not drawn, -1 without a screen or a sprite. */
GDSP12_API int GDSP_sprite(const RECT* src, int x, int y);
/* Stretches src of the frame into dst of the back buffer. */
GDSP12_API int GDSP_copy2(const RECT* src, const RECT* dst);
/* As GDSP_create, with the background brush (null: black) that fills the new back buffer. */
GDSP12_API int GDSP_create_ex(HWND hwnd, int mode, HBITMAP sprite, HBRUSH background);
/* As GDSP_sprite without the transparent colour; returns the blit's result code (0 drawn),
 * -1 without a screen or a sprite. */
GDSP12_API int GDSP_sprite2(const RECT* src, int x, int y);

#ifdef __cplusplus
}

/* JPEG to a bottom-up 24-bit DIB (BITMAPINFOHEADER, then rows of stride 3w rounded up to 4).
 * Return the bytes written (40 + stride * h), 0 on failure (out untouched unless the image
 * read itself failed part-way). */
GDSP12_API int GDSP_JPEGfile2DIB(const char* path, BITMAPINFOHEADER* out, unsigned int out_size);
GDSP12_API int GDSP_JPEGbuffer2DIB(void* jpeg, unsigned long length, BITMAPINFOHEADER* out,
                                   unsigned int out_size);
/* JPEG into image->imageData as top-down BGR rows of stride 3w rounded up to 4; only imageSize
 * and imageData are read. Returns the pixel bytes written, 0 on failure. */
GDSP12_API int GDSP_JPEGbuffer2CV(void* jpeg, unsigned long length, IplImage* image);
#endif /* __cplusplus */

#endif /* KAVO_GDSP_12_H */
