// Reader of the link settings file config.txt.
//
// Sets two process-wide values of the library: the log mask (which decides whether the run log
// is written) and the path setting (stored, read by nothing). Rejected lines are reported in
// err_log.txt, which is opened for writing at the first rejected line of a reading.
#pragma once

#include <cstdint>

class ConfigFile {
 public:
  ConfigFile() = default;
  ConfigFile(const ConfigFile&) = delete;  // fields point into its own line buffer
  ConfigFile& operator=(const ConfigFile&) = delete;

  // Reads the file; -1 when it cannot be opened (nothing changes, nothing reported), else 0.
  int Read(const char* path);

  // One line's result (text after the '$'): 0 accepted, 1 no field or unknown keyword,
  // 2 known keyword without a first value.
  int ParseLine(const char* text);

  // Splits the fields and looks the keyword up: 0 PATH, 1 MASK, -1 otherwise.
  int Split(const char* text);

  // Keyword handlers: 2 when the first value is missing or empty, else the value is stored and 0.
  int SetPath();
  int SetMask();

  // The process-wide values.
  static int32_t log_mask();
  static const char* path_setting();
  static void ResetForTest();  // the values of a freshly loaded library

 private:
  static constexpr int kPieceChars = 254;  // a longer line is read as several pieces
  static constexpr int kMaxFields = 64;

  char work_[kPieceChars + 2] = {};
  const char* field_[kMaxFields] = {};
  int field_count_ = 0;
};
