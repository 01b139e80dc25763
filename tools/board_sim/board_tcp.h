// The stand-in board's TCP side: the listeners of the two bus relays.
//
// Listens on 51000 (CAN) and 52000 (I2C) of its address and keeps one connection per port (a
// new connection replaces the old one). Records every byte it reads; sends whatever bytes it is
// given, optionally split over several writes. It can drop a connection and refuse new ones.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace board_sim {

enum class RelayBus { kCan = 0, kI2c = 1 };

constexpr uint16_t kCanRelayPort = 51000;
constexpr uint16_t kI2cRelayPort = 52000;

class BoardTcp {
 public:
  explicit BoardTcp(std::string address);
  ~BoardTcp();
  BoardTcp(const BoardTcp&) = delete;  // owns sockets and a thread
  BoardTcp& operator=(const BoardTcp&) = delete;

  // Binds and listens on both ports (except those set refusing) and starts serving them.
  // False when a port cannot be bound.
  bool start();
  void stop();

  // Every byte read on the bus's port so far, in order, over all its connections.
  std::vector<uint8_t> received(RelayBus bus) const;
  // Connections accepted on the bus's port so far.
  int accepted(RelayBus bus) const;
  bool connected(RelayBus bus) const;

  // Writes len bytes on the bus's current connection, in pieces of the sizes given (what is left
  // goes as one last piece), pausing between pieces so that they arrive as separate reads.
  // False without a connection or when a write fails.
  bool send(RelayBus bus, const void* data, size_t len, std::initializer_list<size_t> pieces = {});

  // Ends the bus's current connection; the peer sees the end of the stream.
  void drop(RelayBus bus);

  // Before start: the receive buffer of the listeners, which their connections take over, in
  // bytes (0, the default: the system's).
  void set_receive_buffer(int bytes) { receive_buffer_ = bytes; }
  // While stalled, the bus's connection is not read: what the peer sends waits in the socket
  // buffers, and once they are full the peer's sends block.
  void set_stalled(RelayBus bus, bool stalled) { port(bus).stalled = stalled; }

  // While refusing, the port has no listener, so connection attempts are refused. Returns once
  // the change has taken effect (false when reopening the listener failed or it timed out).
  bool set_refusing(RelayBus bus, bool refusing);

 private:
  struct Port {
    uint16_t number = 0;
    int listen_fd = -1;  // owned by the serving thread once it runs
    int conn_fd = -1;    // changed only by the serving thread, under lock
    std::atomic<bool> refusing{false};
    std::atomic<bool> listening{false};
    std::atomic<bool> listen_failed{false};
    std::atomic<bool> stalled{false};
    std::atomic<int> accepted{0};
    mutable std::mutex lock;  // guards conn_fd use and rx
    std::vector<uint8_t> rx;
  };

  Port& port(RelayBus bus) { return ports_[static_cast<int>(bus)]; }
  const Port& port(RelayBus bus) const { return ports_[static_cast<int>(bus)]; }
  bool open_listener(Port& p);
  void apply_refusing(Port& p);
  void serve();

  std::string address_;
  int receive_buffer_ = 0;
  Port ports_[2];
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace board_sim
