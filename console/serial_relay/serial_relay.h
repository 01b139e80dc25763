// The serial-to-UDP relay: bytes read from a serial port go to a UDP peer as datagrams, datagrams
// from the peer are written to the serial port, and every relayed byte is logged with a tag.
//
// Tags: the first byte of each serial chunk carries the gap since the previous chunk in 2 ms
// units (0..250, 0 for the first chunk after a start), the other bytes of the chunk 0; every byte
// received over UDP carries 254.
//
// One relay per process. Start, stop, the status text and the dump view belong to one thread
// (the user-interface thread); put_relay_bytes and take_relay_bytes may be called from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "byte_log.h"
#include "platform/sync/sync.h"
#include "w32sio.h"
#include "w32udp.h"

constexpr int RELAY_BUFFER_SIZE = 256;
constexpr int RELAY_CHUNK_MAX = 32;  // bytes of one serial read or one put_relay_bytes
constexpr int RELAY_LOG_ENTRIES = 512;
constexpr int RELAY_FILE_LOG_ENTRIES = 1024;
constexpr uint8_t RELAY_TAG_UDP = 254;

struct SerialRelay {
  SerialRelay() = default;
  SerialRelay(const SerialRelay&) = delete;  // owns the relay thread
  SerialRelay& operator=(const SerialRelay&) = delete;
  // The console never stops the relay: at process exit the thread is ended before the members
  // it uses go.
  ~SerialRelay() {
    run.store(0);
    thread.join();
  }

  // Owned by start and stop; the relay thread uses them only while it runs.
  std::unique_ptr<w32udp> udp;
  std::unique_ptr<w32sio> sio;
  std::unique_ptr<ByteLog> log;
  kavo::Thread thread;
  std::atomic<int> run{0};  // the thread loops while it is not 0

  // Guards the application buffers and their lengths, and the thread's hand-over steps. It lives
  // as long as the process, so a put or take before a start or after a stop finds it.
  kavo::Mutex lock;

  char status[128] = "UDPcom ERROR";

  // Relay thread only.
  uint8_t to_serial[RELAY_BUFFER_SIZE] = {};
  int to_serial_len = 0;
  uint8_t chunk[RELAY_BUFFER_SIZE] = {};
  int chunk_len = 0;
  uint32_t last_chunk_ms = 0;  // timeGetTime of the last chunk sent, 0 = none yet
  uint32_t last_gap_ms = 0;

  // Under lock.
  uint8_t app_in[RELAY_BUFFER_SIZE] = {};
  int app_in_len = 0;
  uint8_t app_out[RELAY_BUFFER_SIZE] = {};
  int app_out_len = 0;
};

extern SerialRelay serial_relay;

constexpr int RELAY_DEVICE_SIZE = 8;

// The console's values for the start in console mode 5.
struct RelaySettings {
  int udp_port;
  char device[RELAY_DEVICE_SIZE];  // serial device name, at most 7 characters
  int baud;
  int start_result;  // what start_relay returned
};

extern RelaySettings relay_settings;

// Opens the UDP socket (client of ip:port) and the serial port (device, baud, hardware handshake,
// reads that return at once), creates a 512-entry log and starts the relay thread. 0, or -1 when a
// step fails or a relay is already running. A failed start keeps what it made until the next stop
// or start.
int start_relay(const char* ip, int port, const char* device, int baud);
// As start_relay with the four fields of the first line of UDP_set.txt and a 1024-entry log.
// -1 without creating anything when the file is missing, empty or its first line is not valid.
int start_relay_from_file();
// Stops the thread and waits for it, then deletes the log, the serial port and the socket. 0.
int stop_relay();
// "UDPcom ERROR" until a start succeeds, then the text of the last successful start.
const char* get_relay_status();
// Hands up to 32 bytes to the relay, which sends them to the peer as one chunk. Bytes accepted;
// 0 while earlier bytes still wait, for len of 0 or less, or a null src.
int put_relay_bytes(const void* src, int len);
// Copies and clears the bytes held for the application (nothing fills them). Bytes copied.
int take_relay_bytes(void* dst);
// Fills the port, device name and baud rate of relay_settings from the first line of
// UDP_set.txt (its address field is not used: the console's start goes to the board's address).
// 0, or -1 with relay_settings unchanged when the file is missing or its first line not valid.
int load_relay_settings();
