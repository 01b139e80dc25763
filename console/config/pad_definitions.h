// The controller definitions: the built-in table and the reader of def_game_ctrl.csv, which
// names the controller's axes, buttons and hat directions.
//
// A line is name, kind keyword ("AXIS_", "BUTT_", "POV_") and index; a bad line is skipped
// without a message.
#pragma once

#include "shared_state.h"

constexpr int PAD_DEFINITION_MAX = 57;

// 20 built-in definitions and the terminator entry.
constexpr int DEFAULT_PAD_DEFINITION_COUNT = 21;
extern const IoDefinition default_pad_definitions[DEFAULT_PAD_DEFINITION_COUNT];

// The definitions in force and a terminator; the count includes the terminator.
extern IoDefinition pad_definitions[PAD_DEFINITION_MAX + 1];
extern int pad_definition_count;

// Fills pad_definitions from the file at path: its valid lines and a terminator, or the
// built-in table when the file cannot be opened, holds no valid line or more than 57.
// -1 when the file cannot be opened, else 0.
int read_pad_definitions(const char* path);

// Parses one line (cut at the newline and at "//"; written to). Returns 1 when the line holds
// a valid definition, which is appended while pad_definitions has room, else 0.
int parse_pad_definition_line(char* line);

// 0, 1 or 2 for "AXIS_", "BUTT_", "POV_" (exact), else -1.
int lookup_kind_keyword(const char* text);
