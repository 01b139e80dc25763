/* Windows-shaped types of the public headers: integer names, handles, RECT and
 * BITMAPINFOHEADER, laid out as the exported functions pass them. Usable from C and C++. */
#ifndef KAVO_WIN_TYPES_H
#define KAVO_WIN_TYPES_H

#include <stddef.h>
#include <stdint.h>

typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;

/* Handles: pointers to structs that only the platform layers define. */
#ifndef KAVO_HWND_DECLARED
#define KAVO_HWND_DECLARED
typedef struct HWND__* HWND;
#endif
typedef struct HDC__* HDC;
typedef struct HGDIOBJ__* HGDIOBJ;
typedef struct HGDIOBJ__* HBRUSH;
typedef struct HGDIOBJ__* HBITMAP;
typedef struct HINSTANCE__* HINSTANCE;

typedef struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
} RECT;

typedef struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
} BITMAPINFOHEADER;

#ifdef __cplusplus
#define KAVO_WIN_TYPES_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define KAVO_WIN_TYPES_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif
KAVO_WIN_TYPES_ASSERT(sizeof(RECT) == 16, "RECT is four 32-bit edges");
KAVO_WIN_TYPES_ASSERT(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER is 40 bytes");
KAVO_WIN_TYPES_ASSERT(offsetof(BITMAPINFOHEADER, biBitCount) == 14, "BITMAPINFOHEADER layout");
KAVO_WIN_TYPES_ASSERT(offsetof(BITMAPINFOHEADER, biSizeImage) == 20, "BITMAPINFOHEADER layout");
#undef KAVO_WIN_TYPES_ASSERT

#endif /* KAVO_WIN_TYPES_H */
