// The TM draw members print the figures with TextOutA in the context's font and colours.
#include <gtest/gtest.h>

#include <cstring>

#include "common/tm.h"
#include "tests/platform/gdi/surface.h"

namespace {

using kavo::test::Surface;

// The texts and places the draw members must give, drawn directly.
struct Line {
  int x;
  int y;
  const char* text;
};

void draw_expected(HDC dc, std::initializer_list<Line> lines) {
  // The length comes from strlen, so the terminating zero is not drawn but the trailing blanks of
  // the expected texts are.
  for (const Line& l : lines) TextOutA(dc, l.x, l.y, l.text, static_cast<int>(std::strlen(l.text)));
}

// Both surfaces of a comparison go through here, so they differ only in what is drawn afterwards.
void prepare(Surface& s) {
  SelectObject(s.dc, GetStockObject(SYSTEM_FIXED_FONT));
  SetTextColor(s.dc, RGB(255, 255, 255));
  SetBkColor(s.dc, RGB(0, 0, 80));
}

bool same(const Surface& a, const Surface& b) { return a.pixels == b.pixels; }

TEST(TmDraw, FreshFiguresPrintMinimumAsMinusOne) {
  TM tm;
  tm.Init(60);
  Surface got(700, 120);
  Surface want(700, 120);
  prepare(got);
  prepare(want);
  tm.Draw(got.dc, 260, 0);
  // With no figure added, the minimum prints as -1 while maximum, average and current value print
  // as 0.
  draw_expected(want.dc, {{260, 0, "Min:  -1  Max:   0  Ave:   0 "}, {260, 20, "Now:   0 "}});
  EXPECT_TRUE(same(got, want));
  // And something was drawn at all.
  EXPECT_GT(got.count(0xFFFFFF), 100);
}

TEST(TmDraw, SizesTitlesAndWideFigures) {
  TM tm;
  tm.InitNamed(3, "decode");
  tm.Add(7);
  tm.Add(12345);
  tm.Add(0x80000000u);  // a negative average and maximum
  struct Case {
    const char* name;
    void (*draw)(TM&, HDC);
    std::initializer_list<Line> lines;
  };
  // The figures are compared unsigned but printed signed: 0x80000000 is the maximum and prints as
  // -2147483648, while 7 stays the minimum. The average is signed too: 7 + 12345 - 2147483648 =
  // -2147471296, and a third of that, cut toward zero, is -715823765. A null title falls back to
  // the name given to InitNamed.
  const Case cases[] = {
      {"DrawSize",
       [](TM& t, HDC dc) { t.DrawSize(dc, 0, 0, 81920); },
       {{0, 0, "Min:   7  Max:-2147483648  Ave:-715823765 "},
        {0, 20, "Now:-2147483648 "},
        {100, 40, "JPEG size:81920 "}}},
      {"DrawTitle named",
       [](TM& t, HDC dc) { t.DrawTitle(dc, 5, 10, nullptr); },
       {{5, 10, "decode"},
        {5, 30, "Min:   7  Max:-2147483648  Ave:-715823765 "},
        {5, 50, "Now:-2147483648 "}}},
      {"DrawTitleSize",
       [](TM& t, HDC dc) { t.DrawTitleSize(dc, 5, 10, 12, "JPEG"); },
       {{5, 10, "JPEG"},
        {5, 30, "Min:   7  Max:-2147483648  Ave:-715823765 "},
        {5, 50, "Now:-2147483648 "},
        {105, 50, "JPEG size:   12 "}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets blank surfaces of its own but shares tm, so a draw that altered the figures
    // would break the cases after it.
    Surface got(700, 120);
    Surface want(700, 120);
    prepare(got);
    prepare(want);
    c.draw(tm, got.dc);
    draw_expected(want.dc, c.lines);
    EXPECT_TRUE(same(got, want));
  }
}

}  // namespace
