// Windows-shaped basic types, handles and records that the system's code is written against.
//
// Our own declarations, not the platform's headers: only what the system uses. Handles are
// pointers to opaque structs that the window and GDI layers define.
#pragma once

#include <cstddef>
#include <cstdint>

// The types, records, constants and calls that programs outside use (kavo_platform.h, which
// brings the public headers' integer names, handles, RECT and BITMAPINFOHEADER).
#include "../../include/kavo_platform.h"

constexpr int GetRValue(COLORREF c) { return c & 0xFF; }
constexpr int GetGValue(COLORREF c) { return (c >> 8) & 0xFF; }
constexpr int GetBValue(COLORREF c) { return (c >> 16) & 0xFF; }

constexpr DWORD BI_RGB = 0;
