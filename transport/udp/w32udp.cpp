// w32udp over BSD sockets (IPv4 UDP).
#include "w32udp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>

#include "dotted_address.h"

namespace {

constexpr uint16_t kAddrLen = sizeof(sockaddr_in);  // 16

timespec now_monotonic() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t;
}

// Waits until a datagram is waiting on fd: above 0 when one is, 0 on time-out, -1 on error.
// t = 0 waits without limit, t < 0 looks once, otherwise at most t microseconds.
int wait_readable(int fd, int timeout_us) {
  pollfd p{fd, POLLIN, 0};
  if (timeout_us <= 0) {
    timespec zero{0, 0};
    for (;;) {
      int r = ppoll(&p, 1, timeout_us < 0 ? &zero : nullptr, nullptr);
      if (r >= 0 || errno != EINTR) return r;
    }
  }
  timespec deadline = now_monotonic();
  deadline.tv_sec += timeout_us / 1000000;
  deadline.tv_nsec += static_cast<long>(timeout_us % 1000000) * 1000;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  for (;;) {
    timespec now = now_monotonic();
    timespec left{deadline.tv_sec - now.tv_sec, deadline.tv_nsec - now.tv_nsec};
    if (left.tv_nsec < 0) {
      left.tv_sec -= 1;
      left.tv_nsec += 1000000000L;
    }
    if (left.tv_sec < 0) left = {0, 0};
    int r = ppoll(&p, 1, &left, nullptr);
    // A signal cuts the wait short: go on waiting for the rest of the time.
    if (r >= 0 || errno != EINTR) return r;
  }
}

}  // namespace

w32udp::w32udp(const char* mode)
    : server(mode != nullptr && std::strcmp(mode, "UDP_S") == 0 ? 1 : 0),
      recv_timeout_us(0),
      sock(0),
      addr{},
      bind_port(0) {}

w32udp::~w32udp() {}

sockaddr_in w32udp::load_addr() const {
  std::lock_guard<std::mutex> hold(addr_lock);
  return addr;
}

void w32udp::store_addr(const sockaddr_in& a) {
  std::lock_guard<std::mutex> hold(addr_lock);
  addr = a;
}

// A new datagram socket into sock (0 on failure); a server binds it to the any-address and its
// port. 0 ok, -1 failure.
int w32udp::make_socket() {
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd == 0) {
    // 0 means "no socket" here: move it to a higher number.
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 1);
    ::close(fd);
    fd = moved;
  }
  if (fd < 0) {
    sock = 0;
    return -1;
  }
  sock = fd;
  if (!server) return 0;
  sockaddr_in any{};
  any.sin_family = AF_INET;
  any.sin_port = bind_port;
  any.sin_addr.s_addr = htonl(INADDR_ANY);
  if (bind(sock, reinterpret_cast<const sockaddr*>(&any), sizeof any) == 0) return 0;
  // A failed open leaves no socket behind.
  ::close(sock);
  sock = 0;
  return -1;
}

int w32udp::open(const char* ip, int port, int timeout_ms) {
  if (timeout_ms > 0) {
    long long us = static_cast<long long>(timeout_ms) * 1000;
    recv_timeout_us = us > INT_MAX ? INT_MAX : static_cast<int>(us);
  } else {
    recv_timeout_us = timeout_ms;
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (server)
    a.sin_addr.s_addr = htonl(INADDR_ANY);
  else
    a.sin_addr.s_addr = dotted_address(ip);
  bind_port = a.sin_port;
  store_addr(a);
  return make_socket();
}

void w32udp::close() {
  if (sock != 0) {
    ::close(sock);
    sock = 0;
  }
}

int w32udp::retry() {
  close();
  return make_socket();
}

int w32udp::send(const void* data, unsigned int len) {
  if (sock == 0) return -1;
  sockaddr_in to = load_addr();
  // A server has no peer until its first receive. Linux would deliver a datagram to the
  // any-address to this host, the server itself among them.
  if (server && to.sin_addr.s_addr == htonl(INADDR_ANY)) return -1;
  ssize_t n = sendto(sock, data, len, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  return n < 0 ? -1 : static_cast<int>(n);
}

int w32udp::send_to(const void* data, unsigned int len, const sockaddr* to, int addrlen) {
  if (sock == 0 || addrlen < 0) return -1;
  ssize_t n = sendto(sock, data, len, 0, to, static_cast<socklen_t>(addrlen));
  return n < 0 ? -1 : static_cast<int>(n);
}

// One receive after the wait. The sender goes to *sender (recv, recv_rt) or to the caller's
// from/fromlen (recv_from).
//
// Linux cuts a datagram longer than the buffer without an error. It is detected with MSG_TRUNC
// and reported as -1, as Windows Sockets does (WSAEMSGSIZE), so that no caller takes a cut
// datagram for a whole one; the datagram is gone, the first size bytes are in the buffer and the
// stored address stays.
//
// A client's receive before its first send simply waits: the system gives the socket its port at
// the first send (perhaps from another thread meanwhile), and an answer to it then ends the wait.
int w32udp::receive(void* buf, unsigned int size, int timeout_us, sockaddr_in* sender, sockaddr* from,
                    int* fromlen) {
  if (sock == 0) return -1;
  int w = wait_readable(sock, timeout_us);
  if (w <= 0) return w;
  if (size > INT_MAX) size = INT_MAX;
  sockaddr_in src{};
  socklen_t srclen = kAddrLen;
  sockaddr* dst = reinterpret_cast<sockaddr*>(&src);
  socklen_t given = 0;
  if (sender == nullptr) {
    dst = from;
    given = (from != nullptr && fromlen != nullptr && *fromlen > 0) ? static_cast<socklen_t>(*fromlen) : 0;
    srclen = given;
    if (given == 0) dst = nullptr;
  }
  ssize_t n;
  do {
    n = recvfrom(sock, buf, size, MSG_TRUNC, dst, dst != nullptr ? &srclen : nullptr);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return -1;
  if (sender == nullptr && fromlen != nullptr && *fromlen > 0)
    *fromlen = static_cast<int>(srclen < given ? srclen : given);
  if (n > static_cast<ssize_t>(size)) return -1;
  if (sender != nullptr) *sender = src;
  return static_cast<int>(n);
}

int w32udp::recv(void* buf, unsigned int size) { return recv_rt(buf, size, recv_timeout_us); }

int w32udp::recv_rt(void* buf, unsigned int size, int timeout_us) {
  sockaddr_in src{};  // filled only when a datagram was taken (an empty one too)
  int n = receive(buf, size, timeout_us, &src, nullptr, nullptr);
  if (n >= 0 && src.sin_family == AF_INET) store_addr(src);
  return n;
}

int w32udp::recv_from(void* buf, unsigned int size, sockaddr* from, int* fromlen) {
  return receive(buf, size, recv_timeout_us, nullptr, from, fromlen);
}

int w32udp::get_ip_address(const sockaddr* a, int len, char* text) const {
  sockaddr_in in;
  if (a == nullptr) {
    in = load_addr();
  } else {
    if (len != kAddrLen) return 0;
    std::memcpy(&in, a, sizeof in);
  }
  if (text == nullptr) return 0;
  char out[INET_ADDRSTRLEN];  // 16: "255.255.255.255" and its zero
  if (inet_ntop(AF_INET, &in.sin_addr, out, sizeof out) == nullptr) return 0;
  std::memcpy(text, out, std::strlen(out) + 1);
  return static_cast<int>(std::strlen(out));
}

w32udp& w32udp::operator=(const w32udp& other) {
  if (this == &other) return *this;
  server = other.server;
  recv_timeout_us = other.recv_timeout_us;
  sock = other.sock;
  bind_port = other.bind_port;
  store_addr(other.load_addr());
  return *this;
}
