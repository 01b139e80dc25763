// The console's configuration file config.csv, read once at start-up: the board address and
// the battery range ('$' lines), ranges and dead zones ('#'), banks ('%'), meters ('@') and the
// link rules (every other line). Each line that cannot be used fully is reported in
// err_log.txt and reading goes on.
//
// Runs on the user-interface thread after the IO object table has been built and the link and
// meter tables have been cleared.
#pragma once

#include "config_fields.h"

// Reads path; 0 when it was read (whatever errors its lines had), -1 when it could not be
// opened. err_log.txt is created empty first.
int load_config(const char* path);

// Line handlers: given the text after the line's first character ('#', '$', '%', '@') or the
// whole line (link lines); 0 or the number of the field reported.
int parse_range_line(const char* text);
int parse_setting_line(const char* text);
int parse_bank_line(const char* text);
int parse_meter_line(const char* text);
int parse_link_line(const char* text);

// 0 "IP", 1 "REQ", 2 "USER", 3 "BATT", -1 for any other word (exact, case-sensitive).
int lookup_setting_keyword(const char* word);
