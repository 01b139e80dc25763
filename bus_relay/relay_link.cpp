#include "relay_link.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "transport/udp/dotted_address.h"

namespace xbus {

namespace {

constexpr uint32_t kRetryPauseMs = 100;

// Reads one whole record; false when the connection is lost (the partial record is dropped).
bool read_record(int fd, uint8_t* rec) {
  std::memset(rec, 0, kRecordSize);
  int got = 0;
  while (got < kRecordSize) {
    ssize_t n = recv(fd, rec + got, static_cast<size_t>(kRecordSize - got), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<int>(n);
  }
  return true;
}

// Sends every queued record, oldest first, at each wake-up until stop_requested.
void SendThread() {
  RelayLink& link = relay_link();
  uint8_t rec[kRecordSize];
  for (;;) {
    link.wake_up->wait(kInfinite);
    // A wake-up given while one was pending is absorbed; the records it announced are in the
    // queue all the same and go out now.
    while (!link.stop_requested.load() && link.send_queue->count() != 0) {
      // A shorter queued record goes out zero-filled to the record size.
      std::memset(rec, 0, sizeof(rec));
      link.send_queue->Get(rec, 0);
      link.link_socket.send_record(rec, sizeof(rec));
    }
    if (link.stop_requested.load()) return;
  }
}

void RecvThread() {
  RelayLink& link = relay_link();
  sockaddr_in board{};
  board.sin_family = AF_INET;
  board.sin_port = htons(kBoardPort);
  // Dotted-decimal only, no name lookup; any other text is an address nothing connects to.
  // Blanks and tabs around the text are no part of the address, as for the board link.
  const std::string trimmed(address_text(link.board_address));
  const bool address_valid = inet_pton(AF_INET, trimmed.c_str(), &board.sin_addr) == 1;

  uint8_t rec[kRecordSize];
  int fd = -1;
  while (!link.stop_requested.load()) {
    link.connected.store(-1);
    link.link_socket.release(fd);
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    link.link_socket.attach(fd);
    // Close sets the stop request before it shuts the current socket down: a socket attached
    // after that is seen here and never waited on.
    if (link.stop_requested.load()) break;
    bool ok = fd != -1 && address_valid &&
              connect(fd, reinterpret_cast<const sockaddr*>(&board), sizeof(board)) == 0;
    if (!ok) {
      // An attempt that close ended needs no pause before the stop is seen.
      if (!link.stop_requested.load()) Sleep(kRetryPauseMs);
      continue;
    }
    if (link.stop_requested.load()) break;
    link.connected.store(1);
    while (read_record(fd, rec)) {
      link.receive_queue->Put(rec, kRecordSize);  // dropped when the queue is full
      if (link.stop_requested.load()) break;
    }
    // Lost connection: reconnect at once unless stopping (the loop condition).
  }
  link.link_socket.release(fd);
  // No socket, no connection: a send made before the next init's receiver runs is refused.
  link.connected.store(-1);
}

}  // namespace

RelayLink& relay_link() {
  // Never destroyed: a process may end without close, and destroying the running threads'
  // state at exit would wait for them forever.
  static RelayLink& link = *new RelayLink;
  return link;
}

bool start_relay(const char* ip) {
  RelayLink& link = relay_link();
  if (link.initialised.load() || ip == nullptr) return false;
  size_t len = strnlen(ip, kMaxAddressLength + 1);
  if (len > static_cast<size_t>(kMaxAddressLength)) return false;
  std::memset(link.board_address, 0, sizeof(link.board_address));
  std::memcpy(link.board_address, ip, len);
  link.stop_requested.store(0);
  link.send_queue = std::make_unique<RelayQueue>();
  link.receive_queue = std::make_unique<RelayQueue>();
  link.wake_up = std::make_unique<kavo::Semaphore>(0, 1);
  link.sender_thread.start(SendThread);
  link.receiver_thread.start(RecvThread);
  // Set once everything it guards exists.
  link.initialised.store(1);
  return true;
}

bool stop_relay() {
  RelayLink& link = relay_link();
  if (!link.initialised.load()) return false;
  // Cleared before anything it guards goes: a call arriving from now on is refused.
  link.initialised.store(0);
  link.stop_requested.store(1);
  // Ends a connect or receive in progress. A socket that the receiver attaches after this is
  // never waited on: the receiver checks the stop request after each attach.
  link.link_socket.interrupt();
  link.wake_up->release();
  link.sender_thread.join();
  link.receiver_thread.join();
  link.wake_up.reset();
  link.send_queue.reset();
  link.receive_queue.reset();
  return true;
}

}  // namespace xbus
