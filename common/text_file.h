// Reading of the settings and mapping files (config.csv, def_game_ctrl.csv, config.txt) as a
// text-mode read on the system they are written on gives them: a CR LF line end reads as LF,
// and a UTF-8 byte-order mark that an editor wrote at the start of the file is skipped.
#pragma once

#include <cstdio>

// Opens path for reading and skips a UTF-8 byte-order mark at its start; null when it cannot be
// opened.
std::FILE* open_text_file(const char* path);

// As std::fgets(buffer, size, file), with every CR LF read as one LF before the characters are
// counted: a piece ends after a newline or after size - 1 characters. A CR not followed by LF
// is kept. Null at the end of the file, when nothing was read.
char* read_text_piece(char* buffer, int size, std::FILE* file);
