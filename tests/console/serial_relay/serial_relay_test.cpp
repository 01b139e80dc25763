// The relay between a pseudo-terminal (the test plays the far end of the serial line on its
// master) and a UDP peer on loopback.
#include "serial_relay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "fresh_process.h"
#include "test_hosts.h"
#include "timing.h"

namespace {

using Clock = std::chrono::steady_clock;
using kavo::test::host;
using kavo::test::wait_until;

constexpr int kBaud = 115200;

// One datagram and when it arrived.
struct Datagram {
  std::string bytes;
  Clock::time_point at;
};

class Relay : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    // A writer never blocks on a full line.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    peer = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(peer, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = inet_addr(peer_ip);
    ASSERT_EQ(bind(peer, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    getsockname(peer, reinterpret_cast<sockaddr*>(&a), &len);
    peer_port = ntohs(a.sin_port);
  }
  void TearDown() override {
    stop_relay();
    relay_settings = {};  // as the program starts; a start from UDP_set.txt fills it
    ::close(peer);
    ::close(master);
    ::close(slave);
  }

  int start() { return start_relay(peer_ip, peer_port, name, kBaud); }

  void serial_write(const std::string& bytes) {
    ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // What the relay wrote to the serial port, as far as it arrives in time.
  std::string serial_read(size_t want, int timeout_ms = 1000) {
    std::string got;
    wait_until(
        [&] {
          pollfd p{master, POLLIN, 0};
          if (poll(&p, 1, 0) > 0) {
            char buf[512];
            ssize_t n = read(master, buf, sizeof buf);
            if (n > 0) got.append(buf, static_cast<size_t>(n));
          }
          return got.size() >= want;
        },
        timeout_ms);
    return got;
  }

  // The next datagram at the peer; its sender becomes the relay's address.
  Datagram peer_recv(int timeout_ms = 1000) {
    Datagram d;
    pollfd p{peer, POLLIN, 0};
    if (poll(&p, 1, kavo::test::scaled_ms(timeout_ms)) <= 0) return d;
    char buf[512];
    socklen_t len = sizeof relay_addr;
    ssize_t n = recvfrom(peer, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&relay_addr), &len);
    d.at = Clock::now();
    if (n > 0) d.bytes.assign(buf, static_cast<size_t>(n));
    return d;
  }
  void peer_send(const std::string& bytes) {
    ASSERT_EQ(sendto(peer, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&relay_addr),
                     sizeof relay_addr),
              static_cast<ssize_t>(bytes.size()));
  }

  static std::vector<uint16_t> logged() {
    std::vector<uint16_t> out(RELAY_FILE_LOG_ENTRIES);
    const ByteLog* log = serial_relay.log.get();
    out.resize(static_cast<size_t>(log ? log->read_last(out.data(), RELAY_FILE_LOG_ENTRIES) : 0));
    return out;
  }
  static bool logged_at_least(size_t n) { return logged().size() >= n; }

  const char* peer_ip = host("serial_relay.peer");
  int master = -1;
  int slave = -1;  // kept open so the pair lives while the relay opens it by name
  char name[64] = {};
  int peer = -1;
  int peer_port = 0;
  sockaddr_in relay_addr{};
};

uint16_t entry(int tag, char byte) { return static_cast<uint16_t>(tag * 256 + static_cast<uint8_t>(byte)); }

TEST_F(Relay, BytesGoBothWaysAndAreLogged) {
  ASSERT_EQ(start(), 0);
  serial_write("hello");
  EXPECT_EQ(peer_recv().bytes, "hello");
  ASSERT_TRUE(wait_until([] { return logged_at_least(5); }, 1000));

  const std::string reply = "0123456789";
  peer_send(reply);
  EXPECT_EQ(serial_read(reply.size()), reply);
  ASSERT_TRUE(wait_until([] { return logged_at_least(15); }, 1000));

  std::vector<uint16_t> want;
  for (char c : std::string("hello")) want.push_back(entry(0, c));
  for (char c : reply) want.push_back(entry(RELAY_TAG_UDP, c));
  EXPECT_EQ(logged(), want);
  EXPECT_EQ(serial_relay.log->capacity(), RELAY_LOG_ENTRIES);
}

TEST_F(Relay, FirstByteOfEachChunkCarriesTheGap) {
  ASSERT_EQ(start(), 0);
  serial_write("ab");
  const Datagram a = peer_recv();
  ASSERT_EQ(a.bytes, "ab");
  std::this_thread::sleep_until(a.at + std::chrono::milliseconds(30));
  serial_write("cd");
  const Datagram b = peer_recv();
  ASSERT_EQ(b.bytes, "cd");
  std::this_thread::sleep_until(b.at + std::chrono::milliseconds(600));
  serial_write("ef");
  ASSERT_EQ(peer_recv().bytes, "ef");
  ASSERT_TRUE(wait_until([] { return logged_at_least(6); }, 1000));

  const std::vector<uint16_t> got = logged();
  ASSERT_EQ(got.size(), 6u);
  EXPECT_EQ(got[0], entry(0, 'a'));
  EXPECT_EQ(got[1], entry(0, 'b'));
  EXPECT_EQ(got[3], entry(0, 'd'));
  EXPECT_EQ(got[4], entry(250, 'e'));
  EXPECT_EQ(got[5], entry(0, 'f'));
  // About 30 ms: the relay's gap and the one seen at the peer differ by its 5 ms polling at most.
  EXPECT_EQ(got[2] & 0xFF, 'c');
  const int peer_gap =
      static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(b.at - a.at).count());
  const int tag = got[2] >> 8;
  EXPECT_GE(tag, 12);
  EXPECT_NEAR(tag, peer_gap / 2, 3 + kavo::test::scaled_ms(2)) << "gap at the peer " << peer_gap;
}

TEST_F(Relay, PutBytesGoToThePeerAsOneChunk) {
  ASSERT_EQ(start(), 0);
  std::string bytes(40, '\0');
  for (int i = 0; i < 40; ++i) bytes[static_cast<size_t>(i)] = static_cast<char>('A' + i);
  EXPECT_EQ(put_relay_bytes(bytes.data(), 40), RELAY_CHUNK_MAX);
  EXPECT_EQ(peer_recv().bytes, bytes.substr(0, RELAY_CHUNK_MAX));
  ASSERT_TRUE(wait_until([] { return logged_at_least(RELAY_CHUNK_MAX); }, 1000));
  EXPECT_EQ(logged().front(), entry(0, 'A'));
  // The relay took the first put, so a second one is accepted.
  EXPECT_TRUE(wait_until([&] { return put_relay_bytes("xyz", 3) == 3; }, 1000));
  EXPECT_EQ(peer_recv().bytes, "xyz");
}

TEST(RelayHandOver, PutWaitsForTheRelayToTakeEarlierBytes) {
  char bytes[40] = {};
  EXPECT_EQ(put_relay_bytes(bytes, 0), 0);
  EXPECT_EQ(put_relay_bytes(bytes, -1), 0);
  EXPECT_EQ(put_relay_bytes(nullptr, 4), 0);
  EXPECT_EQ(put_relay_bytes(bytes, 40), 32);
  EXPECT_EQ(put_relay_bytes(bytes, 4), 0);
  EXPECT_EQ(take_relay_bytes(bytes), 0);
  EXPECT_EQ(take_relay_bytes(nullptr), 0);
}

// The status text is the process's: it starts as "UDPcom ERROR" and only a start changes it.
TEST_F(Relay, StatusTextAndRefusedStarts) {
  if (kavo::test::ran_in_new_process()) return;
  EXPECT_STREQ(get_relay_status(), "UDPcom ERROR");
  // Failed starts start no thread and leave the text.
  EXPECT_EQ(start_relay(peer_ip, peer_port, "/nonexistent/tty", kBaud), -1);
  EXPECT_EQ(start_relay(peer_ip, peer_port, name, 1234), -1);
  EXPECT_FALSE(serial_relay.thread.running());
  EXPECT_STREQ(get_relay_status(), "UDPcom ERROR");

  ASSERT_EQ(start(), 0);
  const std::string want = "UDPcom OK <" + std::string(peer_ip) + "><" + std::to_string(peer_port) + "><" +
                           name + "><" + std::to_string(kBaud) + ">";
  EXPECT_EQ(get_relay_status(), want);

  // A second start while the relay runs changes nothing.
  const ByteLog* log = serial_relay.log.get();
  EXPECT_EQ(start_relay(host("serial_relay.second_start"), peer_port, name, 9600), -1);
  EXPECT_EQ(serial_relay.log.get(), log);
  EXPECT_EQ(get_relay_status(), want);
  serial_write("k");
  EXPECT_EQ(peer_recv().bytes, "k");

  EXPECT_EQ(stop_relay(), 0);
  EXPECT_EQ(serial_relay.log, nullptr);
  EXPECT_EQ(serial_relay.sio, nullptr);
  EXPECT_EQ(serial_relay.udp, nullptr);
  EXPECT_EQ(get_relay_status(), want);
}

// The console never stops the relay; the process still ends.
TEST_F(Relay, RunningRelayDoesNotHoldUpTheExit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        if (start() != 0) std::_Exit(2);
        serial_write("e");
        peer_recv();
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

// UDP_set.txt names the device by a link in the working directory: its field holds 7 characters.
class RelayFile : public Relay {
 protected:
  void SetUp() override {
    Relay::SetUp();
    ASSERT_EQ(symlink(name, "serial7"), 0);
    ASSERT_EQ(symlink(name, "serial78"), 0);
  }
  static void write_settings(const std::string& text) { std::ofstream("UDP_set.txt") << text; }
  std::string line(const std::string& host, const std::string& device) const {
    return host + " " + std::to_string(peer_port) + " " + device + " 9600\nignored line\n";
  }
};

TEST_F(RelayFile, GoodFirstLineStartsTheRelay) {
  write_settings(line(peer_ip, "serial7"));
  ASSERT_EQ(start_relay_from_file(), 0);
  EXPECT_EQ(get_relay_status(),
            "UDPcom OK <" + std::string(peer_ip) + "><" + std::to_string(peer_port) + "><serial7><9600>");
  EXPECT_EQ(serial_relay.log->capacity(), RELAY_FILE_LOG_ENTRIES);
  serial_write("zz");
  EXPECT_EQ(peer_recv().bytes, "zz");
  EXPECT_EQ(start_relay_from_file(), -1);  // already running

  ASSERT_EQ(load_relay_settings(), 0);
  EXPECT_EQ(relay_settings.udp_port, peer_port);
  EXPECT_STREQ(relay_settings.device, "serial7");
  EXPECT_EQ(relay_settings.baud, 9600);
}

TEST_F(RelayFile, BadFilesAreRefusedWithNothingCreated) {
  const struct {
    const char* what;
    std::string text;  // empty: no file
  } cases[] = {
      {"missing", ""},
      {"empty", "\n"},
      {"three fields", std::string(peer_ip) + " " + std::to_string(peer_port) + " serial7\n"},
      {"port not a number", std::string(peer_ip) + " port serial7 9600\n"},
      {"address of 32 characters", line(std::string(peer_ip) + "." + std::string(32 - 12, '0'), "serial7")},
      {"device name of 8 characters", line(peer_ip, "serial78")},
  };
  const std::string status = get_relay_status();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove("UDP_set.txt");
    if (!c.text.empty()) write_settings(c.text);
    EXPECT_EQ(start_relay_from_file(), -1);
    EXPECT_EQ(serial_relay.udp, nullptr);
    EXPECT_EQ(serial_relay.sio, nullptr);
    EXPECT_EQ(serial_relay.log, nullptr);
    EXPECT_EQ(get_relay_status(), status);
    relay_settings = {4321, "mark", 57600, 7};
    EXPECT_EQ(load_relay_settings(), -1);
    EXPECT_EQ(relay_settings.udp_port, 4321);
    EXPECT_STREQ(relay_settings.device, "mark");
    EXPECT_EQ(relay_settings.baud, 57600);
  }
}

// Stops while serial bytes, datagrams and a blocked serial write are in flight: the objects go
// only after the thread has let go of them.
TEST_F(Relay, StopWhileBytesFlow) {
  ASSERT_EQ(start(), 0);
  serial_write("go");
  ASSERT_EQ(peer_recv().bytes, "go");

  std::atomic<bool> flowing{true};
  std::thread feeder([&] {
    const std::string serial(16, 's');
    const std::string datagram(RELAY_BUFFER_SIZE, 'u');
    for (int i = 0; i < 5000 && flowing; ++i) {
      [[maybe_unused]] ssize_t w = write(master, serial.data(), serial.size());
      sendto(peer, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&relay_addr),
             sizeof relay_addr);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  // The master is not read, so the line fills up and the relay's next serial write waits on it.
  fcntl(slave, F_SETFL, fcntl(slave, F_GETFL) | O_NONBLOCK);
  ASSERT_TRUE(wait_until([&] { return write(slave, "x", 1) < 0 && errno == EAGAIN; }, 3000));
  ASSERT_TRUE(wait_until([] { return logged_at_least(RELAY_LOG_ENTRIES); }, 3000));
  EXPECT_EQ(stop_relay(), 0);
  EXPECT_FALSE(serial_relay.thread.running());
  EXPECT_EQ(serial_relay.log, nullptr);
  EXPECT_EQ(serial_relay.sio, nullptr);
  EXPECT_EQ(serial_relay.udp, nullptr);
  flowing = false;
  feeder.join();

  // The port and socket were let go: the relay starts again on the same line.
  ASSERT_EQ(start(), 0);
  EXPECT_EQ(serial_relay.log->capacity(), RELAY_LOG_ENTRIES);
}

}  // namespace
