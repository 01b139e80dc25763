// Field rules shared by every line kind of config.csv: fields split at commas with empty ones
// skipped, names read as their first blank-delimited word, numbers checked against a set of
// allowed characters before they are converted.
//
// User-interface thread only.
#pragma once

// Allowed characters of the number fields.
constexpr const char* INTEGER_CHARS = "-0123456789 \t";
constexpr const char* ADDRESS_CHARS = ".0123456789 \t";
constexpr const char* BATTERY_CHARS = "0123456789 \t";

// Characters of a name read short: its first word cut to 8.
constexpr int SHORT_NAME_CHARS = 8;

// Null when every character of token belongs to allowed, otherwise the first one that does not.
const char* check_token_chars(const char* token, const char* allowed);

// The fields of one line, split in a copy of it.
class ConfigFields {
 public:
  static constexpr int kMaxFields = 16;
  static constexpr int kLineChars = 255;

  // Splits text at commas and newlines; runs of separators count as one, so an empty field is
  // skipped and the fields behind it move up. Fields past kMaxFields are dropped.
  explicit ConfigFields(const char* text);
  ConfigFields(const ConfigFields&) = delete;  // fields point into its own copy
  ConfigFields& operator=(const ConfigFields&) = delete;

  int count() const { return count_; }
  // Field n, 1-based; null when the line has fewer fields.
  const char* field(int n) const;

  // The field's first blank-delimited word, at most 8 characters (out holds 9); false and an
  // empty word when the field is missing.
  bool short_name(int n, char (&out)[SHORT_NAME_CHARS + 1]) const;
  // The field's whole first blank-delimited word (out holds kLineChars); false when missing.
  bool whole_name(int n, char (&out)[kLineChars]) const;
  // True and the decimal value when the field is present and every character is in allowed.
  bool number(int n, const char* allowed, int& value) const;

 private:
  char work_[kLineChars];
  const char* fields_[kMaxFields];
  int count_ = 0;
};
