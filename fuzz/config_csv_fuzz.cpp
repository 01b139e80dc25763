// The reader of config.csv, on a file in a temporary directory, with the IO object table, the
// link rules and the meters behind it as at start-up; the rules it made then run a few ticks.
#include <cstdint>
#include <cstring>
#include <string>

#include "config_csv.h"
#include "fuzz_support.h"
#include "io_table.h"
#include "link_rules.h"
#include "meters.h"
#include "shared_state.h"

namespace {

char g_default_address[BOARD_ADDRESS_SIZE];
int32_t g_default_battery[2];

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::memcpy(g_default_address, board_address, sizeof(g_default_address));
  g_default_battery[0] = battery_range[0];
  g_default_battery[1] = battery_range[1];
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The settings of a freshly started program.
  std::memcpy(board_address, g_default_address, sizeof(g_default_address));
  battery_range[0] = g_default_battery[0];
  battery_range[1] = g_default_battery[1];
  FUZZ_CHECK(build_io_table() >= 0);
  clear_links();
  clear_meters();

  const std::string path = fuzz::write_file("config.csv", data, size);
  FUZZ_CHECK(load_config(path.c_str()) == 0);

  FUZZ_CHECK(std::memchr(board_address, '\0', BOARD_ADDRESS_SIZE) != nullptr);
  FUZZ_CHECK(io_object_count >= 0 && io_object_count <= IO_OBJECT_SLOTS);
  FUZZ_CHECK(link_rules.count >= 0 && link_rules.count <= LINK_RULE_MAX);
  FUZZ_CHECK(meters.count >= 0 && meters.count <= METER_MAX);
  for (int i = 0; i < link_rules.count; ++i) FUZZ_CHECK(link_rules.entries[i] != nullptr);
  for (int tick = 0; tick < 3; ++tick) run_links();

  free_links();
  free_meters();
  free_io_table();
  return 0;
}
