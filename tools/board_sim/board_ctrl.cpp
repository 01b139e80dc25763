/*
 * Plays the board's end of a UDP control link for a PC program. One thread receives each datagram,
 * logs it, remembers its sender as the peer and answers it, while callers on other threads read
 * the log, change the settings and send datagrams of their own to that peer. Nothing can be sent
 * before the first datagram has arrived, because it alone supplies the peer's address. The mutex
 * covers the sensor payload, the log and the peer; the single-value settings are atomics.
 */
#include "board_ctrl.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace board_sim {

namespace {

constexpr int kLogSize = 512;

int64_t steady_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Stores the low 16 bits, low byte first: 2400 (0x0960) becomes 60 09.
void put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// Four 38-byte sensor blocks: lead bytes 02 00, kind 0x11 in block 0, status i, then the input
// block with analog value 1000 * (i + 1) + k, pulse count -(i + 1) * 100 and battery 2400.
void default_sensor(uint8_t* p) {
  std::memset(p, 0, 152);
  for (int i = 0; i < 4; ++i) {
    uint8_t* b = p + 38 * i;
    b[0] = 0x02;
    b[2] = i == 0 ? 0x11 : 0;
    b[3] = static_cast<uint8_t>(i);
    uint8_t* in = b + 4;
    for (int k = 0; k < 8; ++k) put16(in + 2 + 2 * k, static_cast<uint32_t>(1000 * (i + 1) + k));
    // Each count also falls by k, and negatives are stored in two's complement: block 1, k = 2
    // gives -202, the bytes 36 FF.
    for (int k = 0; k < 4; ++k) put16(in + 18 + 2 * k, static_cast<uint16_t>(-(i + 1) * 100 - k));
    put16(in + 26, 2400);
  }
}

}  // namespace

BoardCtrl::BoardCtrl(const char* ip) : log_(kLogSize) {
  default_sensor(sensor_);
  sensor_len_ = 152;
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(kCtrlPort);
  a.sin_addr.s_addr = inet_addr(ip);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
    ::close(fd);
    return;
  }
  // Set before the thread starts, since Run reads it without a lock. After a failed socket or bind
  // no thread runs.
  fd_ = fd;
  thread_ = std::thread([this] { Run(); });
}

BoardCtrl::~BoardCtrl() {
  // The order matters: Run must have ended before the socket closes, or it could poll a descriptor
  // that is no longer its own. The join can take one 20 ms poll plus a running answer delay.
  stop_.store(true);
  if (thread_.joinable()) thread_.join();
  if (fd_ >= 0) ::close(fd_);
}

void BoardCtrl::SetSensorPayload(const uint8_t* payload, int len) {
  if (len < 0) len = 0;
  // 1024 is also the size of the buffer Answer copies this payload into.
  if (len > 1024) len = 1024;
  std::lock_guard<std::mutex> hold(mu_);
  std::memcpy(sensor_, payload, static_cast<size_t>(len));
  sensor_len_ = len;
}

int BoardCtrl::ReceivedCount() const {
  std::lock_guard<std::mutex> hold(mu_);
  // Counts every datagram logged so far, so it can exceed the number Received returns.
  return log_count_;
}

std::vector<PcDatagram> BoardCtrl::Received() const {
  std::lock_guard<std::mutex> hold(mu_);
  std::vector<PcDatagram> out;
  int n = log_count_ < kLogSize ? log_count_ : kLogSize;
  out.reserve(static_cast<size_t>(n));
  // Oldest first. After 600 datagrams i runs from 88 to 599, which reads slots 88 to 511 and then
  // 0 to 87.
  for (int i = log_count_ - n; i < log_count_; ++i) out.push_back(log_[static_cast<size_t>(i % kLogSize)]);
  return out;
}

// Builds the 32-byte header and the payload in out, which needs room for 32 + 1024 bytes, and
// returns the total length.
int BoardCtrl::MakeDatagram(uint8_t* out, const uint8_t* payload, int len, uint32_t echo, int status) {
  if (len < 0) len = 0;
  if (len > 1024) len = 1024;
  std::memset(out, 0, 32);
  out[0] = 0x40;
  out[1] = static_cast<uint8_t>(version_.load());
  put16(out + 2, static_cast<uint32_t>(len));
  out[4] = static_cast<uint8_t>(status);
  // Each call uses up a number, even if the datagram is then not sent; 255 is followed by 0.
  out[5] = static_cast<uint8_t>(seq_.fetch_add(1));
  out[7] = static_cast<uint8_t>(wlink_.load());
  put32(out + 16, echo);
  put32(out + 20, stay_time_.load());
  if (len > 0) std::memcpy(out + 32, payload, static_cast<size_t>(len));
  return 32 + len;
}

bool BoardCtrl::SendToPeer(const uint8_t* data, int len) {
  sockaddr_in to{};
  {
    // The address is copied so that the lock is not held during the send.
    std::lock_guard<std::mutex> hold(mu_);
    if (!has_peer_.load()) return false;
    to = peer_;
  }
  return ::sendto(fd_, data, static_cast<size_t>(len), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)) ==
         len;
}

bool BoardCtrl::SendRaw(const uint8_t* data, int len) { return SendToPeer(data, len); }

bool BoardCtrl::Push(const uint8_t* payload, int len) {
  uint8_t d[kCtrlDatagramMax];
  int status = status_override_.load();
  // Echo is 0 because no request is being answered; a negative override means none is set.
  int n = MakeDatagram(d, payload, len, 0, status < 0 ? 0 : status);
  return SendToPeer(d, n);
}

bool BoardCtrl::SendInvalid(BadDatagram kind) {
  uint8_t d[kCtrlDatagramMax];
  // Starts from a valid header-only datagram, and each case then spoils one property of it.
  int n = MakeDatagram(d, nullptr, 0, 0, 0);
  switch (kind) {
    case BadDatagram::kShort:
      n = 31;
      break;
    case BadDatagram::kBadMark:
      d[0] = 0x41;
      break;
    case BadDatagram::kLengthMismatch:
      put16(d + 2, 4);
      // The header announces 4 payload bytes but 6 follow.
      n = 32 + 6;
      break;
    case BadDatagram::kLengthTooBig:
      put16(d + 2, 1025);
      n = kCtrlDatagramMax;
      break;
    case BadDatagram::kOldVersion:
      d[1] = 119;
      break;
  }
  return SendToPeer(d, n);
}

// Sends to the peer from a temporary socket on other_ip and a port the system picks, so the peer
// sees a different sender. Fails if other_ip is not an address of this host.
bool BoardCtrl::SendFrom(const char* other_ip, const uint8_t* data, int len) {
  sockaddr_in to{};
  {
    std::lock_guard<std::mutex> hold(mu_);
    if (!has_peer_.load()) return false;
    to = peer_;
  }
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = inet_addr(other_ip);
  bool ok =
      ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 &&
      ::sendto(fd, data, static_cast<size_t>(len), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)) == len;
  ::close(fd);
  return ok;
}

void BoardCtrl::Run() {
  uint8_t d[kCtrlDatagramMax + 1];
  while (!stop_.load()) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    sockaddr_in from{};
    socklen_t fl = sizeof(from);
    ssize_t n = ::recvfrom(fd_, d, sizeof(d), 0, reinterpret_cast<sockaddr*>(&from), &fl);
    if (n < 0) continue;
    {
      // Done before the length and silent checks, so malformed datagrams and those left unanswered
      // are logged too, and their sender becomes the peer.
      std::lock_guard<std::mutex> hold(mu_);
      PcDatagram& rec = log_[static_cast<size_t>(log_count_ % kLogSize)];
      rec.at_ms = steady_ms();
      rec.from_port = ntohs(from.sin_port);
      rec.len = static_cast<int>(n > kCtrlDatagramMax ? kCtrlDatagramMax : n);
      std::memcpy(rec.data, d, static_cast<size_t>(rec.len));
      ++log_count_;
      peer_ = from;
      has_peer_.store(true);
    }
    if (n >= 32) {
      video_type_.store(d[24] | d[25] << 8);
      video_speed_.store(d[26] | d[27] << 8);
      camera_.store(d[28]);
      fps_.store(d[29]);
    }
    if (silent_.load()) continue;
    // Sleeps on the receiving thread, so datagrams arriving meanwhile wait in the socket and are
    // logged later.
    if (const int delay = answer_delay_ms_.load(); delay > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    Answer(d, static_cast<int>(n));
  }
}

// Answers one PC datagram: a sensor payload (or nothing) for control output and keep-alives,
// and the board-to-PC form of CAN, I2C, PI and command requests.
void BoardCtrl::Answer(const uint8_t* d, int len) {
  if (len < 32 || d[0] != 0x40) return;
  const uint8_t* p = d + 32;
  int plen = len - 32;
  uint8_t out[1024];
  int olen = 0;
  // A payload too short to hold a kind, such as an empty keep-alive, is treated as control output.
  uint8_t kind = plen >= 3 ? p[2] : 0x10;
  uint8_t ch = plen >= 4 ? p[3] : 0;
  switch (kind) {
    case 0x10:
      if (sensor_answers_.load()) {
        std::lock_guard<std::mutex> hold(mu_);
        std::memcpy(out, sensor_, static_cast<size_t>(sensor_len_));
        olen = sensor_len_;
      }
      break;
    case 0x20:  // CAN: the request's record comes back as CAN data
      // Leaving the switch early keeps olen at 0, so a header-only answer still goes out.
      if (plen < 10) break;
      std::memset(out, 0, 18);
      out[0] = 0x02;
      out[2] = 0x21;
      out[3] = ch;
      // Copies at most 14 bytes after the 4-byte lead: a 10-byte request fills 6 and the other 8
      // stay zero.
      std::memcpy(out + 4, p + 4, static_cast<size_t>(plen - 4 > 14 ? 14 : plen - 4));
      olen = 18;
      break;
    case 0x50:  // I2C write: acknowledged with a header-only answer
      break;
    case 0x52: {  // I2C read: n bytes 0xA0, 0xA1, ...
      if (plen < 6) break;
      // At most 32 bytes are returned; a request for 3 gives A0 A1 A2 in a 9-byte payload.
      int count = p[4] > 32 ? 32 : p[4];
      out[0] = 0x02;
      out[1] = 0x00;
      out[2] = 0x53;
      out[3] = ch;
      out[4] = static_cast<uint8_t>(count);
      out[5] = p[5];
      for (int i = 0; i < count; ++i) out[6 + i] = static_cast<uint8_t>(0xA0 + i);
      olen = 6 + count;
      break;
    }
    case 0x80:  // PI request (4 bytes) gets PI data 0..31 plus the channel; a reset nothing
      if (plen != 4) break;
      out[0] = 0x02;
      out[1] = 0x00;
      out[2] = 0x81;
      out[3] = ch;
      for (int i = 0; i < 32; ++i) out[4 + i] = static_cast<uint8_t>(i + ch);
      olen = 36;
      break;
    default:  // command: the message comes back as its response
      olen = plen;
      std::memcpy(out, p, static_cast<size_t>(plen));
      break;
  }
  uint8_t dg[kCtrlDatagramMax];
  int status = status_override_.load();
  // Request bytes 16 to 19 return at the same offset, which lets the sender match answer to
  // request. Without an override the request's own status byte is returned.
  int n = MakeDatagram(dg, out, olen, get32(d + 16), status < 0 ? d[4] : status);
  {
    // The peer is still this request's sender, as only Run, on this same thread, replaces it.
    std::lock_guard<std::mutex> hold(mu_);
    ::sendto(fd_, dg, static_cast<size_t>(n), 0, reinterpret_cast<sockaddr*>(&peer_), sizeof(peer_));
  }
  answers_.fetch_add(1);
}

}  // namespace board_sim
