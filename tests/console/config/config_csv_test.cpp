// config.csv read from real files in the test's working directory, checked by its effect on
// the objects, rules, meters and settings and by the exact bytes of err_log.txt.
#include "config_csv.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>

#include "io_table.h"
#include "link_rules.h"
#include "meters.h"
#include "shared_state.h"
#include "tests/console/console_state.h"
#include "tests/support/test_hosts.h"
#include "w32udp.h"

namespace {

// Binary mode keeps CR LF and other bytes exactly as given. A failed ASSERT leaves only this
// helper, and the calling test goes on.
void write_file(const char* path, const std::string& text) {
  std::FILE* f = std::fopen(path, "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

// A file that cannot be opened gives "<missing>", so a test can tell it from an empty log.
std::string read_file(const char* path) {
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return "<missing>";
  std::string text;
  char buf[512];
  for (size_t n; (n = std::fread(buf, 1, sizeof(buf), f)) > 0;) text.append(buf, n);
  std::fclose(f);
  return text;
}

// The log line of a bad line, in CP932.
std::string report(const std::string& line, int number) {
  // The number names the field at fault, counted from 1 with the name or keyword as the first.
  return "[ " + line + " ] --> " + std::to_string(number) +
         "\x94\xD4\x96\xDA\x82\xCC\x88\xF8\x90\x94 error \n";
}

// Builds a fresh object table, rule list and meter list for each test. The guard member is
// constructed before SetUp() and destroyed after TearDown(), so the shared values are restored
// last. Rules hold pointers to objects in the table, which is why the links are freed before it.
class ConfigCsv : public testing::Test {
 protected:
  kavo::test::ConsoleStateGuard state_;  // the settings lines change the shared values

  void SetUp() override {
    build_io_table();
    clear_links();
    clear_meters();
  }
  void TearDown() override {
    free_links();
    free_io_table();
    free_meters();
  }

  // Writes config.csv, reads it and gives err_log.txt.
  static std::string load(const std::string& text) {
    write_file("config.csv", text);
    // Bad lines do not make the load fail: the result is still 0 and they show up only in the log.
    // A file that cannot be opened gives -1.
    EXPECT_EQ(load_config("config.csv"), 0);
    return read_file("err_log.txt");
  }

  static IO_ctrl* io(const char* name) { return get_io(find_io(name)); }

  // The built-in address, as the program starts with it.
  const std::string default_address = board_address;
};

TEST_F(ConfigCsv, EmptyFileEmptiesTheLogAndKeepsTheDefaults) {
  // The built-in address is only read here: nothing is ever sent to it.
  EXPECT_EQ(default_address, "192.168.0.200");
  write_file("err_log.txt", "from an earlier run\n");
  EXPECT_EQ(load(""), "");
  EXPECT_EQ(board_address, default_address);
  EXPECT_EQ(battery_range[0], 65);
  EXPECT_EQ(battery_range[1], 75);
  EXPECT_EQ(io_object_count, 53);
  EXPECT_EQ(link_rules.count, 0);
  EXPECT_EQ(meters.count, 0);
}

// Needs a working directory without config.csv. The old log text must be gone here too, leaving
// just the open error.
TEST_F(ConfigCsv, MissingFileIsReportedOnce) {
  write_file("err_log.txt", "from an earlier run\n");
  EXPECT_EQ(load_config("config.csv"), -1);
  EXPECT_EQ(read_file("err_log.txt"), "Open error <config.csv>!\n");
}

TEST_F(ConfigCsv, CommentsAreCutAndAHashLineIsARangeLine) {
  const std::string log = load(
      "// a comment line\n"
      "\n"
      "# comment\n"
      "#PWM1,10,20 // then a comment\n"
      "#nothing,1,2 // cut from the log line\r\n"
      "LX,PWM2,1,127,D\r\n");
  // The log shows a line after its comment and line end were cut, so the blank before "//" is
  // still there. "# comment" counts as a range line for an object of that name, hence error 1.
  EXPECT_EQ(log, report("# comment", 1) + report("#nothing,1,2 ", 1));
  EXPECT_EQ(io("PWM1")->get_min(), 10);
  EXPECT_EQ(io("PWM1")->get_max(), 20);
  // The CR of a CR LF line end is not part of the last field.
  ASSERT_EQ(link_rules.count, 1);
  EXPECT_EQ(link_rules.entries[0]->option, static_cast<uint32_t>('D'));
}

TEST_F(ConfigCsv, LongLinesAreReadAsSeveralLines) {
  const std::string name(300, 'A');
  const std::string log = load("#" + name + "\n");
  // A read takes at most 254 characters: "#" and 253 letters, then the other 47. The second piece
  // has no "#" and is handled as a link line with an unknown source, so it fails in field 1 as
  // well.
  EXPECT_EQ(log, report("#" + name.substr(0, 253), 1) + report(name.substr(253), 1));
}

// A CR LF line whose CR is the 254th character reads as its LF line does: the CR is no part of
// the last field.
TEST_F(ConfigCsv, CrLfEndAtTheEndOfAPiece) {
  const std::string head = "LX,PWM1,1,127,";
  const std::string line = head + std::string(253 - head.size() - 1, ' ') + "D";
  ASSERT_EQ(line.size(), 253u);
  EXPECT_EQ(load(line + "\r\n"), "");
  ASSERT_EQ(link_rules.count, 1);
  EXPECT_EQ(link_rules.entries[0]->option, static_cast<uint32_t>('D'));
}

// Editors write a UTF-8 byte-order mark at the start of a file; the first line after it is read
// as if the mark were not there.
TEST_F(ConfigCsv, ByteOrderMarkAtTheStartIsSkipped) {
  EXPECT_EQ(load("\xEF\xBB\xBF$IP,127.0.1.80\n#PWM1,10,20\n"), "");
  EXPECT_STREQ(board_address, "127.0.1.80");
  EXPECT_EQ(io("PWM1")->get_min(), 10);
}

TEST_F(ConfigCsv, RangeLinesBeforeABankLineReachEveryBank) {
  EXPECT_EQ(load("#LX,-100,100,100\n%LX,2\n"), "");
  for (const char* name : {"LX[0]", "LX[1]"}) {
    ASSERT_NE(io(name), nullptr) << name;
    EXPECT_EQ(io(name)->get_min(), -100) << name;
    EXPECT_EQ(io(name)->get_max(), 100) << name;
  }
  // The dead zone of 100 % holds the axis at its centre.
  pad_state.axis[0] = 30000;
  EXPECT_EQ(io("LX[1]")->update_input(), 0);
}

// Splitting into banks removes the plain name, so "#LX" fails in field 1 after "%LX,2". A range
// given to one bank leaves the other at 0..255.
TEST_F(ConfigCsv, RangeLinesAfterABankLineNameTheBank) {
  const std::string log = load("%LX,2\n#LX,-100,100\n#LX[0],-50,50\n");
  EXPECT_EQ(log, report("#LX,-100,100", 1));
  EXPECT_EQ(io("LX[0]")->get_min(), -50);
  EXPECT_EQ(io("LX[0]")->get_max(), 50);
  EXPECT_EQ(io("LX[1]")->get_min(), 0);
  EXPECT_EQ(io("LX[1]")->get_max(), 255);
}

TEST_F(ConfigCsv, RangeFieldsTakeEffectOneByOne) {
  const std::string log = load(
      "#PWM1,10,200,abc\n"
      "#PWM2,,200\n"
      "#PWM3,+5,100,5V\n"
      "#PWM4,1-2,- 5,50\n");
  // A line is logged once, with its last bad field. In the PWM3 line "+5" is not taken and the
  // minimum stays 0, 100 still becomes the maximum, and "5V" in field 4 sets the number shown.
  EXPECT_EQ(log, report("#PWM1,10,200,abc", 4) + report("#PWM2,,200", 3) + report("#PWM3,+5,100,5V", 4));
  EXPECT_EQ(io("PWM1")->get_min(), 10);
  EXPECT_EQ(io("PWM1")->get_max(), 200);
  // The empty field collapses: 200 is the minimum.
  EXPECT_EQ(io("PWM2")->get_min(), 200);
  EXPECT_EQ(io("PWM2")->get_max(), 255);
  EXPECT_EQ(io("PWM3")->get_min(), 0);
  EXPECT_EQ(io("PWM3")->get_max(), 100);
  // "1-2" converts to 1, "- 5" to 0; the maximum cannot go below the minimum.
  EXPECT_EQ(io("PWM4")->get_min(), 1);
  EXPECT_EQ(io("PWM4")->get_max(), 1);
}

TEST_F(ConfigCsv, BankLines) {
  const std::string log = load("%RU,5\n%PWM1,2\n%RR,0\n%RD\n%RL,3\n%RB,4\n");
  EXPECT_EQ(log, report("%RU,5", 2) + report("%PWM1,2", 1) + report("%RR,0", 2) + report("%RD", 2));
  EXPECT_NE(io("RU"), nullptr);
  EXPECT_NE(io("RR"), nullptr);
  EXPECT_EQ(io("PWM1")->get_bank(), -1);
  // Banked three ways and four, the most: name[0] to name[banks - 1], and the plain name no more.
  for (const auto& [name, banks] : {std::pair{"RL", 3}, std::pair{"RB", 4}}) {
    EXPECT_EQ(find_io(name), -1) << name;
    for (int k = 0; k < banks; ++k) {
      const std::string banked = std::string(name) + "[" + std::to_string(k) + "]";
      ASSERT_NE(io(banked.c_str()), nullptr) << banked;
      EXPECT_EQ(io(banked.c_str())->get_bank(), k) << banked;
    }
  }
  EXPECT_EQ(find_io("RL[3]"), -1);
  EXPECT_EQ(io_object_count, 58);
}

TEST_F(ConfigCsv, ShortNamesKeepEightCharactersWholeNamesAll) {
  write_file("def_game_ctrl.csv", "TRIGGERLEFT,BUTT_,3\n");
  // SetUp() has already built a table, so it is freed and built again to take in the definition
  // file just written.
  free_io_table();
  build_io_table();
  const std::string log = load(
      "#TRIGGERLEFT,0,0\n"  // short: found as TRIGGERL
      "TRIGGERLEFT,PWM1\n"  // whole: not found
      "%TRIGGERL,2\n"
      "#TRIGGERL[1],1,1\n");  // the suffix does not fit in 8 characters
  // The last line is cut to TRIGGERL, a name that no longer exists once the bank line has split
  // it. Both banks therefore keep the maximum of 0 set by the first line.
  EXPECT_EQ(log, report("TRIGGERLEFT,PWM1", 1) + report("#TRIGGERL[1],1,1", 1));
  EXPECT_EQ(io("TRIGGERL[0]")->get_max(), 0);
  EXPECT_EQ(io("TRIGGERL[1]")->get_max(), 0);
}

TEST_F(ConfigCsv, AddressSetting) {
  struct Case {
    const char* line;
    const char* address;  // null: unchanged
    int error;
  };
  const Case cases[] = {
      {"$IP,127.0.0.2", "127.0.0.2", 0},
      {"$IP, 127.0.0.3\t,x", " 127.0.0.3\t", 0},
      {"$IP,localhost", nullptr, 2},
      {"$IP", nullptr, 2},
      {"$IP,127.000.000.004", "127.000.000.004", 0},  // 15 characters fit
      {"$IP,127.000.000.0005", nullptr, 2},           // 16 do not
      {"$IP,127.0.0.2       ", nullptr, 2},           // blanks count
      {"$ip,127.0.0.2", nullptr, 1},
      // Kept as the link converts them: missing numbers fill in, a leading zero reads as octal.
      {"$IP,127.0.337", "127.0.337", 0},        // 127.0.1.81
      {"$IP,127.0.1.0122", "127.0.1.0122", 0},  // 127.0.1.82
      // Refused: the link cannot convert them.
      {"$IP,127.0.1.256", nullptr, 2},
      {"$IP,127.0.1.83.7", nullptr, 2},
      {"$IP,127..1", nullptr, 2},
      {"$IP, \t", nullptr, 2},
      // Converts, but to the value the conversion gives for failure, which the link cannot send to.
      {"$IP,255.255.255.255", nullptr, 2},
  };
  for (const Case& c : cases) {
    set_board_address(default_address.c_str());
    EXPECT_EQ(parse_setting_line(c.line + 1), c.error) << c.line;
    EXPECT_EQ(board_address, std::string(c.address ? c.address : default_address)) << c.line;
  }
  EXPECT_EQ(load("$IP,127.0.0.5\n$IP,board.local\n$IP,127.0.0.256\n"),
            report("$IP,board.local", 2) + report("$IP,127.0.0.256", 2));
  EXPECT_STREQ(board_address, "127.0.0.5");
}

// An address with blanks around it is stored as written, and the conversion the links make
// of it still gives its host.
TEST_F(ConfigCsv, AddressWithBlanksAroundItStillNamesItsHost) {
  const std::string ip = kavo::test::host("config.blanks_around_address");
  EXPECT_EQ(load("$IP, " + ip + "\t\n"), "");
  EXPECT_EQ(std::string(board_address), " " + ip + "\t");
  w32udp link("UDP_C");
  ASSERT_EQ(link.open(board_address, 7070, 10), 0);
  // Room for the 15 characters of the longest dotted address and the terminator.
  char text[16] = {};
  EXPECT_GT(link.get_ip_address(nullptr, 0, text), 0);
  EXPECT_EQ(std::string(text), ip);
  link.close();
}

TEST_F(ConfigCsv, BatterySetting) {
  struct Case {
    const char* line;
    int low;
    int high;
    int error;
  };
  const Case cases[] = {
      {"$BATT,60,80", 60, 80, 0},     {"$BATT,80,60", 80, 75, 3},       {"$BATT,-1,80", 65, 80, 2},
      {"$BATT,170,180", 65, 75, 3},   {"$BATT,75,70", 75, 75, 3},       {"$BATT", 65, 75, 3},
      {"$BATT,159,+160", 159, 75, 3}, {"$BATT, 50 ,\t159", 50, 159, 0}, {"$BATT,,70", 70, 75, 3},
  };
  // The two fields take effect separately. For "80,60" the low value 80 is stored, then 60 is
  // refused for being below it, so the high value stays 75 and the error is 3. An empty field
  // collapses: ",,70" sets the low value to 70 and lacks the high one.
  for (const Case& c : cases) {
    // Every line starts from 65..75, not from the range in force.
    battery_range[0] = 10;
    battery_range[1] = 20;
    EXPECT_EQ(parse_setting_line(c.line + 1), c.error) << c.line;
    EXPECT_EQ(battery_range[0], c.low) << c.line;
    EXPECT_EQ(battery_range[1], c.high) << c.line;
  }
  EXPECT_EQ(req_speed_table[0], 4000);
  EXPECT_EQ(req_speed_table[1], 5000);
}

TEST_F(ConfigCsv, OtherSettingsAreErrorOne) {
  // A value other than the default 65 shows that these refused lines do not reset the range, as a
  // BATT line would.
  battery_range[0] = 66;
  EXPECT_EQ(load("$REQ,1\n$USER,x\n$\n$BATTERY,60,70\n"),
            report("$REQ,1", 1) + report("$USER,x", 1) + report("$", 1) + report("$BATTERY,60,70", 1));
  EXPECT_EQ(battery_range[0], 66);
}

TEST_F(ConfigCsv, LinkLines) {
  const std::string log = load(
      "LX,PWM1\n"
      "LX,PWM2,2,127,d\n"
      "LX,PWM9X,1,127,D\n"
      " RU , PWM3 ,255,0, D\n"
      "ZZ,PWM4,1,0,D\n"
      "RU\n"
      "RR,,PWM5,,3,,,300\n"
      "RD,PWM6,1,5,  \n"
      "RL,PWM7,+5,x,E\n");
  // A bad source or destination (field 1 or 2) adds no rule. A bad or missing later field is
  // logged but the rule is kept with a default: gain 1, home 127, option 'R'. A missing or blank
  // option counts as 'R' without an error. Six of the nine lines therefore give rules.
  EXPECT_EQ(log, report("LX,PWM1", 4) + report("LX,PWM2,2,127,d", 5) + report("LX,PWM9X,1,127,D", 2) +
                     report("ZZ,PWM4,1,0,D", 1) + report("RU", 2) + report("RL,PWM7,+5,x,E", 4));
  struct Rule {
    const char* source;
    const char* destination;
    int gain;
    int home;
    char option;
    int value;  // of the destination after the line
  };
  const Rule rules[] = {
      {"LX", "PWM1", 1, 127, 'R', 127}, {"LX", "PWM2", 2, 127, 'R', 127}, {"RU", "PWM3", 255, 0, 'D', 0},
      {"RR", "PWM5", 3, 300, 'R', 255}, {"RD", "PWM6", 1, 5, 'R', 5},     {"RL", "PWM7", 1, 127, 'E', 127},
  };
  ASSERT_EQ(link_rules.count, 6);
  for (int i = 0; i < 6; ++i) {
    const CtrlLinkRule* r = link_rules.entries[i];
    ASSERT_NE(r, nullptr) << i;
    EXPECT_EQ(r->source, io(rules[i].source)) << i;
    EXPECT_EQ(r->destination, io(rules[i].destination)) << i;
    EXPECT_EQ(r->gain, rules[i].gain) << i;
    EXPECT_EQ(r->home, rules[i].home) << i;
    EXPECT_EQ(r->option, static_cast<uint32_t>(rules[i].option)) << i;
    EXPECT_EQ(r->ramp, 0) << i;
    // Adding a rule moves the destination to its home value, held within the object's range: home
    // 300 is kept in the rule, but PWM5 goes to 255.
    EXPECT_EQ(r->destination->get_value(), rules[i].value) << i;
  }
  EXPECT_EQ(link_rules.entries[6], nullptr);
}

TEST_F(ConfigCsv, RulesBeyondTheSixtyFourthAreDropped) {
  std::string text;
  for (int i = 0; i < LINK_RULE_MAX; ++i) text += "LX,PWM1,1,10,D\n";
  text += "RU,PWM2,1,5,D\n";  // dropped without a log line
  text += "RU,PWM2\n";        // dropped; its field error is still reported
  EXPECT_EQ(load(text), report("RU,PWM2", 4));
  EXPECT_EQ(link_rules.count, LINK_RULE_MAX);
  // A dropped rule must not touch its destination either: PWM2 stays at 127 instead of going to
  // the home value 5.
  EXPECT_EQ(io("PWM2")->get_value(), 127);
}

TEST_F(ConfigCsv, LinesOfEveryKindTogether) {
  const std::string log = load(
      "$IP,127.0.0.9\n"
      "$BATT,60,80\n"
      "#LY,-10,10\n"
      "%LY,2\n"
      "@AI01,Batt,10,20,300,40,300,450\n"
      "@PI01,Motor\n"
      "LY[1],PWM1,1,127,F\n");
  // A meter line has eight fields, as the AI01 line shows, so the short PI01 line is reported with
  // 8. Its meter is still added, which makes the count 2.
  EXPECT_EQ(log, report("@PI01,Motor", 8));
  EXPECT_STREQ(board_address, "127.0.0.9");
  EXPECT_EQ(battery_range[0], 60);
  EXPECT_EQ(meters.count, 2);
  EXPECT_EQ(meters.entries[1]->digital, 1);
  ASSERT_EQ(link_rules.count, 1);
  EXPECT_EQ(link_rules.entries[0]->source, io("LY[1]"));
  EXPECT_EQ(io("LY[1]")->get_min(), -10);
}

// The worked example of docs/config.md, the file the demo runs with, as it is in the tree: it
// loads without a report, and it shows every kind of line.
TEST_F(ConfigCsv, TheDocumentedExampleLoadsWithoutAReport) {
  const std::string example = read_file(KAVO_CONFIG_EXAMPLE);
  ASSERT_NE(example, "<missing>");
  EXPECT_EQ(load(example), "");
  EXPECT_STREQ(board_address, "127.0.0.1");
  EXPECT_EQ(battery_range[0], 100);
  EXPECT_EQ(battery_range[1], 150);
  EXPECT_EQ(io("MODE")->get_max(), 1);  // a range line
  EXPECT_EQ(find_io("RX"), -1);         // a bank line
  ASSERT_NE(io("RX[1]"), nullptr);
  EXPECT_EQ(meters.count, 6);  // meter lines
  EXPECT_EQ(meters.entries[4]->digital, 1);
  ASSERT_EQ(link_rules.count, 13);  // link lines
  EXPECT_EQ(link_rules.entries[0]->option, 'C');
  EXPECT_EQ(link_rules.entries[0]->destination, io("MODE"));
}

// Null means that the whole token is acceptable, which includes an empty one. Blanks and tabs
// belong to the integer set, so fields such as " 50 " pass, while the address set has no minus
// sign.
TEST(CheckTokenChars, GivesTheFirstCharacterOutsideTheSet) {
  const char* token = "12a4";
  EXPECT_EQ(check_token_chars(token, INTEGER_CHARS), token + 2);
  EXPECT_EQ(check_token_chars("-1 2\t", INTEGER_CHARS), nullptr);
  EXPECT_EQ(check_token_chars("", INTEGER_CHARS), nullptr);
  const char* address = "1.2.3.-4";
  EXPECT_EQ(check_token_chars(address, ADDRESS_CHARS), address + 6);
}

// Case, a trailing blank and a shortened word all prevent a match. REQ and USER are found here,
// yet their lines in a file still end in error 1.
TEST(LookupSettingKeyword, ExactWordsOnly) {
  EXPECT_EQ(lookup_setting_keyword("IP"), 0);
  EXPECT_EQ(lookup_setting_keyword("REQ"), 1);
  EXPECT_EQ(lookup_setting_keyword("USER"), 2);
  EXPECT_EQ(lookup_setting_keyword("BATT"), 3);
  for (const char* w : {"ip", "IP ", "", "BAT"}) EXPECT_EQ(lookup_setting_keyword(w), -1) << w;
}

}  // namespace
