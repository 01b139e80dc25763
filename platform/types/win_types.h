// Windows-shaped basic types, handles and records that the system's code is written against.
//
// Our own declarations, not the platform's headers: only what the system uses. Handles are
// pointers to opaque structs that the window and GDI layers define.
#pragma once

#include <cstddef>
#include <cstdint>

// The part that the public headers use: integer names, handles, RECT, BITMAPINFOHEADER.
#include "../../include/kavo_win_types.h"

using BOOL = int;
using UINT = unsigned int;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using COLORREF = uint32_t;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

struct HCURSOR__;
using HPEN = HGDIOBJ__*;
using HFONT = HGDIOBJ__*;
using HCURSOR = HCURSOR__*;

struct POINT {
  LONG x;
  LONG y;
};

struct SIZE {
  LONG cx;
  LONG cy;
};

// COLORREF is 0x00BBGGRR.
constexpr COLORREF RGB(int r, int g, int b) {
  return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GetRValue(COLORREF c) { return c & 0xFF; }
constexpr int GetGValue(COLORREF c) { return (c >> 8) & 0xFF; }
constexpr int GetBValue(COLORREF c) { return (c >> 16) & 0xFF; }

constexpr DWORD BI_RGB = 0;

// Window messages used by the system.
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_USER = 0x0400;
