// Helpers shared by the fuzz targets.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace fuzz {

// A failed check is a finding: print it and abort, so libFuzzer keeps the input.
#define FUZZ_CHECK(cond)                                                            \
  do {                                                                              \
    if (!(cond)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                 \
    }                                                                               \
  } while (0)

// A private temporary directory for the input files, created once per process and removed at
// its exit. The working
// directory stays as it is (libFuzzer reads relative corpus paths from it later): readers that
// report into files write them there.
inline const std::string& work_dir() {
  static const std::string dir = [] {
    // Memory-backed where there is such a place: every input is written out.
    char tmpl[] = "/dev/shm/kavo_fuzz_XXXXXX";
    if (access("/dev/shm", W_OK) != 0) std::memcpy(tmpl, "/tmp/kavo_fuzz_XXXXXX", sizeof(tmpl));
    const char* d = mkdtemp(tmpl);
    if (d == nullptr) std::abort();
    static char made[sizeof(tmpl)];
    std::memcpy(made, d, sizeof(made));
    std::atexit([] { std::filesystem::remove_all(made); });
    return std::string(d);
  }();
  return dir;
}

// Writes size bytes to name in the work directory; the file's path.
inline std::string write_file(const char* name, const uint8_t* data, size_t size) {
  std::string path = work_dir() + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (size != 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
  return path;
}

}  // namespace fuzz
