#include "video_relay.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/sync/sync.h"
#include "w32udp.h"

namespace {

struct RingEntry {
  int32_t length = 0;  // 0 = empty
  std::unique_ptr<uint8_t[]> buffer;
};

// Process-wide relay state. The receive thread of the video link opens and closes the relay;
// the registration thread and the forwarding thread run only between Open and Close.
struct Relay {
  std::atomic<w32udp*> server{nullptr};  // owned; null while closed
  kavo::Mutex lock;                      // guards the client table and the ring
  sockaddr_in clients[kVideoRelayClients] = {};
  int32_t lifetimes[kVideoRelayClients] = {};  // touched by the registration thread alone
  std::atomic<int32_t> reg_state{0};           // 1 run, -1 stop requested, 0 ended
  std::atomic<int32_t> reg_handled{0};         // registration datagrams handled since Open
  kavo::Thread reg_thread;
  std::atomic<int32_t> fwd_state{0};  // 1 burst running, -1 burst ending, 0 idle
  // The forwarding thread lives from Open to Close and runs one burst per kick, so that no
  // thread is started per frame.
  kavo::Thread fwd_thread;
  kavo::Semaphore fwd_wake{0, 1};
  std::atomic<bool> fwd_run{false};
  RingEntry ring[kVideoRelayRing];
  int32_t write_index = 0;
  int32_t read_index = 0;
  std::atomic<int32_t> count{0};  // changed under the lock; read without it for the full/empty tests
  uint8_t reg_buf[1024] = {};
  uint8_t fwd_buf[kVideoRelayPacket] = {};
};

Relay& relay() {
  // Never destroyed: a process may end without closing the link, and destroying the state at
  // exit would wait for the relay's threads forever.
  static Relay& r = *new Relay;
  return r;
}

bool same_client(const sockaddr_in& a, const sockaddr_in& b) {
  return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

void registration_thread() {
  Relay& r = relay();
  w32udp* server = r.server.load();
  while (r.reg_state > 0) {
    sockaddr_in from{};
    int from_len = sizeof(from);
    // A registration datagram longer than the buffer is dropped by the socket (-1): it registers
    // nobody.
    int n = server->recv_from(r.reg_buf, sizeof(r.reg_buf), reinterpret_cast<sockaddr*>(&from), &from_len);
    if (n >= 1) {
      std::lock_guard<kavo::Mutex> lock(r.lock);
      int slot = -1;
      for (int i = 0; i < kVideoRelayClients && slot < 0; ++i) {
        if (r.clients[i].sin_addr.s_addr != 0 && same_client(r.clients[i], from)) slot = i;
      }
      for (int i = 0; i < kVideoRelayClients && slot < 0; ++i) {
        if (r.clients[i].sin_addr.s_addr == 0) {
          slot = i;
          r.clients[i] = sockaddr_in{};
          r.clients[i].sin_family = AF_INET;
          r.clients[i].sin_port = from.sin_port;
          r.clients[i].sin_addr = from.sin_addr;
        }
      }
      if (slot >= 0) r.lifetimes[slot] = kVideoRelayLifetime;
      ++r.reg_handled;
    } else if (n < 0) {
      // A failed receive (an unusable socket, an oversized datagram): keep the pace of a
      // time-out instead of spinning.
      Sleep(50);
    }
    for (int i = 0; i < kVideoRelayClients; ++i) {
      if (r.lifetimes[i] != 0 && --r.lifetimes[i] == 0) {
        std::lock_guard<kavo::Mutex> lock(r.lock);
        r.clients[i].sin_addr.s_addr = 0;
      }
    }
  }
  r.reg_state = 0;
}

// Takes the oldest packet into buf (kVideoRelayPacket bytes): its length, or 0 when none.
int ring_get(uint8_t* buf) {
  Relay& r = relay();
  if (r.count == 0) return 0;
  std::lock_guard<kavo::Mutex> lock(r.lock);
  RingEntry& e = r.ring[r.read_index];
  if (e.length <= 0 || e.length > kVideoRelayPacket) return 0;
  int n = e.length;
  std::memcpy(buf, e.buffer.get(), static_cast<size_t>(n));
  e.length = 0;
  r.read_index = (r.read_index + 1) % kVideoRelayRing;
  --r.count;
  return n;
}

void forward_burst() {
  Relay& r = relay();
  w32udp* server = r.server.load();
  while (r.fwd_state > 0) {
    int n = ring_get(r.fwd_buf);
    if (n == 0) {
      r.fwd_state = -1;
      break;
    }
    for (int i = 0; i < kVideoRelayClients; ++i) {
      sockaddr_in to;
      {
        std::lock_guard<kavo::Mutex> lock(r.lock);
        to = r.clients[i];
      }
      if (to.sin_addr.s_addr != 0) {
        server->send_to(r.fwd_buf, static_cast<unsigned>(n), reinterpret_cast<const sockaddr*>(&to),
                        sizeof(to));
      }
    }
  }
  r.fwd_state = 0;
}

void forwarding_thread() {
  Relay& r = relay();
  while (true) {
    r.fwd_wake.wait(kInfinite);
    if (!r.fwd_run) break;
    forward_burst();
  }
}

void free_ring() {
  Relay& r = relay();
  for (RingEntry& e : r.ring) {
    e.buffer.reset();
    e.length = 0;
  }
  r.write_index = 0;
  r.read_index = 0;
  r.count = 0;
}

void close_server() {
  Relay& r = relay();
  w32udp* server = r.server.exchange(nullptr);
  server->close();
  delete server;
}

}  // namespace

void VideoRelay::Open() {
  Relay& r = relay();
  if (r.server != nullptr) return;
  {
    std::lock_guard<kavo::Mutex> lock(r.lock);
    std::memset(r.clients, 0, sizeof(r.clients));
  }
  std::memset(r.lifetimes, 0, sizeof(r.lifetimes));
  r.reg_handled = 0;
  auto* server = new w32udp("UDP_S");
  // The result is not examined. When port 9877 cannot be bound (another process holds it), the
  // relay behaves as open: its unbound socket never receives, so the registration thread waits
  // out its 50 ms time-outs, no client registers and nothing is forwarded.
  server->open(nullptr, kVideoRelayPort, 50);
  for (RingEntry& e : r.ring) {
    e.length = 0;
    e.buffer = std::make_unique<uint8_t[]>(kVideoRelayPacket);
  }
  r.write_index = 0;
  r.read_index = 0;
  r.count = 0;
  r.server = server;
  r.fwd_state = 0;
  r.fwd_run = true;
  if (!r.fwd_thread.start(forwarding_thread)) {
    r.fwd_run = false;
    free_ring();
    close_server();
    return;
  }
  r.reg_state = 1;
  if (!r.reg_thread.start(registration_thread)) {
    r.reg_state = 0;
    r.fwd_run = false;
    r.fwd_wake.release();
    r.fwd_thread.join();
    free_ring();
    close_server();
  }
}

void VideoRelay::Close() {
  Relay& r = relay();
  if (r.server == nullptr || r.reg_state == 0) return;
  r.reg_state = -1;
  while (r.reg_state != 0) Sleep(20);
  r.reg_thread.join();
  while (r.fwd_state != 0) Sleep(1);
  r.fwd_run = false;
  r.fwd_wake.release();
  r.fwd_thread.join();
  free_ring();
  close_server();
}

int VideoRelay::Put(const uint8_t* packet, int length) {
  Relay& r = relay();
  if (r.server == nullptr || packet == nullptr || length < 1 || length > kVideoRelayPacket) return 0;
  // The ring never holds more than 127 packets.
  if (r.count >= kVideoRelayRing - 1) return 0;
  std::lock_guard<kavo::Mutex> lock(r.lock);
  RingEntry& e = r.ring[r.write_index];
  std::memcpy(e.buffer.get(), packet, static_cast<size_t>(length));
  e.length = length;
  r.write_index = (r.write_index + 1) % kVideoRelayRing;
  ++r.count;
  return length;
}

void VideoRelay::Clear() {
  Relay& r = relay();
  if (r.server == nullptr || r.fwd_state != 0) return;
  std::lock_guard<kavo::Mutex> lock(r.lock);
  for (RingEntry& e : r.ring) e.length = 0;
  r.write_index = 0;
  r.read_index = 0;
  r.count = 0;
}

void VideoRelay::Kick() {
  Relay& r = relay();
  if (r.server == nullptr || r.fwd_state != 0) return;
  r.fwd_state = 1;
  r.fwd_wake.release();
}

bool VideoRelay::IsOpen() { return relay().server != nullptr; }

int VideoRelay::DatagramsHandled() { return relay().reg_handled; }

int VideoRelay::ClientCount() {
  Relay& r = relay();
  std::lock_guard<kavo::Mutex> lock(r.lock);
  int n = 0;
  for (const sockaddr_in& c : r.clients) n += c.sin_addr.s_addr != 0 ? 1 : 0;
  return n;
}
