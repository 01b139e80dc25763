// The relay's one TCP socket, shared by the receiver (which creates, connects, reads and closes
// it), the sender (which writes records to it) and close (which ends whatever is in progress).
//
// Only the receiver closes a descriptor, and only while no send is using it, so a descriptor
// number that Linux hands out again at once is never read from or written to by mistake.
// interrupt() shuts the socket down without closing it: a connect, recv or send blocked on it in
// another thread returns at once.
#pragma once

#include <atomic>
#include <cstddef>

#include "platform/sync/sync.h"

namespace xbus {

class LinkSocket {
 public:
  LinkSocket() = default;
  LinkSocket(const LinkSocket&) = delete;  // shares one descriptor between threads
  LinkSocket& operator=(const LinkSocket&) = delete;

  // Receiver: makes fd (or -1) the current socket.
  void attach(int fd);
  // Receiver: shuts fd down, clears it when it is still current and closes it.
  void release(int fd);
  // Sender: writes the whole record on the current socket, never raising SIGPIPE. The outcome
  // is not examined; without a socket nothing is written.
  void send_record(const void* data, size_t len);
  // Close: clears the current socket and shuts it down. True when there was one.
  bool interrupt();

  int current() const { return fd_.load(); }

 private:
  std::atomic<int> fd_{-1};
  kavo::Mutex send_lock_;  // held across a send; a descriptor is closed only while holding it
  kavo::Mutex fd_lock_;    // held briefly around each change of fd_ with its shutdown or close
};

}  // namespace xbus
