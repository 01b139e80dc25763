// Baud rates that termios has no B constant for (14400), set through the kernel's termios2.
// A file of its own: <asm/termbits.h> cannot meet <termios.h> in one translation unit.
#pragma once

namespace serl {

// Sets input and output speed of the terminal fd to baud. 0 ok, -1 failure.
int set_other_baud(int fd, int baud);

}  // namespace serl
