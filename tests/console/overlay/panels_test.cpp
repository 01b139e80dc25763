// The fixed panels of the overlay: brushes and fonts, the link-state line, the indicators and
// signal bars, the camera and video-size labels, the battery line and the IO panel.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "battery.h"
#include "board_exchange.h"
#include "io_panel.h"
#include "io_table.h"
#include "link_status.h"
#include "overlay_gdi.h"
#include "shared_state.h"
#include "tests/console/console_state.h"
#include "tests/console/overlay/region.h"
#include "video_size_label.h"

namespace {

using kavo::test::count_in;
using kavo::test::differing;
using kavo::test::kSentinel;
using kavo::test::rgb_of;
using kavo::test::Surface;
using kavo::test::text;

// The brushes and fonts are globals that exist only between create_overlay_gdi() and
// delete_overlay_gdi(), so tests which draw with them use this fixture and get a new set each
// time. The fixture resets nothing else: a test that changes camera_no, the battery values or
// pad_state has to put them back itself.
class Overlay : public testing::Test {
 protected:
  void SetUp() override { create_overlay_gdi(); }
  void TearDown() override { delete_overlay_gdi(); }

  // The paint pass's set-up of the overlay context.
  static void paint_setup(HDC dc, COLORREF colour) {
    // Text is drawn opaque by default, so this black fills the box behind each string, and pixels
    // still holding kSentinel are those nothing was drawn on.
    SetBkColor(dc, RGB(0, 0, 0));
    SetTextColor(dc, colour);
  }
};

TEST_F(Overlay, BrushesAndFonts) {
  // The handles are copied here, so the table has to be built inside the test, after SetUp has
  // created the brushes.
  const struct {
    HBRUSH brush;
    COLORREF colour;
  } brushes[] = {{brush_red, RGB(255, 0, 0)},
                 {brush_light_red, RGB(255, 50, 50)},
                 {brush_orange, RGB(255, 50, 0)},
                 {brush_yellow, RGB(255, 255, 0)},
                 {brush_green, RGB(0, 255, 0)},
                 {brush_dark_green, RGB(0, 130, 0)},
                 {brush_blue, RGB(0, 0, 255)},
                 {brush_cyan, RGB(0, 255, 255)},
                 {brush_light_blue, RGB(180, 200, 255)},
                 {brush_dark_grey, RGB(50, 50, 50)},
                 {brush_black, RGB(0, 0, 0)}};
  Surface s(11 * 4, 4);
  for (int i = 0; i < 11; ++i) {
    ASSERT_NE(brushes[i].brush, nullptr) << i;
    // The right and bottom edges of a RECT are exclusive: brush 2 fills columns 8 to 11 and is
    // sampled at column 9.
    const RECT r{4 * i, 0, 4 * i + 4, 4};
    FillRect(s.dc, &r, brushes[i].brush);
    // A COLORREF keeps red in its lowest byte while a surface pixel keeps it in the highest, so
    // the colour is converted before comparing.
    EXPECT_EQ(s.at(4 * i + 1, 1), rgb_of(brushes[i].colour)) << i;
  }

  EXPECT_EQ(get_overlay_font(0), font_main);
  EXPECT_EQ(get_overlay_font(1), font_heavy);
  EXPECT_EQ(get_overlay_font(2), font_small);
  EXPECT_NE(font_main, nullptr);
  EXPECT_NE(font_heavy, nullptr);
  EXPECT_NE(font_small, nullptr);
  // An index on either side of 0..2 gives null rather than a neighbouring font.
  EXPECT_EQ(get_overlay_font(3), nullptr);
  EXPECT_EQ(get_overlay_font(-1), nullptr);
  // font_main's cell is 17 pixels high, font_small's 13: their opaque boxes show it.
  for (int i : {0, 2}) {
    Surface t(200, 40);
    SelectObject(t.dc, get_overlay_font(i));
    // Black text on a black background turns the whole text box to 0, so bounds(0) measures the
    // cell height whatever the glyphs look like.
    paint_setup(t.dc, RGB(0, 0, 0));
    text(t.dc, 0, 5, "Camera NO: 1");
    const RECT b = t.bounds(0);
    EXPECT_EQ(b.bottom - b.top, i == 0 ? 17 : 13) << i;
    // A font must not be deleted while a context has it selected, so the stock font goes back in
    // before the overlay fonts are deleted below.
    SelectObject(t.dc, GetStockObject(SYSTEM_FIXED_FONT));
  }

  delete_overlay_gdi();
  EXPECT_EQ(get_overlay_font(0), nullptr);
  EXPECT_EQ(brush_black, nullptr);
  // TearDown deletes the set again, so it is given a new one.
  create_overlay_gdi();
}

TEST(LinkStatus, LinkStateTexts) {
  set_board_address("127.0.0.140");
  // State 0 is the only known state shown without the address. A state outside -1..4 gives the
  // bare question marks, with neither address nor trailing blanks.
  const struct {
    int mode;
    const char* text;
  } cases[] = {
      {-1, "<    Error    >  [ 127.0.0.140 ]              "},
      {0, "<   Offline   >                      "},
      {1, "<    Ready    >  [ 127.0.0.140 ]              "},
      {2, "<Connecting...>  [ 127.0.0.140 ]              "},
      {3, "<Connecting...>  [ 127.0.0.140 ]              "},
      {4, "<   Online    >  [ 127.0.0.140 ]              "},
      {5, "<    ?????    >"},
      {-2, "<    ?????    >"},
  };
  for (const auto& c : cases) {
    char line[80];
    // The result is the length without the terminator. Building the string from exactly n
    // characters makes the trailing blanks part of the comparison.
    const int n = format_link_state(line, sizeof line, c.mode);
    EXPECT_EQ(std::string(line, n), c.text) << c.mode;
  }
  char line[80];
  // The 35 fixed characters are the 15 of the state, 2 blanks, 4 for the brackets with their inner
  // blanks and 14 trailing blanks; the address adds its own 11.
  EXPECT_EQ(format_link_state(line, sizeof line, 4), 35 + 11);
  EXPECT_EQ(format_link_state(line, sizeof line, 0), 37);
  // A longest address still fits, and a short buffer is never overrun.
  set_board_address("255.255.255.255");
  EXPECT_EQ(format_link_state(line, sizeof line, -1), 35 + 15);
  char small[10];
  // Ten bytes hold 9 characters and the terminator. The result is the number of characters stored,
  // not the 46 that the full line would need.
  EXPECT_EQ(format_link_state(small, sizeof small, 4), 9);
  EXPECT_EQ(std::string(small), "<   Onlin");
}

TEST(LinkStatus, SpeedLine) {
  char line[80];
  // Speeds come in thousandths of the printed unit and show one decimal: 1234 becomes 1.2. The
  // number is padded to four characters, so 10.0 takes the place of the blank and 4.0 and the line
  // keeps its length.
  int n = format_speed_line(line, sizeof line, 4000, 1234);
  EXPECT_EQ(std::string(line, n), "ReqSpeed: 4.0[Mbps] Speed: 1.2[Mbps]");
  n = format_speed_line(line, sizeof line, 10000, 0);
  EXPECT_EQ(std::string(line, n), "ReqSpeed:10.0[Mbps] Speed: 0.0[Mbps]");
}

// Without a link engine the link reports state 0, no request and no wireless value.
TEST_F(Overlay, OfflineLinkStatusLine) {
  Surface s(700, 60);
  paint_setup(s.dc, RGB(0, 255, 255));
  draw_link_status(s.dc);
  Surface ref(700, 60);
  paint_setup(ref.dc, RGB(0, 255, 255));
  text(ref.dc, 50, 5, "<   Offline   >                      ");
  text(ref.dc, 50, 25, "ReqSpeed: 4.0[Mbps] Speed: 0.0[Mbps]");
  // The compared area leaves out the first 50 columns, where the indicators are, and stops short
  // of the signal bars, whose first column is 510.
  EXPECT_EQ(differing(s, ref, RECT{50, 0, 495, 60}), 0);
  // Nothing requested: both indicators grey; the caller's colour is kept.
  EXPECT_GT(count_in(s, RECT{0, 5, 50, 25}, 0x505050), 0);
  EXPECT_GT(count_in(s, RECT{0, 25, 50, 45}, 0x505050), 0);
  // SetTextColor returns the colour it replaces, which makes it a way to read what the drawing
  // left selected.
  EXPECT_EQ(SetTextColor(s.dc, 0), RGB(0, 255, 255));
  // Wireless value 0: every bar black.
  EXPECT_EQ(s.at(510, 25 + 19), 0u);
  EXPECT_EQ(s.at(530, 25 + 19), 0u);
}

TEST_F(Overlay, ComIndicators) {
  constexpr uint32_t grey = 0x505050, green = 0x00FF00, red = 0xFF0000, cyan = 0x00FFFF;
  // Bit 0 drives the upper indicator and bit 1 the lower. A bit not requested is grey whatever the
  // status says, a requested one is green when its status bit is set and red when not: request 1
  // with status 2 gives red above and grey below. Bit 2 set in both turns the lower one cyan, and
  // its sio colour is then not looked at, hence the 0.
  const struct {
    int req, stat;
    uint32_t jpeg, sio;
    bool user;
  } cases[] = {
      {0, 0, grey, grey, false}, {3, 3, green, green, false}, {3, 0, red, red, false},
      {1, 2, red, grey, false},  {2, 1, grey, red, false},    {7, 7, green, 0, true},
      {4, 4, grey, 0, true},     {4, 0, grey, grey, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "req " << c.req << " stat " << c.stat);
    Surface s(100, 60);
    paint_setup(s.dc, RGB(1, 2, 3));
    draw_com_indicators(s.dc, 10, 5, c.req, c.stat);
    EXPECT_GT(count_in(s, RECT{10, 5, 100, 25}, c.jpeg), 0);
    // The upper row may hold its expected colour and none of the other three, so a mark drawn
    // twice in different colours fails too.
    for (uint32_t other : {grey, green, red, cyan}) {
      if (other != c.jpeg) {
        EXPECT_EQ(count_in(s, RECT{0, 0, 100, 25}, other), 0);
      }
    }
    if (c.user) {
      EXPECT_GT(count_in(s, RECT{10, 25, 100, 45}, cyan), 0);
    } else {
      EXPECT_GT(count_in(s, RECT{10, 25, 100, 45}, c.sio), 0);
      EXPECT_EQ(count_in(s, RECT{0, 0, 100, 60}, cyan), 0);
    }
    EXPECT_EQ(SetTextColor(s.dc, 0), RGB(1, 2, 3));
  }
}

TEST_F(Overlay, SignalBars) {
  constexpr int x = 20, y = 10;
  for (int bars : {3, 0, 5}) {
    SCOPED_TRACE(bars);
    Surface s(80, 40);
    // A pen of the test's own, in a colour the bars do not use, shows afterwards whether the
    // drawing selected the caller's pen again.
    HPEN own = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
    SelectObject(s.dc, own);
    draw_signal_bars(s.dc, x, y, bars);
    // Bar i is a column 5 pixels right of the one before and 4 pixels taller, all ending on row y
    // + 19. With x = 20 and y = 10, bar 2 stands at column 40 from row 18 to row 29, and row 17
    // above it stays untouched. Unlit bars are drawn black, not skipped, so a falling signal
    // erases the bars lit before.
    for (int i = 0; i < 5; ++i) {
      const int bx = x + 10 + 5 * i;
      for (int py = y + 16 - 4 * i; py <= y + 19; ++py) {
        EXPECT_EQ(s.at(bx, py), i < bars ? 0xFFFFFFu : 0u) << "bar " << i << " row " << py;
      }
      if (i < 4) {
        EXPECT_EQ(s.at(bx, y + 15 - 4 * i), kSentinel) << "above bar " << i;
      }
    }
    // The antenna: its top edge, its tip and its mast, 1 pixel wide.
    EXPECT_EQ(s.at(x, y), 0xFFFFFFu);
    EXPECT_EQ(s.at(x + 5, y + 5), 0xFFFFFFu);
    EXPECT_EQ(s.at(x + 5, y + 19), 0xFFFFFFu);
    EXPECT_EQ(s.at(x + 5, y + 20), kSentinel);
    EXPECT_EQ(s.at(x + 4, y + 12), kSentinel);
    EXPECT_EQ(s.at(x + 6, y + 12), kSentinel);
    // The caller's pen is selected again.
    MoveToEx(s.dc, 0, 39, nullptr);
    // The line takes the pen now selected, so a blue pixel means it is the test's own. The pen is
    // then replaced before it is deleted, since a selected object must not be.
    LineTo(s.dc, 10, 39);
    EXPECT_EQ(s.at(5, 39), 0x0000FFu);
    SelectObject(s.dc, GetStockObject(NULL_PEN));
    DeleteObject(own);
  }
}

TEST_F(Overlay, CameraAndVideoSizeLabels) {
  const struct {
    int camera;
    const char* text;
  } cameras[] = {{0, "Camera NO: 1"}, {3, "Camera NO: 4"}};
  for (const auto& c : cameras) {
    // camera_no counts from 0 and the label from 1, so 3 reads as camera 4.
    camera_no = c.camera;
    Surface s(300, 40), ref(300, 40);
    for (Surface* t : {&s, &ref}) {
      // Both surfaces get the same font and colours, so any differing pixel comes from the text or
      // its place.
      SelectObject(t->dc, font_main);
      paint_setup(t->dc, RGB(255, 210, 210));
    }
    draw_camera_no(s.dc, 50, 10);
    text(ref.dc, 50, 10, c.text);
    // Two surfaces without any text would also compare equal, so this first makes sure that
    // something was drawn.
    EXPECT_GT(s.count(0xFFD2D2), 0);
    EXPECT_EQ(differing(s, ref, RECT{0, 0, 300, 40}), 0) << c.text;
    for (Surface* t : {&s, &ref}) SelectObject(t->dc, GetStockObject(SYSTEM_FIXED_FONT));
  }
  camera_no = 0;

  // The labels are padded to seven characters, and a type on either side of 0 and 1 gives the
  // question marks.
  const struct {
    int type;
    const char* text;
  } sizes[] = {{0, "QVGA   "}, {1, "VGA    "}, {2, "?????  "}, {-1, "?????  "}};
  for (const auto& c : sizes) {
    Surface s(300, 40), ref(300, 40);
    for (Surface* t : {&s, &ref}) paint_setup(t->dc, RGB(255, 210, 210));
    draw_video_size(s.dc, c.type, 80, 10);
    text(ref.dc, 80, 10, c.text);
    EXPECT_EQ(differing(s, ref, RECT{0, 0, 300, 40}), 0) << c.type;
  }
}

// Lit cells of the battery bar drawn with its text at (x, y): a cell is lit when its 12-pixel
// column shows its colour.
int lit_cells(const Surface& s, int x, int y) {
  int lit = 0;
  for (int i = 0; i < 16; ++i) {
    // The colour depends on the cell's place, not on the charge: four red cells, four yellow, then
    // eight green.
    const uint32_t colour = i < 4 ? 0xFF0000 : i < 8 ? 0xFFFF00 : 0x00FF00;
    // The bar lies in the 21 rows above the text and starts 10 pixels to its right: for a text at
    // (750, 30), cell 0 covers columns 760 to 771 and rows 9 to 29.
    const RECT cell{x + 10 + 12 * i, y - 21, x + 22 + 12 * i, y};
    const int n = count_in(s, cell, colour);
    // Of the 252 pixels in a cell, those neither in its colour, nor black, nor untouched must
    // number zero, so a cell lit in another cell's colour is noticed.
    const int other = 12 * 21 - n - count_in(s, cell, 0) - count_in(s, cell, kSentinel);
    EXPECT_EQ(other, 0) << "cell " << i;
    if (n > 0) {
      // The count so far equals the index only while no cell has been skipped; a gap leaves it
      // behind i.
      EXPECT_EQ(lit, i) << "lit cells are the first ones";
      ++lit;
    }
  }
  return lit;
}

TEST_F(Overlay, BatteryLine) {
  // The percentage is the place of the voltage within lo..hi, held to 0..100, and the lit cells
  // are that share of 16, rounded down. 72 in 65..75 gives 70 percent and 11.2, so 11 cells; 6
  // percent gives 0.96 and lights none, 7 percent gives 1.12 and lights one. In the last case the
  // limits are swapped, and 72 counts as full because it is above hi.
  const struct {
    int decivolt, lo, hi, percent, cells;
  } cases[] = {
      {72, 65, 75, 70, 11},
      {60, 65, 75, 0, 0},
      {80, 65, 75, 100, 16},
      {6, 0, 100, 6, 0},
      {7, 0, 100, 7, 1},
      {25, 0, 100, 25, 4},
      {50, 0, 100, 50, 8},
      {75, 65, 75, 100, 16},
      // A range without width: full at or above its maximum, empty below.
      {70, 70, 70, 100, 16},
      {69, 70, 70, 0, 0},
      {72, 75, 65, 100, 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.decivolt << " in " << c.lo << ".." << c.hi);
    battery_decivolt = c.decivolt;
    battery_range[0] = c.lo;
    battery_range[1] = c.hi;
    EXPECT_EQ(battery_percent(), c.percent);
    Surface s(1024, 60);
    paint_setup(s.dc, RGB(1, 2, 3));
    draw_battery(s.dc, 750, 30);
    EXPECT_EQ(lit_cells(s, 750, 30), c.cells);
    EXPECT_GT(count_in(s, RECT{750, 9, 760, 30}, 0xFF0000), 0);   // "E"
    EXPECT_GT(count_in(s, RECT{958, 9, 1024, 30}, 0x00FF00), 0);  // "F"
    // The call returns the spacing it replaces, so 0 shows that the wider spacing of the battery
    // text has been undone.
    EXPECT_EQ(SetTextCharacterExtra(s.dc, 0), 0);
  }
  // BatteryText sets no range of its own and needs 65..75 for its 70 percent.
  battery_range[0] = 65;
  battery_range[1] = 75;
  battery_decivolt = 0;
}

TEST_F(Overlay, BatteryText) {
  battery_decivolt = 72;
  Surface s(1024, 60), ref(1024, 60);
  paint_setup(s.dc, RGB(1, 2, 3));
  draw_battery(s.dc, 750, 30);
  // The reference gets the expected colour while the drawn surface was set up with another, so a
  // match shows that draw_battery chooses colour, font and spacing itself.
  paint_setup(ref.dc, RGB(250, 250, 255));
  SelectObject(ref.dc, GetStockObject(SYSTEM_FIXED_FONT));
  SetTextCharacterExtra(ref.dc, 3);
  text(ref.dc, 750, 30, "BATTERY : 7.2V   70%");
  EXPECT_GT(s.count(0xFAFAFF), 0);
  // Comparing from row 30 down leaves out the bar above, which the reference does not have.
  EXPECT_EQ(differing(s, ref, RECT{700, 30, 1024, 60}), 0);
  battery_decivolt = 0;
}

TEST_F(Overlay, IoPanelWithoutObjectsShowsRawAxes) {
  pad_state.axis[3] = -1234;
  Surface s(1100, 120), ref(1100, 120);
  for (Surface* t : {&s, &ref}) {
    SelectObject(t->dc, font_small);
    paint_setup(t->dc, RGB(255, 150, 0));
  }
  draw_io_panel(s.dc, 10, 5);
  // An axis with no object behind it appears under its number with its raw value, in this darker
  // colour.
  SetTextColor(ref.dc, RGB(100, 50, 0));
  text(ref.dc, 10 + 300, 5, "AXIS 3 : -1234  ");
  // Axis 3's cell up to where axis 4's begins (the later cells are drawn over its overflow).
  EXPECT_EQ(differing(s, ref, RECT{310, 5, 410, 5 + 13}), 0);
  // The two axis rows start at 5 and 23 and are 13 pixels high, so the area ends with the second.
  // The full panel colour nowhere in it means no axis was taken as present.
  EXPECT_EQ(count_in(s, RECT{0, 5, 1100, 23 + 13}, 0xFF9600), 0);  // every axis absent
  EXPECT_EQ(count_in(s, RECT{0, 0, 1100, 120}, 0xC8FFFF), 0);      // no outputs
  EXPECT_GT(count_in(s, RECT{920, 80, 1100, 120}, 0xFFFF00), 0);   // "DO:" and the bits
  EXPECT_EQ(SetTextColor(s.dc, 0), RGB(255, 150, 0));
  for (Surface* t : {&s, &ref}) SelectObject(t->dc, GetStockObject(SYSTEM_FIXED_FONT));
  pad_state.axis[3] = 0;
}

// The panel over the built-in table with LX pushed, RR and the hat's LR held, PWM2 at 200, VSEL
// at 2 and DO1 on, against the texts it should show drawn at their places in the same order.
TEST_F(Overlay, IoPanelWithTheObjectTable) {
  kavo::test::ConsoleStateGuard state;
  // The table has to exist before update_inputs() and the find_io() calls, because the objects
  // they work on are in it.
  build_io_table();
  pad_state.axis[0] = 32767;
  pad_state.buttons = 0x2;
  pad_state.pov_dirs = 0x2;
  update_inputs();
  // The result is used without a null check, so the names here must be ones the built-in table
  // has.
  get_io(find_io("PWM2"))->set_value(200);
  get_io(find_io("VSEL"))->set_value(2);
  IO_ctrl* do1 = get_io(find_io("DO1"));
  do1->set_value(1);
  // PWM2 and VSEL show the value just set, but DO1 appears only as a bit in the DO row, and it is
  // applied as well as set.
  do1->apply_output();

  Surface s(1100, 120);
  SelectObject(s.dc, font_small);
  paint_setup(s.dc, RGB(1, 2, 3));
  draw_io_panel(s.dc, 10, 5);
  // The output rows in their colours and places.
  EXPECT_GT(count_in(s, RECT{520, 5, 1020, 85}, 0xC8FFFF), 0);
  EXPECT_GT(count_in(s, RECT{620, 80, 720, 120}, 0xFF5050), 0);  // "VSEL"
  EXPECT_GT(count_in(s, RECT{720, 80, 820, 120}, 0x00FF50), 0);  // "VGA"
  EXPECT_GT(count_in(s, RECT{820, 80, 920, 120}, 0x0096FF), 0);  // "MODE"
  EXPECT_EQ(count_in(s, RECT{0, 0, 510, 120}, 0xC8FFFF), 0);
  // The context was set up with another colour, so this shows that the panel leaves its own colour
  // selected; callers have to set theirs again after it.
  EXPECT_EQ(SetTextColor(s.dc, 0), RGB(255, 150, 0));
  SelectObject(s.dc, GetStockObject(SYSTEM_FIXED_FONT));

  constexpr COLORREF panel = RGB(255, 150, 0), absent = RGB(100, 50, 0), lit = RGB(0, 255, 0),
                     unlit = RGB(0, 80, 0), output = RGB(200, 255, 255), vsel = RGB(255, 80, 80),
                     vga = RGB(0, 255, 80), mode = RGB(0, 150, 255), yellow = RGB(255, 255, 0);
  struct Cell {
    int x, y;
    COLORREF colour;
    std::string text;
  };
  // Texts can be wider than the distance to the next cell, which then covers their end, so this
  // list has to keep the panel's drawing order. LX fully pushed reads 254 and the axes at rest
  // 127, while axes 3, 4, 6 and 7 have no object and show the raw 0.
  std::vector<Cell> cells = {
      {10, 5, panel, "      LX :   254  "},  {110, 5, panel, "      LY :   127  "},
      {210, 5, panel, "      RX :   127  "}, {310, 5, absent, "AXIS 3 :     0  "},
      {10, 23, absent, "AXIS 4 :     0  "},  {110, 23, panel, "      RY :   127  "},
      {210, 23, absent, "AXIS 6 :     0  "}, {310, 23, absent, "AXIS 7 :     0  "},
  };
  // Raw button and hat bits, 24 pixels apart, and the names of the objects on their rows (bit 1
  // held in both).
  const char* buttons[] = {"RU", "RR", "RD", "RL", "L2", "R2", "L1", "R1", "ST", "SE", "LB", "RB"};
  const char* hat[] = {"LU", "LR", "LD", "LL"};
  // All 20 raw button bits are shown although only 12 have names below them; the hat rows do the
  // same with 16 bits and 4 names.
  for (int i = 0; i < 20; ++i) cells.push_back({10 + 24 * i, 45, panel, i == 1 ? "  O   " : "  -   "});
  for (int i = 0; i < 12; ++i)
    cells.push_back({10 + 24 * i, 60, i == 1 ? lit : unlit, std::string(" ") + buttons[i] + "  "});
  for (int i = 0; i < 16; ++i) cells.push_back({10 + 24 * i, 80, panel, i == 1 ? "  O   " : "  -   "});
  for (int i = 0; i < 4; ++i)
    cells.push_back({10 + 24 * i, 95, i == 1 ? lit : unlit, std::string(" ") + hat[i] + "  "});
  // Each output takes two lines, its value and 15 pixels lower its range, with numbers padded to
  // three characters. The ten PWM outputs fill two rows of five, 100 pixels apart.
  const Cell outputs[] = {
      {520, 5, output, "PWM1: 127 (0)  "},   {520, 20, output, " [  0, 255] "},
      {620, 5, output, "PWM2: 200 (0)  "},   {620, 20, output, " [  0, 255] "},
      {720, 5, output, "PWM3: 127 (0)  "},   {720, 20, output, " [  0, 255] "},
      {820, 5, output, "PWM4: 127 (0)  "},   {820, 20, output, " [  0, 255] "},
      {920, 5, output, "PWM5: 127 (0)  "},   {920, 20, output, " [  0, 255] "},
      {520, 40, output, "PWM6: 127 (0)  "},  {520, 55, output, " [  0, 255] "},
      {620, 40, output, "PWM7: 127 (0)  "},  {620, 55, output, " [  0, 255] "},
      {720, 40, output, "PWM8: 127 (0)  "},  {720, 55, output, " [  0, 255] "},
      {820, 40, output, "PWM9: 127 (0)  "},  {820, 55, output, " [  0, 255] "},
      {920, 40, output, "PWM10: 127 (0)  "}, {920, 55, output, " [  0, 255] "},
      {620, 80, vsel, "VSEL:   2 (0)  "},    {620, 95, vsel, " [  0,   3] "},
      {720, 80, vga, "VGA:   0 (0)  "},      {720, 95, vga, " [  0,   1] "},
      {820, 80, mode, "MODE:   0 (0)  "},    {820, 95, mode, " [  0,   3] "},
      {920, 80, yellow, "DO:   "},
  };
  cells.insert(cells.end(), std::begin(outputs), std::end(outputs));
  // DO9 first: only DO1 on.
  for (int i = 0; i < 9; ++i) cells.push_back({920 + 8 * i, 95, yellow, i == 8 ? "O " : "- "});

  Surface ref(1100, 120);
  SelectObject(ref.dc, font_small);
  paint_setup(ref.dc, panel);
  for (const Cell& c : cells) {
    SetTextColor(ref.dc, c.colour);
    text(ref.dc, c.x, c.y, c.text.c_str());
  }
  // Together the six areas cover the whole 1100 x 120 surface without overlapping, so a stray
  // pixel anywhere fails, and the failure names the part it lies in.
  const struct {
    const char* part;
    RECT area;
  } parts[] = {
      {"axes", {0, 0, 510, 40}},       {"buttons", {0, 40, 510, 75}},    {"hat", {0, 75, 510, 120}},
      {"outputs", {510, 0, 1100, 75}}, {"selects", {510, 75, 910, 120}}, {"DO", {910, 75, 1100, 120}},
  };
  for (const auto& p : parts) EXPECT_EQ(differing(s, ref, p.area), 0) << p.part;
  SelectObject(ref.dc, GetStockObject(SYSTEM_FIXED_FONT));
  // The table is global, and IoPanelWithoutObjectsShowsRawAxes needs it to be gone if it runs
  // later.
  free_io_table();
}

TEST_F(Overlay, BitRowMostSignificantFirst) {
  Surface s(200, 30), ref(200, 30);
  for (Surface* t : {&s, &ref}) paint_setup(t->dc, RGB(255, 255, 0));
  // 0x101 sets bits 8 and 0, the two ends of a row of nine. Bit 9 must neither appear nor push the
  // others along.
  draw_bit_row(s.dc, 10, 5, 0x101 | 0x200, 9);  // bit 9 lies outside the row
  const char* cells[9] = {"O ", "- ", "- ", "- ", "- ", "- ", "- ", "- ", "O "};
  for (int i = 0; i < 9; ++i) TextOutA(ref.dc, 10 + 8 * i, 5, cells[i], 2);
  EXPECT_EQ(differing(s, ref, RECT{0, 0, 200, 30}), 0);
}

}  // namespace
