/*
 * Reads settings lines and stores their values in variables shared by the whole process, so the
 * values outlive the ConfigFile object that read them. Read passes the text after a leading '$' to
 * ParseLine, where Split cuts it into fields and picks the handler. The handlers take their value
 * from the fields Split left in the object, so Split must run first. No lock guards the shared
 * values.
 */
#include "config_file.h"

#include <cstdio>
#include <cstring>

#include "common/text_file.h"

namespace {

constexpr int kKeywordChars = 16;

int32_t g_log_mask = 0;
char g_path[256] = "";

// "[ %s ] --> %d番目の引数 error \n" with the Japanese text in CP932.
constexpr const char* kReportFormat =
    "[ %s ] --> %d"
    "\x94\xD4\x96\xDA\x82\xCC\x88\xF8\x90\x94"
    " error \n";

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The keyword is the first word of the first field, at most 16 characters, compared
// case-sensitively: 0 PATH, 1 MASK, -1 otherwise.
int keyword_index(const char* first_field) {
  const char* p = first_field;
  while (is_blank(*p)) ++p;
  char word[kKeywordChars + 1];
  int n = 0;
  // Stopping at 16 characters leaves room for the terminator; a longer word is cut and matches
  // neither keyword.
  while (p[n] != '\0' && !is_blank(p[n]) && n < kKeywordChars) {
    word[n] = p[n];
    ++n;
  }
  word[n] = '\0';
  if (std::strcmp(word, "PATH") == 0) return 0;
  if (std::strcmp(word, "MASK") == 0) return 1;
  return -1;
}

}  // namespace

int ConfigFile::Split(const char* text) {
  std::strncpy(work_, text, sizeof(work_) - 1);
  work_[sizeof(work_) - 1] = '\0';
  field_count_ = 0;
  char* p = work_;
  // Fields end at commas and newlines; empty fields are skipped.
  while (*p != '\0' && field_count_ < kMaxFields) {
    char* start = p;
    while (*p != '\0' && *p != ',' && *p != '\n') ++p;
    // Noted before the separator is overwritten, as afterwards it looks like the end of the text.
    bool more = *p != '\0';
    *p = '\0';
    // Skipped empty fields shift later ones down: "PATH,,x" gives PATH and x, so SetPath stores x.
    // Blanks are kept.
    if (*start != '\0') field_[field_count_++] = start;
    if (!more) break;
    ++p;
  }
  return field_count_ > 0 ? keyword_index(field_[0]) : -1;
}

int ConfigFile::SetPath() {
  if (field_count_ < 2) return 2;
  std::strncpy(g_path, field_[1], sizeof(g_path) - 1);
  g_path[sizeof(g_path) - 1] = '\0';
  return 0;
}

int ConfigFile::SetMask() {
  if (field_count_ < 2) return 2;
  // Parsed as hexadecimal: "1F" stores 31.
  unsigned int mask = 0;
  // A value that begins with no hexadecimal number leaves the mask as it was.
  if (std::sscanf(field_[1], "%X", &mask) == 1) g_log_mask = static_cast<int32_t>(mask);
  return 0;
}

int ConfigFile::ParseLine(const char* text) {
  switch (Split(text)) {
    case 0:
      return SetPath();
    case 1:
      return SetMask();
    default:
      return 1;
  }
}

int ConfigFile::Read(const char* path) {
  FILE* in = open_text_file(path);
  if (in == nullptr) return -1;
  FILE* err_log = nullptr;
  bool err_log_tried = false;
  char piece[kPieceChars + 1];
  while (read_text_piece(piece, sizeof(piece), in) != nullptr) {
    if (char* nl = std::strstr(piece, "\n")) *nl = '\0';
    if (char* comment = std::strstr(piece, "//")) *comment = '\0';
    if (piece[0] != '$') continue;
    int result = ParseLine(piece + 1);
    if (result == 0) continue;
    // The flag, not the pointer, is tested, so a failed open is not retried for each rejected
    // line.
    if (!err_log_tried) {
      err_log_tried = true;
      err_log = std::fopen("err_log.txt", "w");
    }
    if (err_log != nullptr) std::fprintf(err_log, kReportFormat, piece, result);
  }
  if (err_log != nullptr) std::fclose(err_log);
  std::fclose(in);
  return 0;
}

int32_t ConfigFile::log_mask() { return g_log_mask; }

const char* ConfigFile::path_setting() { return g_path; }

void ConfigFile::ResetForTest() {
  g_log_mask = 0;
  g_path[0] = '\0';
}
