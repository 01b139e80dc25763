// Run log: log_file.txt records when the link engine was in use.
//
// At most one log per process. The first open with a non-zero mask creates it and appends the
// start line; every open while it exists adds a user; the close that removes the last user
// appends the end line. Open and Close run on the caller's thread, one at a time, without a lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>

class RunLog {
 public:
  static void Open(int mask);
  static void Close();

  // The user count of the current log (0 without one).
  static int users();

  // The two lines, formatted from a local time and the milliseconds since the log's start.
  static void FormatStart(char* out, size_t size, const std::tm& local, int elapsed_ms);
  static void FormatEnd(char* out, size_t size, const std::tm& local, int elapsed_ms);

  RunLog(const RunLog&) = delete;  // owns the open file
  RunLog& operator=(const RunLog&) = delete;

 private:
  RunLog();
  void WriteEnd();

  std::FILE* file_ = nullptr;
  uint32_t start_time_ = 0;
};
