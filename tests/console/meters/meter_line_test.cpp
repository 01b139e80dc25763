// Meter lines of config.csv: the meter each one makes, with its clamps, defaults and errors.
#include <gtest/gtest.h>

#include <cstring>

#include "board_exchange.h"
#include "config_csv.h"
#include "meters.h"
#include "overlay_gdi.h"

namespace {

// The error number is the field at fault, counted from 1 at the source. With several bad fields it
// is the last one, so x,y,z in fields 3 to 5 gives 5. Errors 1 and 2 refuse the line, while 5 to 8
// still make a meter with defaults.
class MeterLines : public testing::Test {
 protected:
  void SetUp() override {
    create_overlay_gdi();
    clear_meters();
  }
  // Meters hold handles of the overlay's brushes, so they are freed before the brushes are
  // deleted.
  void TearDown() override {
    free_meters();
    delete_overlay_gdi();
  }

  // The meter a line makes, which must be the last one in the table.
  static const MeterRec& parse(const char* line, int expected_error) {
    const int before = meters.count;
    EXPECT_EQ(parse_meter_line(line + 1), expected_error) << line;
    EXPECT_EQ(meters.count, before + 1) << line;
    // Returned when the line added nothing, so the test goes on with a blank record instead of
    // reading an earlier meter or entries[-1].
    static const MeterRec none{};
    return meters.count > before ? *meters.entries[meters.count - 1] : none;
  }
};

TEST_F(MeterLines, GeometryThresholdsAndErrors) {
  struct Case {
    const char* line;
    int error;
    int left, top, text_y, right, bottom, width, height, low, high;
  };
  // The left edge is pulled back by the width as written, and the width is clamped to 5..1000
  // separately: 2000 gives left 1024 - 2000 = -976 and right -976 + 1000 = 24. A height of 1
  // likewise gives text_y 768 - 1 = 767, then grows to 20. Thresholds are held to 0..500.
  // Saturated positions stop at 2147483647 - 1000, leaving room for the widest meter.
  const Case cases[] = {
      {"@AI01,Batt,10,20,300,40,300,450", 0, 10, 38, 20, 310, 60, 300, 40, 300, 450},
      // Built-in geometry and thresholds.
      {"@AI01,Batt", 8, 0, 137, 120, 100, 150, 100, 30, 0, 500},
      {"@AI01,A,0,0,2000,40,0,500", 0, -976, 18, 0, 24, 40, 1000, 40, 0, 500},
      {"@AI01,A,2000,900,1,1,-5,900", 0, 1023, 785, 767, 1028, 787, 5, 20, 0, 500},
      // Numbers beyond the int range saturate; the edges of such a meter still fit in an int.
      {"@AI01,A,99999999999,99999999999,-99999999999,-99999999999,0,500", 0, 2147482647, 2147482665,
       2147482647, 2147482652, 2147482667, 5, 20, 0, 500},
      // Defaults for bad fields 3 to 5; a bad height keeps the built-in geometry.
      {"@AI02,V,x,y,z,30,1,2", 5, 0, 218, 200, 150, 230, 150, 30, 1, 2},
      {"@AI02,V,5,6,7,x,1,2", 6, 0, 137, 120, 100, 150, 100, 30, 1, 2},
      // A bad field 7 passes its default of 10 on.
      {"@AI02,V,0,0,100,40,abc,400", 7, 0, 18, 0, 100, 40, 100, 40, 10, 400},
      {"@AI03,V,0,0,100,40,400,100", 0, 0, 18, 0, 100, 40, 100, 40, 400, 100},
  };
  for (const Case& c : cases) {
    const MeterRec& m = parse(c.line, c.error);
    EXPECT_EQ(m.digital, 0) << c.line;
    const int got[] = {m.left, m.top, m.text_y, m.right, m.bottom, m.width, m.height, m.low, m.high};
    const int want[] = {c.left, c.top, c.text_y, c.right, c.bottom, c.width, c.height, c.low, c.high};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(got[i], want[i]) << c.line << " field " << i;
  }
}

TEST_F(MeterLines, DigitalMeters) {
  // The box is moved to fit 1024 x 768: left 1024 - 200 = 824, top 768 - 100 = 668. The label sits
  // 15 above the bottom edge, at 753. Fields 7 and 8 go to a and b here.
  const MeterRec& m = parse("@PI01,Motor,900,700,200,100,10,100", 0);
  EXPECT_EQ(m.digital, 1);
  EXPECT_EQ(m.pulse_source, 1);
  EXPECT_EQ(m.channel, 0);
  EXPECT_STREQ(m.label, "Motor");
  EXPECT_EQ(m.width, 200);
  EXPECT_EQ(m.height, 100);
  EXPECT_EQ(m.left, 824);
  EXPECT_EQ(m.top, 668);
  EXPECT_EQ(m.text_y, 753);
  EXPECT_EQ(m.right, 1024);
  EXPECT_EQ(m.bottom, 768);
  EXPECT_EQ(m.a, 10);
  EXPECT_EQ(m.b, 100);
  // Thresholds are a bar meter's: a digital line leaves them built in.
  EXPECT_EQ(m.low, 0);
  EXPECT_EQ(m.high, 500);

  const MeterRec& small = parse("@PI04,D,0,0,1,1", 8);
  EXPECT_EQ(small.channel, 3);
  EXPECT_EQ(small.width, 40);
  EXPECT_EQ(small.height, 40);
  EXPECT_EQ(small.top, 0);
  EXPECT_EQ(small.text_y, 25);
  EXPECT_EQ(small.a, 3);
  EXPECT_EQ(small.b, 55);
  uint32_t bits;
  // Comparing bits pins the exact built-in float, about 0.34558, which is not the 3.4557519 that
  // set_factor gives for the same 3 and 55.
  std::memcpy(&bits, &small.factor, sizeof(bits));
  EXPECT_EQ(bits, 0x3EB0EF3Bu);
}

TEST_F(MeterLines, FactorInSinglePrecision) {
  MeterRec* m = create_meter();
  ASSERT_NE(m, nullptr);
  m->set_factor(3, 55);
  EXPECT_FLOAT_EQ(m->factor, 3.4557519f);
  // a is part of the divisor, so zero has to give a factor of 0 rather than infinity.
  m->set_factor(0, 55);
  EXPECT_EQ(m->factor, 0.0f);
  // a x 10000 beyond 32 bits wraps instead of overflowing.
  m->set_factor(1000000, 100);
  EXPECT_EQ(m->a, 1000000);
  // 1000000 x 10000 is 10000000000; taking off 2 x 4294967296 leaves the divisor 1410065408.
  EXPECT_FLOAT_EQ(m->factor, 100.0f * 3.1415927f * 600.0f / 1410065408.0f);
}

TEST_F(MeterLines, ChannelsSourcesAndBrushes) {
  struct Case {
    const char* line;
    int digital;
    int channel;
    HBRUSH* brush;
  };
  // The brushes repeat every six channels: channel 6 is dark green again, and channel 11 takes
  // entry 11 - 6 = 5, green.
  const Case cases[] = {
      {"@AI01,x,0,0,100,40,0,500", 0, 0, &brush_dark_green},
      {"@AI06,x,0,0,100,40,0,500", 0, 5, &brush_green},
      {"@AI07,x,0,0,100,40,0,500", 0, 6, &brush_dark_green},
      {"@AI08,x,0,0,100,40,0,500", 0, 7, &brush_orange},
      {"@AI09,x,0,0,100,40,0,500", 0, 8, &brush_yellow},
      {"@AI12,x,0,0,100,40,0,500", 0, 11, &brush_green},
      {"@PI01,x,0,0,100,40,0,500", 1, 0, &brush_dark_green},
      {"@PI04,x,0,0,100,40,0,500", 1, 3, &brush_blue},
  };
  for (const Case& c : cases) {
    const MeterRec& m = parse(c.line, 0);
    EXPECT_EQ(m.digital, c.digital) << c.line;
    EXPECT_EQ(m.pulse_source, c.digital) << c.line;
    EXPECT_EQ(m.channel, c.channel) << c.line;
    EXPECT_EQ(m.brush, *c.brush) << c.line;
    // Without this check, two null handles would pass as equal.
    EXPECT_NE(m.brush, nullptr) << c.line;
  }
}

TEST_F(MeterLines, ValuesComeFromTheirChannels) {
  // Every channel gets a different value, so a wrong index or source shows. AI12 is a bar meter on
  // channel 11 but reads pulse_value[11 - 8], which is 203.
  for (int i = 0; i < 8; ++i) analog_centivolt[i] = 100 + i;
  for (int i = 0; i < 4; ++i) pulse_value[i] = 200 + i;
  const struct {
    const char* line;
    int value;
  } cases[] = {
      {"@AI01,a,0,0,100,40,0,500", 100},     {"@AI08,a,0,0,100,40,0,500", 107},
      {"@AI09,Pulse,0,0,100,40,0,500", 200}, {"@AI12,a,0,0,100,40,0,500", 203},
      {"@PI01,a,0,0,100,40,0,500", 200},     {"@PI04,a,0,0,100,40,0,500", 203},
  };
  for (const auto& c : cases) EXPECT_EQ(parse(c.line, 0).meter_value(), c.value) << c.line;
}

TEST_F(MeterLines, RefusedLinesMakeNoMeter) {
  const struct {
    const char* line;
    int error;
  } cases[] = {{"@XX01,Label", 1}, {"@ai01,Label", 1}, {"@AI13,Label", 1}, {"@", 1}, {"@AI01", 2}};
  for (const auto& c : cases) EXPECT_EQ(parse_meter_line(c.line + 1), c.error) << c.line;
  EXPECT_EQ(meters.count, 0);

  // Spaces around the source are ignored, and the label is cut to seven characters.
  const MeterRec& m = parse("@ AI02 ,LongLabel", 8);
  EXPECT_STREQ(m.label, "LongLab");
  // Starts at 1 because the line above already took a slot.
  for (int i = 1; i < METER_MAX; ++i) parse("@AI01,x,0,0,100,40,0,500", 0);
  ASSERT_EQ(meters.count, METER_MAX);
  // A full table gives the same error 1 as an unknown source.
  EXPECT_EQ(parse_meter_line("AI01,x,0,0,100,40,0,500"), 1);
  EXPECT_EQ(meters.count, METER_MAX);
}

TEST_F(MeterLines, FreeEmptiesTheTable) {
  parse("@AI01,a", 8);
  parse("@PI01,b", 8);
  free_meters();
  EXPECT_EQ(meters.count, 0);
  for (const MeterRec* m : meters.entries) EXPECT_EQ(m, nullptr);
  // The table must be usable again after a free; TearDown then calls free_meters a second time.
  EXPECT_NE(create_meter(), nullptr);
}

}  // namespace
