// State and threads of one relay library (the parameter set of relay_params.h).
//
// Module-wide, one set per process. Init and close run on the caller's thread and never
// concurrently with each other or with the other calls; the words shared with the two threads
// are atomic.
#pragma once

#include <atomic>
#include <memory>

#include "link_socket.h"
#include "platform/sync/sync.h"
#include "relay_params.h"

namespace xbus {

// Longest board address text that init accepts.
constexpr int kMaxAddressLength = 29;

struct RelayLink {
  std::atomic<int> initialised{0};
  std::atomic<int> stop_requested{0};
  std::unique_ptr<kavo::Semaphore> wake_up;  // initial 0, maximum 1
  std::unique_ptr<RelayQueue> send_queue;
  std::unique_ptr<RelayQueue> receive_queue;
  LinkSocket link_socket;
  std::atomic<int> connected{-1};
  char board_address[kMaxAddressLength + 1] = {};
  kavo::Thread sender_thread;
  kavo::Thread receiver_thread;
};

RelayLink& relay_link();

// Starts the library against the board at ip: the queues, the wake-up and both threads. False,
// with nothing changed, when it is running already, ip is NULL, or ip is longer than
// kMaxAddressLength (a cut address would name some other host).
bool start_relay(const char* ip);
// Stops both threads and discards the queues with whatever they still hold. False when the
// library was not running.
bool stop_relay();

// The sender's wake-up. At most one is held pending; the sender empties the whole send queue
// at each one, so no record waits for a later call.
inline void wake_sender(RelayLink& link) { link.wake_up->release(); }

}  // namespace xbus
