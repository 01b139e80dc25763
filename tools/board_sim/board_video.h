// The stand-in board's video side: UDP port 9876 of a given address.
//
// On each 8-byte request it sends the next frame to the requester: a moving test pattern with the
// frame counter and the camera number drawn in, JPEG-encoded at 320x240 (video type 0) or
// 640x480 (type 1), or a JPEG given by the test, byte for byte. A frame goes out in packets of an
// 8-byte header (flags with first/last bits and the camera in bits 4-7, sequence number, payload
// length, time stamp; little-endian) and at most 1392 payload bytes.
//
// Test knobs change the next frame only (skip a sequence number, a bad payload length, padding
// beyond the slot size, the first sequence number) or the board's behaviour from then on
// (ignoring requests, sending from another address, packet size, reply delay).
//
// Like a camera, the board has a frame rate: frames are taken on a fixed grid of 1/fps seconds
// from the first request, and a request is answered with the newest frame not yet sent, waiting
// for the next one when the last was sent already. A rate of 0 answers every request at once.
#pragma once

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace board_sim {

constexpr int kVideoPort = 9876;
constexpr int kVideoMaxPayload = 1392;
constexpr int kDefaultFps = 30;

class BoardVideo {
 public:
  explicit BoardVideo(std::string ip, int fps = kDefaultFps);
  ~BoardVideo();
  BoardVideo(const BoardVideo&) = delete;  // owns a socket and a thread
  BoardVideo& operator=(const BoardVideo&) = delete;

  // Binds ip:9876 and starts serving; false when the address cannot be bound.
  bool Start();
  void Stop();

  // Frame content.
  void SetVideoType(int type);                // 0: 320x240, 1: 640x480
  void SetCamera(int camera);                 // 0..15
  void ServeJpeg(std::vector<uint8_t> jpeg);  // served byte for byte; empty: the test pattern again
  void SetPayloadSize(int bytes);             // payload bytes per packet, 1..1392 (1392 default)
  void SetReplyDelay(int ms);                 // pause between a request and its frame
  void SetFrameRate(int fps);                 // frames a second; 0 answers at once

  // One-shot faults of the next frame; packet numbers count from 0 within the frame.
  void SetNextFirstSequence(int seq);
  void SkipSequenceAt(int packet);
  void BadLengthAt(int packet, int length_field);  // header length field only; the data stays
  void PadNextFrameTo(int bytes);                  // appends bytes up to this frame length

  // Ignores the next n requests (-1: all from now on; 0: answers again).
  void IgnoreRequests(int n);
  // Answers only the next n requests that are not ignored (-1: no limit, the default).
  void LimitAnswers(int n);
  // Sends frames from ip:9876 instead of the board's own address ("" for its own).
  bool SendFrom(const std::string& ip);

  // Observations.
  int requests() const { return requests_; }
  int frames_sent() const { return frames_sent_; }
  int peer_changes() const { return peer_changes_; }  // requests from a new source address or port
  uint16_t peer_port() const { return peer_port_; }
  // Microseconds from the last packet of the last frame to the first request after it (-1: none
  // since that frame).
  int64_t request_gap_us() const { return request_gap_us_; }
  // Whether these bytes are one of the last 256 frames sent.
  bool WasSent(const uint8_t* data, int length) const;

  // A JPEG of the test pattern (w x h, quality q), the same the board serves.
  static std::vector<uint8_t> EncodePattern(int width, int height, int frame, int camera, int quality = 75);

 private:
  void Run();
  // Waits for the frame that a request at now gets; false when the board stops meanwhile.
  bool WaitForFrame(std::chrono::steady_clock::time_point now);
  void SendFrame(const sockaddr_storage& peer);
  int BuildPattern();  // encodes the next pattern frame into jpeg_; its length, or 0

  std::string ip_;
  int sock_ = -1;
  int alt_sock_ = -1;     // guarded by send_lock_
  std::mutex send_lock_;  // held while a frame goes out
  std::thread thread_;
  std::atomic<bool> run_{false};
  std::atomic<int> fps_;

  std::mutex knobs_lock_;  // guards the knobs below and served_
  int video_type_ = 0;
  int camera_ = 0;
  int payload_size_ = kVideoMaxPayload;
  int reply_delay_ms_ = 0;
  int next_first_seq_ = -1;
  int skip_at_ = -1;
  int bad_length_at_ = -1;
  int bad_length_ = 0;
  int pad_to_ = 0;
  int ignore_ = 0;
  int answers_ = -1;
  std::vector<uint8_t> served_;
  uint64_t served_hash_ = 0;  // of served_, so that serving fast frames hashes nothing per frame

  // Serving thread only.
  std::vector<uint8_t> jpeg_;      // the frame being sent
  std::vector<uint8_t> rgb_;       // pattern pixels
  uint8_t packet_[1400 + 8] = {};  // one datagram
  uint8_t seq_ = 0;
  uint32_t frame_counter_ = 0;
  void* tj_ = nullptr;  // TurboJPEG compressor
  std::chrono::steady_clock::time_point last_packet_{};
  bool gap_pending_ = false;  // no request seen since the last frame
  int grid_fps_ = 0;          // the rate of the grid below; 0 before the first paced request
  std::chrono::steady_clock::time_point grid_start_{};
  int64_t next_frame_ = 0;  // grid index of the next frame that may go out

  std::atomic<int> requests_{0};
  std::atomic<int> frames_sent_{0};
  std::atomic<int> peer_changes_{0};
  std::atomic<uint16_t> peer_port_{0};
  std::atomic<int64_t> request_gap_us_{-1};
  mutable std::mutex sent_lock_;  // guards the hashes of sent frames
  uint64_t sent_hashes_[256] = {};
  int sent_next_ = 0;
};

}  // namespace board_sim
