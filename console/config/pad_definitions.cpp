#include "pad_definitions.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/range_utils.h"
#include "common/text_file.h"

namespace {

constexpr IoDefinition terminator = {"", -1, IO_KIND_END, -1};

constexpr IoDefinition pad(const char* name, uint8_t kind, int16_t index) {
  IoDefinition d = {"", -1, kind, index};
  for (int i = 0; name[i] != '\0' && i < 11; ++i) d.name[i] = name[i];
  return d;
}

// Pieces of a line are read at most this many characters at a time (and the zero).
constexpr int LINE_BUFFER = 255;
constexpr int NAME_CHARS = 8;

bool is_blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The first blank-delimited word of field: its start and length.
const char* first_word(const char* field, size_t* length) {
  while (*field != '\0' && is_blank(*field)) ++field;
  size_t n = 0;
  while (field[n] != '\0' && !is_blank(field[n])) ++n;
  *length = n;
  return field;
}

// The next field of a line whose fields are split at commas and newlines, with runs of them
// counting as one; null when there is none.
char* next_field(char** cursor) {
  char* p = *cursor;
  while (*p == ',' || *p == '\n') ++p;
  if (*p == '\0') {
    *cursor = p;
    return nullptr;
  }
  char* field = p;
  while (*p != '\0' && *p != ',' && *p != '\n') ++p;
  if (*p != '\0') *p++ = '\0';
  *cursor = p;
  return field;
}

void use_built_in_table() {
  std::memcpy(pad_definitions, default_pad_definitions, sizeof(default_pad_definitions));
  pad_definition_count = DEFAULT_PAD_DEFINITION_COUNT;
}

}  // namespace

const IoDefinition default_pad_definitions[DEFAULT_PAD_DEFINITION_COUNT] = {
    pad("LX", IO_KIND_AXIS, 0),  pad("LY", IO_KIND_AXIS, 1), pad("RX", IO_KIND_AXIS, 2),
    pad("RY", IO_KIND_AXIS, 5),  pad("RU", IO_KIND_BUTT, 0), pad("RR", IO_KIND_BUTT, 1),
    pad("RD", IO_KIND_BUTT, 2),  pad("RL", IO_KIND_BUTT, 3), pad("L2", IO_KIND_BUTT, 4),
    pad("R2", IO_KIND_BUTT, 5),  pad("L1", IO_KIND_BUTT, 6), pad("R1", IO_KIND_BUTT, 7),
    pad("ST", IO_KIND_BUTT, 8),  pad("SE", IO_KIND_BUTT, 9), pad("LB", IO_KIND_BUTT, 10),
    pad("RB", IO_KIND_BUTT, 11), pad("LU", IO_KIND_POV, 0),  pad("LR", IO_KIND_POV, 1),
    pad("LD", IO_KIND_POV, 2),   pad("LL", IO_KIND_POV, 3),  terminator,
};

IoDefinition pad_definitions[PAD_DEFINITION_MAX + 1] = {};
int pad_definition_count = 0;

int lookup_kind_keyword(const char* text) {
  if (text == nullptr) return -1;
  for (const IoKindInfo& k : io_kind_table) {
    if (k.keyword != nullptr && std::strcmp(text, k.keyword) == 0) return k.code;
  }
  return -1;
}

int parse_pad_definition_line(char* line) {
  char* cursor = line;
  char* name_field = next_field(&cursor);
  char* kind_field = next_field(&cursor);
  char* index_field = next_field(&cursor);
  if (name_field == nullptr || kind_field == nullptr || index_field == nullptr) return 0;

  size_t name_length = 0;
  const char* name = first_word(name_field, &name_length);
  if (name_length == 0) return 0;
  if (name_length > NAME_CHARS) name_length = NAME_CHARS;

  size_t keyword_length = 0;
  const char* keyword = first_word(kind_field, &keyword_length);
  char keyword_text[8] = {};
  if (keyword_length >= sizeof(keyword_text)) return 0;  // longer than any keyword
  std::memcpy(keyword_text, keyword, keyword_length);
  const int kind = lookup_kind_keyword(keyword_text);
  if (kind < 0) return 0;

  const long index = std::strtol(index_field, nullptr, 10);
  if (index < 0 || index > find_io_kind(kind)->index_max) return 0;

  if (pad_definition_count < PAD_DEFINITION_MAX) {
    IoDefinition& d = pad_definitions[pad_definition_count++];
    d = terminator;
    std::memcpy(d.name, name, name_length);
    d.kind = static_cast<uint8_t>(kind);
    d.index = static_cast<int16_t>(index);
  }
  return 1;
}

int read_pad_definitions(const char* path) {
  pad_definition_count = 0;
  std::FILE* file = open_text_file(path);
  if (file == nullptr) {
    use_built_in_table();
    return -1;
  }
  char line[LINE_BUFFER];
  int valid = 0;
  while (read_text_piece(line, sizeof(line), file) != nullptr) {
    cut_at(line, "\n");
    cut_at(line, "//");
    // Counting stops once the file is known to hold too many lines.
    if (valid <= PAD_DEFINITION_MAX) valid += parse_pad_definition_line(line);
  }
  std::fclose(file);
  if (valid == 0 || valid > PAD_DEFINITION_MAX) {
    use_built_in_table();
  } else {
    pad_definitions[pad_definition_count++] = terminator;
  }
  return 0;
}
