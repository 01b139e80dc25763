// The serial dump view on a surface: the cells' background colours by tag and the layout of the
// rows, drawn as the paint pass draws it, white text in the overlay's small font at (40, 600).
#include "sio_dump.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "overlay_gdi.h"
#include "platform/gdi/gdi.h"
#include "serial_relay.h"

namespace {

constexpr uint32_t kSentinel = 0x123456;
constexpr int kX = 40;
constexpr int kY = 600;
constexpr int kCellHeight = 13;  // the small font's cell

struct Surface {
  static constexpr int width = 1024;
  static constexpr int height = 744;
  std::vector<uint32_t> pixels = std::vector<uint32_t>(width * height, kSentinel);
  HDC dc = CreateSurfaceDC(reinterpret_cast<uint8_t*>(pixels.data()), width, height, width * 4);

  Surface() {
    SelectObject(dc, font_small);
    SetTextColor(dc, RGB(255, 255, 255));
    SetBkColor(dc, RGB(0, 0, 0));
    SetBkMode(dc, OPAQUE);
  }
  ~Surface() { DeleteSurfaceDC(dc); }
  Surface(const Surface&) = delete;  // owns its context
  Surface& operator=(const Surface&) = delete;

  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFF; }
  // The background of the cell at (row, col): its top-left pixel, which no glyph reaches.
  uint32_t cell(int row, int col) const { return at(kX + 19 * col, kY + 20 + 15 * row); }
  bool row_untouched(int y0, int y1) const {
    for (int y = y0; y < y1; ++y)
      for (int x = 0; x < width; ++x)
        if (at(x, y) != kSentinel) return false;
    return true;
  }
};

class SioDump : public testing::Test {
 protected:
  void SetUp() override {
    create_overlay_gdi();
    serial_relay.log = std::make_unique<ByteLog>();
    serial_relay.log->create(RELAY_LOG_ENTRIES);
  }
  void TearDown() override {
    serial_relay.log.reset();
    delete_overlay_gdi();
  }
  static void push(int tag, int byte) {
    serial_relay.log->push(static_cast<uint8_t>(tag), static_cast<uint8_t>(byte));
  }
};

TEST_F(SioDump, CellBackgroundByTag) {
  const struct {
    int tag;
    uint32_t rgb;
  } cases[] = {
      {0, 0x000000},   {5, 0x000000},   {6, 0x000096},   {50, 0x000096},  {51, 0x646400},
      {100, 0x646400}, {101, 0x960000}, {253, 0x960000}, {254, 0x009600}, {255, 0x960000},
  };
  for (const auto& c : cases) push(c.tag, 0xA0 + c.tag % 16);
  Surface s;
  draw_sio_dump(s.dc, kX, kY);

  Surface want;  // each cell's text drawn on its own on the colour it should have
  int col = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    EXPECT_EQ(s.cell(0, col), c.rgb);
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", 0xA0 + c.tag % 16);
    SetBkColor(want.dc, RGB(c.rgb >> 16, (c.rgb >> 8) & 0xFF, c.rgb & 0xFF));
    TextOutA(want.dc, kX + 19 * col, kY + 20, hex, 2);
    ++col;
  }
  int compared = 0;
  for (int y = kY + 20; y < kY + 20 + kCellHeight; ++y) {
    for (int x = 0; x < Surface::width; ++x) {
      if (want.at(x, y) == kSentinel) continue;
      ASSERT_EQ(s.at(x, y), want.at(x, y)) << x << "," << y;
      ++compared;
    }
  }
  EXPECT_GT(compared, 10 * 2 * 5);
  EXPECT_TRUE(s.row_untouched(kY + 20 + kCellHeight, kY + 20 + 15 + kCellHeight));

  // A tag set on its own, as the view sets it.
  set_tag_background(s.dc, 254);
  EXPECT_EQ(SetBkColor(s.dc, 0), RGB(0, 150, 0));
}

TEST_F(SioDump, TitleShowsTheConsoleSettings) {
  relay_settings.start_result = -1;
  relay_settings.baud = 115200;
  std::memcpy(relay_settings.device, "serial7", 8);
  serial_relay.log.reset();  // no log: the title alone
  Surface s;
  draw_sio_dump(s.dc, kX, kY);
  Surface want;
  const char title[] = "SIO DUMP ( UDP-SIO:-1 sio speed = 115200bps, COM port = serial7 )";
  TextOutA(want.dc, kX, kY, title, sizeof title - 1);
  EXPECT_EQ(s.pixels, want.pixels);
}

TEST_F(SioDump, FiftyOneEntriesFillOneRowAndStartTheNext) {
  for (int i = 0; i < 51; ++i) push(i == 0 ? 6 : i == 49 ? 51 : i == 50 ? 101 : 0, i);
  Surface s;
  draw_sio_dump(s.dc, kX, kY);
  EXPECT_EQ(s.cell(0, 0), 0x000096u);
  EXPECT_EQ(s.cell(0, 1), 0x000000u);
  EXPECT_EQ(s.cell(0, 49), 0x646400u);
  EXPECT_EQ(s.cell(1, 0), 0x960000u);
  EXPECT_EQ(s.cell(1, 1), 0x000000u);  // the black clearing box of cell (1, 0) reaches into it
  EXPECT_EQ(s.at(kX + 19 * 2 + 4, kY + 35), kSentinel);
  EXPECT_TRUE(s.row_untouched(kY + 35 + kCellHeight, Surface::height));
}

TEST_F(SioDump, NewestThreeHundredInSixFullRows) {
  // Entry 0 is pushed out of view; 1 opens the first row, 300 closes the sixth.
  for (int i = 0; i <= 300; ++i) push(i == 0 ? 254 : i == 1 ? 6 : i == 250 ? 51 : i == 300 ? 101 : 0, i);
  Surface s;
  draw_sio_dump(s.dc, kX, kY);
  EXPECT_EQ(s.cell(0, 0), 0x000096u);
  EXPECT_EQ(s.cell(4, 49), 0x646400u);
  EXPECT_EQ(s.cell(5, 48), 0x000000u);
  EXPECT_EQ(s.cell(5, 49), 0x960000u);
  for (int row = 0; row < 6; ++row) EXPECT_EQ(s.cell(row, 25), 0x000000u) << row;
  int green = 0;
  for (uint32_t p : s.pixels) green += (p & 0xFFFFFF) == 0x009600;
  EXPECT_EQ(green, 0);
  EXPECT_TRUE(s.row_untouched(kY + 20 + 15 * 5 + kCellHeight, Surface::height));
}

}  // namespace
