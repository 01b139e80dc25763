// Device contexts: creation on a surface's pixels, memory contexts, state and mapping.
#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <mutex>

#include "platform/gdi/gdi_objects.h"

namespace {

// Contexts given back by DeleteSurfaceDC, kept with their Cairo objects so that a surface whose
// context is taken and given back every frame allocates nothing after the first time.
constexpr int kCacheSize = 4;

// Holds contexts that are not in use. DeleteSurfaceDC puts them in with no objects selected, and
// create_surface_dc takes them out. The lock guards both the entries and next.
struct SurfaceCache {
  std::mutex lock;
  HDC entries[kCacheSize] = {};
  int next = 0;  // entry replaced when the cache is full

  SurfaceCache() = default;
  SurfaceCache(const SurfaceCache&) = delete;  // owns the cached contexts
  SurfaceCache& operator=(const SurfaceCache&) = delete;
  ~SurfaceCache() {
    for (HDC& dc : entries) {
      if (dc) {
        gdi::drop_cairo(dc);
        delete dc;
        dc = nullptr;
      }
    }
  }
};

SurfaceCache& cache() {
  static SurfaceCache c;
  return c;
}

// Reuses a cached context for the same pixels and shape, or makes a new one. The pitch must hold a
// full row: for width 10 that is at least 30 bytes at 24 bits and 40 at 32 bits. A context
// returned from here has default state and no damage sink.
HDC create_surface_dc(DcKind kind, uint8_t* pixels, int width, int height, int pitch) {
  const int bytes = kind == DcKind::kSurface24 ? 3 : 4;
  if (!pixels || width < 1 || height < 1 || pitch < width * bytes) return nullptr;
  // Cairo wants 32-bit rows on 4-byte boundaries.
  if (kind == DcKind::kSurface32 &&
      (pitch % 4 != 0 || reinterpret_cast<uintptr_t>(pixels) % alignof(uint32_t) != 0)) {
    return nullptr;
  }
  HDC dc = nullptr;
  {
    SurfaceCache& c = cache();
    std::lock_guard<std::mutex> guard(c.lock);
    for (HDC& e : c.entries) {
      if (e && e->kind == kind && e->pixels == pixels && e->width == width && e->height == height &&
          e->pitch == pitch) {
        dc = e;
        // Emptying the slot under the lock hands the context to one caller, so two threads cannot
        // receive the same handle.
        e = nullptr;
        break;
      }
    }
  }
  if (dc) {
    // The pixels may have changed outside Cairo since the context was given back.
    if (dc->surface) cairo_surface_mark_dirty(dc->surface);
  } else {
    dc = new HDC__;
    dc->kind = kind;
    dc->pixels = pixels;
    dc->width = width;
    dc->height = height;
    dc->pitch = pitch;
  }
  gdi::reset_state(dc);
  return dc;
}

// A zero extent is refused because to_device divides by the window extent. Negative extents pass
// and mirror the axis.
bool valid_ext(int x, int y) { return x != 0 && y != 0; }

// As gdi::saturated, for a coordinate worked out in floating point.
LONG saturated_real(double v) { return static_cast<LONG>(std::clamp<double>(v, INT_MIN, INT_MAX)); }

// Relaxed ordering is enough, as the flag publishes no other data.
std::atomic<bool> g_fast_paths{true};

}  // namespace

namespace gdi {

bool fast_paths() { return g_fast_paths.load(std::memory_order_relaxed); }

// Undoes one hold. An object that DeleteObject marked while it was selected is freed here, when
// its count reaches 0.
void let_go(HGDIOBJ obj) {
  if (!obj) return;
  --obj->selected;
  if (obj->deleted && obj->selected <= 0) free_object(obj);
}

void hold(HGDIOBJ obj) { ++obj->selected; }

// Overwrites the object slots without letting go of what they held, so call it on a context that
// is new or has been through release_objects. The bitmap, pixels and Cairo objects are left as
// they are.
void reset_state(HDC dc) {
  dc->brush = default_brush();
  dc->pen = default_pen();
  dc->font = default_font();
  dc->text_color = RGB(0, 0, 0);
  dc->bk_color = RGB(255, 255, 255);
  dc->bk_mode = OPAQUE;
  dc->char_extra = 0;
  dc->stretch_mode = BLACKONWHITE;
  dc->map_mode = MM_TEXT;
  dc->window_org = {0, 0};
  dc->viewport_org = {0, 0};
  dc->window_ext = {1, 1};
  dc->viewport_ext = {1, 1};
  dc->position = {0, 0};
  dc->dot_phase = 0;
  dc->damage = nullptr;
  dc->pass = nullptr;
}

namespace {

// Drops the remembered entries whose box meets r (order is not kept).
template <typename Entry>
void forget_under(const RECT& r, Entry* entries, int& count) {
  for (int i = 0; i < count;) {
    const RECT& b = entries[i].box;
    if (b.left < r.right && r.left < b.right && b.top < r.bottom && r.top < b.bottom) {
      // The last entry fills the gap and i stays put, so that the moved entry is tested too. With
      // 3 entries and a hit at 0, entry 2 moves to 0, count becomes 2 and index 0 is tested again.
      entries[i] = entries[--count];
    } else {
      ++i;
    }
  }
}

}  // namespace

// Clips the box to the surface before recording it: columns -5 to 10 become [0, 10), and a box
// wholly outside changes nothing, not even the change count.
void damage(HDC dc, int left, int top, int right, int bottom) {
  if (!dc->damage) return;
  const RECT r{std::max(left, 0), std::max(top, 0), std::min(right, dc->width), std::min(bottom, dc->height)};
  if (r.left >= r.right || r.top >= r.bottom) return;
  AddDamage(dc->damage, r);
  // Texts and blits under this drawing are no longer known to be on the pixels.
  GdiDamage& d = *dc->damage;
  // Drawing done while a pass replays its own calls is not an outside change, so it is kept out of
  // the dirty list.
  if (d.pass && !d.pass->replaying) note_dirty(d, r);
  ++d.changes;
  forget_under(r, d.blits, d.blit_count);
  forget_under(r, d.texts, d.text_count);
}

// Leaves both pointers null, so cairo_of can build them again. The flush may write to the pixels,
// so call this while the old pixels still exist and before dc->pixels is replaced.
void drop_cairo(HDC dc) {
  if (dc->cr) cairo_destroy(dc->cr);
  if (dc->surface) {
    cairo_surface_flush(dc->surface);
    cairo_surface_destroy(dc->surface);
  }
  dc->cr = nullptr;
  dc->surface = nullptr;
}

// Empties every slot, so a second call finds nothing to let go of and no object is uncounted
// twice.
void release_objects(HDC dc) {
  // Stock objects are never counted (they are shared by every context and never freed).
  for (HGDIOBJ* slot : {&dc->brush, &dc->pen, &dc->font, &dc->bitmap}) {
    if (*slot && !gdi::is_stock(*slot)) gdi::let_go(*slot);
    *slot = nullptr;
  }
}

cairo_t* cairo_of(HDC dc) {
  if (!drawable(dc)) return nullptr;
  if (!dc->cr) {
    // Cairo draws in this memory directly, without a copy of its own.
    dc->surface =
        cairo_image_surface_create_for_data(dc->pixels, CAIRO_FORMAT_RGB24, dc->width, dc->height, dc->pitch);
    // Cairo reports failure through an object's status, not a null pointer, so the failed surface
    // must still be destroyed. As cr stays null, the next call tries again.
    if (cairo_surface_status(dc->surface) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(dc->surface);
      dc->surface = nullptr;
      return nullptr;
    }
    dc->cr = cairo_create(dc->surface);
    cairo_set_antialias(dc->cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_fill_rule(dc->cr, CAIRO_FILL_RULE_EVEN_ODD);  // GDI's ALTERNATE
  }
  return dc->cr;
}

// Completes pending Cairo drawing, so that it cannot land on top of the direct writes that follow.
void begin_direct(HDC dc) {
  if (dc->surface) cairo_surface_flush(dc->surface);
}

// Tells Cairo that the pixels changed behind its back, so that it drops anything it had cached
// from them.
void end_direct(HDC dc) {
  if (dc->surface) cairo_surface_mark_dirty(dc->surface);
}

POINT to_device(HDC dc, int x, int y) {
  if (dc->map_mode != MM_ANISOTROPIC) {
    return {saturated(int64_t{x} - dc->window_org.x + dc->viewport_org.x),
            saturated(int64_t{y} - dc->window_org.y + dc->viewport_org.y)};
  }
  const double sx = static_cast<double>(dc->viewport_ext.cx) / dc->window_ext.cx;
  const double sy = static_cast<double>(dc->viewport_ext.cy) / dc->window_ext.cy;
  // Rounded half away from zero, as lround does; exact wherever the result lies in the range.
  return {saturated_real(std::round((static_cast<double>(x) - dc->window_org.x) * sx) + dc->viewport_org.x),
          saturated_real(std::round((static_cast<double>(y) - dc->window_org.y) * sy) + dc->viewport_org.y)};
}

}  // namespace gdi

void SetDamageSink(HDC dc, GdiDamage* sink) {
  if (!dc) return;
  // The pass ends while the old sink is still attached, since its memo belongs to that sink.
  // Setting the same sink again leaves the pass running.
  if (dc->pass && dc->damage != sink) gdi::end_pass(dc);
  dc->damage = sink;
}

void RetargetSurfaceDC(HDC dc, uint8_t* pixels) {
  if (!dc || dc->kind == DcKind::kMemory || !pixels) return;
  gdi::drop_cairo(dc);  // made lazily again, over the new pixels
  dc->pixels = pixels;
}

void GdiPixelsChanged(GdiDamage* sink) {
  if (!sink) return;
  if (sink->pass) sink->pass->all_dirty = true;
  // Blits that used this sink as their source remembered the old count, so they no longer match.
  ++sink->changes;
  sink->text_count = 0;
  sink->blit_count = 0;
}

// Two 10 x 10 boxes side by side join with waste 0. With a gap of 90 columns between them the join
// covers 1100 pixels, a waste of 900 against an area of 100, so they stay apart.
void AddDamage(GdiDamage* sink, const RECT& r) {
  if (!sink || r.left >= r.right || r.top >= r.bottom) return;
  auto area = [](const RECT& a) { return static_cast<int64_t>(a.right - a.left) * (a.bottom - a.top); };
  auto join = [](const RECT& a, const RECT& b) {
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
  };
  // The rectangle whose join with r covers the fewest pixels that neither covers (neighbouring
  // text cells join; a text far from the picture does not join the picture).
  int best = -1;
  int64_t best_waste = INT64_MAX;
  for (int i = 0; i < sink->count; ++i) {
    const RECT& e = sink->rects[i];
    if (r.left >= e.left && r.top >= e.top && r.right <= e.right && r.bottom <= e.bottom) return;
    const int64_t waste = area(join(e, r)) - area(e) - area(r);
    if (waste < best_waste) {
      best_waste = waste;
      best = i;
    }
  }
  // A full list has to join, whatever the waste, because there is no room for another entry.
  if (best >= 0 && (best_waste <= area(r) || sink->count == GdiDamage::kMaxRects)) {
    sink->rects[best] = join(sink->rects[best], r);
    return;
  }
  sink->rects[sink->count++] = r;
}

void GdiUseFastPaths(BOOL on) { g_fast_paths.store(on != FALSE, std::memory_order_relaxed); }

HDC CreateSurfaceDC(uint8_t* pixels, int width, int height, int pitch) {
  return create_surface_dc(DcKind::kSurface32, pixels, width, height, pitch);
}

HDC CreateSurfaceDC24(uint8_t* pixels, int width, int height, int pitch) {
  return create_surface_dc(DcKind::kSurface24, pixels, width, height, pitch);
}

void DeleteSurfaceDC(HDC dc) {
  if (!dc || dc->kind == DcKind::kMemory) return;
  // The pass must end first, while the context still has its objects, pixels and sink.
  if (dc->pass) gdi::end_pass(dc);
  gdi::release_objects(dc);
  if (dc->surface) cairo_surface_flush(dc->surface);
  SurfaceCache& c = cache();
  std::lock_guard<std::mutex> guard(c.lock);
  for (HDC& e : c.entries) {
    if (!e) {
      e = dc;
      return;
    }
  }
  // With every slot taken, entries are replaced in turn: next runs 0, 1, 2, 3 and back to 0.
  HDC& victim = c.entries[c.next];
  c.next = (c.next + 1) % kCacheSize;
  gdi::drop_cairo(victim);
  delete victim;
  victim = dc;
}

// The new context has no pixels, so drawable is false until SelectObject gives it a bitmap.
HDC CreateCompatibleDC(HDC /*hdc*/) {
  HDC dc = new HDC__;
  dc->kind = DcKind::kMemory;
  gdi::reset_state(dc);
  return dc;
}

BOOL DeleteDC(HDC dc) {
  if (!dc) return FALSE;
  if (dc->kind != DcKind::kMemory) {
    DeleteSurfaceDC(dc);
    return TRUE;
  }
  if (dc->pass) gdi::end_pass(dc);
  // Cairo goes before the objects, because letting go of a bitmap already marked deleted can free
  // the pixels that Cairo's surface points to.
  gdi::drop_cairo(dc);
  gdi::release_objects(dc);
  delete dc;
  return TRUE;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ obj) {
  if (!dc || !obj || obj->deleted) return nullptr;
  HGDIOBJ* slot = nullptr;
  switch (obj->kind) {
    case GdiKind::kBrush:
      slot = &dc->brush;
      break;
    case GdiKind::kPen:
      slot = &dc->pen;
      break;
    case GdiKind::kFont:
      slot = &dc->font;
      break;
    case GdiKind::kBitmap:
      // Only a memory context takes a bitmap, and a bitmap is in one context at a time.
      if (dc->kind != DcKind::kMemory || (obj->selected > 0 && dc->bitmap != obj)) return nullptr;
      slot = &dc->bitmap;
      break;
  }
  HGDIOBJ old = *slot;
  if (old == obj) return old;
  if (obj->kind == GdiKind::kBitmap && dc->pass) gdi::end_pass(dc);  // before the pixels change
  if (!gdi::is_stock(obj)) gdi::hold(obj);
  *slot = obj;
  if (obj->kind == GdiKind::kBitmap) {
    gdi::drop_cairo(dc);
    dc->pixels = obj->bits;
    dc->width = obj->width;
    dc->height = obj->height;
    dc->pitch = obj->pitch;
    // The sink stands for the pixels of one bitmap: what it knows of the last one is not here.
    GdiPixelsChanged(dc->damage);
  }
  // The previous object stays alive for the caller, who may select it again.
  if (old && !gdi::is_stock(old)) gdi::let_go(old);
  return old;
}

BOOL DeleteObject(HGDIOBJ obj) {
  if (!obj || obj->deleted) return FALSE;
  if (gdi::is_stock(obj)) return TRUE;
  if (obj->selected > 0) {
    // The object remains usable where it is selected, but SelectObject refuses it from now on and
    // a second DeleteObject returns FALSE.
    obj->deleted = true;
    return TRUE;
  }
  gdi::free_object(obj);
  return TRUE;
}

COLORREF SetTextColor(HDC dc, COLORREF color) {
  if (!dc) return 0;
  COLORREF old = dc->text_color;
  dc->text_color = color;
  return old;
}

COLORREF SetBkColor(HDC dc, COLORREF color) {
  if (!dc) return 0;
  COLORREF old = dc->bk_color;
  dc->bk_color = color;
  return old;
}

int SetBkMode(HDC dc, int mode) {
  if (!dc || (mode != OPAQUE && mode != TRANSPARENT)) return 0;
  int old = dc->bk_mode;
  dc->bk_mode = mode;
  return old;
}

int SetTextCharacterExtra(HDC dc, int extra) {
  // A return of 0 is ambiguous here, since 0 is also the default spacing.
  if (!dc) return 0;
  int old = dc->char_extra;
  dc->char_extra = extra;
  return old;
}

int SetStretchBltMode(HDC dc, int mode) {
  if (!dc || mode < BLACKONWHITE || mode > 4) return 0;
  int old = dc->stretch_mode;
  dc->stretch_mode = mode;
  return old;
}

int SetMapMode(HDC dc, int mode) {
  if (!dc || (mode != MM_TEXT && mode != MM_ANISOTROPIC)) return 0;
  int old = dc->map_mode;
  dc->map_mode = mode;
  // MM_TEXT maps 1:1; MM_ANISOTROPIC starts from the extents it finds.
  if (mode == MM_TEXT) {
    // Going back to MM_ANISOTROPIC later therefore starts at 1:1, not at the earlier extents. The
    // origins are kept.
    dc->window_ext = {1, 1};
    dc->viewport_ext = {1, 1};
  }
  return old;
}

// Under MM_TEXT this returns TRUE but drops the values, so call SetMapMode(MM_ANISOTROPIC) first.
BOOL SetWindowExtEx(HDC dc, int x, int y, SIZE* old) {
  if (!dc || !valid_ext(x, y)) return FALSE;
  if (old) *old = dc->window_ext;
  // Extents only count under MM_ANISOTROPIC; MM_TEXT keeps 1:1.
  if (dc->map_mode == MM_ANISOTROPIC) dc->window_ext = {x, y};
  return TRUE;
}

BOOL SetViewportExtEx(HDC dc, int x, int y, SIZE* old) {
  if (!dc || !valid_ext(x, y)) return FALSE;
  if (old) *old = dc->viewport_ext;
  if (dc->map_mode == MM_ANISOTROPIC) dc->viewport_ext = {x, y};
  return TRUE;
}

// Origins take effect in both mapping modes, unlike extents.
BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT* old) {
  if (!dc) return FALSE;
  if (old) *old = dc->window_org;
  dc->window_org = {x, y};
  return TRUE;
}

BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* old) {
  if (!dc) return FALSE;
  if (old) *old = dc->viewport_org;
  dc->viewport_org = {x, y};
  return TRUE;
}

BOOL OffsetWindowOrgEx(HDC dc, int dx, int dy, POINT* old) {
  if (!dc) return FALSE;
  if (old) *old = dc->window_org;
  dc->window_org.x = gdi::saturated(int64_t{dc->window_org.x} + dx);
  dc->window_org.y = gdi::saturated(int64_t{dc->window_org.y} + dy);
  return TRUE;
}
