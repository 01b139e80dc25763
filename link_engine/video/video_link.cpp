#include "video_link.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <chrono>
#include <cstring>

#include "common/default_board.h"
#include "ctrl_link.h"
#include "platform/mmtimer/mmtimer.h"
#include "transport/udp/dotted_address.h"
#include "video_relay.h"
#include "w32udp.h"

namespace {

std::atomic<int32_t> g_instances{0};

// The board's default address; Start replaces it.
constexpr const char* kDefaultBoardIp = kDefaultBoardAddress;

// Empty or failed receives in a row that end a connection.
constexpr int kSilenceLimit = 12;

// One receive waits this long for the board's next datagram.
constexpr std::chrono::milliseconds kReceiveWait{40};

uint32_t get_le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

VideoLink::VideoLink(CtrlLink* ctrl, int mode)
    : instance_(++g_instances), relay_enabled_(mode & kVideoRelayBit), ctrl_(ctrl), store_(new JpegBuf) {
  std::strcpy(board_ip_, kDefaultBoardIp);
}

VideoLink::~VideoLink() {
  Stop();
  DeleteStore();
}

void VideoLink::Start(const char* board_ip, HWND window) {
  if (state_ != VIDEO_STOPPED) return;
  thread_.join();  // a thread that has ended is joined before the next start
  if (store_ == nullptr) store_ = new JpegBuf;
  store_->Init(window);
  store_ready_ = true;
  // A longer text is cut to 31 characters, as the control link does.
  if (board_ip != nullptr) {
    std::strncpy(board_ip_, board_ip, sizeof(board_ip_) - 1);
    board_ip_[sizeof(board_ip_) - 1] = '\0';
  }
  board_to_ = sockaddr_in{};
  board_to_.sin_family = AF_INET;
  board_to_.sin_port = htons(kVideoPort);
  board_to_.sin_addr.s_addr = dotted_address(board_ip_);
  inet_ntop(AF_INET, &board_to_.sin_addr, board_text_, sizeof(board_text_));
  state_ = VIDEO_CONNECTING;
  if (!thread_.start([this] { RecvThread(); })) state_ = VIDEO_STOPPED;
}

void VideoLink::Stop() {
  if (state_ == VIDEO_STOPPED) return;
  state_ = VIDEO_STOPPING;
  while (state_ != VIDEO_STOPPED) Sleep(200);
  thread_.join();
  DeleteStore();
}

void VideoLink::DeleteStore() {
  if (store_ == nullptr) return;
  if (store_ready_) store_->Release();
  store_ready_ = false;
  delete store_;
  store_ = nullptr;
}

void* VideoLink::GetJpegFile(int wait_new, int timeout_ms, int* size) {
  return store_ != nullptr ? store_->GetJpegFile(wait_new, timeout_ms, size) : nullptr;
}

void VideoLink::FreeJpegFile() {
  if (store_ != nullptr) store_->FreeJpegFile();
}

int VideoLink::GetJpegData(void* buffer, int size) {
  return store_ != nullptr ? store_->GetJpegData(buffer, size) : 0;
}

void VideoLink::SendRequest(w32udp* socket) {
  std::memset(request_buf_, 0, kVideoHeader);
  request_buf_[0] = VIDEO_REQUEST;
  // To the board's port by address: a receive has made the last sender, perhaps another host,
  // the socket's stored address.
  socket->send_to(request_buf_, kVideoHeader, reinterpret_cast<const sockaddr*>(&board_to_),
                  sizeof(board_to_));
}

int VideoLink::ReceiveFromBoard(w32udp* socket) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + kReceiveWait;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
    if (left <= 0) return 0;
    const int size = socket->recv_rt(recv_buf_, sizeof(recv_buf_), static_cast<int>(left));
    if (size < 0) return -1;
    char from[16];
    // The stored address is the sender of the last datagram taken (after a time-out, of an
    // earlier one): a datagram from elsewhere is discarded and the wait goes on for the time left.
    if (socket->get_ip_address(nullptr, 0, from) == 0 || std::strcmp(from, board_text_) != 0) continue;
    // A datagram longer than a video packet is a failed receive.
    return size <= kVideoMaxPacket ? size : -1;
  }
}

void VideoLink::DropFrame() {
  store_->Finish(slot_, 2);
  slot_ = nullptr;
  frame_bytes_ = 0;
  in_frame_ = 0;
  if (relay_enabled_) VideoRelay::Clear();
}

int VideoLink::OnPacket(int size) {
  // A datagram shorter than its header carries no packet.
  if (size < kVideoHeader) return 0;
  int result = 0;
  const uint8_t flags = recv_buf_[0];
  const uint8_t seq = recv_buf_[1];
  flags_ = flags;
  if (flags & VIDEO_FIRST) {
    expected_seq_ = seq;
    if (slot_ != nullptr) {
      store_->Finish(slot_, 2);
      slot_ = nullptr;
      in_frame_ = 0;
      if (relay_enabled_) VideoRelay::Clear();
    }
    slot_ = store_->GetWriteSlot();
    if (slot_ != nullptr) {
      slot_->time_stamp = get_le32(recv_buf_ + 4);
      camera_ = flags >> 4;
      frame_bytes_ = 0;
      in_frame_ = 1;
    }
  }
  if (!in_frame_) return 0;

  bool drop = true;
  if (seq == expected_seq_) {
    const int n = recv_buf_[2] | recv_buf_[3] << 8;
    // A payload that the datagram does not hold whole is a bad length too.
    if (n >= 1 && n <= kVideoMaxPayload && kVideoHeader + n <= size) {
      const int bytes = store_->Append(slot_, recv_buf_ + kVideoHeader, n);
      if (relay_enabled_) VideoRelay::Put(recv_buf_, size);
      ++expected_seq_;
      if (bytes > 0) {
        frame_bytes_ = bytes;
        drop = false;
      }
    }
  }
  if (drop) {
    DropFrame();
    result = -1;
  }

  if (flags & VIDEO_LAST) {
    const uint32_t now = timeGetTime();
    last_frame_end_ = now;
    if (prev_frame_end_ != 0) {
      const uint32_t elapsed = now - prev_frame_end_;
      const int64_t bits = static_cast<int64_t>(frame_bytes_) * 8;
      bit_rate_ = static_cast<int32_t>(elapsed != 0 ? bits / elapsed : bits);
    }
    prev_frame_end_ = now;
    in_frame_ = 0;
    result = 1;
  }

  if (!in_frame_) {
    if (slot_ != nullptr) store_->Finish(slot_, 1);
    slot_ = nullptr;
    if (relay_enabled_) VideoRelay::Kick();
  }
  return result;
}

void VideoLink::RecvThread() {
  int last_recv = 0;  // result of the last receive, kept from pass to pass
  int silence = 0;
  slot_ = nullptr;
  in_frame_ = 0;
  while (state_ > 0) {
    int requests = 0;
    w32udp* socket = nullptr;
    if (ctrl_ == nullptr || ctrl_->GetComMode() < 2) {
      Sleep(10);
    } else {
      Sleep(300);
      socket = new w32udp("UDP_C");
      if (socket->open(board_ip_, kVideoPort, 40) == 0) {
        int32_t expected = VIDEO_CONNECTING;
        state_.compare_exchange_strong(expected, VIDEO_OPEN);  // never over VIDEO_STOPPING
        silence = 0;
        if (relay_enabled_) VideoRelay::Open();
      }
      slot_ = nullptr;
      in_frame_ = 0;
      while (state_ == VIDEO_OPEN) {
        if (last_recv >= 0) {
          if (requests == 0) SendRequest(socket);
          if (requests < 10) ++requests;
        }
        // Only the board's datagrams count; others are discarded within the wait.
        const int size = ReceiveFromBoard(socket);
        last_recv = size;
        if (size > 0) {
          if (OnPacket(size) == 1) requests = 0;
          silence = 0;
        } else {
          if (size < 0) {
            Sleep(100);
          } else {
            requests = 0;
          }
          if (++silence >= kSilenceLimit) {
            silence = 10;
            int32_t expected = VIDEO_OPEN;
            state_.compare_exchange_strong(expected, VIDEO_CONNECTING);
          }
        }
      }
    }
    if (relay_enabled_) VideoRelay::Close();
    if (slot_ != nullptr) DropFrame();
    if (socket != nullptr) {
      Sleep(100);
      socket->close();
      delete socket;
    }
  }
  state_ = VIDEO_STOPPED;
}
