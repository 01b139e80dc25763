// The reader of the link settings file config.txt, on a file in a temporary directory; each line
// is also parsed on its own, as the reader parses the text after its '$'.
#include <cstdint>
#include <cstring>
#include <string>

#include "config_file.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ConfigFile::ResetForTest();
  const std::string path = fuzz::write_file("config.txt", data, size);
  {
    ConfigFile reader;
    FUZZ_CHECK(reader.Read(path.c_str()) == 0);
  }
  FUZZ_CHECK(std::strlen(ConfigFile::path_setting()) < 256);

  // Any text straight to the line parser, however long.
  std::string text(reinterpret_cast<const char*>(data), size);
  text = text.substr(0, text.find('\0'));
  ConfigFile line;
  const int r = line.ParseLine(text.c_str());
  FUZZ_CHECK(r >= 0 && r <= 2);
  FUZZ_CHECK(std::strlen(ConfigFile::path_setting()) < 256);
  return 0;
}
