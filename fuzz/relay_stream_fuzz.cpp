// The bus relay's record reassembly from a TCP stream split at arbitrary points. A stand-in
// board on 127.0.0.180..199 accepts the relay's connection and sends the stream in the chunks
// the input gives; every whole record must come out of the receive queue unchanged and in
// order. The board then closes, and a trailing part record must be dropped. Built once per bus
// (XBUS_BUILD_CAN, XBUS_BUILD_I2C).
//
// Input: chunks, each a length byte (1..64 from its low six bits) and that many stream bytes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "fuzz_support.h"
#include "relay_params.h"

namespace {

#if defined(XBUS_BUILD_CAN)
int relay_init(const char* ip) { return XBUSCAN_init(ip); }
int relay_recv(xbus::Record* r) { return XBUSCAN_Recv_data(r); }
#else
int relay_init(const char* ip) { return XBUSI2C_init(ip); }
int relay_recv(xbus::Record* r) { return XBUSI2C_Recv_data(r); }
#endif

// Whole records per input: never more than the receive queue holds.
constexpr int kMaxRecords = xbus::kQueueSlots < 200 ? xbus::kQueueSlots : 200;
constexpr int kWaitMs = 5000;

int g_listener = -1;

// Listens on the board's port at the first free address of 127.0.0.180..199.
void StartBoard() {
  for (int host = 180; host <= 199 && g_listener == -1; ++host) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    FUZZ_CHECK(fd != -1);
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(xbus::kBoardPort);
    a.sin_addr.s_addr = htonl(0x7F000000u | static_cast<uint32_t>(host));
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 && listen(fd, 4) == 0) {
      g_listener = fd;
      char ip[32];
      inet_ntop(AF_INET, &a.sin_addr, ip, sizeof(ip));
      relay_init(ip);
      return;
    }
    close(fd);
  }
  std::fprintf(stderr, "no free address in 127.0.0.180..199 for port %d\n", xbus::kBoardPort);
  std::abort();
}

int AcceptRelay() {
  // libFuzzer's time-out alarm interrupts a wait now and then.
  pollfd p{g_listener, POLLIN, 0};
  int ready;
  do {
    ready = poll(&p, 1, kWaitMs);
  } while (ready == -1 && errno == EINTR);
  FUZZ_CHECK(ready == 1);
  int fd;
  do {
    fd = accept4(g_listener, nullptr, nullptr, SOCK_CLOEXEC);
  } while (fd == -1 && errno == EINTR);
  FUZZ_CHECK(fd != -1);
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
  return fd;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  StartBoard();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kRec = xbus::kRecordSize;
  std::vector<uint8_t> stream;
  std::vector<size_t> cuts;
  for (size_t pos = 0; pos < size;) {
    size_t len = (data[pos++] & 0x3F) + 1u;
    if (len > size - pos) len = size - pos;
    if (stream.size() + len > kMaxRecords * kRec + kRec - 1) break;
    stream.insert(stream.end(), data + pos, data + pos + len);
    cuts.push_back(stream.size());
    pos += len;
  }

  const int fd = AcceptRelay();
  // The relay connects again only after it read the last stream to its end: a part record
  // of that stream must not have been queued.
  xbus::Record rec;
  FUZZ_CHECK(relay_recv(&rec) == 0);
  size_t sent = 0;
  for (size_t cut : cuts) {
    while (sent < cut) {
      ssize_t n = send(fd, stream.data() + sent, cut - sent, MSG_NOSIGNAL);
      if (n == -1 && errno == EINTR) continue;
      FUZZ_CHECK(n > 0);
      sent += static_cast<size_t>(n);
    }
  }

  const size_t whole = stream.size() / kRec;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  for (size_t got = 0; got < whole;) {
    std::memset(&rec, 0xA5, sizeof(rec));
    const int n = relay_recv(&rec);
    if (n == 0) {
      FUZZ_CHECK(std::chrono::steady_clock::now() < deadline);
      std::this_thread::sleep_for(std::chrono::microseconds(50));
      continue;
    }
    FUZZ_CHECK(n == static_cast<int>(kRec));
    FUZZ_CHECK(std::memcmp(&rec, stream.data() + got * kRec, kRec) == 0);
    ++got;
  }
  // Closed with a reset once every whole record is in: a closed connection of the board's own
  // would stay in TIME_WAIT, and at thousands of connections a second those use up the local
  // ports the relay connects from. The part record, read or not, must be dropped either way.
  const linger reset{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
  close(fd);
  return 0;
}
