#include "common/text_file.h"

namespace {

constexpr unsigned char kByteOrderMark[] = {0xEF, 0xBB, 0xBF};

}  // namespace

std::FILE* open_text_file(const char* path) {
  std::FILE* file = path != nullptr ? std::fopen(path, "r") : nullptr;
  if (file == nullptr) return nullptr;
  unsigned char head[sizeof(kByteOrderMark)];
  const size_t n = std::fread(head, 1, sizeof(head), file);
  bool mark = n == sizeof(head);
  for (size_t i = 0; mark && i < n; ++i) mark = head[i] == kByteOrderMark[i];
  // Anything else is read from the first byte again.
  if (!mark && std::fseek(file, 0, SEEK_SET) != 0) {
    std::fclose(file);
    return nullptr;
  }
  return file;
}

char* read_text_piece(char* buffer, int size, std::FILE* file) {
  if (size <= 0) return nullptr;
  int n = 0;
  while (n < size - 1) {
    int c = std::getc(file);
    if (c == EOF) break;
    if (c == '\r') {
      const int next = std::getc(file);
      if (next == '\n') {
        c = '\n';
      } else if (next != EOF) {
        std::ungetc(next, file);
      }
    }
    buffer[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  buffer[n] = '\0';
  return n > 0 ? buffer : nullptr;
}
