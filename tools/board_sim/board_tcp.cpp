/*
 * Serves two TCP ports from one thread, which polls the listeners and connections, accepts peers
 * and appends what it reads to each port's buffer. Callers on other threads write through the same
 * connections and copy the buffer under the port's lock. Settings such as refusing and stalled are
 * atomics that the thread picks up on its next pass. Until start() launches the thread and after
 * stop() joins it, the calling thread handles the sockets itself.
 */
#include "board_tcp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace board_sim {

namespace {

// Nothing wakes poll when a flag changes, so this bounds how long an idle serving thread takes to
// notice one.
constexpr int kPollMs = 5;
constexpr int kPiecePauseMs = 20;
constexpr int kApplyTimeoutMs = 2000;

}  // namespace

BoardTcp::BoardTcp(std::string address) : address_(std::move(address)) {
  ports_[static_cast<int>(RelayBus::kCan)].number = kCanRelayPort;
  ports_[static_cast<int>(RelayBus::kI2c)].number = kI2cRelayPort;
}

BoardTcp::~BoardTcp() { stop(); }

bool BoardTcp::open_listener(Port& p) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(p.number);
  if (inet_pton(AF_INET, address_.c_str(), &sa.sin_addr) != 1) return false;
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  // Set before listen so that accepted connections inherit the size.
  if (receive_buffer_ > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer_, sizeof(receive_buffer_));
  if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0 || listen(fd, 4) != 0) {
    close(fd);
    return false;
  }
  p.listen_fd = fd;
  p.listening = true;
  return true;
}

bool BoardTcp::start() {
  if (thread_.joinable()) return false;
  for (Port& p : ports_) {
    if (!p.refusing && !open_listener(p)) {
      // If the second port fails, the first may already be open; closing both leaves the object
      // ready for another start().
      for (Port& q : ports_) {
        if (q.listen_fd != -1) close(q.listen_fd);
        q.listen_fd = -1;
        q.listening = false;
      }
      return false;
    }
  }
  stop_ = false;
  thread_ = std::thread([this] { serve(); });
  return true;
}

void BoardTcp::stop() {
  if (!thread_.joinable()) return;
  stop_ = true;
  // Joining first means the thread can no longer use the descriptors closed below.
  thread_.join();
  for (Port& p : ports_) {
    std::lock_guard<std::mutex> hold(p.lock);
    if (p.conn_fd != -1) close(p.conn_fd);
    if (p.listen_fd != -1) close(p.listen_fd);
    p.conn_fd = p.listen_fd = -1;
    p.listening = false;
  }
}

void BoardTcp::apply_refusing(Port& p) {
  if (p.refusing && p.listen_fd != -1) {
    close(p.listen_fd);
    p.listen_fd = -1;
    p.listening = false;
  } else if (!p.refusing && p.listen_fd == -1 && !p.listen_failed) {
    // A failed reopen is remembered so that it isn't retried on every pass; set_refusing clears
    // the mark.
    if (!open_listener(p)) p.listen_failed = true;
  }
}

void BoardTcp::serve() {
  uint8_t buf[4096];
  while (!stop_) {
    pollfd fds[4];
    Port* owner[4];
    bool is_listener[4];
    int n = 0;
    for (Port& p : ports_) {
      apply_refusing(p);
      if (p.listen_fd != -1) {
        fds[n] = {p.listen_fd, POLLIN, 0};
        owner[n] = &p;
        is_listener[n++] = true;
      }
      if (p.conn_fd != -1 && !p.stalled) {
        fds[n] = {p.conn_fd, POLLIN, 0};
        owner[n] = &p;
        is_listener[n++] = false;
      }
    }
    // With no descriptors to watch, poll simply sleeps for the timeout.
    if (poll(fds, static_cast<nfds_t>(n), kPollMs) <= 0) continue;
    for (int i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      Port& p = *owner[i];
      if (is_listener[i]) {
        int fd = accept4(p.listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        std::lock_guard<std::mutex> hold(p.lock);
        // The new socket was accepted while the old one was open, so their numbers differ. A
        // pending event for the old connection then fails the comparison below and is skipped.
        if (p.conn_fd != -1) close(p.conn_fd);
        p.conn_fd = fd;
        p.accepted++;
      } else if (fds[i].fd == p.conn_fd) {
        // Reading conn_fd without the lock is fine here, as this thread is the one that changes it
        // while running.
        ssize_t got = recv(p.conn_fd, buf, sizeof(buf), 0);
        std::lock_guard<std::mutex> hold(p.lock);
        if (got > 0) {
          p.rx.insert(p.rx.end(), buf, buf + got);
        } else {
          close(p.conn_fd);
          p.conn_fd = -1;
        }
      }
    }
  }
}

std::vector<uint8_t> BoardTcp::received(RelayBus bus) const {
  const Port& p = port(bus);
  std::lock_guard<std::mutex> hold(p.lock);
  return p.rx;
}

int BoardTcp::accepted(RelayBus bus) const { return port(bus).accepted; }

bool BoardTcp::connected(RelayBus bus) const {
  const Port& p = port(bus);
  std::lock_guard<std::mutex> hold(p.lock);
  return p.conn_fd != -1;
}

bool BoardTcp::send(RelayBus bus, const void* data, size_t len, std::initializer_list<size_t> pieces) {
  Port& p = port(bus);
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  size_t done = 0;
  auto write_piece = [&](size_t n) {
    std::lock_guard<std::mutex> hold(p.lock);
    if (p.conn_fd == -1) return false;
    while (n > 0) {
      // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE.
      ssize_t sent = ::send(p.conn_fd, bytes + done, n, MSG_NOSIGNAL);
      if (sent <= 0) return false;
      done += static_cast<size_t>(sent);
      n -= static_cast<size_t>(sent);
    }
    return true;
  };
  for (size_t piece : pieces) {
    // Clamps to what is left: 10 bytes with pieces {3, 20} go out as 3 and 7, with {3, 4} as 3, 4
    // and a final 3.
    if (piece > len - done) piece = len - done;
    if (piece == 0) continue;
    if (!write_piece(piece)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(kPiecePauseMs));
  }
  return done == len || write_piece(len - done);
}

void BoardTcp::drop(RelayBus bus) {
  Port& p = port(bus);
  std::lock_guard<std::mutex> hold(p.lock);
  // The serving thread sees the end of the stream and closes the socket.
  if (p.conn_fd != -1) shutdown(p.conn_fd, SHUT_RDWR);
}

bool BoardTcp::set_refusing(RelayBus bus, bool refusing) {
  Port& p = port(bus);
  // Cleared before the request is published, so a failure of the new attempt isn't wiped out.
  p.listen_failed = false;
  p.refusing = refusing;
  if (!thread_.joinable()) return true;  // start() applies it
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kApplyTimeoutMs);
  // The two flags are opposites once the change is applied; equal means the serving thread hasn't
  // acted yet.
  while (p.listening == refusing) {
    if (p.listen_failed || std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace board_sim
