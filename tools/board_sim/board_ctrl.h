// Stand-in board, control side: answers the PC's control datagrams on UDP 7070 of the address it
// is given, with knobs for tests (silence, skipped sequence numbers, invalid datagrams, datagrams
// from another address) and a log of what the PC sent.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace board_sim {

constexpr int kCtrlPort = 7070;
constexpr int kCtrlDatagramMax = 1056;

// The five ways a board datagram can break the PC's validity rules.
enum class BadDatagram {
  kShort,           // 31 bytes
  kBadMark,         // byte 0 is not 0x40
  kLengthMismatch,  // payload length field differs from the datagram length less 32
  kLengthTooBig,    // payload length field 1025
  kOldVersion,      // board version 119
};

// One datagram the PC sent, with its arrival time (ms of the steady clock).
struct PcDatagram {
  int64_t at_ms = 0;
  uint16_t from_port = 0;  // host byte order
  int len = 0;
  uint8_t data[kCtrlDatagramMax] = {};
};

class BoardCtrl {
 public:
  // Binds UDP 7070 on ip (a loopback address) and starts answering.
  explicit BoardCtrl(const char* ip);
  ~BoardCtrl();
  BoardCtrl(const BoardCtrl&) = delete;  // owns a socket and a thread
  BoardCtrl& operator=(const BoardCtrl&) = delete;

  bool ok() const { return fd_ >= 0; }

  // Knobs (any thread).
  void SetSilent(bool silent) { silent_.store(silent); }
  void SetVersion(int v) { version_.store(v); }
  void SetWlink(int v) { wlink_.store(v); }
  void SetStayTime(uint32_t ms) { stay_time_.store(ms); }
  // Each answer leaves this long after the datagram it answers came (0, the default: at once).
  void SetAnswerDelay(int ms) { answer_delay_ms_.store(ms); }
  // Answers carry the sensor payload (default) or nothing behind the header.
  void SetSensorAnswers(bool on) { sensor_answers_.store(on); }
  // Reports this status instead of the PC's request; -1 (default) echoes the request.
  void SetStatusOverride(int s) { status_override_.store(s); }
  // The next answer's sequence number jumps ahead by n.
  void SkipSequence(int n) { seq_.fetch_add(static_cast<uint32_t>(n)); }
  // The sequence number of the next answer.
  void SetNextSequence(uint8_t s) { seq_.store(s); }
  // The sensor payload of later answers (at most 1024 bytes).
  void SetSensorPayload(const uint8_t* payload, int len);

  // Sends to the PC's last address (false before the PC has sent anything).
  bool SendInvalid(BadDatagram kind);
  bool SendRaw(const uint8_t* data, int len);
  // A valid board datagram carrying payload, as an unsolicited message.
  bool Push(const uint8_t* payload, int len);
  // Sends data from another local address (port chosen by the system) to the PC.
  bool SendFrom(const char* other_ip, const uint8_t* data, int len);
  // Builds a valid board datagram with the next sequence number; its length.
  int MakeDatagram(uint8_t* out, const uint8_t* payload, int len, uint32_t echo, int status);

  // Observations.
  int ReceivedCount() const;
  std::vector<PcDatagram> Received() const;  // oldest first, at most the last 512
  int AnswersSent() const { return answers_.load(); }
  bool HasPeer() const { return has_peer_.load(); }
  // The video fields of the PC's last header.
  int video_type() const { return video_type_.load(); }
  int video_speed() const { return video_speed_.load(); }
  int camera() const { return camera_.load(); }
  int fps() const { return fps_.load(); }

 private:
  void Run();
  void Answer(const uint8_t* d, int len);
  bool SendToPeer(const uint8_t* data, int len);

  int fd_ = -1;
  std::thread thread_;
  std::atomic<bool> stop_{false};

  std::atomic<bool> silent_{false};
  std::atomic<int> version_{130};
  std::atomic<int> wlink_{77};
  std::atomic<uint32_t> stay_time_{3};
  std::atomic<int> answer_delay_ms_{0};
  std::atomic<bool> sensor_answers_{true};
  std::atomic<int> status_override_{-1};
  std::atomic<uint32_t> seq_{0};
  std::atomic<int> answers_{0};

  std::atomic<int> video_type_{-1};
  std::atomic<int> video_speed_{-1};
  std::atomic<int> camera_{-1};
  std::atomic<int> fps_{-1};

  mutable std::mutex mu_;  // guards everything below; taken by the board thread and the knobs
  std::atomic<bool> has_peer_{false};
  sockaddr_in peer_{};
  uint8_t sensor_[1024] = {};
  int sensor_len_ = 0;
  std::vector<PcDatagram> log_;  // ring of received datagrams
  int log_count_ = 0;
};

}  // namespace board_sim
