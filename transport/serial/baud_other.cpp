/*
 * Reads the terminal's settings, replaces only the speeds and writes them back, so line settings
 * made earlier stay.
 */
#include "baud_other.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace serl {

int set_other_baud(int fd, int baud) {
  struct termios2 t;
  if (ioctl(fd, TCGETS2, &t) != 0) return -1;
  t.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
  // BOTHER makes the kernel take the rate from c_ospeed, and its shifted copy does so for
  // c_ispeed.
  t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
  t.c_ispeed = static_cast<speed_t>(baud);
  t.c_ospeed = static_cast<speed_t>(baud);
  return ioctl(fd, TCSETS2, &t) == 0 ? 0 : -1;
}

}  // namespace serl
