// A program that opens the link with the video relay and returns from main without VLNK_close.
//
// Usage: video_relay_exit_child <board address>. Prints "relay open" once port 9877 is held and
// then returns 0; returns 3 when the relay did not open within 10 s.
#include <unistd.h>

#include <cstdio>

#include "VLNK3.h"

namespace {

// Whether a UDP socket of this process's network holds local port 9877 (looked up without
// binding, so the relay's own bind is never disturbed).
bool relay_port_held() {
  std::FILE* f = std::fopen("/proc/self/net/udp", "r");
  if (f == nullptr) return false;
  char line[512];
  bool held = false;
  while (!held && std::fgets(line, sizeof(line), f) != nullptr) {
    unsigned address = 0, port = 0;
    held = std::sscanf(line, " %*d: %8X:%4X", &address, &port) == 2 && port == 9877;
  }
  std::fclose(f);
  return held;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  VLNK_init_ex(argv[1], nullptr, 0x13);
  for (int i = 0; i < 1000; ++i) {
    if (relay_port_held()) {
      std::puts("relay open");
      std::fflush(stdout);
      return 0;
    }
    usleep(10000);
  }
  return 3;
}
