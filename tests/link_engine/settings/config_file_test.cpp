#include "config_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

void write_file(const char* name, const std::string& text) { std::ofstream(name, std::ios::binary) << text; }

std::string read_file(const char* name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool exists(const char* name) {
  std::ifstream in(name);
  return in.good();
}

// "番目の引数" in CP932.
const std::string kArg = "\x94\xD4\x96\xDA\x82\xCC\x88\xF8\x90\x94";

std::string report(const std::string& line, int n) {
  return "[ " + line + " ] --> " + std::to_string(n) + kArg + " error \n";
}

class ConfigFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ConfigFile::ResetForTest(); }
  int read(const std::string& text) {
    write_file("config.txt", text);
    ConfigFile cfg;
    return cfg.Read("config.txt");
  }
};

TEST_F(ConfigFileTest, MaskLines) {
  struct Case {
    const char* text;
    int32_t mask;
  };
  const Case cases[] = {
      {"$MASK,1\n", 1},
      {"$MASK,0\n", 0},
      {"$MASK, 1F // comment\n", 0x1F},
      {"$MASK X,3\n", 3},
      {"$MASK,,5\n", 5},
      {"$MASK,2\n$MASK,7\n", 7},
      {"$MASK,0x10\n", 0x10},
      {" $MASK,4\n", 0},  // a blank before the '$': skipped
      {"MASK,4\n", 0},
      {"\xEF\xBB\xBF$MASK,2\n", 2},  // a UTF-8 byte-order mark before the first line: skipped
  };
  for (const auto& c : cases) {
    ConfigFile::ResetForTest();
    EXPECT_EQ(read(c.text), 0) << c.text;
    EXPECT_EQ(ConfigFile::log_mask(), c.mask) << c.text;
    EXPECT_FALSE(exists("err_log.txt")) << c.text;
  }
}

TEST_F(ConfigFileTest, RejectedLinesAreReportedInCp932) {
  ASSERT_EQ(read("$MASK,3\n$MASK\n$MASK,\n$mask,1\n$\n$MASK,9 // later wins\n"), 0);
  EXPECT_EQ(ConfigFile::log_mask(), 9);
  EXPECT_EQ(read_file("err_log.txt"),
            report("$MASK", 2) + report("$MASK,", 2) + report("$mask,1", 1) + report("$", 1));
}

TEST_F(ConfigFileTest, ReportKeepsTheTextBeforeTheComment) {
  ASSERT_EQ(read("$MASK // none\n"), 0);
  EXPECT_EQ(read_file("err_log.txt"), report("$MASK ", 2));
}

TEST_F(ConfigFileTest, ErrLogEmptiedOnlyWhenALineIsRejected) {
  write_file("err_log.txt", "earlier reports\n");
  ASSERT_EQ(read("$MASK,1\n"), 0);
  EXPECT_EQ(read_file("err_log.txt"), "earlier reports\n");
  ASSERT_EQ(read("$PATH\n"), 0);  // last line rejected: the file is closed with that one report
  EXPECT_EQ(read_file("err_log.txt"), report("$PATH", 2));
}

TEST_F(ConfigFileTest, PathSetting) {
  ASSERT_EQ(read("$PATH, C:\\data\n"), 0);
  EXPECT_STREQ(ConfigFile::path_setting(), " C:\\data");
  EXPECT_EQ(ConfigFile::log_mask(), 0);
}

TEST_F(ConfigFileTest, MissingFileChangesNothing) {
  ASSERT_EQ(read("$MASK,5\n"), 0);
  std::remove("config.txt");
  ConfigFile cfg;
  EXPECT_EQ(cfg.Read("config.txt"), -1);
  EXPECT_EQ(ConfigFile::log_mask(), 5);
  EXPECT_FALSE(exists("err_log.txt"));
}

TEST_F(ConfigFileTest, LongLinesAreReadInPiecesOf254) {
  // 254 characters of a comment-free line, then "$MASK,6" continues as a piece of its own.
  std::string first(254, 'x');
  ASSERT_EQ(read(first + "$MASK,6\n"), 0);
  EXPECT_EQ(ConfigFile::log_mask(), 6);
  // A 300-character PATH value is cut by the piece, never past the setting.
  ConfigFile::ResetForTest();
  std::string line = "$PATH," + std::string(300, 'p') + "\n";
  ASSERT_EQ(read(line), 0);
  EXPECT_EQ(std::string(ConfigFile::path_setting()), std::string(254 - 6, 'p'));
}

// Files written with CR LF line ends read as a text-mode read gives them: the CR before the
// newline is no part of the line, so it neither fills an empty value nor shows in a report.
TEST_F(ConfigFileTest, CrLfLineEndsReadAsNewlines) {
  ASSERT_EQ(read("$MASK,3\r\n$MASK,\r\n$PATH,C:\\data\r\n$MASK\r\n"), 0);
  EXPECT_EQ(ConfigFile::log_mask(), 3);
  EXPECT_STREQ(ConfigFile::path_setting(), "C:\\data");
  EXPECT_EQ(read_file("err_log.txt"), report("$MASK,", 2) + report("$MASK", 2));
  // A CR inside a line is the line's own.
  ASSERT_EQ(read("$PATH,a\rb\r\n"), 0);
  EXPECT_STREQ(ConfigFile::path_setting(), "a\rb");
  // A CR LF end whose CR is the 254th character, the last of a piece, is still no part of it.
  const std::string value(253 - 6, 'p');
  ASSERT_EQ(read("$PATH," + value + "\r\n$MASK,5\r\n"), 0);
  EXPECT_EQ(std::string(ConfigFile::path_setting()), value);
  EXPECT_EQ(ConfigFile::log_mask(), 5);
}

TEST_F(ConfigFileTest, ValueWithoutHexDigitsKeepsTheMask) {
  ASSERT_EQ(read("$MASK,4\n$MASK,zz\n"), 0);
  EXPECT_EQ(ConfigFile::log_mask(), 4);
  EXPECT_FALSE(exists("err_log.txt"));
}

}  // namespace
