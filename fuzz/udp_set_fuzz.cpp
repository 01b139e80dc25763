// The reader of UDP_set.txt (the serial relay's settings), from the working directory, which
// scripts/fuzz.sh makes a temporary one. Only the settings are read: nothing is opened.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "fuzz_support.h"
#include "serial_relay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The reader takes the file from the working directory.
  FILE* f = std::fopen("UDP_set.txt", "wb");
  FUZZ_CHECK(f != nullptr);
  if (size != 0) FUZZ_CHECK(std::fwrite(data, 1, size, f) == size);
  std::fclose(f);

  const RelaySettings before = relay_settings;
  const int r = load_relay_settings();
  FUZZ_CHECK(r == 0 || r == -1);
  if (r == 0) {
    FUZZ_CHECK(std::memchr(relay_settings.device, '\0', sizeof(relay_settings.device)) != nullptr);
  } else {
    FUZZ_CHECK(std::memcmp(&before, &relay_settings, sizeof(before)) == 0);
  }
  return 0;
}
