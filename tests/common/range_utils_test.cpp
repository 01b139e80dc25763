/*
 * Pins the results of integer range helpers and of two string cutters that work in place. The
 * range tests feed literal inputs and compare exact integers, so a change in rounding, clamping or
 * centre shows up as an off-by-one in a table row. The string tests pass writable arrays, because
 * the functions end the text inside the caller's buffer and return a pointer into it. The tests
 * share no state and can run in any order.
 */
#include "common/range_utils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(ClampWrap, Basics) {
  EXPECT_EQ(clamp_range(5, 0, 3), 3);
  EXPECT_EQ(clamp_range(-1, 0, 3), 0);
  EXPECT_EQ(clamp_range(2, 0, 3), 2);
  // lo > hi: the two tests run one after the other, so every value yields hi.
  for (int v : {-100, 0, 5, 7, 100}) EXPECT_EQ(clamp_range(v, 7, 5), 5) << v;
  // Wrapping jumps to the opposite end instead of carrying the overshoot: -1 gives 3 and 4 gives 0
  // in 0..3, with both ends included.
  EXPECT_EQ(wrap_range(-1, 0, 3), 3);
  EXPECT_EQ(wrap_range(4, 0, 3), 0);
  EXPECT_EQ(wrap_range(2, 0, 3), 2);
}

struct MapCase {
  int v, in_lo, in_hi, out_lo, out_hi, expected;
};

// One input step is worth 2000/255, about 7.84, so 1 maps to -992.16 and rounds to -992. The
// inputs 300 and -5 lie outside 0..255 and must stop at the output ends.
TEST(MapRange, ByteOntoPwmRange) {
  const MapCase cases[] = {
      {0, 0, 255, -1000, 1000, -1000},  {1, 0, 255, -1000, 1000, -992},   {127, 0, 255, -1000, 1000, -4},
      {128, 0, 255, -1000, 1000, 4},    {254, 0, 255, -1000, 1000, 992},  {255, 0, 255, -1000, 1000, 1000},
      {300, 0, 255, -1000, 1000, 1000}, {-5, 0, 255, -1000, 1000, -1000},
  };
  for (const auto& c : cases)
    EXPECT_EQ(map_range(c.v, c.in_lo, c.in_hi, c.out_lo, c.out_hi), c.expected) << c.v;
}

TEST(MapRange, HatAnglesOntoSectors) {
  EXPECT_EQ(map_range(0, 0, 36000, 0, 8), 0);
  EXPECT_EQ(map_range(2249, 0, 36000, 0, 8), 0);
  EXPECT_EQ(map_range(2250, 0, 36000, 0, 8), 1);
  // A sector is 36000/8 = 4500 wide and rounding puts its edges half a sector off, at 2250, 6750
  // and so on. From 33750 up the result is 8, not 0, so a caller gets two numbers for the same
  // direction.
  for (int n = 1; n <= 8; ++n) {
    int boundary = 4500 * n - 2250;
    EXPECT_EQ(map_range(boundary, 0, 36000, 0, 8), n) << boundary;
    EXPECT_EQ(map_range(boundary - 1, 0, 36000, 0, 8), n - 1) << boundary - 1;
  }
  EXPECT_EQ(map_range(33750, 0, 36000, 0, 8), 8);
  EXPECT_EQ(map_range(36000, 0, 36000, 0, 8), 8);
}

TEST(MapRange, RoundsHalfAwayFromZero) {
  // 1 of 0..2 onto 0..1 is exactly 0.5; onto 0..-1 exactly -0.5.
  EXPECT_EQ(map_range(1, 0, 2, 0, 1), 1);
  EXPECT_EQ(map_range(1, 0, 2, 0, -1), -1);
  EXPECT_EQ(map_range(3, 0, 4, 0, 1), 1);  // 0.75
  EXPECT_EQ(map_range(1, 0, 4, 0, 1), 0);  // 0.25
}

struct AxisCase {
  int v, out_lo, out_hi, pct, expected;
};

// With pct 0 the top of 0..255 is 254: the centre is 127 and the same 127 is added or subtracted
// at full deflection. At 10 percent the results are symmetric about -1: the centre value holds for
// -1 plus or minus 3392, wider than the dead zone because the first outputs beyond it are below
// 0.5 and round back.
TEST(MapAxisDeadzone, ControllerAxisTables) {
  const AxisCase cases[] = {
      // pct 0 onto 0..255
      {-32768, 0, 255, 0, 0},
      {-16384, 0, 255, 0, 64},
      {0, 0, 255, 0, 127},
      {16384, 0, 255, 0, 191},
      {32767, 0, 255, 0, 254},
      // pct 10: dead zone and the plateau around it
      {-3277, 0, 255, 10, 127},
      {3275, 0, 255, 10, 127},
      {-3393, 0, 255, 10, 127},
      {3391, 0, 255, 10, 127},
      {-3394, 0, 255, 10, 126},
      {3392, 0, 255, 10, 128},
      {16384, 0, 255, 10, 183},
      {-16384, 0, 255, 10, 71},
      {-32768, 0, 255, 10, 0},
      {32767, 0, 255, 10, 254},
      // pct 0 onto -255..255
      {-32768, -255, 255, 0, -255},
      {0, -255, 255, 0, 0},
      {32767, -255, 255, 0, 255},
      // pct 50
      {-16384, 0, 255, 50, 127},
      {16382, 0, 255, 50, 127},
      {20000, 0, 255, 50, 155},
      {-32768, 0, 255, 50, 0},
      {32767, 0, 255, 50, 254},
  };
  for (const auto& c : cases)
    EXPECT_EQ(map_axis_deadzone(c.v, -32768, 32767, c.out_lo, c.out_hi, c.pct), c.expected)
        << "v=" << c.v << " pct=" << c.pct << " out=" << c.out_lo << ".." << c.out_hi;
}

TEST(MapAxisDeadzone, DeadZoneEdgesAtTenPercent) {
  // Just outside the dead zone f is positive but tiny: the output still rounds to the centre.
  for (int v = -3277; v <= 3275; v += 131)
    EXPECT_EQ(map_axis_deadzone(v, -32768, 32767, -255, 255, 10), 0) << v;
}

struct SplitCase {
  const char* text;
  const char* left;    // text afterwards
  const char* result;  // null: refused
};

// The result is what stands between the brackets, and anything after the closing one is dropped. A
// "]" before the "[" does not count. A refused text must stay unchanged.
TEST(SplitBankSuffix, Texts) {
  const SplitCase cases[] = {
      {"LX[2]", "LX", "2"},      {"a]b[1]", "a]b", "1"},    {"LX[12]tail", "LX", "12"}, {"LX[]x", "LX", ""},
      {"LX[]", "LX[]", nullptr}, {"LX[1", "LX[1", nullptr}, {"LX", "LX", nullptr},
  };
  for (const auto& c : cases) {
    char buf[32];
    std::strcpy(buf, c.text);
    char* r = split_bank_suffix(buf);
    EXPECT_STREQ(buf, c.left) << c.text;
    if (c.result == nullptr) {
      EXPECT_EQ(r, nullptr) << c.text;
    } else {
      ASSERT_NE(r, nullptr) << c.text;
      EXPECT_STREQ(r, c.result) << c.text;
      // The result points into the caller's buffer, just past the byte where "[" stood, so it is
      // valid only as long as that buffer.
      EXPECT_EQ(r, buf + std::strlen(c.left) + 1);
    }
  }
}

TEST(CutAt, CommentsAndLineEnds) {
  char line[] = "LX,AXIS_,0 // left stick\n";
  // The return value is the place of the cut: the line end is at index 24 and the comment at 11.
  // The blank before "//" stays in the text.
  EXPECT_EQ(cut_at(line, "\n"), line + 24);
  char* cut = cut_at(line, "//");
  EXPECT_EQ(cut, line + 11);
  EXPECT_STREQ(line, "LX,AXIS_,0 ");
  char plain[] = "A,BUTT_,1";
  EXPECT_EQ(cut_at(plain, "//"), nullptr);
  EXPECT_STREQ(plain, "A,BUTT_,1");
}

}  // namespace
