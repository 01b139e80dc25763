// TextOutA: opaque boxes, CP932 texts, the system's fonts and inter-character spacing.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "platform/gdi/gdi_objects.h"
#include "tests/platform/gdi/surface.h"

namespace {

using kavo::test::kSentinel;
using kavo::test::rgb_of;
using kavo::test::Surface;

// "ＭＳ Ｐゴシック" in CP932, and the cell glyph "■".
constexpr char kMsPGothic[] = "\x82\x6C\x82\x72\x20\x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E";
constexpr char kCell[] = "\x81\xA1";

HFONT make_font(int height, int weight, DWORD charset, const char* face) {
  return CreateFontA(height, 0, 0, 0, weight, 0, 0, 0, charset, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                     DEFAULT_QUALITY, FIXED_PITCH, face);
}

// The width of the opaque box a text paints (in a colour used for nothing else).
int box_width(HFONT font, const char* text, int extra = 0) {
  Surface s(600, 40);
  if (font) SelectObject(s.dc, font);
  SetTextCharacterExtra(s.dc, extra);
  SetBkColor(s.dc, RGB(1, 2, 3));
  SetTextColor(s.dc, RGB(1, 2, 3));
  TextOutA(s.dc, 0, 0, text, static_cast<int>(std::strlen(text)));
  const RECT b = s.bounds(0x010203);
  SelectObject(s.dc, GetStockObject(SYSTEM_FIXED_FONT));
  return b.right - b.left;
}

TEST(GdiText, OpaqueTextPaintsItsCellBoxInTheBackgroundColour) {
  HFONT fonts[3] = {make_font(17, FW_DONTCARE, SHIFTJIS_CHARSET, kMsPGothic),
                    make_font(15, FW_HEAVY, ANSI_CHARSET, "Arial"),
                    make_font(13, FW_DONTCARE, SHIFTJIS_CHARSET, kMsPGothic)};
  const int heights[3] = {17, 15, 13};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    Surface s(300, 60);
    SelectObject(s.dc, fonts[i]);
    SetBkColor(s.dc, RGB(0, 0, 0));
    SetTextColor(s.dc, RGB(0, 255, 255));
    ASSERT_TRUE(TextOutA(s.dc, 10, 20, "Online [ 127.0.0.2 ]   ", 23));
    // Box and glyphs together: from (10, 20), the cell height down; nothing else touched.
    RECT box{300, 60, 0, 0};
    for (int y = 0; y < 60; ++y) {
      for (int x = 0; x < 300; ++x) {
        const uint32_t c = s.at(x, y);
        if (c == kSentinel) continue;
        EXPECT_TRUE(c == 0 || c == 0x00FFFF) << std::hex << c;
        box.left = std::min<LONG>(box.left, x);
        box.top = std::min<LONG>(box.top, y);
        box.right = std::max<LONG>(box.right, x + 1);
        box.bottom = std::max<LONG>(box.bottom, y + 1);
      }
    }
    EXPECT_EQ(box.left, 10);
    EXPECT_EQ(box.top, 20);
    EXPECT_EQ(box.bottom, 20 + heights[i]);
    EXPECT_GT(box.right, 10 + 23 * 3);
    // Every pixel of the box is painted: background or glyph.
    int holes = 0;
    for (int y = box.top; y < box.bottom; ++y) {
      for (int x = box.left; x < box.right; ++x) holes += s.at(x, y) == kSentinel;
    }
    EXPECT_EQ(holes, 0);
    EXPECT_GT(s.count(0x00FFFF), 50);
    SelectObject(s.dc, GetStockObject(SYSTEM_FIXED_FONT));
  }
  for (HFONT f : fonts) DeleteObject(f);
}

TEST(GdiText, TransparentTextLeavesTheBackground) {
  Surface s(100, 30);
  SetBkColor(s.dc, RGB(0, 0, 0));
  SetTextColor(s.dc, RGB(255, 255, 0));
  SetBkMode(s.dc, TRANSPARENT);
  TextOutA(s.dc, 2, 2, "BACK!!", 6);
  EXPECT_EQ(s.count(0), 0);
  EXPECT_GT(s.count(0xFFFF00), 20);
}

// A text whose point lies at the far end of the coordinate range draws nothing and reports no
// damage, drawn at once or through a pass (its box ends at the range's end instead of wrapping).
TEST(GdiText, TextAtTheEndOfTheCoordinateRangeDrawsNothing) {
  for (bool pass : {false, true}) {
    SCOPED_TRACE(pass ? "through a pass" : "at once");
    Surface s(100, 30);
    GdiDamage sink;
    SetDamageSink(s.dc, &sink);
    SetBkColor(s.dc, RGB(1, 2, 3));
    if (pass) GdiBeginPass(s.dc);
    EXPECT_TRUE(TextOutA(s.dc, INT_MAX - 3, INT_MAX - 3, "Speed", 5));
    EXPECT_TRUE(TextOutA(s.dc, INT_MAX - 3, 2, "Speed", 5));
    if (pass) GdiEndPass(s.dc);
    SetDamageSink(s.dc, nullptr);
    EXPECT_EQ(s.count(kSentinel), 100 * 30);
    EXPECT_EQ(sink.count, 0);
  }
}

// A spacing that puts the second character past the end of the coordinate range draws the first
// and its box as that character alone with the same spacing does (the sanitizer build catches an
// overflow).
TEST(GdiText, SpacingPastTheRangesEndDrawsTheFirstCharacter) {
  Surface got(60, 30), want(60, 30);
  for (Surface* s : {&got, &want}) {
    SetBkColor(s->dc, RGB(0, 0, 90));
    SetTextColor(s->dc, RGB(255, 0, 0));
    SetTextCharacterExtra(s->dc, INT_MAX);
  }
  EXPECT_TRUE(TextOutA(got.dc, 5, 5, "AB", 2));
  TextOutA(want.dc, 5, 5, "A", 1);
  EXPECT_EQ(got.pixels, want.pixels);
}

TEST(GdiText, Cp932CellGlyphIsDrawn) {
  HFONT font = make_font(17, FW_DONTCARE, SHIFTJIS_CHARSET, kMsPGothic);
  Surface s(60, 30, 0);
  SelectObject(s.dc, font);
  SetBkColor(s.dc, RGB(0, 0, 0));
  SetTextColor(s.dc, RGB(255, 0, 0));
  ASSERT_TRUE(TextOutA(s.dc, 5, 5, kCell, 2));
  const int lit = s.count(0xFF0000);
  EXPECT_GT(lit, 60);  // a filled square, not a blank or a box outline
  const RECT b = s.bounds(0xFF0000);
  EXPECT_GE(b.left, 5);
  EXPECT_LE(b.bottom, 5 + 17);
  // A lead byte without its trail byte, or bytes that are no CP932 text, draw no more than the rest.
  TextOutA(s.dc, 30, 5, "\x81", 1);
  TextOutA(s.dc, 30, 5, "\xA0\xFD\xFE", 3);
  EXPECT_EQ(s.count(0xFF0000), lit);
  SelectObject(s.dc, GetStockObject(SYSTEM_FIXED_FONT));
  DeleteObject(font);
}

TEST(GdiText, FixedFontCharacterSpacingAndDefaultFont) {
  HFONT fixed = GetStockObject(SYSTEM_FIXED_FONT);
  const int narrow = box_width(fixed, "iiii");
  EXPECT_GT(narrow, 0);
  EXPECT_EQ(box_width(fixed, "WWWW"), narrow);
  // The spacing follows every character, the last one too.
  EXPECT_EQ(box_width(fixed, "iiii", 3), narrow + 12);
  // The default font is proportional.
  EXPECT_LT(box_width(nullptr, "iiii"), box_width(nullptr, "WWWW"));
  // The stock fixed font's cell is 15 pixels high.
  Surface s(100, 40);
  SelectObject(s.dc, fixed);
  SetBkColor(s.dc, RGB(9, 9, 9));
  TextOutA(s.dc, 0, 3, "  ", 2);
  EXPECT_EQ(s.bounds(0x090909).top, 3);
  EXPECT_EQ(s.bounds(0x090909).bottom, 18);
}

// ASCII texts drawn from the font's glyph table and glyph masks against Cairo's own mapping and
// drawing of every text, for each face the system names, both background modes and several
// spacings and positions, clipped at every edge of the surface.
TEST(GdiText, AsciiGlyphTableMatchesTheGeneralPath) {
  HFONT fonts[] = {nullptr,
                   static_cast<HFONT>(GetStockObject(SYSTEM_FIXED_FONT)),
                   make_font(17, FW_DONTCARE, SHIFTJIS_CHARSET, kMsPGothic),
                   make_font(12, FW_DONTCARE, SHIFTJIS_CHARSET, kMsPGothic),
                   make_font(13, FW_DONTCARE, SHIFTJIS_CHARSET, kMsPGothic),
                   make_font(15, FW_HEAVY, ANSI_CHARSET, "Arial"),
                   make_font(-11, FW_NORMAL, ANSI_CHARSET, "Arial"),
                   make_font(26, FW_BOLD, ANSI_CHARSET, "Arial")};
  const char* texts[] = {"A",
                         "Hello, World 0123",
                         " !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~",
                         "  two  spaces ",
                         "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW",
                         "iiiijjjjllll.....",
                         "DO1 DO9 VSEL 72%"};
  // Inside, and across each edge of the surface and its corners.
  const POINT places[] = {{3, 4}, {-6, 2}, {150, -5}, {10, 30}, {205, 20}, {-40, -12}, {180, 33}, {0, 39}};
  int cases = 0;
  for (HFONT font : fonts) {
    for (int mode : {OPAQUE, TRANSPARENT}) {
      for (int extra : {0, 1, 3, -1}) {
        for (const char* text : texts) {
          for (const POINT& at : places) {
            Surface fast(220, 40);
            Surface general(220, 40);
            for (Surface* s : {&fast, &general}) {
              if (font) SelectObject(s->dc, font);
              SetBkMode(s->dc, mode);
              SetTextCharacterExtra(s->dc, extra);
              SetTextColor(s->dc, RGB(20, 230, 40));
              SetBkColor(s->dc, RGB(70, 0, 90));
              GdiUseFastPaths(s == &fast ? TRUE : FALSE);
              EXPECT_TRUE(TextOutA(s->dc, at.x, at.y, text, static_cast<int>(std::strlen(text))));
              GdiUseFastPaths(TRUE);
              SelectObject(s->dc, GetStockObject(SYSTEM_FIXED_FONT));
            }
            EXPECT_EQ(fast.pixels, general.pixels)
                << text << " at " << at.x << "," << at.y << " extra " << extra;
            ++cases;
          }
        }
      }
    }
  }
  EXPECT_EQ(cases, 8 * 2 * 4 * 7 * 8);
  // The comparison above covers the masks: every one of these fonts has them.
  for (HFONT font : fonts) {
    const HGDIOBJ obj = font ? font : static_cast<HGDIOBJ>(gdi::default_font());
    EXPECT_NE(obj->masks, nullptr);
  }
  for (int i = 2; i < 8; ++i) DeleteObject(fonts[i]);
}

}  // namespace
