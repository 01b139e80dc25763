// Link rules running over the real object table, tick by tick.
#include "link_rules.h"

#include <gtest/gtest.h>

#include <vector>

#include "io_table.h"
#include "rule_helpers.h"
#include "tests/console/console_state.h"

namespace {

using kavo::test::add_rule;
using kavo::test::io;

class LinkRules : public testing::Test {
 protected:
  kavo::test::ConsoleStateGuard state_;  // the rules move the outputs and read the bank
  void SetUp() override {
    build_io_table();
    clear_links();
  }
  void TearDown() override {
    free_links();
    free_io_table();
  }

  // One controller tick with these buttons down, then the output pass.
  static void tick(uint32_t buttons) {
    pad_state.buttons = buttons;
    update_inputs();
    run_links();
    apply_outputs();
  }

  // Ticks with the button pressed (1) or not (0); the destination's value after each.
  static std::vector<int> run(const std::vector<int>& pressed, uint32_t mask, IO_ctrl* dst) {
    std::vector<int> values;
    for (int p : pressed) {
      tick(p ? mask : 0);
      values.push_back(dst->get_value());
    }
    return values;
  }
};

constexpr uint32_t RU = 1u << 0;
constexpr uint32_t ST = 1u << 8;

std::vector<int> repeat(int v, int n) { return std::vector<int>(n, v); }

std::vector<int> concat(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(LinkRules, DirectFollowsTheSourceEveryTick) {
  add_rule("RU", "PWM1", 255, 0, 'D');
  EXPECT_EQ(io("PWM1")->get_value(), 0);
  EXPECT_EQ(run({0, 1, 1, 0, 0, 1}, RU, io("PWM1")), (std::vector<int>{0, 255, 255, 0, 0, 255}));
  EXPECT_EQ(pwm_out[0], 255);
}

TEST_F(LinkRules, StepOptionsActOncePerPress) {
  struct Case {
    const char* dst;
    int gain, start;
    char option;
    std::vector<int> after_each_press;
  };
  const Case cases[] = {
      {"MODE", 1, 0, 'C', {1, 2, 3, 0, 1}}, {"MODE", 2, 0, 'C', {2, 0, 2, 0}},    {"MODE", 2, 3, 'C', {0, 2}},
      {"VSEL", 1, 0, 'E', {1, 2, 3, 3}},    {"PWM2", -100, 127, 'E', {27, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.dst) + c.option + std::to_string(c.gain));
    free_links();
    add_rule("ST", c.dst, c.gain, 0, c.option);
    IO_ctrl* dst = io(c.dst);
    dst->set_value(c.start);
    for (int expected : c.after_each_press) {
      // Press, hold, release, idle: only the first tick of the press counts.
      const std::vector<int> values = run({1, 1, 0, 0}, ST, dst);
      EXPECT_EQ(values, repeat(expected, 4));
    }
  }
  // The bank select drives current_bank through the output pass.
  free_links();
  add_rule("ST", "MODE", 1, 0, 'C');
  run({1, 0}, ST, io("MODE"));
  EXPECT_EQ(current_bank, 1);
}

TEST_F(LinkRules, AccumulateThenReturnHoldOrRamp) {
  add_rule("RU", "PWM1", 5, 127, 'R');
  add_rule("RU", "PWM2", 5, 127, 'H');
  add_rule("RU", "PWM3", 5, 127, 'F');
  add_rule("RU", "PWM4", -5, 127, 'F');
  std::vector<int> pwm1, pwm2, pwm3, pwm4;
  const std::vector<int> pressed = concat(repeat(1, 10), repeat(0, 13));
  for (int p : pressed) {
    tick(p ? RU : 0);
    pwm1.push_back(io("PWM1")->get_value());
    pwm2.push_back(io("PWM2")->get_value());
    pwm3.push_back(io("PWM3")->get_value());
    pwm4.push_back(io("PWM4")->get_value());
  }
  const std::vector<int> held = {132, 137, 142, 147, 152, 157, 162, 167, 172, 177};
  const std::vector<int> held_down = {122, 117, 112, 107, 102, 97, 92, 87, 82, 77};
  EXPECT_EQ(pwm1, concat(held, repeat(127, 13)));
  EXPECT_EQ(pwm2, concat(held, repeat(177, 13)));
  // Release leaves 177 and starts the ramp; it lands on 127, steps past it once, is set back.
  EXPECT_EQ(pwm3, concat(held, {177, 172, 167, 162, 157, 152, 147, 142, 137, 132, 127, 127, 127}));
  EXPECT_EQ(pwm4, concat(held_down, {77, 82, 87, 92, 97, 102, 107, 112, 117, 122, 127, 127, 127}));
  EXPECT_EQ(link_rules.entries[2]->ramp, 0);
  EXPECT_EQ(link_rules.entries[3]->ramp, 0);
}

TEST_F(LinkRules, HeldSourceSaturatesAndPressStopsARamp) {
  CtrlLinkRule* rule = add_rule("RU", "PWM1", 50, 127, 'F');
  EXPECT_EQ(run(repeat(1, 4), RU, io("PWM1")), (std::vector<int>{177, 227, 255, 255}));
  EXPECT_EQ(run({0, 0, 0}, RU, io("PWM1")), (std::vector<int>{255, 205, 155}));
  EXPECT_EQ(rule->ramp, -50);
  // Pressed again mid-ramp: the ramp is stopped and accumulation goes on from 155.
  EXPECT_EQ(run({1, 0, 0}, RU, io("PWM1")), (std::vector<int>{205, 205, 155}));
  EXPECT_EQ(run({0, 0, 0}, RU, io("PWM1")), (std::vector<int>{127, 127, 127}));
}

TEST_F(LinkRules, GainZeroRampDoesNothing) {
  CtrlLinkRule* rule = add_rule("RU", "PWM1", 0, 127, 'F');
  io("PWM1")->set_value(200);
  EXPECT_EQ(run({1, 1, 0, 0, 0}, RU, io("PWM1")), repeat(200, 5));
  EXPECT_EQ(rule->ramp, 0);
}

TEST_F(LinkRules, BankedSourcePausesItsRamp) {
  IO_ctrl* ru = io("RU");
  ru->set_bank(0);
  make_bank_clone(ru, 1);
  add_rule("RU[1]", "PWM1", 5, 127, 'F');
  IO_ctrl* pwm1 = io("PWM1");
  IO_ctrl* mode = io("MODE");

  mode->set_value(1);
  apply_outputs();
  EXPECT_EQ(run({1, 1, 0, 0}, RU, pwm1), (std::vector<int>{132, 137, 137, 132}));

  // Bank 0: the rule is skipped, presses of RU reach only the bank-0 object.
  mode->set_value(0);
  apply_outputs();
  EXPECT_EQ(run({0, 1, 1, 0, 0}, RU, pwm1), repeat(132, 5));
  EXPECT_EQ(io("RU[1]")->get_state(), IO_STATE_IDLE);

  mode->set_value(1);
  apply_outputs();
  EXPECT_EQ(run({0, 0, 0}, RU, pwm1), (std::vector<int>{127, 127, 127}));
  EXPECT_EQ(link_rules.entries[0]->ramp, 0);
}

TEST_F(LinkRules, LaterRulesSeeEarlierChangesAndFreeEmptiesTheTable) {
  add_rule("RU", "PWM1", 100, 0, 'D');
  add_rule("RR", "PWM1", 10, 0, 'R');
  // RU sets 100 every tick, RR adds 10 to it while held.
  EXPECT_EQ(run({1, 1}, RU | (1u << 1), io("PWM1")), (std::vector<int>{110, 110}));
  free_links();
  EXPECT_EQ(link_rules.count, 0);
  for (CtrlLinkRule* e : link_rules.entries) EXPECT_EQ(e, nullptr);
  run({0, 1}, RU, io("PWM1"));
  EXPECT_EQ(io("PWM1")->get_value(), 110);
}

}  // namespace
