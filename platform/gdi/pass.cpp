// Passes: a pass's drawing calls are recorded, compared with the last pass's, and only the calls
// that the pixels need are drawn.
//
// Why the pixels are those of drawing every call. Each recorded call covers pixels inside its box
// only, and sets each pixel it covers to a value that depends on the call alone (aliased fills,
// polygons and glyphs in solid colours; an opaque text's background). So after a list of calls a
// pixel holds the value of the last call that covers it, or its earlier value when none does.
//   Let L be the last pass's list (its result is on the pixels), N this pass's list and S the
// pixels now. N and L are matched in order, equal call to equal call. The seeds are the boxes of
// the calls of N and of L left unmatched, and what other drawing changed since the last pass. At a
// pixel outside every seed, the calls whose boxes hold it are the same calls in the same order in
// N as in L, and nothing else changed it: it already holds what drawing N gives.
//   Drawing N gives pixel p the value of m(p), the last call of N that covers p, or S(p) when none
// does. Drawing only a subset D of N, in order, gives p the value of the last call of D that
// covers it, or S(p). That equals the first when m(p) is in D, or when no call of D covers p and p
// is outside the seeds. So D must hold m(p) for every pixel of a seed and for every pixel that a
// call of D covers, and it does when D is every call whose box meets a seed and, for each call of
// D, every later call whose box meets its box (m(p) of a pixel that call k covers is k or a later
// call whose box holds p). Skipped calls change no pixel and so report no damage.
//
// What this rests on, and where the layer keeps it:
//   - Drawing a recorded call changes no state of the context, and recording one changes it just
//     as drawing it does; so every call, drawn or skipped, finds the state that drawing every call
//     gives. LineTo moves the position and the dotted pen's phase when it is recorded and draws
//     from the phase in its key; Polygon leaves the phase as it was, drawn at once or not.
//   - A sink stands for one buffer of pixels: the last pass, the texts and the blits it holds are
//     on those pixels. A memory context that selects another bitmap tells its sink that its pixels
//     changed (GdiPixelsChanged), as the owner of a surface does when it changes them.
//   - Boxes saturate: device coordinates and a box's edges are kept inside the coordinate range
//     instead of wrapping, and a polygon's fill is clipped to the surface when its points lie
//     beyond Cairo's fixed-point range, so a call at the ends of the range still draws only inside
//     its box. A line is stepped only across the surface, from the position, error term and
//     dotted-pen phase that stepping it from its first point reaches there: it sets the pixels
//     that stepping it whole sets on the surface, and leaves the phase as that does.
#include <algorithm>
#include <cstring>
#include <type_traits>

#include "platform/gdi/gdi_objects.h"

namespace {

using gdi::OpKind;
using gdi::PassOp;

// Changes by other drawing kept apart before the next pass draws everything.
constexpr size_t kMaxDirty = 64;
// Seeds kept apart before the pass draws everything.
constexpr size_t kMaxSeeds = 256;
// How far the matching looks ahead in either list for a call that was left out or put in.
constexpr size_t kLookAhead = 32;

bool empty(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

bool meets(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool holds(const RECT& outer, const RECT& r) {
  return r.left >= outer.left && r.top >= outer.top && r.right <= outer.right && r.bottom <= outer.bottom;
}

RECT clipped(HDC dc, const RECT& r) {
  RECT c{std::max<LONG>(r.left, 0), std::max<LONG>(r.top, 0), std::min<LONG>(r.right, dc->width),
         std::min<LONG>(r.bottom, dc->height)};
  if (empty(c)) c = RECT{0, 0, 0, 0};
  return c;
}

size_t data_size(const gdi::OpKey& k) {
  if (k.kind == OpKind::kText) return static_cast<size_t>(k.length);
  if (k.kind == OpKind::kPolygon) return sizeof(POINT) * static_cast<size_t>(k.length);
  return 0;
}

// Keys are compared as bytes: they hold no padding.
static_assert(std::has_unique_object_representations_v<gdi::OpKey>);

// A call of this pass (a) against one of the last pass (b).
bool same(const GdiPassMemo& m, const PassOp& a, const PassOp& b) {
  if (std::memcmp(&a.key, &b.key, sizeof a.key) != 0) return false;
  const size_t size = data_size(a.key);
  return size == 0 || std::memcmp(m.data.data() + a.data, m.last_data.data() + b.data, size) == 0;
}

gdi::TextCall text_call(const GdiPassMemo& m, const PassOp& op) {
  return {op.font,      op.key.ink, op.key.paper, op.key.mode,
          op.key.extra, op.key.x,   op.key.y,     reinterpret_cast<const char*>(m.data.data() + op.data),
          op.key.length};
}

void measure(HDC dc, const GdiPassMemo& m, PassOp& op) {
  if (op.measured) return;
  RECT box{};
  op.box = gdi::text_box(text_call(m, op), &box) ? clipped(dc, box) : RECT{0, 0, 0, 0};
  op.measured = true;
}

void draw(HDC dc, const GdiPassMemo& m, PassOp& op) {
  const gdi::OpKey& k = op.key;
  switch (k.kind) {
    case OpKind::kText: {
      RECT box{};
      op.box = gdi::draw_text(dc, text_call(m, op), &box) ? clipped(dc, box) : RECT{0, 0, 0, 0};
      op.measured = true;
      break;
    }
    case OpKind::kFill:
      gdi::fill_device_rect(dc, k.left, k.top, k.right, k.bottom, gdi::pixel_of(k.brush));
      break;
    case OpKind::kFrame:
      gdi::frame_device_rect(dc, RECT{k.left, k.top, k.right, k.bottom}, gdi::pixel_of(k.brush));
      break;
    case OpKind::kLine: {
      HGDIOBJ__ pen;
      pen.kind = GdiKind::kPen;
      pen.pen_style = k.pen_style;
      pen.pen_width = k.pen_width;
      pen.color = k.pen_color;
      const COLORREF bk_color = dc->bk_color;
      const int bk_mode = dc->bk_mode;
      const int phase = dc->dot_phase;
      dc->bk_color = k.bk_color;
      dc->bk_mode = k.bk_mode;
      dc->dot_phase = k.extra;
      gdi::draw_device_line(dc, &pen, POINT{k.left, k.top}, POINT{k.right, k.bottom});
      dc->bk_color = bk_color;
      dc->bk_mode = bk_mode;
      dc->dot_phase = phase;
      break;
    }
    case OpKind::kPolygon: {
      HGDIOBJ__ brush;
      brush.kind = GdiKind::kBrush;
      brush.color = k.brush;
      HGDIOBJ__ pen;
      pen.kind = GdiKind::kPen;
      pen.pen_style = k.pen_width > 0 ? k.pen_style : kPenNull;
      pen.pen_width = k.pen_width;
      pen.color = k.pen_color;
      const COLORREF bk_color = dc->bk_color;
      const int bk_mode = dc->bk_mode;
      if (k.pen_style == PS_DOT) {
        dc->bk_color = k.bk_color;
        dc->bk_mode = k.bk_mode;
      }
      gdi::draw_polygon(dc, reinterpret_cast<const POINT*>(m.data.data() + op.data), k.length,
                        k.has_brush ? &brush : nullptr, &pen);
      dc->bk_color = bk_color;
      dc->bk_mode = bk_mode;
      break;
    }
  }
}

// Draws, in order, the calls of this pass that the pixels need (all of them when nothing is known
// of the pixels); every call's box is known afterwards.
void draw_needed(HDC dc, GdiPassMemo& m) {
  const size_t n = m.ops.size();
  m.replaying = true;
  if (m.all_dirty) {
    for (PassOp& op : m.ops) draw(dc, m, op);
    m.replaying = false;
    return;
  }
  m.seeds.clear();
  bool overflow = false;
  auto seed = [&](const RECT& r) {
    if (empty(r)) return;
    for (const RECT& s : m.seeds) {
      if (holds(s, r)) return;
    }
    if (m.seeds.size() >= kMaxSeeds) {
      overflow = true;
    } else {
      m.seeds.push_back(r);
    }
  };
  for (const RECT& r : m.dirty) seed(r);
  auto new_call = [&](size_t k) {
    measure(dc, m, m.ops[k]);
    seed(m.ops[k].box);
  };
  auto old_call = [&](size_t k) { seed(m.last[k].box); };

  const size_t l = m.last.size();
  size_t i = 0, j = 0;
  while (i < n && j < l) {
    if (same(m, m.ops[i], m.last[j])) {
      m.ops[i].box = m.last[j].box;  // the same call has the same box
      m.ops[i].measured = true;
      ++i;
      ++j;
      continue;
    }
    bool resumed = false;
    for (size_t d = 1; d <= kLookAhead && !resumed; ++d) {
      if (j + d < l && same(m, m.ops[i], m.last[j + d])) {
        for (size_t k = j; k < j + d; ++k) old_call(k);  // left out
        j += d;
        resumed = true;
      } else if (i + d < n && same(m, m.ops[i + d], m.last[j])) {
        for (size_t k = i; k < i + d; ++k) new_call(k);  // put in
        i += d;
        resumed = true;
      }
    }
    if (!resumed) {
      new_call(i++);
      old_call(j++);
    }
  }
  while (i < n) new_call(i++);
  while (j < l) old_call(j++);

  m.need.assign(n, overflow ? 1 : 0);
  if (!overflow) {
    for (size_t k = 0; k < n; ++k) {
      const RECT& box = m.ops[k].box;
      if (empty(box)) continue;
      for (const RECT& s : m.seeds) {
        if (meets(box, s)) {
          m.need[k] = 1;
          break;
        }
      }
    }
    // Whatever a drawn call covers, the later calls over it are drawn again.
    for (size_t k = 0; k < n; ++k) {
      if (!m.need[k]) continue;
      const RECT& box = m.ops[k].box;
      for (size_t q = k + 1; q < n; ++q) {
        if (!m.need[q] && meets(box, m.ops[q].box)) m.need[q] = 1;
      }
    }
  }
  for (size_t k = 0; k < n; ++k) {
    if (m.need[k]) draw(dc, m, m.ops[k]);
  }
  m.replaying = false;
}

void let_go_fonts(GdiPassMemo& m) {
  for (PassOp& op : m.ops) {
    if (op.font && !gdi::is_stock(op.font)) gdi::let_go(op.font);
    op.font = nullptr;
  }
}

}  // namespace

namespace gdi {

void record(HDC dc, const OpKey& key, const void* data, size_t size, const RECT* box, HGDIOBJ font) {
  GdiPassMemo& m = *dc->pass;
  PassOp op{};
  op.key = key;
  // Points are read back in place: keep them aligned.
  const size_t at = (m.data.size() + alignof(POINT) - 1) / alignof(POINT) * alignof(POINT);
  m.data.resize(at + size);
  if (size > 0) std::memcpy(m.data.data() + at, data, size);
  op.data = static_cast<uint32_t>(at);
  op.measured = box != nullptr;
  if (box) op.box = clipped(dc, *box);
  op.font = font;
  if (font && !is_stock(font)) hold(font);
  m.ops.push_back(op);
}

void break_pass(HDC dc) {
  GdiPassMemo& m = *dc->pass;
  draw_needed(dc, m);
  let_go_fonts(m);
  m.ops.clear();
  m.data.clear();
  m.last.clear();
  m.last_data.clear();
  m.dirty.clear();
  m.broken = true;
  m.all_dirty = true;  // what the rest of the pass draws is not recorded
}

void end_pass(HDC dc) {
  GdiPassMemo& m = *dc->pass;
  if (!m.broken) {
    draw_needed(dc, m);
    let_go_fonts(m);
    std::swap(m.ops, m.last);
    std::swap(m.data, m.last_data);
    m.dirty.clear();
    m.all_dirty = false;
  }
  m.ops.clear();
  m.data.clear();
  m.broken = false;
  m.active = nullptr;
  dc->pass = nullptr;
}

void note_dirty(GdiDamage& sink, const RECT& r) {
  GdiPassMemo& m = *sink.pass;
  if (m.all_dirty) return;
  for (const RECT& d : m.dirty) {
    if (holds(d, r)) return;
  }
  if (m.dirty.size() >= kMaxDirty) {
    m.all_dirty = true;
    m.dirty.clear();
    return;
  }
  m.dirty.push_back(r);
}

}  // namespace gdi

void GdiDamage::PassMemoDeleter::operator()(GdiPassMemo* memo) const {
  if (memo->active) {
    let_go_fonts(*memo);
    memo->active->pass = nullptr;
  }
  delete memo;
}

void GdiBeginPass(HDC dc) {
  if (!gdi::drawable(dc) || !dc->damage || dc->pass || !gdi::fast_paths()) return;
  GdiDamage& sink = *dc->damage;
  if (!sink.pass) sink.pass.reset(new GdiPassMemo);
  GdiPassMemo& m = *sink.pass;
  if (m.active) return;  // another context records into these pixels
  m.ops.clear();
  m.data.clear();
  m.broken = false;
  m.active = dc;
  dc->pass = &m;
}

void GdiEndPass(HDC dc) {
  if (dc && dc->pass) gdi::end_pass(dc);
}
