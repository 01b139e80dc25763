#include "config_fields.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Copies the first blank-delimited word of text into out (size chars), cut to size - 1.
void first_word(const char* text, char* out, int size) {
  while (is_blank(*text)) ++text;
  int n = 0;
  while (text[n] != '\0' && !is_blank(text[n]) && n < size - 1) {
    out[n] = text[n];
    ++n;
  }
  out[n] = '\0';
}

}  // namespace

const char* check_token_chars(const char* token, const char* allowed) {
  for (const char* p = token; *p != '\0'; ++p) {
    if (std::strchr(allowed, *p) == nullptr) return p;
  }
  return nullptr;
}

ConfigFields::ConfigFields(const char* text) {
  std::strncpy(work_, text != nullptr ? text : "", sizeof(work_) - 1);
  work_[sizeof(work_) - 1] = '\0';
  char* p = work_;
  while (*p != '\0' && count_ < kMaxFields) {
    char* start = p;
    while (*p != '\0' && *p != ',' && *p != '\n') ++p;
    const bool more = *p != '\0';
    *p = '\0';
    if (*start != '\0') fields_[count_++] = start;
    if (!more) break;
    ++p;
  }
}

const char* ConfigFields::field(int n) const { return n >= 1 && n <= count_ ? fields_[n - 1] : nullptr; }

bool ConfigFields::short_name(int n, char (&out)[SHORT_NAME_CHARS + 1]) const {
  out[0] = '\0';
  const char* f = field(n);
  if (f == nullptr) return false;
  first_word(f, out, sizeof(out));
  return true;
}

bool ConfigFields::whole_name(int n, char (&out)[kLineChars]) const {
  out[0] = '\0';
  const char* f = field(n);
  if (f == nullptr) return false;
  first_word(f, out, sizeof(out));
  return true;
}

// Converted as a decimal integer from leading blanks and an optional sign up to the first other
// character; a value beyond the int range saturates.
bool ConfigFields::number(int n, const char* allowed, int& value) const {
  const char* f = field(n);
  if (f == nullptr || check_token_chars(f, allowed) != nullptr) return false;
  const long v = std::strtol(f, nullptr, 10);
  if (v < INT_MIN) {
    value = INT_MIN;
  } else if (v > INT_MAX) {
    value = INT_MAX;
  } else {
    value = static_cast<int>(v);
  }
  return true;
}
