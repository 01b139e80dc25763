// The IO object table: one input object per controller definition, one output object per
// board output and the bank clones, with the input map (rows by bank), the output map, the
// lookups and the two per-tick passes.
//
// Built once at start-up, before config.csv is read; user-interface thread only. Object
// references handed out belong to io_objects; callers never delete them.
#pragma once

#include "io_ctrl.h"
#include "pad_definitions.h"

constexpr int BANK_COUNT = 4;
constexpr int INPUT_ROWS = 57;
constexpr int OUTPUT_ROWS = 33;
// Every definition banked four ways plus the outputs.
constexpr int IO_OBJECT_SLOTS = PAD_DEFINITION_MAX * BANK_COUNT + OUTPUT_ROWS;
static_assert(IO_OBJECT_SLOTS == 261);

// The 33 board outputs and the terminator entry.
extern const IoDefinition output_definitions[OUTPUT_ROWS + 1];

// Slots in creation order: inputs, outputs, bank clones. Slots 0..io_object_count-1 are in
// use (a slot may be empty when its object could not be made or after free_io_table).
extern IO_ctrl* io_objects[IO_OBJECT_SLOTS];
extern int io_object_count;

// Indices into io_objects, -1 for none. Column 0 holds a row's base object, column k the
// clone that serves bank k.
extern int input_map[INPUT_ROWS][BANK_COUNT];
extern int output_map[OUTPUT_ROWS];

// Makes the input objects from def_game_ctrl.csv (or the built-in table) and the output
// objects. Always 0.
int build_io_table();
// Deletes every object; afterwards every lookup gives none.
void free_io_table();

// Index of the object named text, "name[n]" for bank n, a plain name for an unbanked object;
// -1 when none.
int find_io(const char* text);
// The slot's object for 0 <= index < io_object_count, else null.
IO_ctrl* get_io(int index);
// The object that serves the input row in current_bank, or null.
IO_ctrl* get_input_io(int row);
// The object of the output row, or null.
IO_ctrl* get_output_io(int row);
// Makes a copy of base that serves bank k (0..3) of base's input row. Nothing is made for an
// output, a bad bank, or when the table is full.
void make_bank_clone(IO_ctrl* base, int k);
// Copies the definition of object index into dest (16 bytes); index, or -1 when the index is
// outside the table or its slot is empty.
int copy_io_definition(int index, void* dest);

// update_input on the object of every input row in the current bank.
void update_inputs();
// apply_output on the object of every output row.
void apply_outputs();
