// Video link: requests JPEG frames from the board's UDP port 9876 one at a time and reassembles
// the answering video packets into the frame store.
//
// Video channel, both directions one 8-byte little-endian header:
//   0 flags: request 0x04; packet bit 0 first, bit 1 last, bits 4-7 camera number
//   1 sequence number (packets of a frame count up by one, modulo 256)
//   2 payload length, 16 bits, 1..1392
//   4 time stamp of the frame, 32 bits (the board's; kept, not interpreted)
// The request is the bare header 04 00 00 00 00 00 00 00; a packet is at most 1400 bytes.
//
// One receive thread per link: it connects once the control link's socket is open (com_mode 2 or
// more), sends a request at the first receive, after each frame end and after each 40 ms without
// a datagram from the board, and reconnects after twelve empty or failed receives in a row.
// Datagrams from other hosts are discarded and change none of these times.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstdint>

#include "jpeg_buf.h"
#include "platform/sync/sync.h"
#include "platform/types/win_types.h"

class CtrlLink;
class w32udp;

constexpr uint8_t VIDEO_FIRST = 0x01;
constexpr uint8_t VIDEO_LAST = 0x02;
constexpr uint8_t VIDEO_REQUEST = 0x04;

constexpr int32_t VIDEO_STOPPED = 0;
constexpr int32_t VIDEO_CONNECTING = 1;
constexpr int32_t VIDEO_OPEN = 2;
constexpr int32_t VIDEO_STOPPING = -1;

constexpr int kVideoPort = 9876;
constexpr int kVideoHeader = 8;
constexpr int kVideoMaxPayload = 1392;
constexpr int kVideoMaxPacket = kVideoHeader + kVideoMaxPayload;  // 1400
// The receive buffer holds any UDP datagram whole, so that the sender of a longer one is known.
constexpr int kVideoRecvBuffer = 65536;
constexpr int kVideoRelayBit = 0x10;  // mode bit enabling the relay

class VideoLink {
 public:
  VideoLink(CtrlLink* ctrl, int mode);
  ~VideoLink();
  VideoLink(const VideoLink&) = delete;  // owns the frame store and the receive thread
  VideoLink& operator=(const VideoLink&) = delete;

  // Called from the thread that owns the link. window may be null (no repaint thread).
  void Start(const char* board_ip, HWND window);
  // Returns once the receive thread has ended; releases and deletes the frame store.
  void Stop();
  void DeleteStore();

  // Reader side, forwarded to the frame store.
  void* GetJpegFile(int wait_new, int timeout_ms, int* size);
  void FreeJpegFile();
  int GetJpegData(void* buffer, int size);

  int GetVSpeed() const { return bit_rate_; }                    // kbit/s of the last frame
  uint32_t GetJpegTimeStamp() const { return last_frame_end_; }  // ms of the last frame end
  int GetCamNo() const { return camera_; }                       // camera of the current frame
  int state() const { return state_; }

 private:
  void RecvThread();
  void SendRequest(w32udp* socket);
  // Waits up to 40 ms for a datagram from the board; datagrams from other hosts are discarded
  // and do not extend the wait. Its size (in recv_buf_), 0 when none came, -1 on a failed receive.
  int ReceiveFromBoard(w32udp* socket);
  // One datagram of size bytes in recv_buf_: 0 taken or ignored, -1 frame dropped, 1 frame ended.
  int OnPacket(int size);
  void DropFrame();

  int32_t instance_;
  int32_t relay_enabled_;
  CtrlLink* ctrl_;  // not owned; read for its com_mode
  JpegBuf* store_;  // owned
  JpegSlot* slot_ = nullptr;
  kavo::Thread thread_;
  std::atomic<int32_t> state_{VIDEO_STOPPED};
  char board_ip_[32] = {};
  sockaddr_in board_to_ = {};  // the board's video port: requests go here
  char board_text_[16] = {};   // the board's address as dotted text: only its datagrams are taken
  uint8_t recv_buf_[kVideoRecvBuffer] = {};  // one video packet
  uint8_t request_buf_[kVideoMaxPacket] = {};
  int32_t frame_bytes_ = 0;
  int32_t in_frame_ = 0;
  std::atomic<int32_t> bit_rate_{0};
  int32_t flags_ = 0;
  uint8_t expected_seq_ = 0;
  uint32_t prev_frame_end_ = 0;
  std::atomic<uint32_t> last_frame_end_{0};
  std::atomic<int32_t> camera_{0};
  bool store_ready_ = false;  // the store went through JpegBuf::Init
};
