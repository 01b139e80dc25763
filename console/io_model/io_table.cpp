/*
 * Builds, owns and looks up the console's input and output objects. Every object sits in
 * io_objects, which owns it, while input_map and output_map hold only slot numbers, with -1 for
 * none. build_io_table must run first; make_bank_clone can then add per-bank variants of inputs.
 * Each tick's update_inputs and apply_outputs walk the maps by row, and the input side picks the
 * object that serves current_bank.
 */
#include "io_table.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "common/range_utils.h"
#include "io_inputs.h"
#include "io_outputs.h"

namespace {

constexpr IoDefinition out(const char* name, uint8_t kind, int16_t index) {
  IoDefinition d = {"", -1, kind, index};
  // At most 11 characters are copied; the bank stays -1, meaning no bank.
  for (int i = 0; name[i] != '\0' && i < 11; ++i) d.name[i] = name[i];
  return d;
}

// Counts the closing zero, so find_io accepts at most 31 characters.
constexpr int NAME_TEXT_MAX = 32;

IO_ctrl* make_object(int kind) {
  // A failed allocation gives null just as an unknown kind does, and place_object turns both into
  // -1.
  switch (kind) {
    case IO_KIND_AXIS:
      return new (std::nothrow) AXIS_ctrl;
    case IO_KIND_BUTT:
      return new (std::nothrow) BUTT_ctrl;
    case IO_KIND_POV:
      return new (std::nothrow) POV_ctrl;
    case IO_KIND_DCMT:
      return new (std::nothrow) DCMT_ctrl;
    case IO_KIND_PWM:
      return new (std::nothrow) PWM_ctrl;
    case IO_KIND_DO:
      return new (std::nothrow) DO_ctrl;
    case IO_KIND_VSEL:
      return new (std::nothrow) VSEL_ctrl;
    case IO_KIND_VGA:
      return new (std::nothrow) VGA_ctrl;
    case IO_KIND_PWM2:
      return new (std::nothrow) PWM2_ctrl;
    case IO_KIND_MODE:
      return new (std::nothrow) MODE_ctrl;
    default:
      return nullptr;
  }
}

bool is_input_kind(int kind) { return kind == IO_KIND_AXIS || kind == IO_KIND_BUTT || kind == IO_KIND_POV; }

// Puts obj into the next free slot with def; its index, or -1 when obj is null or the table
// is full (obj is then deleted).
int place_object(IO_ctrl* obj, const IoDefinition& def) {
  if (obj == nullptr) return -1;
  if (io_object_count >= IO_OBJECT_SLOTS) {
    delete obj;
    return -1;
  }
  // The table owns obj from here on. The slot passed to set_definition is never negative, so the
  // definition is always taken.
  const int slot = io_object_count++;
  io_objects[slot] = obj;
  obj->set_definition(slot, def);
  return slot;
}

void delete_objects() {
  // The count is left alone, but the cells become null, so a second call deletes nothing twice.
  for (int i = 0; i < io_object_count && i < IO_OBJECT_SLOTS; ++i) {
    delete io_objects[i];
    io_objects[i] = nullptr;
  }
}

}  // namespace

// The order here sets the slot order only; the row in output_map comes from get_row. The last
// entry ends the loop in build_io_table.
const IoDefinition output_definitions[OUTPUT_ROWS + 1] = {
    out("PWM1", IO_KIND_PWM, 0),    out("PWM2", IO_KIND_PWM, 1),    out("PWM3", IO_KIND_PWM, 2),
    out("PWM4", IO_KIND_PWM, 3),    out("PWM5", IO_KIND_PWM2, 0),   out("PWM6", IO_KIND_PWM2, 1),
    out("PWM7", IO_KIND_PWM2, 2),   out("PWM8", IO_KIND_PWM2, 3),   out("PWM9", IO_KIND_PWM2, 4),
    out("PWM10", IO_KIND_PWM2, 5),  out("PWM11", IO_KIND_PWM2, 6),  out("PWM12", IO_KIND_PWM2, 7),
    out("PWM13", IO_KIND_PWM2, 8),  out("PWM14", IO_KIND_PWM2, 9),  out("PWM15", IO_KIND_PWM2, 10),
    out("PWM16", IO_KIND_PWM2, 11), out("PWM17", IO_KIND_PWM2, 12), out("PWM18", IO_KIND_PWM2, 13),
    out("PWM19", IO_KIND_PWM2, 14), out("PWM20", IO_KIND_PWM2, 15), out("MT1", IO_KIND_DCMT, 0),
    out("VSEL", IO_KIND_VSEL, 0),   out("VGA", IO_KIND_VGA, 0),     out("MODE", IO_KIND_MODE, 0),
    out("DO1", IO_KIND_DO, 0),      out("DO2", IO_KIND_DO, 1),      out("DO3", IO_KIND_DO, 2),
    out("DO4", IO_KIND_DO, 3),      out("DO5", IO_KIND_DO, 4),      out("DO6", IO_KIND_DO, 5),
    out("DO7", IO_KIND_DO, 6),      out("DO8", IO_KIND_DO, 7),      out("DO9", IO_KIND_DO, 8),
    {"", -1, IO_KIND_END, -1},
};

IO_ctrl* io_objects[IO_OBJECT_SLOTS] = {};
int io_object_count = 0;
int input_map[INPUT_ROWS][BANK_COUNT];
int output_map[OUTPUT_ROWS];

int build_io_table() {
  // A table built before is released first, so that nothing leaks.
  delete_objects();
  // Bytes of 0xFF make every int cell -1, the mark for no object.
  std::memset(input_map, 0xFF, sizeof(input_map));
  std::memset(output_map, 0xFF, sizeof(output_map));
  // Reset only after delete_objects, which needs the old count to find the objects.
  io_object_count = 0;
  pad_definition_count = 0;

  // The result can be ignored, since a file that cannot be opened leaves the built-in table in
  // place.
  read_pad_definitions("def_game_ctrl.csv");

  for (int i = 0; i < pad_definition_count; ++i) {
    const IoDefinition& def = pad_definitions[i];
    if (def.kind == IO_KIND_END) break;
    if (!is_input_kind(def.kind)) continue;
    const int slot = place_object(make_object(def.kind), def);
    if (slot < 0) continue;
    const int row = io_objects[slot]->get_row();
    // When two definitions share a kind and index, the later one takes the cell. The earlier
    // object stays in io_objects, where find_io can still reach it by name.
    if (row >= 0 && row < INPUT_ROWS) input_map[row][0] = slot;
  }
  for (const IoDefinition& def : output_definitions) {
    if (def.kind == IO_KIND_END) break;
    const int slot = place_object(make_object(def.kind), def);
    if (slot < 0) continue;
    const int row = io_objects[slot]->get_row();
    if (row >= 0 && row < OUTPUT_ROWS) output_map[row] = slot;
  }
  return 0;
}

void free_io_table() {
  // The maps are cleared before the objects go, so that these cells do not refer to deleted
  // objects.
  for (auto& row : input_map) {
    if (row[0] != -1) {
      for (int& cell : row) cell = -1;
    }
  }
  for (int& cell : output_map) cell = -1;
  delete_objects();
}

int find_io(const char* text) {
  if (text == nullptr) return -1;
  const size_t length = std::strlen(text);
  if (length == 0 || length >= NAME_TEXT_MAX) return -1;
  char name[NAME_TEXT_MAX];
  std::memcpy(name, text, length + 1);
  // Without a suffix the search is for bank -1, so a plain name does not match an object that has
  // been given a bank.
  long bank = -1;
  if (const char* suffix = split_bank_suffix(name); suffix != nullptr)
    bank = std::strtol(suffix, nullptr, 10);
  for (int i = 0; i < io_object_count; ++i) {
    IO_ctrl* obj = io_objects[i];
    if (obj == nullptr) continue;
    if (std::strcmp(obj->get_name(), name) == 0 && obj->get_bank() == bank) return i;
  }
  return -1;
}

IO_ctrl* get_io(int index) {
  if (index < 0 || index >= io_object_count) return nullptr;
  return io_objects[index];
}

IO_ctrl* get_input_io(int row) {
  if (row < 0 || row >= INPUT_ROWS) return nullptr;
  const int c0 = input_map[row][0];
  if (c0 == -1) return nullptr;
  IO_ctrl* base = io_objects[c0];
  if (base == nullptr) return nullptr;
  const int bank = base->get_bank();
  // Clones are considered only when the object in column 0 has a bank itself; while its bank is -1
  // it serves every bank.
  if (bank == -1 || bank >= BANK_COUNT) return base;
  // A bank outside 0..3 has no column: the base object serves it.
  if (current_bank < 0 || current_bank >= BANK_COUNT) return base;
  const int c = input_map[row][current_bank];
  // With current_bank 2 and slot 60 in column 2, object 60 is returned; an empty column falls back
  // to the object in column 0.
  return c == -1 ? base : io_objects[c];
}

IO_ctrl* get_output_io(int row) {
  if (row < 0 || row >= OUTPUT_ROWS) return nullptr;
  const int c = output_map[row];
  return c == -1 ? nullptr : io_objects[c];
}

void make_bank_clone(IO_ctrl* base, int k) {
  if (k < 0 || k >= BANK_COUNT || base == nullptr) return;
  const int row = base->get_row();
  if (row < 0 || row >= INPUT_ROWS) return;
  const int kind = base->get_kind();
  if (!is_input_kind(kind)) return;
  // When all 261 slots are taken the clone is not made and the row keeps its cell: only
  // bank lines that repeat an already banked row can get here.
  const int slot = place_object(make_object(kind), base->get_definition());
  if (slot < 0) return;
  IO_ctrl* clone = io_objects[slot];
  *clone = *base;
  // Must follow the assignment, which copies the base's bank along with its range, value, dead
  // zone and edge state.
  clone->set_bank(k);
  // For k = 0 the clone takes over the cell of the object in column 0, which stays in io_objects
  // and is still deleted with the table.
  input_map[row][k] = slot;
}

int copy_io_definition(int index, void* dest) {
  IO_ctrl* obj = get_io(index);
  if (obj == nullptr || dest == nullptr) return -1;
  // dest must have room for a whole IoDefinition; its size cannot be checked here.
  std::memcpy(dest, &obj->get_definition(), sizeof(IoDefinition));
  return index;
}

void update_inputs() {
  for (int row = 0; row < INPUT_ROWS; ++row) {
    // Objects of the other banks are not updated and keep their value and edge state. A button
    // held during a bank change stays held in the old bank's object until that bank is chosen
    // again.
    if (IO_ctrl* obj = get_input_io(row)) obj->update_input();
  }
}

void apply_outputs() {
  // Outputs have no bank columns, so every mapped row is applied whatever current_bank is.
  for (int row = 0; row < OUTPUT_ROWS; ++row) {
    if (IO_ctrl* obj = get_output_io(row)) obj->apply_output();
  }
}
