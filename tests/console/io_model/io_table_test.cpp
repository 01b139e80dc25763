// The object table built from def_game_ctrl.csv files in the test's working directory.
#include "io_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "tests/console/console_state.h"

namespace {

// The binary mode writes the bytes exactly as given, which the CR LF and 254-character cases
// depend on, and each call replaces the earlier file. A failed ASSERT_NE leaves only this helper,
// so the calling test still runs on.
void write_file(const std::string& text) {
  std::FILE* f = std::fopen("def_game_ctrl.csv", "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

// TearDown runs before state_ is destroyed, so the objects are gone by the time the guard's
// destructor runs.
class IoTable : public testing::Test {
 protected:
  kavo::test::ConsoleStateGuard state_;  // the bank and the pad record
  void TearDown() override { free_io_table(); }
};

// Inputs come first in the table and the outputs follow. The result is right only before bank
// clones are made, since clones raise io_object_count too.
int input_object_count() { return io_object_count - OUTPUT_ROWS; }

// The 21 definitions are 20 inputs and the end marker; the 53 objects are those 20 inputs plus 33
// outputs.
void expect_built_in_table() {
  EXPECT_EQ(pad_definition_count, 21);
  ASSERT_EQ(io_object_count, 53);
  const struct {
    const char* name;
    int kind, index;
  } built_in[20] = {
      {"LX", IO_KIND_AXIS, 0}, {"LY", IO_KIND_AXIS, 1}, {"RX", IO_KIND_AXIS, 2},  {"RY", IO_KIND_AXIS, 5},
      {"RU", IO_KIND_BUTT, 0}, {"RR", IO_KIND_BUTT, 1}, {"RD", IO_KIND_BUTT, 2},  {"RL", IO_KIND_BUTT, 3},
      {"L2", IO_KIND_BUTT, 4}, {"R2", IO_KIND_BUTT, 5}, {"L1", IO_KIND_BUTT, 6},  {"R1", IO_KIND_BUTT, 7},
      {"ST", IO_KIND_BUTT, 8}, {"SE", IO_KIND_BUTT, 9}, {"LB", IO_KIND_BUTT, 10}, {"RB", IO_KIND_BUTT, 11},
      {"LU", IO_KIND_POV, 0},  {"LR", IO_KIND_POV, 1},  {"LD", IO_KIND_POV, 2},   {"LL", IO_KIND_POV, 3},
  };
  for (int i = 0; i < 20; ++i) {
    EXPECT_STREQ(io_objects[i]->get_name(), built_in[i].name) << i;
    EXPECT_EQ(io_objects[i]->get_kind(), built_in[i].kind) << i;
    EXPECT_EQ(io_objects[i]->get_definition().index, built_in[i].index) << i;
  }
  // A table position is not a row. RY is the fourth object, position 3, but its axis index 5 puts
  // it on row 5. Button rows start at 8 and hat rows at 40, so LL with index 3 is on row 43.
  EXPECT_EQ(find_io("RY"), 3);
  EXPECT_EQ(get_input_io(5), io_objects[3]);
  EXPECT_EQ(get_input_io(43), io_objects[find_io("LL")]);
  EXPECT_EQ(find_io("PWM1"), 20);
  EXPECT_EQ(find_io("DO9"), 52);
  EXPECT_EQ(get_output_io(32), io_objects[52]);
}

TEST_F(IoTable, WithoutFileUsesTheBuiltInTable) {
  EXPECT_EQ(read_pad_definitions("def_game_ctrl.csv"), -1);
  EXPECT_EQ(build_io_table(), 0);
  expect_built_in_table();
  // These rows are valid but empty: 6 and 7 are axes without a definition, 20 is button 12, 28 and
  // 39 lie between the button and hat rows, 44 is hat index 4, and 56 is the last row.
  for (int row : {6, 7, 20, 28, 39, 44, 56}) EXPECT_EQ(get_input_io(row), nullptr) << row;
  EXPECT_EQ(get_input_io(57), nullptr);
  EXPECT_EQ(get_input_io(-1), nullptr);
  EXPECT_EQ(get_output_io(33), nullptr);
  EXPECT_EQ(get_output_io(-1), nullptr);
  const char* outputs[OUTPUT_ROWS] = {
      "PWM1",  "PWM2",  "PWM3",  "PWM4",  "PWM5",  "PWM6",  "PWM7",  "PWM8",  "PWM9",  "PWM10", "PWM11",
      "PWM12", "PWM13", "PWM14", "PWM15", "PWM16", "PWM17", "PWM18", "PWM19", "PWM20", "MT1",   "VSEL",
      "VGA",   "MODE",  "DO1",   "DO2",   "DO3",   "DO4",   "DO5",   "DO6",   "DO7",   "DO8",   "DO9"};
  for (int row = 0; row < OUTPUT_ROWS; ++row) {
    ASSERT_NE(get_output_io(row), nullptr) << row;
    EXPECT_STREQ(get_output_io(row)->get_name(), outputs[row]) << row;
    EXPECT_EQ(get_output_io(row)->get_bank(), -1);
  }
}

TEST_F(IoTable, FilesWithoutUsableLinesFallBack) {
  // Among the reasons for refusal are an index past its kind's range (axes end at 7, buttons at
  // 19, hats at 15), a negative or absent index, a kind in lower case or unknown, and an empty
  // name. A comment is cut off before the fields are split, so an index behind the slashes is
  // lost.
  const std::string files[] = {
      "",
      "// comment only\n   // indented comment\n\n",
      "LX,AXIS_,8\nLX,axis_,0\nA,BUTT_\nA,BUTT_,-1\nP,POV_,16\nB,BUTT_,20\n,BUTT_,1\nQ,KEY_,1\n",
      "A,BUTT_ // 3\nA // ,BUTT_,3\n",
      // No index either when the CR of its CR LF end is the 254th character.
      std::string(245, ' ') + "A,BUTT_,\r\n",
  };
  // The table is rebuilt without a free in between; the count must come back to 53 each time
  // instead of growing.
  for (const std::string& text : files) {
    write_file(text);
    EXPECT_EQ(build_io_table(), 0);
    SCOPED_TRACE(text);
    expect_built_in_table();
  }
}

TEST_F(IoTable, OneValidLine) {
  struct Case {
    const char* text;
    const char* name;
    int kind, index;
  };
  // An index that is present but not a number reads as 0, unlike an absent one, which drops the
  // line. Names keep 8 characters at most and end at a blank, empty fields are skipped, and text
  // after the kind or the digits is ignored.
  const Case cases[] = {
      {"LX,AXIS_,0\n", "LX", IO_KIND_AXIS, 0},
      {"A,BUTT_,x\n", "A", IO_KIND_BUTT, 0},
      {"TRIGGERLEFT,BUTT_,3\n", "TRIGGERL", IO_KIND_BUTT, 3},
      {"A,BUTT_,3 // note\n", "A", IO_KIND_BUTT, 3},
      {"X,,,POV_,2\n", "X", IO_KIND_POV, 2},
      {"  hat two  , POV_ extra,  +15 \n", "hat", IO_KIND_POV, 15},
      {"LY,AXIS_,7\r\n", "LY", IO_KIND_AXIS, 7},
      {"\xEF\xBB\xBFLY,AXIS_,7\n", "LY", IO_KIND_AXIS, 7},  // a UTF-8 byte-order mark first
      {"BAD,AXIS_,9\nLY,AXIS_,7tail", "LY", IO_KIND_AXIS, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    write_file(c.text);
    build_io_table();
    EXPECT_EQ(pad_definition_count, 2);
    ASSERT_EQ(io_object_count, 34);
    IO_ctrl* obj = io_objects[0];
    EXPECT_STREQ(obj->get_name(), c.name);
    EXPECT_EQ(obj->get_kind(), c.kind);
    EXPECT_EQ(obj->get_definition().index, c.index);
    EXPECT_EQ(obj->get_bank(), -1);
    EXPECT_EQ(find_io(c.name), 0);
    EXPECT_EQ(find_io("PWM1"), 1);
    EXPECT_EQ(get_input_io(obj->get_row()), obj);
    EXPECT_EQ(pad_definitions[1].kind, IO_KIND_END);
  }
}

TEST_F(IoTable, LongLinesAreReadInPieces) {
  // 254 characters make the first piece; the rest of the line is read as a line of its own.
  std::string line = "A,BUTT_,3" + std::string(245, ' ') + "B,BUTT_,4\n";
  // The 9 characters of the first definition and 245 blanks make exactly 254, so the second piece
  // starts at B. With one blank fewer, B would fall into the first piece and the rest, having no
  // name, would be dropped.
  write_file(line);
  build_io_table();
  ASSERT_EQ(input_object_count(), 2);
  EXPECT_STREQ(io_objects[0]->get_name(), "A");
  EXPECT_STREQ(io_objects[1]->get_name(), "B");
  EXPECT_EQ(io_objects[1]->get_definition().index, 4);
}

TEST_F(IoTable, TwoDefinitionsOnOneRow) {
  write_file("A,BUTT_,3\nB,BUTT_,3\n");
  build_io_table();
  ASSERT_EQ(input_object_count(), 2);
  EXPECT_EQ(find_io("A"), 0);
  EXPECT_EQ(find_io("B"), 1);
  // Button 3 is on row 8 + 3 = 11. The later definition takes the row, while the earlier object
  // stays in the table and can be found by name but is no longer updated.
  EXPECT_EQ(get_input_io(11), io_objects[1]);
  pad_state.buttons = 1u << 3;
  update_inputs();
  EXPECT_EQ(io_objects[0]->get_value(), 0);
  EXPECT_EQ(io_objects[1]->get_value(), 1);
}

TEST_F(IoTable, FiftySevenLinesAreUsedFiftyEightAreNot) {
  std::string text = "// header\n";
  for (int i = 0; i < 57; ++i) text += "N" + std::to_string(i) + ",BUTT_," + std::to_string(i % 20) + "\n";
  write_file(text);
  build_io_table();
  EXPECT_EQ(pad_definition_count, 58);
  EXPECT_EQ(io_object_count, 57 + 33);
  EXPECT_EQ(find_io("N56"), 56);
  EXPECT_EQ(find_io("PWM1"), 57);

  // Going past 57 usable lines discards the whole file in favour of the built-in table; the first
  // 57 are not kept.
  write_file(text + "A,BUTT_ x,3\nN57,AXIS_,0\n");
  build_io_table();
  expect_built_in_table();
}

TEST_F(IoTable, FindIoWithBankSuffixes) {
  build_io_table();
  IO_ctrl* lx = get_io(find_io("LX"));
  ASSERT_NE(lx, nullptr);
  // Once an object has a bank, its plain name no longer finds it and the suffix is required. The
  // three clones are appended behind the outputs, at positions 53 to 55.
  lx->set_bank(0);
  for (int k = 1; k < 4; ++k) make_bank_clone(lx, k);
  ASSERT_EQ(io_object_count, 56);

  struct Case {
    const char* text;
    int expected;
  };
  const Case cases[] = {
      {"LX", -1},        {"LX[0]", 0}, {"LX[1]", 53}, {"LX[3]", 55}, {"LX[x]", 0},
      {"LX[3]tail", 55}, {"LX[]", -1}, {"LX[4]", -1}, {"LX[1", -1},  {"", -1},
      {"lx[0]", -1},     {"LY", 1},    {"LY[0]", -1}, {"DO9", 52},   {"PWM1[0]", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(find_io(c.text), c.expected) << c.text;
  EXPECT_EQ(find_io(("LX[0]" + std::string(26, 'x')).c_str()), 0);  // 31 characters
  // The limit applies to the whole text, 5 + 27 = 32 characters here, even though the tail after
  // the bracket is otherwise ignored.
  EXPECT_EQ(find_io(("LX[0]" + std::string(27, 'x')).c_str()), -1);
  EXPECT_EQ(find_io(nullptr), -1);
  for (int k = 0; k < 4; ++k)
    EXPECT_STREQ(io_objects[find_io(("LX[" + std::to_string(k) + "]").c_str())]->get_name(), "LX");
}

TEST_F(IoTable, InputRowsFollowTheBank) {
  build_io_table();
  IO_ctrl* lx = get_io(find_io("LX"));
  // The range is set before cloning because the clone takes over the settings its source has at
  // that moment.
  lx->set_min(-255);
  lx->set_deadzone(10);
  lx->set_bank(0);
  make_bank_clone(lx, 1);
  IO_ctrl* clone = get_io(find_io("LX[1]"));
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->get_min(), -255);
  EXPECT_EQ(clone->get_value(), lx->get_value());

  // Banks 2 and 3 have no clone of LX, so the row falls back to the bank-0 object. LY has no bank
  // and answers in all four.
  const struct {
    int bank;
    IO_ctrl* row0;
  } cases[] = {{0, lx}, {1, clone}, {2, lx}, {3, lx}};
  for (const auto& c : cases) {
    current_bank = c.bank;
    EXPECT_EQ(get_input_io(0), c.row0) << c.bank;
    EXPECT_EQ(get_input_io(1), get_io(find_io("LY"))) << c.bank;
  }

  // Only the object of the bank in force is updated; the clone reads the axis as an axis.
  current_bank = 1;
  pad_state.axis[0] = 32767;
  update_inputs();
  EXPECT_EQ(clone->get_value(), 255);
  EXPECT_EQ(clone->get_state(), IO_STATE_ACTIVATED);
  EXPECT_EQ(lx->get_value(), 127);
  EXPECT_EQ(lx->get_state(), IO_STATE_IDLE);
  current_bank = 0;
  update_inputs();
  EXPECT_EQ(lx->get_value(), 255);
  // Leaving a bank does not reset its objects: the clone keeps its last state until its bank is in
  // force again.
  EXPECT_EQ(clone->get_state(), IO_STATE_ACTIVATED);
}

TEST_F(IoTable, BankClonesNeverOverrunTheTable) {
  build_io_table();
  IO_ctrl* lx = get_io(find_io("LX"));
  make_bank_clone(get_io(find_io("PWM1")), 1);  // an output: nothing is made
  make_bank_clone(lx, 4);
  make_bank_clone(lx, -1);
  make_bank_clone(nullptr, 1);
  EXPECT_EQ(io_object_count, 53);

  lx->set_bank(0);
  // The 300 attempts are more than the free slots. Cloning the same bank again adds another object
  // instead of reusing the earlier one, which is what fills the table.
  for (int i = 0; i < 100; ++i) {
    for (int k = 1; k < 4; ++k) make_bank_clone(get_io(find_io("LX[0]")), k);
  }
  EXPECT_EQ(io_object_count, IO_OBJECT_SLOTS);
  // The last clone that fitted took its bank's cell; the refused ones changed nothing.
  const int last = IO_OBJECT_SLOTS - 1;
  EXPECT_EQ(input_map[0][io_objects[last]->get_bank()], last);
  EXPECT_EQ(get_io(IO_OBJECT_SLOTS), nullptr);
}

TEST_F(IoTable, OutputPassAndDefinitionCopies) {
  build_io_table();
  apply_outputs();
  for (uint8_t v : pwm_out) EXPECT_EQ(v, 127);
  for (uint8_t v : pwm2_out) EXPECT_EQ(v, 127);
  EXPECT_EQ(do_bits, 0);

  get_io(find_io("VGA"))->set_value(1);
  get_io(find_io("MODE"))->set_value(3);
  get_io(find_io("DO9"))->set_value(1);
  get_io(find_io("PWM20"))->set_value(0);
  // Values set on the objects reach the output variables only in this pass. DO9 is the ninth bit,
  // hence 0x100.
  apply_outputs();
  EXPECT_EQ(video_mode, 1);
  EXPECT_EQ(current_bank, 3);
  EXPECT_EQ(do_bits, 0x100);
  EXPECT_EQ(pwm2_out[15], 0);

  unsigned char buf[sizeof(IoDefinition)];
  // Position 20 is PWM1, the first object after the 20 inputs. Success returns the position
  // itself.
  EXPECT_EQ(copy_io_definition(20, buf), 20);
  EXPECT_EQ(std::memcmp(buf, &output_definitions[0], sizeof(buf)), 0);
  EXPECT_EQ(copy_io_definition(53, buf), -1);
  EXPECT_EQ(copy_io_definition(-1, buf), -1);
}

TEST_F(IoTable, FreeLeavesNothingToFind) {
  build_io_table();
  free_io_table();
  // The count survives the free, so it does not tell whether objects exist; the lookups must cope
  // with emptied slots. TearDown then frees the table a second time.
  EXPECT_EQ(io_object_count, 53);
  EXPECT_EQ(get_io(0), nullptr);
  EXPECT_EQ(find_io("LX"), -1);
  EXPECT_EQ(get_input_io(0), nullptr);
  EXPECT_EQ(get_output_io(0), nullptr);
  unsigned char buf[sizeof(IoDefinition)];
  EXPECT_EQ(copy_io_definition(20, buf), -1);
  update_inputs();
  apply_outputs();
}

}  // namespace
