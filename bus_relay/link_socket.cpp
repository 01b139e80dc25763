#include "link_socket.h"

#include <sys/socket.h>
#include <unistd.h>

#include <mutex>

namespace xbus {

void LinkSocket::attach(int fd) {
  std::lock_guard<kavo::Mutex> hold(fd_lock_);
  fd_.store(fd);
}

void LinkSocket::release(int fd) {
  if (fd == -1) return;
  // Wakes a send blocked on a peer that stopped reading, so the lock below comes free.
  shutdown(fd, SHUT_RDWR);
  std::lock_guard<kavo::Mutex> sending(send_lock_);
  std::lock_guard<kavo::Mutex> hold(fd_lock_);
  int expected = fd;
  fd_.compare_exchange_strong(expected, -1);
  close(fd);
}

void LinkSocket::send_record(const void* data, size_t len) {
  std::lock_guard<kavo::Mutex> sending(send_lock_);
  int fd = fd_.load();
  if (fd == -1) return;
  (void)send(fd, data, len, MSG_NOSIGNAL);
}

bool LinkSocket::interrupt() {
  std::lock_guard<kavo::Mutex> hold(fd_lock_);
  int fd = fd_.exchange(-1);
  if (fd == -1) return false;
  shutdown(fd, SHUT_RDWR);
  return true;
}

}  // namespace xbus
