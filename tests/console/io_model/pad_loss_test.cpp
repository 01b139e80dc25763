// Losing the controller, tick by tick, over the real object table and rules: the reads' results
// are given, as the tick's JPAD_get would report them.
#include "pad_loss.h"

#include <gtest/gtest.h>

#include "io_table.h"
#include "link_rules.h"
#include "rule_helpers.h"
#include "tests/console/console_state.h"

namespace {

using kavo::test::add_rule;
using kavo::test::io;

class PadLoss : public testing::Test {
 protected:
  kavo::test::ConsoleStateGuard state_;  // homing moves the outputs
  void SetUp() override {
    build_io_table();
    clear_links();
    pad_watch = {};
    pad_state = {};
    // As config.csv's link lines make them.
    add_rule("LX", "PWM1", 1, 100, 'D');
    add_rule("RR", "PWM3", 5, 200, 'F');
    add_rule("RD", "PWM2", 5, 50, 'H');
    add_rule("RU", "DO1", 1, 0, 'R');
  }
  void TearDown() override {
    pad_watch = {};
    free_links();
    free_io_table();
    pad_state = {};
  }

  // One tick as the main window runs it, with the read's result given.
  static void tick(bool read) {
    note_pad_read(read);
    if (read) {
      update_inputs();
      run_links();
    }
    apply_outputs();
  }

  // PWM1, PWM2, PWM3 and DO1 as the output pass left them.
  struct Outputs {
    int pwm1, pwm2, pwm3, do1;
    bool operator==(const Outputs&) const = default;
  };
  static Outputs outputs() { return {pwm_out[0], pwm_out[1], pwm_out[2], (do_bits & 1) ? 1 : 0}; }

  // RU, RR and RD held, the stick pushed to one side; or all let go.
  static void push_everything() {
    pad_state.buttons = 0x7;
    pad_state.axis[0] = 32767;
  }
  static void let_go() {
    pad_state.buttons = 0;
    pad_state.axis[0] = 0;
  }
};

TEST_F(PadLoss, TwoFailedReadsAfterAGoodOneSendTheDestinationsHome) {
  tick(true);
  const Outputs centred = outputs();  // "D" follows the centred stick from the first tick
  EXPECT_EQ(centred, (Outputs{127, 50, 200, 0}));
  push_everything();
  for (int i = 0; i < 10; ++i) tick(true);
  const Outputs pushed = outputs();
  EXPECT_EQ(pushed, (Outputs{254, 100, 250, 1}));
  EXPECT_EQ(pad_watch.failed, 0);

  tick(false);  // one failed read changes nothing
  EXPECT_EQ(outputs(), pushed);
  tick(true);
  const Outputs held = outputs();
  tick(false);
  EXPECT_EQ(outputs(), held);
  tick(false);  // the second in a row: every destination at its rule's home
  const Outputs home{100, 50, 200, 0};
  EXPECT_EQ(outputs(), home);
  for (int i = 0; i < 5; ++i) tick(false);
  EXPECT_EQ(outputs(), home);

  // Back with everything let go: the rules run on from home, "F" ends where it stands.
  let_go();
  tick(true);
  EXPECT_EQ(outputs(), centred);
  tick(true);
  EXPECT_EQ(outputs(), centred);
  // Back with everything held: the rules follow the controller from the first tick.
  tick(false);
  tick(false);
  push_everything();
  tick(true);
  EXPECT_EQ(outputs(), (Outputs{254, 55, 205, 1}));
}

// A later rule onto the same destination wins, as the lines do at start-up.
TEST_F(PadLoss, HomeValuesAreSetInTableOrder) {
  add_rule("RL", "PWM1", 1, 30, 'R');
  tick(true);
  tick(false);
  tick(false);
  EXPECT_EQ(pwm_out[0], 30);
}

TEST_F(PadLoss, WithoutAnyGoodReadNothingChanges) {
  io("PWM1")->set_value(30);  // as a key or an earlier run may have left it
  for (int i = 0; i < 10; ++i) tick(false);
  EXPECT_EQ(pwm_out[0], 30);
  EXPECT_FALSE(pad_watch.seen);
}

}  // namespace
