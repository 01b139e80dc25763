// w32sio over termios.
//
// Porting from the Windows communications interface:
//   CreateFile(name, RW, no sharing)   open(O_RDWR | O_NOCTTY | O_NONBLOCK) and flock(LOCK_EX), so a
//                                      second open of the same device fails like a shared one (16)
//   Get/SetCommTimeouts                tcgetattr/tcsetattr with VMIN = VTIME = 0; the time-outs are
//                                      kept and applied by a poll-based read and write
//   SetupComm(1024, 1024)              nothing: the kernel's tty buffers have a fixed size (never 32)
//   PurgeComm(TXABORT | TXCLEAR)       tcflush(TCOFLUSH)
//   Get/SetCommState (DCB)             tcgetattr/tcsetattr: raw 8N1, CRTSCTS for handshake 1
//   SetCommMask(0)                     nothing: no event waits here (never 96)
//   EscapeCommFunction(SET/CLR DTR/RTS)  ioctl TIOCMBIS/TIOCMBIC (fails on a pseudo-terminal)
//
// DCB fields without a termios counterpart, which have no effect here: fOutxDsrFlow,
// fDtrControl = handshake and fDsrSensitivity (Linux has no DSR/DTR handshake; with handshake 1 only
// RTS/CTS is under handshake control and DTR stays raised), fTXContinueOnXoff (no XON/XOFF anyway),
// fErrorChar and fParity (no parity, so no parity errors to replace), fNull (raw input keeps zero
// bytes) and fAbortOnError: a framing, overrun or parity error does not make the following send and
// recv fail; the byte is dropped or kept as the driver delivers it and the port goes on.
#include "w32sio.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>

#include "baud_other.h"

namespace {

constexpr int kNoHandle = -1;

long long now_ms() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// The termios speed of a supported rate; B0 for 14400, which needs termios2; -1 when unsupported.
long speed_of(int baud) {
  switch (baud) {
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    case 14400:
      return B0;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    default:
      return -1;
  }
}

// Waits until fd is ready for events or deadline (ms of now_ms, -1 without limit) passes.
// true when ready; false on time-out, error or hang-up.
bool wait_ready(int fd, short events, long long deadline) {
  for (;;) {
    int timeout = -1;
    if (deadline >= 0) {
      long long left = deadline - now_ms();
      if (left <= 0) return false;
      timeout = left > INT_MAX ? INT_MAX : static_cast<int>(left);
    }
    pollfd p{fd, events, 0};
    int r = poll(&p, 1, timeout);
    // A line that hung up reads 0 and polls readable for ever: a hang-up or error ends the wait,
    // so no read loop spins on it. The callers wait only when nothing is left to read.
    if (r > 0) return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0 && (p.revents & events) != 0;
    if (r < 0 && errno != EINTR) return false;
  }
}

void modem_line(int fd, int line, int on) {
  if (fd == kNoHandle) return;
  int bits = line;
  ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bits);  // failures ignored
}

}  // namespace

w32sio::w32sio(const char* name)
    : device{}, baud(4800), flow(0), read_timeout_ms(0), opened(0), handle(kNoHandle) {
  if (name != nullptr) {
    size_t n = strnlen(name, sizeof device - 1);
    std::memcpy(device, name, n);
    device[n] = '\0';
  }
}

w32sio::~w32sio() {}

int w32sio::open(int baud_rate, int handshake, int timeout_ms) {
  baud = baud_rate;
  read_timeout_ms = timeout_ms;
  if (handshake == 0 || handshake == 1) flow = handshake;
  int result = 0;
  if (handle == kNoHandle) {
    int fd = ::open(device, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      fd = kNoHandle;
    }
    if (fd < 0) result = 16;
    handle = fd < 0 ? kNoHandle : fd;
  }
  if (result == 0) result = configure();
  // A failure that closed the port has cleared opened; after 128 the port keeps its handle and
  // its earlier state, so a port that was open and configured stays so.
  if (result == 0) opened = 1;
  return result;
}

// Configures the open handle with baud, flow and read_timeout_ms, stopping at the first failure.
// Every failure but 128 closes the port.
int w32sio::configure() {
  auto fail = [this](int code) {
    ::close(handle);
    handle = kNoHandle;
    opened = 0;
    return code;
  };
  termios t;
  // 1. Time-outs: reads and writes never block in the driver; recv and send wait themselves.
  if (tcgetattr(handle, &t) != 0) return fail(64);
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  if (tcsetattr(handle, TCSANOW, &t) != 0) return fail(64);
  // 2. Baud rate.
  long speed = speed_of(baud);
  if (speed < 0) return 128;
  // 3. Queue sizes: nothing to set.
  // 4. Clear the output side; the input stays.
  if (tcflush(handle, TCOFLUSH) != 0) return fail(48);
  // 5. Line settings.
  if (tcgetattr(handle, &t) != 0) return fail(80);
  // 6. Raw 8N1; the modem status lines other than CTS are not watched (CLOCAL).
  t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK);
  t.c_oflag &= ~OPOST;
  t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
  t.c_cflag |= CS8 | CREAD | CLOCAL;
  if (flow == 1) t.c_cflag |= CRTSCTS;
  if (speed != B0) {
    cfsetispeed(&t, static_cast<speed_t>(speed));
    cfsetospeed(&t, static_cast<speed_t>(speed));
  }
  // 7. Write them.
  if (tcsetattr(handle, TCSANOW, &t) != 0) return fail(81);
  if (speed == B0 && serl::set_other_baud(handle, baud) != 0) return fail(81);
  // 8. Read them back.
  if (tcgetattr(handle, &t) != 0) return fail(82);
  // 9. Event mask: nothing to clear.
  // 10. Raise DTR, then RTS.
  modem_line(handle, TIOCM_DTR, 1);
  modem_line(handle, TIOCM_RTS, 1);
  return 0;
}

int w32sio::retry() {
  if (opened == 1) return 0;
  int result = open(baud, flow, read_timeout_ms);
  if (result != 0) close();  // after 128 the configuration kept the handle
  return result;
}

void w32sio::close() {
  if (handle == kNoHandle) return;
  int bits = TIOCM_DTR;
  if (ioctl(handle, TIOCMBIC, &bits) == 0) tcflush(handle, TCOFLUSH);
  ::close(handle);
  handle = kNoHandle;
  opened = 0;
}

int w32sio::send(const void* data, unsigned int len) {
  if (handle == kNoHandle || data == nullptr) return 0;
  if (len > INT_MAX) len = INT_MAX;
  // Write time-out: 1 ms a byte plus 10 ms.
  long long deadline = now_ms() + len + 10;
  const char* p = static_cast<const char*>(data);
  unsigned int done = 0;
  while (done < len) {
    ssize_t n = write(handle, p + done, len - done);
    if (n > 0) {
      done += static_cast<unsigned int>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n == 0 || errno == EAGAIN) {
      if (!wait_ready(handle, POLLOUT, deadline)) break;
    } else {
      return done > 0 ? static_cast<int>(done) : 0;
    }
  }
  return static_cast<int>(done);
}

int w32sio::recv(void* buf, unsigned int len) {
  if (handle == kNoHandle || buf == nullptr) return 0;
  if (len > INT_MAX) len = INT_MAX;
  // -1: what has arrived; 0: every requested byte, without limit; else at most read_timeout_ms.
  long long deadline = read_timeout_ms > 0 ? now_ms() + read_timeout_ms : -1;
  char* p = static_cast<char*>(buf);
  unsigned int done = 0;
  while (done < len) {
    // With VMIN = VTIME = 0 the driver answers "nothing yet" with 0 (or EAGAIN).
    ssize_t n = read(handle, p + done, len - done);
    if (n > 0) {
      done += static_cast<unsigned int>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n == 0 || errno == EAGAIN) {
      if (read_timeout_ms < 0 || !wait_ready(handle, POLLIN, deadline)) break;
    } else {
      break;  // error or hang-up: what has arrived so far
    }
  }
  return static_cast<int>(done);
}

void w32sio::dtr(int on) { modem_line(handle, TIOCM_DTR, on); }

void w32sio::rts(int on) { modem_line(handle, TIOCM_RTS, on); }

w32sio& w32sio::operator=(const w32sio& other) {
  if (this == &other) return *this;
  std::memcpy(device, other.device, sizeof device);
  baud = other.baud;
  flow = other.flow;
  read_timeout_ms = other.read_timeout_ms;
  opened = other.opened;
  handle = other.handle;
  return *this;
}
