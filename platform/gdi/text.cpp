// Fonts (fontconfig faces as Cairo scaled fonts) and TextOutA of CP932 texts.
#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include <iconv.h>
#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/gdi/gdi_objects.h"

namespace {

// The faces the system names, and the installed faces that stand in for them.
// "ＭＳ Ｐゴシック" in CP932: IPAPGothic is made to its metrics.
constexpr char kMsPGothic[] = "\x82\x6C\x82\x72\x20\x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E";
constexpr char kJapaneseFamily[] = "IPAPGothic";
constexpr char kSansFamily[] = "Liberation Sans";
constexpr char kFixedFamily[] = "Liberation Mono";

using gdi::kMaxText;

// CP932 to UTF-8, one converter per thread (an iconv descriptor keeps state).
class Cp932 {
 public:
  Cp932() : cd_(iconv_open("UTF-8", "CP932")) {}
  ~Cp932() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  Cp932(const Cp932&) = delete;  // owns the iconv descriptor
  Cp932& operator=(const Cp932&) = delete;

  // Converts length bytes into out (at least 3 x length + 1 bytes); bytes that are no CP932
  // character are left out. Returns the UTF-8 length.
  size_t convert(const char* text, size_t length, char* out, size_t out_size) {
    bool ascii = true;
    for (size_t i = 0; i < length && ascii; ++i) ascii = static_cast<unsigned char>(text[i]) < 0x80;
    if (ascii || cd_ == reinterpret_cast<iconv_t>(-1)) {
      size_t n = 0;
      for (size_t i = 0; i < length && n + 1 < out_size; ++i) {
        if (static_cast<unsigned char>(text[i]) < 0x80) out[n++] = text[i];
      }
      return n;
    }
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(text);
    size_t in_left = length;
    char* o = out;
    size_t o_left = out_size - 1;
    while (in_left > 0) {
      if (iconv(cd_, &in, &in_left, &o, &o_left) != static_cast<size_t>(-1)) break;
      if (errno == EILSEQ) {  // skip the byte that starts no character
        ++in;
        --in_left;
      } else {
        break;  // a lead byte without its trail byte, or no room
      }
    }
    return static_cast<size_t>(o - out);
  }

 private:
  iconv_t cd_;
};

Cp932& converter() {
  thread_local Cp932 c;
  return c;
}

cairo_font_options_t* font_options(bool hint_metrics) {
  cairo_font_options_t* o = cairo_font_options_create();
  cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_NONE);
  cairo_font_options_set_hint_metrics(o, hint_metrics ? CAIRO_HINT_METRICS_ON : CAIRO_HINT_METRICS_OFF);
  return o;
}

cairo_scaled_font_t* scaled(cairo_font_face_t* face, double size, bool hint_metrics) {
  cairo_matrix_t font_matrix;
  cairo_matrix_t ctm;
  cairo_matrix_init_scale(&font_matrix, size, size);
  cairo_matrix_init_identity(&ctm);
  cairo_font_options_t* o = font_options(hint_metrics);
  cairo_scaled_font_t* f = cairo_scaled_font_create(face, &font_matrix, &ctm, o);
  cairo_font_options_destroy(o);
  return f;
}

// Fills the font fields of obj: the face that fontconfig gives for family, sized so that its
// ascent plus descent is the cell height (or so that its em is -height for a negative height).
void load_font(HGDIOBJ obj, const char* family, int height, bool bold) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return;
  // Aliased glyphs, whatever the local configuration asks for.
  FcPatternDel(match, FC_ANTIALIAS);
  FcPatternAddBool(match, FC_ANTIALIAS, FcFalse);
  cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(match);
  FcPatternDestroy(match);

  constexpr double kProbe = 1000.0;
  cairo_scaled_font_t* probe = scaled(face, kProbe, false);
  cairo_font_extents_t e;
  cairo_scaled_font_extents(probe, &e);
  cairo_scaled_font_destroy(probe);
  const double cell_per_em = (e.ascent + e.descent) / kProbe;
  if (cell_per_em > 0) {
    int cell = height;
    double size = height / cell_per_em;
    if (height < 0) {
      size = -static_cast<double>(height);
      cell = static_cast<int>(std::lround(size * cell_per_em));
    }
    obj->font = scaled(face, size, true);
    obj->cell_height = cell;
    obj->ascent = static_cast<int>(std::lround(cell * e.ascent / (e.ascent + e.descent)));
    if (cairo_scaled_font_status(obj->font) != CAIRO_STATUS_SUCCESS) {
      cairo_scaled_font_destroy(obj->font);
      obj->font = nullptr;
    }
  }
  cairo_font_face_destroy(face);
}

// Fills obj->ascii: each printable character's glyph as cairo_scaled_font_text_to_glyphs gives
// it, and its advance (the x_advance of that one glyph alone, which is its metrics' advance).
void map_ascii(HGDIOBJ obj) {
  if (!obj->font) return;
  auto* table = new HGDIOBJ__::AsciiGlyph[kAsciiCount];
  for (int i = 0; i < kAsciiCount; ++i) {
    const char text[2] = {static_cast<char>(kAsciiFirst + i), 0};
    cairo_glyph_t one[1];
    cairo_glyph_t* glyphs = one;
    int count = 1;
    cairo_text_extents_t ext;
    if (cairo_scaled_font_text_to_glyphs(obj->font, 0, 0, text, 1, &glyphs, &count, nullptr, nullptr,
                                         nullptr) != CAIRO_STATUS_SUCCESS ||
        glyphs != one || count != 1) {
      if (glyphs != one) cairo_glyph_free(glyphs);
      delete[] table;
      return;
    }
    cairo_scaled_font_glyph_extents(obj->font, one, 1, &ext);
    if (ext.y_advance != 0 || cairo_scaled_font_status(obj->font) != CAIRO_STATUS_SUCCESS) {
      delete[] table;
      return;
    }
    table[i] = {one[0].index, ext.x_advance};
  }
  obj->ascii = table;
}

// Hinted advances come back from the font's scale a hair off whole pixels; Cairo rounds each glyph
// origin to the nearest pixel, so origins this close to whole pixels (after kMaxText of them) land
// on the pixel they are nearest.
constexpr double kWholeSlack = 1e-6;

// Fills obj->masks and obj->mask_bits: each printable glyph drawn alone by Cairo, at a whole-pixel
// origin, into an alpha surface with a margin round its ink. Leaves them null (texts take Cairo's
// path) when an advance is not a whole pixel, when a glyph's pixels reach the margin's edge, or
// when a mask has partial coverage.
void render_masks(HGDIOBJ obj) {
  if (!obj->ascii) return;
  for (int i = 0; i < kAsciiCount; ++i) {
    const double a = obj->ascii[i].advance;
    if (std::fabs(a - std::round(a)) > kWholeSlack) return;
  }
  constexpr int kMargin = 2;
  auto* masks = new HGDIOBJ__::GlyphMask[kAsciiCount];
  std::vector<uint8_t> bits;
  bool ok = true;
  for (int i = 0; i < kAsciiCount && ok; ++i) {
    cairo_glyph_t glyph{obj->ascii[i].index, 0, 0};
    cairo_text_extents_t ext;
    cairo_scaled_font_glyph_extents(obj->font, &glyph, 1, &ext);
    const int left = static_cast<int>(std::floor(ext.x_bearing)) - kMargin;
    const int top = static_cast<int>(std::floor(ext.y_bearing)) - kMargin;
    const int w = static_cast<int>(std::ceil(ext.x_bearing + ext.width)) + kMargin - left;
    const int h = static_cast<int>(std::ceil(ext.y_bearing + ext.height)) + kMargin - top;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_scaled_font(cr, obj->font);
    cairo_set_source_rgb(cr, 0, 0, 0);
    glyph.x = -left;
    glyph.y = -top;
    cairo_show_glyphs(cr, &glyph, 1);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    const uint8_t* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS && data != nullptr;
    int x0 = w, y0 = h, x1 = 0, y1 = 0;  // the ink's box
    for (int y = 0; y < h && ok; ++y) {
      for (int x = 0; x < w && ok; ++x) {
        const uint8_t a = data[static_cast<size_t>(y) * stride + x];
        if (a == 0) continue;
        ok = a == 0xFF && x > 0 && y > 0 && x < w - 1 && y < h - 1;
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x + 1);
        y1 = std::max(y1, y + 1);
      }
    }
    if (ok) {
      if (x0 >= x1) x0 = x1 = y0 = y1 = 0;  // no ink
      masks[i] = {left + x0, top + y0, x1 - x0, y1 - y0, static_cast<int>(bits.size())};
      for (int y = y0; y < y1; ++y) {
        const uint8_t* row = data + static_cast<size_t>(y) * stride;
        bits.insert(bits.end(), row + x0, row + x1);
      }
    }
    cairo_surface_destroy(surface);
  }
  if (!ok) {
    delete[] masks;
    return;
  }
  obj->masks = masks;
  obj->mask_bits = new uint8_t[std::max<size_t>(bits.size(), 1)];
  std::copy(bits.begin(), bits.end(), obj->mask_bits);
}

// Draws ASCII glyphs from the font's masks in one colour, inside clip (a non-empty box within the
// surface): the pixels Cairo's glyph compositing gives with an opaque colour and aliased masks.
void draw_masks(HDC dc, HGDIOBJ font, const char* text, const cairo_glyph_t* glyphs, int count,
                const RECT& clip, uint32_t pixel) {
  for (int i = 0; i < count; ++i) {
    const HGDIOBJ__::GlyphMask& m = font->masks[text[i] - kAsciiFirst];
    const long long gx = std::llround(glyphs[i].x) + m.left;
    const long long gy = std::llround(glyphs[i].y) + m.top;
    const long long x0 = std::max<long long>(gx, clip.left);
    const long long x1 = std::min<long long>(gx + m.width, clip.right);
    const long long y0 = std::max<long long>(gy, clip.top);
    const long long y1 = std::min<long long>(gy + m.height, clip.bottom);
    for (long long y = y0; y < y1; ++y) {
      const uint8_t* from = font->mask_bits + m.offset + (y - gy) * m.width;
      uint8_t* row = dc->pixels + static_cast<size_t>(y) * dc->pitch;
      for (long long x = x0; x < x1; ++x) {
        if (from[x - gx]) std::memcpy(row + 4 * x, &pixel, 4);
      }
    }
  }
}

// Makes a font in obj, a new record or a stock one.
HGDIOBJ make_font(HGDIOBJ obj, const char* family, int height, bool bold) {
  static std::atomic<uint64_t> serials{0};
  obj->kind = GdiKind::kFont;
  obj->serial = ++serials;
  load_font(obj, family, height, bold);
  map_ascii(obj);
  render_masks(obj);
  return obj;
}

// The glyphs of a text laid out from its device point, and the width of its cell box.
struct Layout {
  cairo_glyph_t buffer[kMaxText];
  cairo_glyph_t* glyphs = buffer;
  int count = 0;
  int width = 0;
  bool ascii = false;  // every byte printable ASCII, laid out from the font's table

  Layout() = default;
  Layout(const Layout&) = delete;  // may own Cairo's glyph array
  Layout& operator=(const Layout&) = delete;
  ~Layout() {
    if (glyphs != buffer) cairo_glyph_free(glyphs);
  }
};

bool lay_out(const gdi::TextCall& t, Layout& out) {
  HGDIOBJ font = t.font;
  double advance = 0;  // the x_advance of the glyphs' extents
  bool ascii = font->ascii != nullptr && gdi::fast_paths();
  for (int i = 0; i < t.length && ascii; ++i) {
    ascii = t.text[i] >= kAsciiFirst && t.text[i] < kAsciiFirst + kAsciiCount;
  }
  if (ascii) {
    // The glyphs and extents Cairo gives, from the font's table: the same sums in the same order.
    double gx = t.x;
    const double gy = static_cast<double>(t.y) + font->ascent;
    for (int i = 0; i < t.length; ++i) {
      const HGDIOBJ__::AsciiGlyph& g = font->ascii[t.text[i] - kAsciiFirst];
      out.buffer[i] = {g.index, gx, gy};
      gx += g.advance;
    }
    out.count = t.length;
    advance = gx - out.buffer[0].x;
  } else {
    // Every character is one glyph, so the buffer always holds them and Cairo allocates nothing.
    char utf8[3 * kMaxText + 1];
    const size_t n = converter().convert(t.text, static_cast<size_t>(t.length), utf8, sizeof utf8);
    out.count = kMaxText;
    if (cairo_scaled_font_text_to_glyphs(font->font, t.x, static_cast<double>(t.y) + font->ascent, utf8,
                                         static_cast<int>(n), &out.glyphs, &out.count, nullptr, nullptr,
                                         nullptr) != CAIRO_STATUS_SUCCESS) {
      return false;
    }
    cairo_text_extents_t ext;
    cairo_scaled_font_glyph_extents(font->font, out.glyphs, out.count, &ext);
    advance = ext.x_advance;
  }
  // The inter-character spacing follows every character, the last one too.
  for (int i = 0; i < out.count; ++i) out.glyphs[i].x += static_cast<double>(i) * t.extra;
  out.width = static_cast<int>(
      std::clamp<long long>(std::llround(advance) + static_cast<long long>(out.count) * t.extra, 0, INT_MAX));
  out.ascii = ascii;
  return true;
}

// The cell box of a text from its device point, its far edges kept inside int (a point near the
// end of the coordinate range gives a box that ends there).
RECT cell_box(const gdi::TextCall& t, int width) {
  auto end = [](int from, int size) {
    return static_cast<LONG>(std::min<long long>(static_cast<long long>(from) + size, INT_MAX));
  };
  return RECT{t.x, t.y, end(t.x, width), end(t.y, t.font->cell_height)};
}

}  // namespace

namespace gdi {

bool text_box(const TextCall& t, RECT* box) {
  Layout l;
  if (!lay_out(t, l)) return false;
  *box = cell_box(t, l.width);
  return true;
}

bool draw_text(HDC dc, const TextCall& t, RECT* box) {
  Layout l;
  if (!lay_out(t, l)) return false;
  HGDIOBJ font = t.font;
  const RECT b = cell_box(t, l.width);
  if (box) *box = b;
  damage(dc, b.left, b.top, b.right, b.bottom);
  if (t.mode == OPAQUE) fill_device_rect(dc, b.left, b.top, b.right, b.bottom, pixel_of(t.paper));
  if (l.ascii && font->masks) {
    // Whole-pixel origins: the masks hold the pixels Cairo would draw, clipped to the cell box.
    const RECT clip{std::max<LONG>(b.left, 0), std::max<LONG>(b.top, 0), std::min<LONG>(b.right, dc->width),
                    std::min<LONG>(b.bottom, dc->height)};
    if (clip.left < clip.right && clip.top < clip.bottom) {
      begin_direct(dc);
      draw_masks(dc, font, t.text, l.glyphs, l.count, clip, pixel_of(t.ink));
      end_direct(dc);
    }
    return true;
  }
  cairo_t* cr = cairo_of(dc);
  if (!cr) return false;
  cairo_identity_matrix(cr);
  cairo_set_scaled_font(cr, font->font);
  cairo_set_source_rgb(cr, GetRValue(t.ink) / 255.0, GetGValue(t.ink) / 255.0, GetBValue(t.ink) / 255.0);
  // Glyphs stay inside the cell box, as they do with the platform's own font metrics.
  cairo_save(cr);
  cairo_rectangle(cr, b.left, b.top, l.width, font->cell_height);
  cairo_clip(cr);
  cairo_show_glyphs(cr, l.glyphs, l.count);
  cairo_restore(cr);
  return true;
}

// The context's default font: a bold sans face, 16 pixels high.
HGDIOBJ default_font() {
  static HGDIOBJ font = make_font(stock_record(Stock::kDefaultFont), kSansFamily, 16, true);
  return font;
}

// SYSTEM_FIXED_FONT: a fixed face, 15 pixels high.
HGDIOBJ stock_fixed_font() {
  static HGDIOBJ font = make_font(stock_record(Stock::kFixedFont), kFixedFamily, 15, false);
  return font;
}

}  // namespace gdi

HFONT CreateFontA(int height, int /*width*/, int /*escapement*/, int /*orientation*/, int weight,
                  DWORD /*italic*/, DWORD /*underline*/, DWORD /*strike_out*/, DWORD /*charset*/,
                  DWORD /*out_precision*/, DWORD /*clip_precision*/, DWORD /*quality*/,
                  DWORD /*pitch_and_family*/, const char* face) {
  // Only what the system asks for is honoured: face, height and weight.
  char family[3 * 32 + 1] = {};
  const char* name = kSansFamily;
  if (face && std::strcmp(face, kMsPGothic) == 0) {
    name = kJapaneseFamily;
  } else if (face && strcasecmp(face, "Arial") == 0) {
    name = kSansFamily;
  } else if (face && *face) {
    const size_t n = strnlen(face, 32);  // a face name has at most 31 characters
    converter().convert(face, n, family, sizeof family);
    if (family[0]) name = family;
  }
  if (height == 0) height = 16;  // the default size
  return make_font(new HGDIOBJ__, name, height, weight >= 600);
}

BOOL TextOutA(HDC dc, int x, int y, const char* text, int length) {
  if (!gdi::drawable(dc) || !text || length < 0) return FALSE;
  if (length == 0) return TRUE;
  HGDIOBJ font = dc->font;
  if (!font || !font->font || !gdi::cairo_of(dc)) return FALSE;
  length = std::min(length, kMaxText);
  const POINT p = gdi::to_device(dc, x, y);
  const gdi::TextCall call{font, dc->text_color, dc->bk_color, dc->bk_mode, dc->char_extra, p.x,
                           p.y,  text,           length};

  if (gdi::recording(dc)) {
    gdi::OpKey key{};
    key.kind = gdi::OpKind::kText;
    key.x = p.x;
    key.y = p.y;
    key.font_lo = static_cast<uint32_t>(font->serial);
    key.font_hi = static_cast<uint32_t>(font->serial >> 32);
    key.ink = call.ink;
    key.paper = call.paper;
    key.mode = call.mode;
    key.extra = call.extra;
    key.length = length;
    gdi::record(dc, key, text, static_cast<size_t>(length), nullptr, font);
    return TRUE;
  }

  GdiDamage* sink = dc->damage;
  GdiDamage::Text key{};
  const bool memo = sink != nullptr && length <= GdiDamage::kTextBytes;
  if (memo) {
    key.font = font->serial;
    key.ink = call.ink;
    key.paper = call.paper;
    key.mode = call.mode;
    key.extra = call.extra;
    key.x = p.x;
    key.y = p.y;
    key.length = length;
    std::memcpy(key.bytes, text, static_cast<size_t>(length));
    // The same bytes in the same font with the same spacing have the same box: no layout needed.
    for (int i = 0; i < sink->text_count; ++i) {
      const GdiDamage::Text& t = sink->texts[i];
      if (t.x == key.x && t.y == key.y && t.length == length && t.font == key.font && t.ink == key.ink &&
          t.paper == key.paper && t.mode == key.mode && t.extra == key.extra &&
          std::memcmp(t.bytes, text, static_cast<size_t>(length)) == 0) {
        return TRUE;  // already on the pixels
      }
    }
  }
  if (!gdi::draw_text(dc, call, &key.box)) return FALSE;
  // Once drawn (its own background fill forgets what was under it), the text is on the pixels.
  if (memo && sink->text_count < GdiDamage::kMaxTexts) sink->texts[sink->text_count++] = key;
  return TRUE;
}
