#include "serial_relay.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "common/range_utils.h"
#include "platform/mmtimer/mmtimer.h"

SerialRelay serial_relay;
RelaySettings relay_settings = {0, "", 0, 0};

namespace {

constexpr int kLineMax = 254;  // characters of UDP_set.txt's first line that count
constexpr int kHostMax = 31;   // characters of the peer's address
constexpr int kTagMax = 250;

struct FileSettings {
  char host_adr[kHostMax + 1];
  int port_no;
  char com_port[RELAY_DEVICE_SIZE];
  int sio_speed;
};

// Reads the first line of UDP_set.txt. A line with fewer than four fields, or with an address or
// device name too long for its field, is refused rather than cut: a cut name would open another
// peer or device than the one written.
bool read_settings_file(FileSettings& out) {
  FILE* f = std::fopen("UDP_set.txt", "r");
  if (f == nullptr) return false;
  char line[kLineMax + 1];
  const bool got = std::fgets(line, sizeof line, f) != nullptr;
  std::fclose(f);
  if (!got) return false;
  // Each text field fits its buffer whatever the line holds: both are as long as the line.
  char host[sizeof line];
  char com[sizeof line];
  int port = 0;
  int speed = 0;
  if (std::sscanf(line, "%s %d %s %d", host, &port, com, &speed) != 4) return false;
  if (std::strlen(host) > kHostMax || std::strlen(com) > RELAY_DEVICE_SIZE - 1) return false;
  std::memcpy(out.host_adr, host, std::strlen(host) + 1);
  out.port_no = port;
  std::memcpy(out.com_port, com, std::strlen(com) + 1);
  out.sio_speed = speed;
  return true;
}

void relay_thread() {
  SerialRelay& r = serial_relay;
  while (r.run.load() != 0) {
    {
      std::lock_guard<kavo::Mutex> g(r.lock);
      if (r.to_serial_len > 0) {
        r.sio->send(r.to_serial, static_cast<unsigned int>(r.to_serial_len));
        r.to_serial_len = 0;  // one write attempt, whatever it wrote
      }
      if (r.app_in_len > 0 && r.chunk_len == 0) {
        std::memcpy(r.chunk, r.app_in, static_cast<size_t>(r.app_in_len));
        r.chunk_len = r.app_in_len;
        r.app_in_len = 0;
      }
      if (r.chunk_len == 0) {
        const int n = r.sio->recv(r.chunk, RELAY_CHUNK_MAX);
        if (n > 0) r.chunk_len = n;
      }
    }
    if (r.chunk_len > 0) {
      const int sent = r.udp->send(r.chunk, static_cast<unsigned int>(r.chunk_len));
      const uint32_t now = timeGetTime();
      r.last_gap_ms = r.last_chunk_ms != 0 ? now - r.last_chunk_ms : 0;
      // gap / 2 is at most 2^31 - 1, so it fits an int.
      const int tag = clamp_range(static_cast<int>(r.last_gap_ms / 2), 0, kTagMax);
      for (int i = 0; i < sent; ++i) r.log->push(static_cast<uint8_t>(i == 0 ? tag : 0), r.chunk[i]);
      r.last_chunk_ms = now;
      r.chunk_len = 0;
    }
    // Paces the loop: the serial read above returns at once.
    const int n = r.udp->recv_rt(r.to_serial, RELAY_BUFFER_SIZE, 5000);
    if (n > 0) {
      for (int i = 0; i < n; ++i) r.log->push(RELAY_TAG_UDP, r.to_serial[i]);
      r.to_serial_len = n;  // written to the serial port on the next pass
    }
  }
}

// Deletes the objects of a stopped relay or of a failed start.
void release_objects() {
  SerialRelay& r = serial_relay;
  r.log.reset();
  if (r.sio) {
    r.sio->close();
    r.sio.reset();
  }
  if (r.udp) {
    r.udp->close();
    r.udp.reset();
  }
}

int start(const char* ip, int port, const char* device, int baud, int log_entries) {
  SerialRelay& r = serial_relay;
  // A second thread would share the objects with the first: a running relay is stopped first.
  if (r.thread.running()) return -1;
  if (ip == nullptr || device == nullptr) return -1;
  // What a failed start left behind would otherwise keep its socket and port open.
  release_objects();

  r.udp.reset(new (std::nothrow) w32udp("UDP_C"));
  if (!r.udp) return -1;
  if (r.udp->open(ip, port, 50) < 0) return -1;
  r.sio.reset(new (std::nothrow) w32sio(device));
  if (!r.sio) return -1;
  if (r.sio->open(baud, 1, -1) != 0) return -1;

  std::snprintf(r.status, sizeof r.status, "UDPcom OK <%s><%d><%s><%d>", ip, port, device, baud);
  r.log = std::make_unique<ByteLog>();
  r.log->create(log_entries);

  // Cleared here rather than on the thread, so that a put right after the start is kept.
  {
    std::lock_guard<kavo::Mutex> g(r.lock);
    r.to_serial_len = 0;
    r.chunk_len = 0;
    r.app_in_len = 0;
    r.app_out_len = 0;
  }
  r.last_chunk_ms = 0;
  r.last_gap_ms = 0;
  r.run.store(1);
  if (!r.thread.start(relay_thread)) {
    r.run.store(0);
    return -1;
  }
  return 0;
}

}  // namespace

int start_relay(const char* ip, int port, const char* device, int baud) {
  return start(ip, port, device, baud, RELAY_LOG_ENTRIES);
}

int start_relay_from_file() {
  if (serial_relay.thread.running()) return -1;
  FileSettings s;
  if (!read_settings_file(s)) return -1;
  return start(s.host_adr, s.port_no, s.com_port, s.sio_speed, RELAY_FILE_LOG_ENTRIES);
}

int stop_relay() {
  serial_relay.run.store(0);
  // Joined rather than given a fixed time: a pass that writes 256 bytes to the port can take
  // longer than any short sleep, and the objects below must be free of the thread first.
  serial_relay.thread.join();
  release_objects();
  return 0;
}

const char* get_relay_status() { return serial_relay.status; }

int put_relay_bytes(const void* src, int len) {
  if (len > RELAY_CHUNK_MAX) len = RELAY_CHUNK_MAX;
  SerialRelay& r = serial_relay;
  std::lock_guard<kavo::Mutex> g(r.lock);
  if (src == nullptr || len <= 0 || r.app_in_len != 0) return 0;
  std::memcpy(r.app_in, src, static_cast<size_t>(len));
  r.app_in_len = len;
  return len;
}

int take_relay_bytes(void* dst) {
  SerialRelay& r = serial_relay;
  std::lock_guard<kavo::Mutex> g(r.lock);
  if (dst == nullptr || r.app_out_len <= 0) return 0;
  const int n = r.app_out_len;
  std::memcpy(dst, r.app_out, static_cast<size_t>(n));
  r.app_out_len = 0;
  return n;
}

// No file or command of the console names the relay's port, device and rate, so the mode-5 start
// takes them from the same UDP_set.txt as start_relay_from_file; the peer stays the board.
int load_relay_settings() {
  FileSettings s;
  if (!read_settings_file(s)) return -1;
  relay_settings.udp_port = s.port_no;
  std::memcpy(relay_settings.device, s.com_port, sizeof relay_settings.device);
  relay_settings.baud = s.sio_speed;
  return 0;
}
