/*
 * Serves JPEG frames over UDP on request: each accepted 8-byte request is answered with one frame
 * cut into numbered packets. Start sizes the buffers and launches the thread; Run filters
 * requests, WaitForFrame paces them and SendFrame sends either a supplied JPEG or a freshly drawn
 * pattern. Setters change the behaviour under knobs_lock_, and some of those settings apply to the
 * next frame only. Separate locks cover the alternate sending socket and the hashes of sent
 * frames, so callers can check what they received against what went out.
 */
#include "board_video.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace board_sim {

namespace {

// 3x5 digit glyphs, one row per 3 bits (msb left).
constexpr uint8_t kDigits[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};

// Multiplication wraps at 64 bits by design. The length is folded in last, and frames are later
// compared by this value alone.
uint64_t fnv1a(const uint8_t* data, int length) {
  uint64_t h = 1469598103934665603ull;
  for (int i = 0; i < length; ++i) h = (h ^ data[i]) * 1099511628211ull;
  return h ^ static_cast<uint64_t>(length);
}

void draw_digit(uint8_t* rgb, int width, int height, int x0, int y0, int scale, int digit) {
  for (int row = 0; row < 5; ++row) {
    for (int col = 0; col < 3; ++col) {
      // 4 >> col tests the leftmost bit first: digit 1 has 2 (binary 010) in its top row, so only
      // the middle column is lit.
      if (!(kDigits[digit][row] & (4 >> col))) continue;
      for (int y = y0 + row * scale; y < y0 + (row + 1) * scale && y < height; ++y) {
        for (int x = x0 + col * scale; x < x0 + (col + 1) * scale && x < width; ++x) {
          uint8_t* p = rgb + (static_cast<size_t>(y) * width + x) * 3;
          p[0] = p[1] = p[2] = 255;
        }
      }
    }
  }
}

// Moving colour bars, the frame counter (6 digits) at the top left, the camera at the top right.
void draw_pattern(uint8_t* rgb, int width, int height, uint32_t frame, int camera) {
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = rgb + (static_cast<size_t>(y) * width + x) * 3;
      // Bars are 40 pixels wide and shift 4 pixels left per frame. At frame 10, x = 0 gives (0 +
      // 40) / 40 = 1, so red is 200, green 20 and blue follows the vertical gradient.
      int bar = ((x + static_cast<int>(frame * 4)) / 40) % 8;
      p[0] = (bar & 1) ? 200 : 20;
      p[1] = (bar & 2) ? 200 : 20;
      p[2] = (bar & 4) ? 200 : static_cast<uint8_t>(y * 255 / height);
    }
  }
  // A width of 320 gives scale 4, so digits are 12 pixels wide and 16 apart. Below 80 the scale is
  // 0 and no digits are drawn.
  int scale = width / 80;
  uint32_t n = frame;
  // Fills from the rightmost digit: frame 123 shows as 000123, and beyond 999999 only the last six
  // digits remain.
  for (int i = 5; i >= 0; --i, n /= 10) draw_digit(rgb, width, height, 8 + i * 4 * scale, 8, scale, n % 10);
  draw_digit(rgb, width, height, width - 8 - 3 * scale, 8, scale, camera % 10);
}

}  // namespace

BoardVideo::BoardVideo(std::string ip, int fps) : ip_(std::move(ip)), fps_(fps < 0 ? 0 : fps) {}

BoardVideo::~BoardVideo() {
  // The thread compresses with tj_, so it has to end before the handle is destroyed.
  Stop();
  if (tj_ != nullptr) tjDestroy(tj_);
}

bool BoardVideo::Start() {
  if (run_) return true;
  sock_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (sock_ < 0) return false;
  int one = 1;
  setsockopt(sock_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(kVideoPort);
  if (inet_pton(AF_INET, ip_.c_str(), &a.sin_addr) != 1 ||
      bind(sock_, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
    ::close(sock_);
    sock_ = -1;
    return false;
  }
  if (tj_ == nullptr) tj_ = tjInitCompress();
  // Room for the largest compressed 640x480 frame plus 327680 bytes, which leaves space for
  // padding and for larger supplied JPEGs. The size stays fixed while the thread runs.
  jpeg_.assign(tjBufSize(640, 480, TJSAMP_420) + 4 * 81920, 0);
  rgb_.assign(640 * 480 * 3, 0);
  // Set before the thread starts, because Run returns as soon as it finds run_ false.
  run_ = true;
  thread_ = std::thread([this] { Run(); });
  return true;
}

void BoardVideo::Stop() {
  if (!run_) return;
  run_ = false;
  // The main socket is closed only after the join, since Run polls it without a lock.
  thread_.join();
  ::close(sock_);
  sock_ = -1;
  std::lock_guard<std::mutex> lock(send_lock_);
  if (alt_sock_ >= 0) ::close(alt_sock_);
  alt_sock_ = -1;
}

void BoardVideo::SetVideoType(int type) {
  std::lock_guard<std::mutex> lock(knobs_lock_);
  video_type_ = type;
}

void BoardVideo::SetCamera(int camera) {
  std::lock_guard<std::mutex> lock(knobs_lock_);
  // The camera travels in the upper four bits of a packet's first byte, so only 0 to 15 fit.
  camera_ = camera & 0x0F;
}

// The JPEG is hashed once here, not for every frame. An empty vector brings the drawn pattern
// back.
void BoardVideo::ServeJpeg(std::vector<uint8_t> jpeg) {
  std::lock_guard<std::mutex> lock(knobs_lock_);
  served_ = std::move(jpeg);
  served_hash_ = fnv1a(served_.data(), static_cast<int>(served_.size()));
}

void BoardVideo::SetPayloadSize(int bytes) {
  std::lock_guard<std::mutex> lock(knobs_lock_);
  // At least 1, because SendFrame advances by this amount and would otherwise loop forever.
  payload_size_ = bytes < 1 ? 1 : (bytes > kVideoMaxPayload ? kVideoMaxPayload : bytes);
}

void BoardVideo::SetReplyDelay(int ms) {
  std::lock_guard<std::mutex> lock(knobs_lock_);
  reply_delay_ms_ = ms;
}

void BoardVideo::SetFrameRate(int fps) { fps_ = fps < 0 ? 0 : fps; }

// Holds a request until the next frame on a fixed time grid is due. At 25 fps the period is 40 ms:
// the first request passes at once, one at 10 ms waits until 40 ms, and one at 130 ms passes at
// once as frame 3, with the frames missed in between skipped. Returns false only when stopped
// while waiting.
bool BoardVideo::WaitForFrame(std::chrono::steady_clock::time_point now) {
  using std::chrono::nanoseconds;
  const int fps = fps_;
  if (fps == 0) {
    // Forgetting the rate makes a later return to the same rate start a new grid.
    grid_fps_ = 0;
    return true;
  }
  if (fps != grid_fps_) {
    // A new rate starts a new grid at this request.
    grid_fps_ = fps;
    grid_start_ = now;
    next_frame_ = 0;
  }
  const int64_t period_ns = 1000000000LL / fps;
  const int64_t taken = (now - grid_start_) / nanoseconds(period_ns);  // newest frame taken so far
  if (taken >= next_frame_) {
    next_frame_ = taken + 1;
    return true;
  }
  const auto due = grid_start_ + nanoseconds(next_frame_ * period_ns);
  ++next_frame_;
  // In steps, so that Stop is not held up; the whole wait is at most one period.
  for (int step = 0; step < 1000 && run_; ++step) {
    const auto left = due - std::chrono::steady_clock::now();
    if (left <= nanoseconds(0)) return true;
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(20)));
  }
  return run_;
}

void BoardVideo::SetNextFirstSequence(int seq) {
  std::lock_guard<std::mutex> lock(knobs_lock_);
  // Masking keeps the value from being negative, since -1 means no sequence number is set.
  next_first_seq_ = seq & 0xFF;
}

// packet counts from 0 within the next frame. The setting is used up by that frame even if it has
// fewer packets.
void BoardVideo::SkipSequenceAt(int packet) {
  std::lock_guard<std::mutex> lock(knobs_lock_);
  skip_at_ = packet;
}

void BoardVideo::BadLengthAt(int packet, int length_field) {
  std::lock_guard<std::mutex> lock(knobs_lock_);
  bad_length_at_ = packet;
  bad_length_ = length_field;
}

void BoardVideo::PadNextFrameTo(int bytes) {
  std::lock_guard<std::mutex> lock(knobs_lock_);
  pad_to_ = bytes;
}

// A negative n ignores requests until the knob is set again; a positive n counts down to 0.
void BoardVideo::IgnoreRequests(int n) {
  std::lock_guard<std::mutex> lock(knobs_lock_);
  ignore_ = n;
}

// A negative n removes the limit and 0 answers nothing. Ignored requests do not use up answers.
void BoardVideo::LimitAnswers(int n) {
  std::lock_guard<std::mutex> lock(knobs_lock_);
  answers_ = n;
}

// Later frames leave from the same port at the given address; an empty ip returns to the main
// socket. The new socket is bound before the swap, so a failure keeps the current sender.
bool BoardVideo::SendFrom(const std::string& ip) {
  int s = -1;
  if (!ip.empty()) {
    s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(kVideoPort);
    if (s < 0 || inet_pton(AF_INET, ip.c_str(), &a.sin_addr) != 1 ||
        bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
      if (s >= 0) ::close(s);
      return false;
    }
  }
  std::lock_guard<std::mutex> lock(send_lock_);
  if (alt_sock_ >= 0) ::close(alt_sock_);
  alt_sock_ = s;
  return true;
}

// Covers the last 256 frames, as older hashes are overwritten.
bool BoardVideo::WasSent(const uint8_t* data, int length) const {
  uint64_t h = fnv1a(data, length);
  std::lock_guard<std::mutex> lock(sent_lock_);
  for (uint64_t s : sent_hashes_) {
    if (s == h) return true;
  }
  return false;
}

std::vector<uint8_t> BoardVideo::EncodePattern(int width, int height, int frame, int camera, int quality) {
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  draw_pattern(rgb.data(), width, height, static_cast<uint32_t>(frame), camera);
  tjhandle tj = tjInitCompress();
  // With a null pointer the library allocates the output itself, so it must be released with
  // tjFree. A failed compression returns an empty vector.
  unsigned char* out = nullptr;
  unsigned long size = 0;
  std::vector<uint8_t> jpeg;
  if (tjCompress2(tj, rgb.data(), width, 0, height, TJPF_RGB, &out, &size, TJSAMP_420, quality, 0) == 0) {
    jpeg.assign(out, out + size);
  }
  tjFree(out);
  tjDestroy(tj);
  return jpeg;
}

int BoardVideo::BuildPattern() {
  int type, camera;
  {
    // The knobs are copied so that setters are not held up while a frame is drawn and compressed.
    std::lock_guard<std::mutex> lock(knobs_lock_);
    type = video_type_;
    camera = camera_;
  }
  int w = type == 1 ? 640 : 320, h = type == 1 ? 480 : 240;
  draw_pattern(rgb_.data(), w, h, frame_counter_, camera);
  unsigned char* out = jpeg_.data();
  unsigned long size = jpeg_.size();
  // TJFLAG_NOREALLOC keeps the output in jpeg_, whose storage the library must not replace. A
  // result of 0 tells SendFrame to send nothing.
  if (tjCompress2(tj_, rgb_.data(), w, 0, h, TJPF_RGB, &out, &size, TJSAMP_420, 75, TJFLAG_NOREALLOC) != 0) {
    return 0;
  }
  return static_cast<int>(size);
}

void BoardVideo::Run() {
  uint8_t req[64];
  sockaddr_storage last_peer{};
  bool have_peer = false;
  while (run_) {
    pollfd p{sock_, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    sockaddr_storage from{};
    socklen_t from_len = sizeof(from);
    ssize_t n = recvfrom(sock_, req, sizeof(req), 0, reinterpret_cast<sockaddr*>(&from), &from_len);
    // The buffer is larger than a request, so an overlong datagram shows its real length here and
    // is not mistaken for one of 8 bytes.
    if (n != 8 || req[0] != 0x04) continue;
    auto now = std::chrono::steady_clock::now();
    // Measures from a frame's last packet to the first valid request after it, even if that
    // request is then ignored.
    if (gap_pending_) {
      request_gap_us_ = std::chrono::duration_cast<std::chrono::microseconds>(now - last_packet_).count();
      gap_pending_ = false;
    }
    ++requests_;
    const auto* fa = reinterpret_cast<const sockaddr_in*>(&from);
    const auto* la = reinterpret_cast<const sockaddr_in*>(&last_peer);
    if (have_peer && (fa->sin_addr.s_addr != la->sin_addr.s_addr || fa->sin_port != la->sin_port)) {
      ++peer_changes_;
    }
    last_peer = from;
    have_peer = true;
    peer_port_ = ntohs(fa->sin_port);
    int delay;
    {
      std::lock_guard<std::mutex> lock(knobs_lock_);
      if (ignore_ != 0) {
        if (ignore_ > 0) --ignore_;
        continue;
      }
      if (answers_ == 0) continue;
      if (answers_ > 0) --answers_;
      delay = reply_delay_ms_;
    }
    if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    // The clock is read again because the reply delay may have passed since now was taken.
    if (!WaitForFrame(std::chrono::steady_clock::now())) break;
    SendFrame(from);
  }
}

void BoardVideo::SendFrame(const sockaddr_storage& peer) {
  int length = 0;
  uint64_t hash = 0;
  int payload, first_seq, skip_at, bad_at, bad_len, pad_to, camera;
  {
    std::lock_guard<std::mutex> lock(knobs_lock_);
    // A supplied JPEG too large for the buffer is passed over in favour of the pattern.
    if (!served_.empty() && served_.size() <= jpeg_.size()) {
      std::memcpy(jpeg_.data(), served_.data(), served_.size());
      length = static_cast<int>(served_.size());
      hash = served_hash_;
    }
    payload = payload_size_;
    first_seq = next_first_seq_;
    skip_at = skip_at_;
    bad_at = bad_length_at_;
    bad_len = bad_length_;
    pad_to = pad_to_;
    camera = camera_;
    // One-shot settings are cleared in the same locked section that reads them, so one made
    // meanwhile is kept for the following frame.
    next_first_seq_ = skip_at_ = bad_length_at_ = -1;
    pad_to_ = 0;
  }
  if (length == 0) length = BuildPattern();
  if (length == 0) return;
  // Zeros are added behind the JPEG data. The hash is reset to 0, meaning unknown, so that it is
  // computed over the padded bytes.
  if (pad_to > length && pad_to <= static_cast<int>(jpeg_.size())) {
    std::memset(jpeg_.data() + length, 0, static_cast<size_t>(pad_to - length));
    length = pad_to;
    hash = 0;
  }
  if (hash == 0) hash = fnv1a(jpeg_.data(), length);
  {
    std::lock_guard<std::mutex> lock(sent_lock_);
    sent_hashes_[sent_next_] = hash;
    sent_next_ = (sent_next_ + 1) % 256;
  }
  if (first_seq >= 0) seq_ = static_cast<uint8_t>(first_seq);
  // BuildPattern drew the counter before this increment, so the stamp equals the number in the
  // picture. All packets of a frame share it.
  uint32_t stamp = frame_counter_++;
  // Held for the whole frame so that SendFrom cannot close or swap the socket between packets.
  std::lock_guard<std::mutex> lock(send_lock_);
  int out = alt_sock_ >= 0 ? alt_sock_ : sock_;
  int off = 0;
  for (int k = 0; off < length; ++k) {
    // 2500 bytes with a payload size of 1000 go out as 1000, 1000 and 500. For camera 2 the flags
    // are 0x21, 0x20 and 0x22; a frame in one packet carries both the first and last bits.
    int n = length - off < payload ? length - off : payload;
    uint8_t flags = static_cast<uint8_t>(camera << 4);
    if (off == 0) flags |= 0x01;
    if (off + n == length) flags |= 0x02;
    // One number is left out, which looks to the receiver like a lost packet although no data is
    // missing.
    if (k == skip_at) ++seq_;
    // Only the header field is falsified; the packet still carries n bytes.
    int len_field = k == bad_at ? bad_len : n;
    packet_[0] = flags;
    packet_[1] = seq_++;
    packet_[2] = static_cast<uint8_t>(len_field & 0xFF);
    packet_[3] = static_cast<uint8_t>((len_field >> 8) & 0xFF);
    for (int i = 0; i < 4; ++i) packet_[4 + i] = static_cast<uint8_t>(stamp >> (8 * i));
    std::memcpy(packet_ + 8, jpeg_.data() + off, static_cast<size_t>(n));
    sendto(out, packet_, static_cast<size_t>(8 + n), 0, reinterpret_cast<const sockaddr*>(&peer),
           sizeof(sockaddr_in));
    off += n;
  }
  last_packet_ = std::chrono::steady_clock::now();
  gap_pending_ = true;
  // -1 marks the gap as not yet measured until the next request arrives.
  request_gap_us_ = -1;
  ++frames_sent_;
}

}  // namespace board_sim
