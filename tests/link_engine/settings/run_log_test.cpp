/*
 * Checks the run log's line formats with a fixed time, then its life on disk. Open and Close count
 * users of one shared log: the first Open with a nonzero mask writes the start line, and the Close
 * of the last user writes the end line. The file tests use log_file.txt in the working directory,
 * and earlier text in it is kept.
 */
#include "run_log.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string read_file(const char* name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

int count_of(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

std::tm sample_time() {
  std::tm t{};
  t.tm_year = 126;  // 2026
  // Months count from 0, so 11 is December.
  t.tm_mon = 11;
  t.tm_mday = 1;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 7;
  return t;
}

TEST(RunLog, LineFormats) {
  char line[160];
  RunLog::FormatStart(line, sizeof(line), sample_time(), 0);
  EXPECT_STREQ(line, "09:05:07<    0> Log start *** 12/01/26 09:05:07 ***\n");
  // 125400 ms are 125 whole seconds, 2m 5s; the rest is cut, not rounded, as 59999 ms giving 59s
  // shows. The field is five wide and grows for longer numbers.
  RunLog::FormatEnd(line, sizeof(line), sample_time(), 125400);
  EXPECT_STREQ(line, "09:05:07<125400> Log end ======== 12/01/26 09:05:07 [2m 5s] =====\n");
  RunLog::FormatEnd(line, sizeof(line), sample_time(), 59999);
  EXPECT_STREQ(line, "09:05:07<59999> Log end ======== 12/01/26 09:05:07 [0m 59s] =====\n");
}

TEST(RunLog, MaskZeroTouchesNothing) {
  RunLog::Open(0);
  EXPECT_EQ(RunLog::users(), 0);
  RunLog::Close();
  std::ifstream in("log_file.txt");
  EXPECT_FALSE(in.good());
}

TEST(RunLog, UsersShareOneLog) {
  { std::ofstream("log_file.txt") << "earlier run\n"; }
  RunLog::Open(1);
  RunLog::Open(0);  // counts as a user of the existing log
  EXPECT_EQ(RunLog::users(), 2);
  RunLog::Close();
  std::string mid = read_file("log_file.txt");
  EXPECT_EQ(count_of(mid, "Log start"), 1);
  EXPECT_EQ(count_of(mid, "Log end"), 0);
  RunLog::Close();
  std::string text = read_file("log_file.txt");
  EXPECT_EQ(text.rfind("earlier run\n", 0), 0u);
  EXPECT_EQ(count_of(text, "Log start"), 1);
  EXPECT_EQ(count_of(text, "Log end"), 1);
  EXPECT_NE(text.find("[0m 0s] =====\n"), std::string::npos);
  EXPECT_EQ(RunLog::users(), 0);
  RunLog::Close();  // no log: nothing happens
  RunLog::Open(1);  // a new log starts with a new start line
  RunLog::Close();
  EXPECT_EQ(count_of(read_file("log_file.txt"), "Log start"), 2);
}

}  // namespace
