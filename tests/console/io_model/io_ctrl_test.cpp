// The IO object classes and the shared console state they write.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "common/range_utils.h"
#include "fresh_process.h"
#include "io_inputs.h"
#include "io_outputs.h"
#include "shared_state.h"
#include "tests/console/console_state.h"

namespace {

// The name array starts zeroed by the initialiser and strncpy stops one byte short of its end, so
// even a name that is too long stays terminated.
IoDefinition def(const char* name, uint8_t kind, int16_t index) {
  IoDefinition d = {"", -1, kind, index};
  std::strncpy(d.name, name, sizeof(d.name) - 1);
  return d;
}

// Gives an object of the wanted class a definition, as the table builder would. Position 0
// matters: set_definition with -1 leaves the definition unset, so there would be no bit or index
// to work with.
template <class T>
std::unique_ptr<T> make(uint8_t kind, int16_t index, const char* name = "X") {
  auto obj = std::make_unique<T>();
  obj->set_definition(0, def(name, kind, index));
  return obj;
}

// Takes one snapshot through get_info, so a test can compare limits, range, value, state and mask
// together.
IoInfo info_of(IO_ctrl& obj) {
  IoInfo info;
  obj.get_info(info);
  return info;
}

// The input and output classes read and write the shared values; each test puts them back.
class IoInputs : public testing::Test {
 protected:
  // Googletest builds a new fixture object for each test, so this guard is set up before the body
  // runs and destroyed after it, even when an assertion ends the test early.
  kavo::test::ConsoleStateGuard state_;
};
class IoOutputs : public testing::Test {
 protected:
  kavo::test::ConsoleStateGuard state_;
};

// The limits bound what set_min and set_max may choose later; min and max are the range in force.
// They differ for AXIS: its range starts as 0..255, but its minimum may go down to -255. The value
// starts at 127 for the classes with a 255 range and at 0 for the switches and selectors.
TEST(IoClasses, ConstructorDefaults) {
  struct Case {
    const char* cls;
    std::function<std::unique_ptr<IO_ctrl>()> make;
    int lim_lo, lim_hi, min, max, value;
  };
  const Case cases[] = {
      {"AXIS", [] { return std::make_unique<AXIS_ctrl>(); }, -255, 255, 0, 255, 127},
      {"BUTT", [] { return std::make_unique<BUTT_ctrl>(); }, 0, 1, 0, 1, 0},
      {"POV", [] { return std::make_unique<POV_ctrl>(); }, 0, 1, 0, 1, 0},
      {"DCMT", [] { return std::make_unique<DCMT_ctrl>(); }, 0, 255, 0, 255, 127},
      {"PWM", [] { return std::make_unique<PWM_ctrl>(); }, 0, 255, 0, 255, 127},
      {"DO", [] { return std::make_unique<DO_ctrl>(); }, 0, 1, 0, 1, 0},
      {"VSEL", [] { return std::make_unique<VSEL_ctrl>(); }, 0, 3, 0, 3, 0},
      {"VGA", [] { return std::make_unique<VGA_ctrl>(); }, 0, 1, 0, 1, 0},
      {"PWM2", [] { return std::make_unique<PWM2_ctrl>(); }, 0, 255, 0, 255, 127},
      {"MODE", [] { return std::make_unique<MODE_ctrl>(); }, 0, 3, 0, 3, 0},
  };
  for (const Case& c : cases) {
    auto obj = c.make();
    const IoInfo i = info_of(*obj);
    EXPECT_EQ(i.lim_lo, c.lim_lo) << c.cls;
    EXPECT_EQ(i.lim_hi, c.lim_hi) << c.cls;
    EXPECT_EQ(i.min, c.min) << c.cls;
    EXPECT_EQ(i.max, c.max) << c.cls;
    EXPECT_EQ(i.value, c.value) << c.cls;
    EXPECT_EQ(i.state, 0) << c.cls;
  }
}

// Every case uses a BUTT_ctrl, so the mask and row must come from the definition's kind and index,
// not from the class. Input rows are the axis index, 8 + button and 40 + hat direction; output
// rows are a separate numbering, for example 4 + 15 = 19 for PWM2 and 24 + 8 = 32 for DO. An
// unknown kind gives row -1.
TEST(IoClasses, DefinitionMaskBankAndRow) {
  struct Case {
    uint8_t kind;
    int16_t index;
    uint32_t mask;
    int row;
  };
  const Case cases[] = {
      {IO_KIND_AXIS, 5, 0, 5},         {IO_KIND_BUTT, 19, 1u << 19, 27},
      {IO_KIND_POV, 15, 1u << 15, 55}, {IO_KIND_DO, 8, 1u << 8, 32},
      {IO_KIND_PWM2, 15, 0, 19},       {IO_KIND_MODE, 0, 0, 23},
      {IO_KIND_DCMT, 0, 0, 20},        {3, 0, 0, -1},
      {IO_KIND_END, 0, 0, -1},         {IO_KIND_BUTT, 40, 0, 48},  // no bit beyond the 32-bit mask
  };
  for (const Case& c : cases) {
    BUTT_ctrl obj;
    obj.set_definition(0, def("N", c.kind, c.index));
    EXPECT_EQ(info_of(obj).mask, c.mask) << int(c.kind) << "/" << c.index;
    EXPECT_EQ(obj.get_row(), c.row) << int(c.kind) << "/" << c.index;
  }
  BUTT_ctrl obj;
  // A negative position is refused as a whole: neither the name nor the kind is taken over.
  obj.set_definition(-1, def("N", IO_KIND_BUTT, 3));
  EXPECT_STREQ(obj.get_name(), "");
  EXPECT_EQ(obj.get_kind(), -1);  // the unset definition reads as the terminator kind

  obj.set_definition(0, def("N", IO_KIND_BUTT, 3));
  EXPECT_EQ(obj.get_bank(), -1);
  obj.set_bank(3);
  EXPECT_EQ(obj.get_bank(), 3);
  // Just the low byte counts. 255 reads back as -1, the value for no bank, and 0x102 loses its
  // upper part and becomes bank 2.
  obj.set_bank(255);
  EXPECT_EQ(obj.get_bank(), -1);
  obj.set_bank(0x102);
  EXPECT_EQ(obj.get_bank(), 2);
}

// A new bound is first held inside the class limits and against the other bound, then the value is
// pulled into the new range. With max -5, a PWM ends as 0..0 and its value drops from 127 to 0.
TEST(IoClasses, RangeChangesStayWithinLimits) {
  struct Case {
    const char* what;
    std::function<std::unique_ptr<IO_ctrl>()> make;
    std::function<void(IO_ctrl&)> change;
    int min, max, value;
  };
  const Case cases[] = {
      {"axis min -300", [] { return std::make_unique<AXIS_ctrl>(); }, [](IO_ctrl& o) { o.set_min(-300); },
       -255, 255, 127},
      {"pwm max 300", [] { return std::make_unique<PWM_ctrl>(); }, [](IO_ctrl& o) { o.set_max(300); }, 0, 255,
       127},
      {"pwm max -5", [] { return std::make_unique<PWM_ctrl>(); }, [](IO_ctrl& o) { o.set_max(-5); }, 0, 0, 0},
      {"pwm min above max", [] { return std::make_unique<PWM_ctrl>(); },
       [](IO_ctrl& o) {
         // The order shows in the result: max 100 brings the value from 127 to 100, then min 200
         // stops at that max, leaving 100..100.
         o.set_max(100);
         o.set_min(200);
       },
       100, 100, 100},
      {"pwm max below min", [] { return std::make_unique<PWM2_ctrl>(); },
       [](IO_ctrl& o) {
         // The mirror case: min 150 lifts the value from 127 to 150, and max 20 can't pass below
         // the minimum.
         o.set_min(150);
         o.set_max(20);
       },
       150, 150, 150},
      {"DO", [] { return std::make_unique<DO_ctrl>(); },
       [](IO_ctrl& o) {
         // The range of a DO is fixed at 0..1. If set_min(1) took effect here, the minimum would
         // read 1 at the end.
         o.set_min(1);
         o.set_max(0);
         o.set_max(5);
       },
       0, 1, 0},
      {"VGA", [] { return std::make_unique<VGA_ctrl>(); },
       [](IO_ctrl& o) {
         o.set_min(-3);
         o.set_max(0);
         o.set_min(1);
       },
       0, 1, 0},
  };
  for (const Case& c : cases) {
    auto obj = c.make();
    c.change(*obj);
    EXPECT_EQ(obj->get_min(), c.min) << c.what;
    EXPECT_EQ(obj->get_max(), c.max) << c.what;
    EXPECT_EQ(obj->get_value(), c.value) << c.what;
  }
}

// Plain changes stop at the range ends: 127 + 300 gives 255, and 255 - 300 gives 0.
TEST(IoClasses, ValueChangesClampOrWrap) {
  PWM_ctrl pwm;
  EXPECT_EQ(pwm.add_value(300), 255);
  EXPECT_EQ(pwm.add_value(-300), 0);
  EXPECT_EQ(pwm.set_value(1000), 255);
  EXPECT_EQ(pwm.set_value(-1), 0);
  EXPECT_EQ(pwm.add_value(INT32_MAX), 255);

  struct Case {
    int from, d, expected;
  };
  // Wrapping jumps to the opposite end and isn't modulo arithmetic: 0 + 5 passes 3 and lands on 0,
  // not 1, and 2 - 5 passes 0 and lands on 3.
  for (const Case& c : {Case{3, 1, 0}, Case{0, -1, 3}, Case{0, 5, 0}, Case{1, 1, 2}, Case{2, -5, 3}}) {
    VSEL_ctrl vsel;
    vsel.set_value(c.from);
    EXPECT_EQ(vsel.add_value_wrap(c.d), c.expected) << c.from << "+" << c.d;
    EXPECT_EQ(vsel.get_value(), c.expected);
  }
}

// The raw value is mapped around the middle of the range. For 0..255 the middle is 127 and each
// side spans 127, so full right gives 254; for -255..255 the middle is 0 and both ends are
// reached. The dead zone is a percentage of half the travel: at 10 % raw 3000 is still centre, and
// beyond the edge the value grows from the centre. Percentages below 0 act as 0 and those above
// 100 as 100.
TEST_F(IoInputs, AxisMapping) {
  struct Case {
    int min_v, pct, raw, expected;
  };
  const Case cases[] = {
      {0, 0, -32768, 0},  {0, 0, 0, 127},        {0, 0, 32767, 254},    {-255, 0, -32768, -255},
      {-255, 0, 0, 0},    {-255, 0, 32767, 255}, {0, 10, 16384, 183},   {0, 10, -16384, 71},
      {0, 10, 3000, 127}, {0, 150, 32767, 127},  {0, 100, -32768, 127}, {0, -20, 16384, 191},
  };
  for (const Case& c : cases) {
    auto axis = make<AXIS_ctrl>(IO_KIND_AXIS, 6);
    axis->set_min(c.min_v);
    axis->set_deadzone(c.pct);
    pad_state.axis[6] = c.raw;
    EXPECT_EQ(axis->update_input(), c.expected) << c.min_v << " " << c.pct << " " << c.raw;
    EXPECT_EQ(axis->get_value(), c.expected);
    // The state follows the value, not the stick: with a minimum of 0, a centred axis gives 127
    // and so counts as active.
    EXPECT_EQ(axis->get_state(), c.expected != 0 ? IO_STATE_ACTIVATED : IO_STATE_IDLE);
  }
}

// One tick of inputs per entry; the states the object reports after each.
TEST_F(IoInputs, EdgeStateSequences) {
  struct Case {
    const char* what;
    std::vector<int> input;  // button pressed (0/1) or raw axis value
    std::vector<int> states;
  };
  // The states run 1 on the first active tick, 2 while held, 3 on the first inactive tick, then 0.
  // State 3 is followed by 0 even if the button is down again, so a press right after a release
  // reports 1 one tick late, although the value is already 1.
  const Case button_cases[] = {
      {"held three, released", {1, 1, 1, 0, 0}, {1, 2, 2, 3, 0}},
      {"pressed right after release", {1, 1, 1, 0, 1, 1}, {1, 2, 2, 3, 0, 1}},
      {"one tick press", {0, 1, 0, 0}, {0, 1, 3, 0}},
  };
  for (const Case& c : button_cases) {
    auto button = make<BUTT_ctrl>(IO_KIND_BUTT, 4);
    for (size_t t = 0; t < c.input.size(); ++t) {
      // A released tick sets the neighbouring bit 3 rather than clearing all, so the object must
      // test its own bit.
      pad_state.buttons = c.input[t] ? (1u << 4) : (1u << 3);
      EXPECT_EQ(button->update_input(), c.input[t]) << c.what << " tick " << t;
      EXPECT_EQ(button->get_state(), c.states[t]) << c.what << " tick " << t;
    }
  }

  auto axis = make<AXIS_ctrl>(IO_KIND_AXIS, 0);
  axis->set_min(-255);
  // Raw 700 is about 2 % of the travel and maps to 5 of 255, enough to count as active because no
  // dead zone is set.
  const int raw[] = {0, 700, 700, 0, 0};
  const int values[] = {0, 5, 5, 0, 0};
  const int states[] = {0, 1, 2, 3, 0};
  for (int t = 0; t < 5; ++t) {
    pad_state.axis[0] = raw[t];
    EXPECT_EQ(axis->update_input(), values[t]) << t;
    EXPECT_EQ(axis->get_state(), states[t]) << t;
  }
}

TEST_F(IoInputs, ButtonsAndHatsFollowTheirBit) {
  auto button = make<BUTT_ctrl>(IO_KIND_BUTT, 19);
  pad_state.buttons = 1u << 18;
  EXPECT_EQ(button->update_input(), 0);
  pad_state.buttons = 1u << 19;
  EXPECT_EQ(button->update_input(), 1);
  EXPECT_EQ(button->get_value(), 1);

  auto hat = make<POV_ctrl>(IO_KIND_POV, 5);
  // All twenty button bits are set to show that a hat reads pov_dirs alone; index 5 is bit 0x20.
  pad_state.buttons = 0xFFFFF;
  pad_state.pov_dirs = 0x10;  // second hat up
  EXPECT_EQ(hat->update_input(), 0);
  pad_state.pov_dirs = 0x20;  // second hat right
  EXPECT_EQ(hat->update_input(), 1);
}

// apply_output is what moves a value into the shared state; set_value alone doesn't. A DO changes
// just its own bit: index 2 is 0x4, so 0x1F0 becomes 0x1F4 and 0x1FF becomes 0x1FB.
TEST_F(IoOutputs, WriteTheOutputState) {
  auto do3 = make<DO_ctrl>(IO_KIND_DO, 2, "DO3");
  do_bits = 0x1F0;
  do3->set_value(1);
  do3->apply_output();
  EXPECT_EQ(do_bits, 0x1F4);
  do3->set_value(0);
  do3->apply_output();
  EXPECT_EQ(do_bits, 0x1F0);
  do_bits = 0x1FF;
  do3->apply_output();
  EXPECT_EQ(do_bits, 0x1FB);

  auto pwm = make<PWM_ctrl>(IO_KIND_PWM, 3);
  pwm->set_value(200);
  pwm->apply_output();
  EXPECT_EQ(pwm_out[3], 200);
  auto pwm2 = make<PWM2_ctrl>(IO_KIND_PWM2, 15);
  pwm2->set_value(9);
  pwm2->apply_output();
  EXPECT_EQ(pwm2_out[15], 9);
  // An index outside the array writes nothing (the sanitizer build sees any overrun).
  auto stray = make<PWM2_ctrl>(IO_KIND_PWM2, 16);
  stray->apply_output();

  auto mode = make<MODE_ctrl>(IO_KIND_MODE, 0);
  mode->set_value(2);
  mode->apply_output();
  EXPECT_EQ(current_bank, 2);

  auto vsel = make<VSEL_ctrl>(IO_KIND_VSEL, 0);
  vsel->set_value(3);
  vsel->apply_output();
  EXPECT_EQ(camera_no, 3);

  // The motor's value reaches no PWM slot, so pwm_out[0] must keep its 0 despite the matching
  // index.
  auto motor = make<DCMT_ctrl>(IO_KIND_DCMT, 0);
  motor->set_value(9);
  motor->apply_output();
  EXPECT_EQ(pwm_out[0], 0);
}

TEST_F(IoOutputs, CopyAssignmentKeepsTheTargetClass) {
  auto base = make<AXIS_ctrl>(IO_KIND_AXIS, 1, "LY");
  base->set_min(-100);
  base->set_max(100);
  base->set_deadzone(50);
  pad_state.axis[1] = 32767;
  base->update_input();
  AXIS_ctrl clone;
  // The cast makes the source a plain IO_ctrl, as in table code that knows objects by their base
  // class. The assignment must copy the data while the clone keeps mapping as an axis.
  clone = *static_cast<IO_ctrl*>(base.get());
  const IoInfo a = info_of(*base), b = info_of(clone);
  EXPECT_EQ(std::memcmp(&a, &b, sizeof(a)), 0);
  EXPECT_STREQ(clone.get_name(), "LY");
  // The clone still maps with the copied dead zone: 20000 is past 50 %.
  pad_state.axis[1] = 20000;
  EXPECT_EQ(clone.update_input(), map_axis_deadzone(20000, -32768, 32767, -100, 100, 50));
}

TEST(SharedState, StartValuesAndSpeeds) {
  // Start values show only before other code in the process has changed them, so the checks run in
  // a process of their own, and this one returns once that has been done.
  if (kavo::test::ran_in_new_process()) return;
  EXPECT_EQ(console_mode, 3);
  EXPECT_EQ(current_bank, 0);
  EXPECT_EQ(battery_range[0], 65);
  EXPECT_EQ(battery_range[1], 75);
  EXPECT_EQ(get_req_speed(), 4000);

  // Speeds are clamped to 0..10000 and stored in the slot of the current video mode. Mode 0 is in
  // force here, so slot 1 keeps 5000 until the VGA object switches to it.
  EXPECT_EQ(set_req_speed(-100), 0);
  EXPECT_EQ(set_req_speed(10100), 10000);
  EXPECT_EQ(req_speed_table[1], 5000);

  auto vga = make<VGA_ctrl>(IO_KIND_VGA, 0);
  vga->set_value(1);
  vga->apply_output();
  EXPECT_EQ(video_mode, 1);
  EXPECT_EQ(get_req_speed(), 5000);
  EXPECT_EQ(set_req_speed(-100), 0);
  EXPECT_EQ(req_speed_table[0], 10000);
  EXPECT_EQ(battery_range[0], 65);
}

// Fifteen characters hold the longest dotted IPv4 address; more are dropped from the end. The
// start address must have at least seven, the shortest such address.
TEST(SharedState, BoardAddressIsCutToFifteenCharacters) {
  kavo::test::ConsoleStateGuard state;
  EXPECT_GT(std::strlen(board_address), 6u);
  set_board_address("127.0.0.2");
  EXPECT_STREQ(board_address, "127.0.0.2");
  set_board_address("1234567890123456789");
  EXPECT_STREQ(board_address, "123456789012345");
}

}  // namespace
