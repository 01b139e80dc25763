// Video relay on local port 9877 (these tests run one at a time): registration, lifetimes,
// forwarding in order, and the relay hooks of the video link.
#include "video_relay.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>

#include <cstring>

#include "test_hosts.h"
#include "video_test_support.h"

namespace {

using kavo::test::host;
using kavo::test::slack_ms;
using kavo::test::wait_until;
using namespace video_test;

// A relay client: a UDP socket on its own address that registers with the relay.
class Client {
 public:
  // No port is set, so bind picks a free one. The relay sees the datagrams come from ip, which
  // lets several clients in one process stand for different hosts.
  explicit Client(const char* ip) {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, ip, &a.sin_addr);
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
  }
  ~Client() { close(fd_); }
  Client(const Client&) = delete;  // owns a socket
  Client& operator=(const Client&) = delete;

  void Register(int bytes = 1) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(kVideoRelayPort);
    inet_pton(AF_INET, host("video_relay.relay"), &to.sin_addr);
    char b[16] = {};
    sendto(fd_, b, static_cast<size_t>(bytes), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
  }
  // One datagram within timeout_ms (empty when none); checks that it came from port 9877.
  std::vector<uint8_t> Receive(int timeout_ms) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, kavo::test::scaled_ms(timeout_ms)) <= 0) return {};
    uint8_t buf[2048];
    sockaddr_in from{};
    socklen_t len = sizeof(from);
    ssize_t n = recvfrom(fd_, buf, sizeof(buf), 0, reinterpret_cast<sockaddr*>(&from), &len);
    EXPECT_EQ(ntohs(from.sin_port), kVideoRelayPort);
    return n > 0 ? std::vector<uint8_t>(buf, buf + n) : std::vector<uint8_t>{};
  }

 private:
  int fd_ = -1;
};

// Builds a packet with an 8-byte header: flags, sequence number, payload length with the low byte
// first, then four zeros. A payload of 1392 (0x570) gives p[2] = 0x70 and p[3] = 0x05. The payload
// counts up from seq, so packets with different sequence numbers differ in content too.
std::vector<uint8_t> packet(uint8_t flags, uint8_t seq, int payload) {
  std::vector<uint8_t> p(static_cast<size_t>(8 + payload));
  p[0] = flags;
  p[1] = seq;
  p[2] = static_cast<uint8_t>(payload);
  p[3] = static_cast<uint8_t>(payload >> 8);
  for (int i = 0; i < payload; ++i) p[8 + i] = static_cast<uint8_t>(seq + i);
  return p;
}

class VideoRelayTest : public ::testing::Test {
 protected:
  // Runs after a failed ASSERT as well, so the next test finds port 9877 released. The port test
  // has already closed the relay by then, so Close has to accept a second call.
  void TearDown() override { VideoRelay::Close(); }
};

TEST_F(VideoRelayTest, TwoClientsReceiveEveryPacketInOrder) {
  VideoRelay::Open();
  Client a(host("video_relay.client1")), b(host("video_relay.client2"));
  a.Register();
  b.Register();
  ASSERT_TRUE(wait_until([] { return VideoRelay::ClientCount() == 2; }, 1000));
  std::vector<std::vector<uint8_t>> frame = {packet(0x01, 7, 1392), packet(0x00, 8, 100), packet(0x02, 9, 1)};
  const auto next = packet(0x03, 10, 5);
  for (auto& p : frame)
    ASSERT_EQ(VideoRelay::Put(p.data(), static_cast<int>(p.size())), static_cast<int>(p.size()));
  VideoRelay::Put(next.data(), static_cast<int>(next.size()));
  VideoRelay::Kick();
  for (Client* c : {&a, &b}) {
    for (auto& p : frame) EXPECT_EQ(c->Receive(1000), p);
    EXPECT_EQ(c->Receive(1000), next) << "each packet once";
  }
  // A client behind a freed entry that sends again keeps its own entry.
  const int handled = VideoRelay::DatagramsHandled();
  b.Register();
  ASSERT_TRUE(wait_until([&] { return VideoRelay::DatagramsHandled() == handled + 1; }, 1000));
  EXPECT_EQ(VideoRelay::ClientCount(), 2);
}

TEST_F(VideoRelayTest, FifthClientAndEmptyDatagramsAreIgnored) {
  VideoRelay::Open();
  Client nobody(host("video_relay.client1"));
  nobody.Register(0);
  Client c1(host("video_relay.client2")), c2(host("video_relay.client3")), c3(host("video_relay.client4")),
      c4(host("video_relay.client5")), fifth(host("video_relay.client6"));
  for (Client* c : {&c1, &c2, &c3, &c4}) c->Register();
  ASSERT_TRUE(wait_until([] { return VideoRelay::ClientCount() == 4; }, 1000));
  const int handled = VideoRelay::DatagramsHandled();
  fifth.Register();
  ASSERT_TRUE(wait_until([&] { return VideoRelay::DatagramsHandled() == handled + 1; }, 1000));
  EXPECT_EQ(VideoRelay::ClientCount(), 4);
  auto p = packet(0x03, 1, 20), next = packet(0x03, 2, 20);
  VideoRelay::Put(p.data(), static_cast<int>(p.size()));
  VideoRelay::Put(next.data(), static_cast<int>(next.size()));
  VideoRelay::Kick();
  for (Client* c : {&c1, &c2, &c3, &c4}) {
    EXPECT_EQ(c->Receive(1000), p);
    EXPECT_EQ(c->Receive(1000), next);
  }
  // Every copy of p went out before the first copy of the next packet.
  EXPECT_TRUE(fifth.Receive(0).empty());
  EXPECT_TRUE(nobody.Receive(0).empty());
}

TEST_F(VideoRelayTest, ClientExpiresAfterItsLifetime) {
  VideoRelay::Open();
  Client a(host("video_relay.client1"));
  auto t0 = Clock::now();
  a.Register();
  ASSERT_TRUE(wait_until([] { return VideoRelay::ClientCount() == 1; }, 1000));
  // 100 registration passes of 50 ms without datagrams.
  ASSERT_TRUE(kavo::test::holds_within([] { return VideoRelay::ClientCount() == 0; }, slack_ms(5000)));
  // 100 passes of 50 ms make 5000 ms; the bound leaves 200 ms for where the registration falls
  // between passes.
  EXPECT_GE(elapsed_ms(t0), 4800);
}

TEST_F(VideoRelayTest, ClearDiscardsTheDroppedFrameAndTheRingHoldsAtMost127) {
  VideoRelay::Open();
  Client a(host("video_relay.client1"));
  a.Register();
  ASSERT_TRUE(wait_until([] { return VideoRelay::ClientCount() == 1; }, 1000));
  auto dropped = packet(0x01, 1, 50), kept = packet(0x03, 2, 60), next = packet(0x03, 3, 70);
  // Before any burst, so that none takes packets meanwhile.
  int stored = 0;
  for (int i = 0; i < 200; ++i) stored += VideoRelay::Put(kept.data(), static_cast<int>(kept.size())) > 0;
  EXPECT_EQ(stored, 127);
  uint8_t big[kVideoRelayPacket + 1] = {};
  VideoRelay::Clear();
  EXPECT_EQ(VideoRelay::Put(big, sizeof(big)), 0) << "longer than a ring buffer";

  VideoRelay::Put(dropped.data(), static_cast<int>(dropped.size()));
  VideoRelay::Clear();
  VideoRelay::Put(kept.data(), static_cast<int>(kept.size()));
  VideoRelay::Put(next.data(), static_cast<int>(next.size()));
  VideoRelay::Kick();
  EXPECT_EQ(a.Receive(1000), kept);
  EXPECT_EQ(a.Receive(1000), next);
}

// Processor time of the whole process, the relay's threads included. Time spent asleep doesn't
// count, so a thread that spins stands out.
double cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

TEST_F(VideoRelayTest, PortHeldElsewhereLeavesTheRelayIdleWithoutSpinning) {
  int holder = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(kVideoRelayPort);
  ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
  VideoRelay::Open();
  // Open means that the relay was started, not that it holds the port.
  EXPECT_TRUE(VideoRelay::IsOpen());
  double cpu0 = cpu_seconds();
  Sleep(500);
  // One spinning thread would use about 500 ms here; the limit is 100 ms, scaled.
  EXPECT_LT(cpu_seconds() - cpu0, kavo::test::scaled_ms(100) / 1000.0);
  EXPECT_EQ(VideoRelay::ClientCount(), 0);
  auto t0 = Clock::now();
  VideoRelay::Close();
  EXPECT_FALSE(VideoRelay::IsOpen());
  EXPECT_LE(elapsed_ms(t0), slack_ms(100));
  // Released only after Close, so the relay is also timed closing while it still has no port.
  close(holder);
}

// Has no Close of its own: here the video link opens the relay and Stop must close it.
class VideoLinkRelayTest : public VideoFixture {};

// The whole road: the board's packets, as accepted by the video link, reach two clients.
TEST_F(VideoLinkRelayTest, ClientsReceiveTheBoardsPacketsAsSent) {
  Open(host("video_relay.link_clients"), 3 | kVideoRelayBit);
  auto jpeg = jpeg_of_size(3000);
  board->ServeJpeg(jpeg);
  board->SetCamera(2);
  // Paced like a camera: answering at once, the board fills the relay's 127-packet ring within
  // milliseconds whenever the forwarding thread is off the processor, and a full ring relays
  // frames incomplete.
  board->SetFrameRate(board_sim::kDefaultFps);
  link->Start(ip.c_str(), nullptr);
  ASSERT_TRUE(wait_until([] { return VideoRelay::IsOpen(); }, 2000));
  Client a(host("video_relay.client1")), b(host("video_relay.client2"));
  a.Register();
  b.Register();
  ASSERT_TRUE(wait_until([] { return VideoRelay::ClientCount() == 2; }, 1000));
  for (Client* c : {&a, &b}) {
    // Find a first packet, then the frame must follow in order, sequence numbers counting up.
    std::vector<uint8_t> p;
    for (int i = 0; i < 200 && !(p.size() >= 8 && (p[0] & VIDEO_FIRST)); ++i) p = c->Receive(1000);
    ASSERT_GE(p.size(), 8u);
    std::vector<uint8_t> frame;
    for (int i = 0; i < 3; ++i) {
      ASSERT_GE(p.size(), 8u);
      EXPECT_EQ(p[0] & 0xF3, (i == 0 ? VIDEO_FIRST : 0) | (i == 2 ? VIDEO_LAST : 0) | 0x20);
      frame.insert(frame.end(), p.begin() + 8, p.end());
      if (i < 2) {
        auto next = c->Receive(1000);
        ASSERT_GE(next.size(), 8u);
        EXPECT_EQ(next[1], static_cast<uint8_t>(p[1] + 1));
        p = next;
      }
    }
    EXPECT_EQ(frame, jpeg);
  }
  link->Stop();
  EXPECT_FALSE(VideoRelay::IsOpen());
}

TEST_F(VideoLinkRelayTest, WithoutTheRelayBitPort9877IsNeverOpened) {
  Open(host("video_relay.link_without_relay_bit"), 3);
  link->Start(ip.c_str(), nullptr);
  // Five frames show that the link has connected and is running, so a relay it was going to open
  // would be open by now.
  ASSERT_TRUE(wait_until([&] { return board->frames_sent() >= 5; }, 2000));
  EXPECT_FALSE(VideoRelay::IsOpen());
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(kVideoRelayPort);
  EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0) << "the port is free";
  close(fd);
}

// A program that opened the link with the relay and returns from main without closing it ends
// promptly: the relay's threads keep nothing from ending the process.
TEST(VideoRelayExit, AProcessEndsWithoutClose) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output becomes the pipe's write end; its copy of the read end is closed
  // next.
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  char program[] = KAVO_RELAY_EXIT_CHILD;
  // 16 bytes hold the longest dotted IPv4 address, 15 characters and the terminator.
  char board[16];
  std::snprintf(board, sizeof board, "%s", host("video_relay.exit_without_close"));
  char* argv[] = {program, board, nullptr};
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, program, &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // With the parent's write end closed, read returns 0 when the child ends without printing, and
  // the loop below stops early instead of running to its time limit.
  close(out[1]);

  // The relay opens within the video link's first connection pass.
  std::string said;
  pollfd p{out[0], POLLIN, 0};
  auto t0 = Clock::now();
  while (said.find('\n') == std::string::npos && elapsed_ms(t0) < slack_ms(3000)) {
    // Short polls let the loop check its deadline. The line may arrive in pieces, so reading goes
    // on until the newline.
    if (poll(&p, 1, 10) <= 0) continue;
    char buf[64];
    ssize_t n = read(out[0], buf, sizeof(buf));
    if (n <= 0) break;
    said.append(buf, static_cast<size_t>(n));
  }
  close(out[0]);
  // Not an ASSERT: leaving here would skip the wait below and leave the child running or unreaped.
  EXPECT_EQ(said, "relay open\n");

  // From the return of main, the process must be gone within a bounded time.
  t0 = Clock::now();
  int status = 0;
  pid_t done = 0;
  while ((done = waitpid(pid, &status, WNOHANG)) == 0 && elapsed_ms(t0) < slack_ms(1000)) Sleep(5);
  // Still 0 means that the child is running. It is killed and waited for before FAIL returns, so
  // no process outlives the test holding port 9877.
  if (done == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    FAIL() << "the process did not end within " << slack_ms(1000) << " ms of returning from main";
  }
  ASSERT_EQ(done, pid);
  // False when a signal ended the child, so a crash during exit fails here even though the line
  // was printed.
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
