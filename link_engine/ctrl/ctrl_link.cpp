#include "ctrl_link.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>

#include "common/default_board.h"
#include "ctrl_packet.h"
#include "platform/mmtimer/mmtimer.h"
#include "platform/window/window.h"
#include "transport/udp/dotted_address.h"

namespace {

// The built-in board address, used until Start is given one.
constexpr const char* kDefaultBoardIp = kDefaultBoardAddress;

constexpr int kFirstWaitMs = 200;  // t at the start of a connection and the base of the miss waits
constexpr int kMissLimit = 10;
constexpr int kAnswerBurst = 10;  // com_mode 4 above this many answers
constexpr int kPausePasses = 11;  // the pass that ends the reconnection pause
constexpr int kRecvTimedOut = -2;

// True only when this call made the change; RunConnection then restarts its answer count.
bool raise_com_mode(std::atomic<int32_t>& mode, int to) {
  // Only 0 and 2 become 3, so that a -1 set meanwhile by SetComReq is never overwritten.
  int32_t cur = mode.load();
  while (cur == kComNoAnswer || cur == kComOpen) {
    if (mode.compare_exchange_weak(cur, to)) return true;
  }
  return false;
}

}  // namespace

CtrlLink::CtrlLink() {
  std::memset(board_ip, 0, sizeof(board_ip));
  std::memcpy(board_ip, kDefaultBoardIp, sizeof(kDefaultBoardAddress));
  // Every sequence number starts as received, so the link quality begins at 100 and falls only
  // with gaps seen later.
  std::memset(seq_map, 1, sizeof(seq_map));
  // Nonblocking, so that the read in Start returns at once when no wake-up is left. Without this
  // descriptor, Stop has to wait until the current receive wait runs out.
  wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

CtrlLink::~CtrlLink() {
  Stop();
  ReleaseSocket();
  // Closed last, because the receive thread polls wake_fd until Stop has joined it.
  if (wake_fd >= 0) ::close(wake_fd);
}

void CtrlLink::Start(const char* ip) {
  if (link_state.load() != kLinkStopped) return;
  // Threads of an earlier run have ended; collect them before starting new ones.
  recv_thread.join();
  send_thread.join();
  if (ip != nullptr) {
    std::strncpy(board_ip, ip, sizeof(board_ip) - 1);
    board_ip[sizeof(board_ip) - 1] = '\0';
  }
  // ReceiveFromBoard polls wake_fd but does not read it, so a count left here would end each wait
  // of the new run at once.
  eventfd_t left = 0;
  if (wake_fd >= 0) eventfd_read(wake_fd, &left);  // the wake-up of an earlier Stop
  // Set before the threads start, since both loops end when they see kLinkStopped.
  link_state.store(kLinkConnecting);
  if (!recv_thread.start([this] { RecvThread(); })) {
    link_state.store(kLinkStopped);
    return;
  }
  if (!send_thread.start([this] { SendThread(); })) Stop();
}

void CtrlLink::Stop() {
  if (link_state.load() != kLinkStopped) {
    // The two wake-ups cut short the sender's semaphore wait and the receiver's poll. The receive
    // thread answers with kLinkStopped after it has released the socket.
    link_state.store(kLinkStopping);
    WakeSender();
    if (wake_fd >= 0) eventfd_write(wake_fd, 1);
    while (link_state.load() != kLinkStopped) Sleep(20);
    Sleep(50);
  }
  recv_thread.join();
  send_thread.join();
}

int CtrlLink::SetComReq(int req, int wait_ms) {
  if (req != com_req.load()) {
    com_req.store(req);
    // A connected link ends its connection at the next check and reconnects.
    int32_t cur = com_mode.load();
    while (cur > 0 && !com_mode.compare_exchange_weak(cur, kComFailed)) {
    }
  }
  if (wait_ms == 0) return 0;
  if (com_req.load() == com_stat.load()) return 0;
  // With wait_ms 100, k is 5: five checks 20 ms apart, then -2 after a sixth sleep, about 120 ms
  // in all.
  int k = wait_ms / 20;
  for (int sleeps = 1;; ++sleeps) {
    Sleep(20);
    if (sleeps > k) return -2;
    if (com_req.load() == com_stat.load()) return 0;
  }
}

void CtrlLink::SetSync(HWND wnd) {
  if (wnd == nullptr) return;
  // The window is used from the next sensor datagram on, the shorter receive time-out only when
  // RunConnection starts again.
  notify_wnd.store(wnd);
  sync.store(1);
}

int CtrlLink::GetBoardStat(int block) {
  if (block < 0 || block > 3) return 0;
  std::lock_guard<kavo::Mutex> hold(data_lock);
  // The last byte of the block's 4-byte head, index 79 for block 2. It is read here because
  // input_area leaves the heads out.
  return last_sensor[38 * block + 3];
}

void CtrlLink::CopyInput(void* dst, int len) {
  if (dst == nullptr || len <= 0) return;
  if (len > kInputAreaLen) len = kInputAreaLen;
  std::memcpy(dst, input_area, static_cast<size_t>(len));
}

// ---- Building datagrams (send thread) ----

int CtrlLink::TakeControlPayload(uint8_t* dst) {
  std::lock_guard<kavo::Mutex> hold(data_lock);
  int n = pending_len;
  // -1 sends BuildDataPacket on to the queue, while 0 would mean a header-only datagram.
  if (n == 0) return -1;
  // Cleared under the same lock as the copy, so one output is sent once and a length set later
  // belongs to the next datagram.
  pending_len = 0;
  // A length the control area cannot hold is dropped: the datagram goes out header-only.
  if (n < 0 || n > kControlAreaLen) return 0;
  static constexpr uint8_t kHead[kControlHeadLen] = {0x07, 0x00, ctrl_packet::kKindControl, 0x00, 0xFF, 0xFF};
  std::memcpy(control_area, kHead, sizeof(kHead));
  std::memcpy(dst, control_area, static_cast<size_t>(n));
  return n;
}

namespace {
// Settings are read anew for each datagram, so a change goes out with the next one built. Only the
// low 8 bits of seq are sent: 256 becomes 0.
ctrl_packet::PcHeader header_of(const CtrlLink& l, int payload_len, uint32_t seq, uint32_t send_time) {
  ctrl_packet::PcHeader h{};
  h.version = static_cast<uint8_t>(l.version.load());
  h.payload_len = static_cast<uint16_t>(payload_len);
  h.com_req = static_cast<uint8_t>(l.com_req.load());
  h.seq = static_cast<uint8_t>(seq);
  h.delay = static_cast<uint32_t>(l.delay.load());
  h.send_time = send_time;
  h.video_type = static_cast<uint16_t>(l.video_type.load());
  h.video_speed = static_cast<uint16_t>(l.video_speed.load());
  h.camera = static_cast<uint8_t>(l.camera.load());
  h.fps = static_cast<uint8_t>(l.fps.load());
  return h;
}
}  // namespace

int CtrlLink::BuildDataPacket(uint32_t send_time) {
  uint8_t* payload = send_buf + ctrl_packet::kHeaderLen;
  int len = TakeControlPayload(payload);
  // The queue is read only when no control output is pending; one wake-up never sends both.
  if (len < 0) len = queues[kSendQueue].Get(payload, 0);
  ctrl_packet::WriteHeader(send_buf, header_of(*this, len, send_seq++, send_time));
  return ctrl_packet::kHeaderLen + len;
}

int CtrlLink::BuildKeepAlive(uint32_t send_time) {
  // Shares send_seq with the data datagrams, so the numbering runs on across both kinds.
  ctrl_packet::WriteHeader(send_buf, header_of(*this, 6, send_seq++, send_time));
  uint8_t* p = send_buf + ctrl_packet::kHeaderLen;
  p[0] = 0x07;
  p[1] = 0x02;
  p[2] = ctrl_packet::kKindControl;
  p[3] = static_cast<uint8_t>(auto_ctrl.load());
  p[4] = 0x00;
  p[5] = 0x00;
  return ctrl_packet::kKeepAliveLen;
}

// ---- Checking and parsing (receive thread) ----

int CtrlLink::CheckPacket(const uint8_t* dgram, int len) { return ctrl_packet::Check(dgram, len); }

int CtrlLink::ParsePacket(const uint8_t* dgram, int len) {
  ctrl_packet::BoardHeader h = ctrl_packet::ReadBoardHeader(dgram);
  stay_time.store(h.stay_time);
  wlink.store(h.wlink);
  com_stat.store(h.com_stat);

  int s = h.seq;
  int n = next_seq;
  // Marks skipped numbers as lost. With next_seq 10 and s 13, entries 10 to 12 become 0; if all
  // others are 1, the quality is 252 * 100 / 255 = 98. Number 255 has no entry, and next_seq wraps
  // to 0 after it.
  if (s > n && s != 255) std::memset(seq_map + n, 0, static_cast<size_t>(s - n));
  if (s < 255) seq_map[s] = 1;
  next_seq = static_cast<uint8_t>(s + 1);
  int set = 0;
  for (uint8_t e : seq_map) set += e;
  link_quality.store(set * 100 / kSeqMapLen);

  const uint8_t* payload = dgram + ctrl_packet::kHeaderLen;
  int plen = len - ctrl_packet::kHeaderLen;
  // A datagram with only a header still updates the readings above; its result 0 makes
  // RunConnection keep the current wait.
  if (plen < 4) return plen;
  uint8_t kind = payload[2];
  if (kind == ctrl_packet::kKindSensor) {
    StoreSensor(payload, plen);
    NotifySync();
    return plen;
  }
  int ch = payload[3];
  if (ch > 3) return -1;
  // Each kind has four queues in a row: CAN data for channel 2 goes to 1 + 2 = 3. A kind not
  // tested below lands in the response queue.
  int q = kResQueue0;
  if (kind == ctrl_packet::kKindCanData) q = kCanQueue0;
  if (kind == ctrl_packet::kKindI2cData) q = kI2cQueue0;
  if (kind == ctrl_packet::kKindPiData) q = kPiQueue0;
  return queues[q + ch].Put(payload, plen);
}

int CtrlLink::StoreSensor(const uint8_t* payload, int len) {
  if (len <= 0 || payload == nullptr) return 0;
  {
    std::lock_guard<kavo::Mutex> hold(data_lock);
    std::memcpy(last_sensor, payload, static_cast<size_t>(len < kLastSensorLen ? len : kLastSensorLen));
    // Skips each block's 4-byte head: block 1 is read from offset 42 and written to offset 34.
    for (int i = 0; i < 4; ++i) std::memcpy(input_area + 34 * i, last_sensor + 38 * i + 4, 34);
  }
  // Released after data_lock is free, so a woken reader can take the lock at once.
  sensor_sem.release();
  return len;
}

void CtrlLink::NotifySync() {
  HWND wnd = notify_wnd.load();
  if (wnd != nullptr) SendNotifyMessageA(wnd, WM_USER, 0, 0);
}

// ---- Threads ----

void CtrlLink::SendThread() {
  Sleep(10);
  while (link_state.load() != kLinkStopped) {
    while (link_state.load() == kLinkRunning) {
      bool woken = send_sem.wait(100);
      if (link_state.load() != kLinkRunning) break;
      uint32_t now = timeGetTime();
      last_send_time.store(now);
      int len = woken ? BuildDataPacket(now) : BuildKeepAlive(now);
      // Before the send, so that the answer to this datagram finds it noted.
      NoteSendBacklog();
      sockaddr_in to{};
      to.sin_family = AF_INET;
      to.sin_port = board_port.load();
      to.sin_addr.s_addr = board_addr.load();
      // The receive thread releases the socket only under socket_lock and after leaving state 2.
      std::lock_guard<kavo::Mutex> hold(socket_lock);
      if (sock >= 0 && link_state.load() == kLinkRunning)
        sendto(sock, send_buf, static_cast<size_t>(len), 0, reinterpret_cast<const sockaddr*>(&to),
               sizeof(to));
    }
    if (link_state.load() != kLinkRunning) Sleep(10);
  }
}

// send_sem remembers at most 8 wake-ups, so messages queued faster than the sender runs can
// outnumber them. The sender then sends the rest one at a time, each once the board has answered
// the datagram before it (or the wait for that answer ended), as the answer burst at the start of
// a connection does: every message leaves, and the board is never sent more than a burst.
void CtrlLink::NoteSendBacklog() {
  if (queues[kSendQueue].Count() > 0 && send_sem.count() == 0) send_backlog.store(true);
}

void CtrlLink::WakeForSendBacklog() {
  if (!send_backlog.exchange(false)) return;
  // A wake-up pending meanwhile sends the next message itself and notes again what is left.
  if (queues[kSendQueue].Count() > 0 && send_sem.count() == 0) WakeSender();
}

void CtrlLink::ReleaseSocket() {
  std::lock_guard<kavo::Mutex> hold(socket_lock);
  if (sock >= 0) {
    ::close(sock);
    sock = -1;
  }
  delete delay_stats;
  delay_stats = nullptr;
}

// Waits up to t_ms for a datagram from the board's address. Datagrams from other senders are
// discarded and do not extend the wait. A datagram from the board goes into recv_buf; the result
// is its length, -1 for a failed receive (a datagram too long for the buffer included), or
// kRecvTimedOut. Returns at once when Stop signals wake_fd.
int CtrlLink::ReceiveFromBoard(int t_ms) {
  const uint32_t start = timeGetTime();
  const uint32_t board = board_addr.load();
  for (;;) {
    // The wait ends once t_ms have passed on the multimedia timer, as every time of the link is
    // measured; the last part is rounded up to whole milliseconds.
    const int32_t left_ms = t_ms - static_cast<int32_t>(timeGetTime() - start);
    if (left_ms <= 0) return kRecvTimedOut;
    const timespec left{left_ms / 1000, static_cast<long>(left_ms % 1000) * 1000000L + 999999L};
    pollfd p[2] = {{sock, POLLIN, 0}, {wake_fd, POLLIN, 0}};
    // Without wake_fd only the first entry is polled, and p[1].revents keeps its initial 0 for the
    // test below.
    const int r = ppoll(p, wake_fd >= 0 ? 2 : 1, &left, nullptr);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    // A Stop is reported as a time-out; RunConnection checks link_state first, so it is not
    // counted as a miss.
    if (r == 0 || (p[1].revents & POLLIN) != 0) return kRecvTimedOut;
    sockaddr_in from{};
    socklen_t fromlen = sizeof(from);
    ssize_t n;
    do {
      // MSG_TRUNC returns the full length even of a cut datagram, which the size test below relies
      // on. Reading into rx_buf keeps foreign datagrams out of recv_buf, which the delay
      // calculation reads again after a time-out.
      n = recvfrom(sock, rx_buf, sizeof(rx_buf), MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &fromlen);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return -1;
    if (fromlen >= sizeof(from) && from.sin_family == AF_INET && from.sin_addr.s_addr == board) {
      if (n > static_cast<ssize_t>(sizeof(rx_buf))) return -1;  // cut by the kernel
      std::memcpy(recv_buf, rx_buf, static_cast<size_t>(n));
      last_comm.store(recv_buf[5]);
      rx_port = from.sin_port;
      return static_cast<int>(n);
    }
    if (link_state.load() != kLinkRunning) return kRecvTimedOut;
  }
}

void CtrlLink::RunConnection() {
  int misses = 0;
  int answers = 0;
  com_mode.store(kComNoAnswer);
  version.store(ctrl_packet::kMinVersion);
  {
    std::lock_guard<kavo::Mutex> hold(socket_lock);
    delay_stats = new (std::nothrow) TM();
    if (delay_stats != nullptr) delay_stats->Init(10);
  }
  if (delay_stats == nullptr || delay_stats->mv == nullptr) {
    // Nothing can run without them: end the thread, so that Stop returns.
    ReleaseSocket();
    link_state.store(kLinkStopping);
    return;
  }
  recv_timeout.store(sync.load() ? 70 : 100);
  int t = kFirstWaitMs;
  board_addr.store(dotted_address(board_ip));
  board_port.store(htons(kCtrlPort));

  {
    std::lock_guard<kavo::Mutex> hold(socket_lock);
    sock = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  }
  if (sock < 0) {
    com_mode.store(kComFailed);
    ReleaseSocket();
    return;
  }
  com_mode.store(kComOpen);
  int32_t expected = kLinkConnecting;
  if (!link_state.compare_exchange_strong(expected, kLinkRunning)) return;
  last_send_time.store(timeGetTime() - static_cast<uint32_t>(recv_timeout.load()));
  WakeSender();

  while (link_state.load() == kLinkRunning) {
    int n = ReceiveFromBoard(t);
    if (link_state.load() != kLinkRunning) break;
    uint32_t now = timeGetTime();
    if (n >= 0) {
      last_recv_time = now;
      have_recv = true;
    }
    int32_t s =
        static_cast<int32_t>(now - ctrl_packet::get32(recv_buf + 16) - ctrl_packet::get32(recv_buf + 20));
    if (s < 0) s = 0;
    delay_stats->Add(static_cast<uint32_t>(s));
    delay.store(delay_stats->average);

    if (n >= 0) {
      int v = CheckPacket(recv_buf, n);
      version.store(v);
      if (v == 0) {
        com_mode.store(kComFailed);
        com_stat.store(0);
      } else {
        board_port.store(rx_port);
        if (raise_com_mode(com_mode, kComAnswering)) answers = 0;
        if (com_mode.load() == kComAnswering) {
          ++answers;
          WakeSender();
          if (answers > kAnswerBurst) {
            int32_t three = kComAnswering;
            com_mode.compare_exchange_strong(three, kComStable);
          }
        }
        if (misses != 0) WakeSender();
        misses = 0;
        if (ParsePacket(recv_buf, n) != 0) t = recv_timeout.load();
      }
    } else if (n == -1) {
      com_mode.store(kComFailed);
      com_stat.store(0);
    } else {
      // Nothing received since construction counts as the longest silence: with last_recv_time
      // still 0, the signed difference turns negative once the timer passes 2^31.
      int32_t since = static_cast<int32_t>(last_send_time.load() - last_recv_time);
      if (!have_recv || since >= t) {
        if (misses < kMissLimit) ++misses;
        t = kFirstWaitMs + 10 * misses;
        com_stat.store(0);
        if (misses == kMissLimit) {
          int32_t cur = com_mode.load();
          while (cur > 0 && !com_mode.compare_exchange_weak(cur, kComNoAnswer)) {
          }
          misses = 0;
        }
      }
    }
    if (com_mode.load() == kComFailed) {
      int32_t running = kLinkRunning;
      link_state.compare_exchange_strong(running, kLinkReconnecting);
    } else {
      WakeForSendBacklog();
    }
  }
}

void CtrlLink::RecvThread() {
  while (link_state.load() > kLinkStopped) {
    RunConnection();
    // Pass 0 closes the socket, and pass 11 returns to connecting. With a 100 ms sleep in each of
    // the 12 passes, the pause lasts about 1.2 s; a Stop ends it at the next test.
    for (int pass = 0; link_state.load() == kLinkReconnecting; ++pass) {
      if (sock >= 0) {
        ReleaseSocket();
        com_mode.store(kComNoAnswer);
      }
      if (pass >= kPausePasses) {
        int32_t reconnecting = kLinkReconnecting;
        link_state.compare_exchange_strong(reconnecting, kLinkConnecting);
      }
      Sleep(100);
    }
  }
  // The socket goes before the state, because Stop takes kLinkStopped as the sign that this thread
  // is done with it.
  ReleaseSocket();
  link_state.store(kLinkStopped);
}
