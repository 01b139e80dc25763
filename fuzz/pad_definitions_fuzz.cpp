// The reader of def_game_ctrl.csv, on a file in a temporary directory. The table in force
// afterwards must be a terminated list of at most 57 axis, button and hat definitions.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "pad_definitions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::write_file("def_game_ctrl.csv", data, size);
  FUZZ_CHECK(read_pad_definitions(path.c_str()) == 0);

  FUZZ_CHECK(pad_definition_count >= 2 && pad_definition_count <= PAD_DEFINITION_MAX + 1);
  for (int i = 0; i < pad_definition_count - 1; ++i) {
    const IoDefinition& d = pad_definitions[i];
    FUZZ_CHECK(d.kind == IO_KIND_AXIS || d.kind == IO_KIND_BUTT || d.kind == IO_KIND_POV);
    FUZZ_CHECK(std::memchr(d.name, '\0', sizeof(d.name)) != nullptr);
  }
  FUZZ_CHECK(pad_definitions[pad_definition_count - 1].kind == IO_KIND_END);
  return 0;
}
