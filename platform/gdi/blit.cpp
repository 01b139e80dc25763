// BitBlt and StretchBlt: nearest-neighbour copies into a 32-bit context from a 32- or 24-bit one.
#include <algorithm>
#include <cstring>

#include "platform/gdi/gdi_objects.h"

namespace {

// Destination columns handled per pass: their source offsets are kept on the stack.
constexpr int kChunk = 2048;

inline uint32_t load24(const uint8_t* p) {
  return 0xFF000000u | (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[0];
}

// Source index of destination index d (relative to the destination start): the source pixel
// under the destination pixel's centre.
inline int64_t source_index(int64_t d, int64_t dst_len, int64_t src_len) {
  return ((2 * d + 1) * src_len) / (2 * dst_len);
}

// Writes destination columns [0, n) of one row from the source row, cols[i] the source byte
// offset of column i.
void convert_row(uint8_t* out, const uint8_t* in, const int32_t* cols, int n, int bytes) {
  if (bytes == 3) {
    for (int i = 0; i < n; ++i) {
      const uint32_t px = load24(in + cols[i]);
      std::memcpy(out + 4 * i, &px, 4);
    }
  } else {
    for (int i = 0; i < n; ++i) std::memcpy(out + 4 * i, in + cols[i], 4);
  }
}

// Loads the pixel at p reading 4 bytes where the row holds them (one load instead of three).
inline uint32_t load24_fast(const uint8_t* p, const uint8_t* row_end) {
  if (p + 4 > row_end) return load24(p);
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v | 0xFF000000u;
}

// Four 24-bit pixels (12 bytes) to four 32-bit ones from three 4-byte loads: about three times
// fewer loads than one pixel at a time, and the frame copy of every paint pass runs through here.
inline void expand4(uint32_t out[4], const uint8_t* in) {
  uint32_t w[3];
  std::memcpy(w, in, 12);
  out[0] = w[0] | 0xFF000000u;
  out[1] = (w[0] >> 24) | (w[1] << 8) | 0xFF000000u;
  out[2] = (w[1] >> 16) | (w[2] << 16) | 0xFF000000u;
  out[3] = (w[2] >> 8) | 0xFF000000u;
}

// Exact 2x across from a 24-bit row: p is the source pixel of the first destination column, odd
// when that column is the second of its pair.
void double_row24(uint8_t* out, const uint8_t* p, const uint8_t* row_end, bool odd, int n) {
  int i = 0;
  if (odd) {
    const uint32_t px = load24(p);
    std::memcpy(out, &px, 4);
    i = 1;
    p += 3;
  }
  for (; i + 7 < n; i += 8, p += 12) {
    uint32_t four[4];
    expand4(four, p);
    const uint32_t eight[8] = {four[0], four[0], four[1], four[1], four[2], four[2], four[3], four[3]};
    std::memcpy(out + 4 * i, eight, sizeof eight);
  }
  for (; i + 1 < n; i += 2, p += 3) {
    const uint32_t px = load24_fast(p, row_end);
    const uint64_t two = (static_cast<uint64_t>(px) << 32) | px;
    std::memcpy(out + 4 * i, &two, 8);
  }
  if (i < n) {
    const uint32_t px = load24(p);
    std::memcpy(out + 4 * i, &px, 4);
  }
}

// Same size: source columns are consecutive.
void copy_row(uint8_t* out, const uint8_t* in, int n, int bytes) {
  if (bytes == 4) {
    std::memmove(out, in, static_cast<size_t>(n) * 4);
    return;
  }
  int i = 0;
  for (; i + 3 < n; i += 4, in += 12) {
    uint32_t four[4];
    expand4(four, in);
    std::memcpy(out + 4 * i, four, sizeof four);
  }
  for (; i < n; ++i, in += 3) {
    const uint32_t px = load24(in);
    std::memcpy(out + 4 * i, &px, 4);
  }
}

BOOL blit(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, DWORD rop) {
  if (!gdi::drawable(dst) || !src || !src->pixels || rop != SRCCOPY) return FALSE;
  if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return FALSE;
  // A pass's calls are deferred: draw them before this copy reads or writes their pixels.
  if (gdi::recording(dst)) gdi::break_pass(dst);
  if (gdi::recording(src)) gdi::break_pass(src);
  const int bytes = src->kind == DcKind::kSurface24 ? 3 : 4;
  const bool same_size = (w == sw && h == sh);
  // Row copies for the two shapes every paint pass takes; the general path maps every column.
  const bool fast = gdi::fast_paths();
  const bool copied = fast && same_size;
  const bool doubled24 = fast && bytes == 3 && w == 2 * static_cast<int64_t>(sw);
  gdi::begin_direct(src);
  gdi::begin_direct(dst);

  const int64_t row_first = std::max<int64_t>(y, 0);
  const int64_t row_end = std::min<int64_t>(static_cast<int64_t>(y) + h, dst->height);
  const int64_t col_first = std::max<int64_t>(x, 0);
  const int64_t col_end = std::min<int64_t>(static_cast<int64_t>(x) + w, dst->width);
  if (row_first >= row_end || col_first >= col_end) {
    gdi::end_direct(dst);
    return TRUE;
  }
  GdiDamage* sink = dst->damage;
  const GdiDamage* source = src->damage;
  GdiDamage::Blit key{};
  if (sink && source && source != sink) {
    key = GdiDamage::Blit{{static_cast<LONG>(col_first), static_cast<LONG>(row_first),
                           static_cast<LONG>(col_end), static_cast<LONG>(row_end)},
                          source,
                          source->changes,
                          x,
                          y,
                          w,
                          h,
                          sx,
                          sy,
                          sw,
                          sh};
    for (int i = 0; i < sink->blit_count; ++i) {
      const GdiDamage::Blit& b = sink->blits[i];
      if (b.source == source && b.source_changes == key.source_changes && b.x == x && b.y == y && b.w == w &&
          b.h == h && b.sx == sx && b.sy == sy && b.sw == sw && b.sh == sh) {
        gdi::end_direct(dst);
        return TRUE;  // already on the pixels
      }
    }
  }
  gdi::damage(dst, static_cast<int>(col_first), static_cast<int>(row_first), static_cast<int>(col_end),
              static_cast<int>(row_end));
  if (sink && source && source != sink && sink->blit_count < GdiDamage::kMaxBlits)
    sink->blits[sink->blit_count++] = key;
  // A copy within one surface that moves down runs bottom-up so it reads rows before writing them.
  const bool bottom_up = src->pixels == dst->pixels && sy < y;

  int32_t cols[kChunk];
  for (int64_t c0 = col_first; c0 < col_end; c0 += kChunk) {
    const int64_t c1 = std::min<int64_t>(c0 + kChunk, col_end);
    // Columns whose source lies inside the source surface: one run, since the map is monotonic.
    int first = -1;
    int end = -1;
    for (int64_t c = c0; c < c1; ++c) {
      const int64_t s = sx + (same_size ? c - x : source_index(c - x, w, sw));
      if (s < 0 || s >= src->width) continue;
      const int i = static_cast<int>(c - c0);
      if (first < 0) first = i;
      end = i + 1;
      cols[i] = static_cast<int32_t>(s * bytes);
    }
    if (first < 0) continue;
    const int n = end - first;
    const int64_t out_col = c0 + first;

    int64_t prev_src_row = -1;
    int64_t prev_row = -1;
    for (int64_t k = 0; k < row_end - row_first; ++k) {
      const int64_t r = bottom_up ? row_end - 1 - k : row_first + k;
      const int64_t s = sy + (same_size ? r - y : source_index(r - y, h, sh));
      if (s < 0 || s >= src->height) continue;
      uint8_t* out = dst->pixels + r * dst->pitch + out_col * 4;
      if (s == prev_src_row && r == prev_row + 1) {
        // An enlarged row repeats the one above: copy it.
        std::memcpy(out, out - dst->pitch, static_cast<size_t>(n) * 4);
      } else {
        const uint8_t* in = src->pixels + s * src->pitch;
        if (copied) {
          copy_row(out, in + cols[first], n, bytes);
        } else if (doubled24) {
          double_row24(out, in + cols[first], in + static_cast<int64_t>(src->width) * 3,
                       ((out_col - x) & 1) != 0, n);
        } else {
          convert_row(out, in, cols + first, n, bytes);
        }
      }
      prev_src_row = s;
      prev_row = r;
    }
  }
  gdi::end_direct(dst);
  return TRUE;
}

}  // namespace

BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int src_x, int src_y, DWORD rop) {
  return blit(dst, x, y, width, height, src, src_x, src_y, width, height, rop);
}

BOOL StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int src_x, int src_y, int src_width,
                int src_height, DWORD rop) {
  return blit(dst, x, y, width, height, src, src_x, src_y, src_width, src_height, rop);
}
