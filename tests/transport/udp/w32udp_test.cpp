// w32udp over real loopback sockets. Each test has its own address (test_hosts.h); "stranger" is the
// "other host" of the reply tests. Ports are chosen free by the system.
#include "w32udp.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <string>
#include <thread>

#include "test_hosts.h"
#include "timing.h"

namespace {

using Clock = std::chrono::steady_clock;

int elapsed_ms(Clock::time_point since) {
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

sockaddr_in make_addr(const char* ip, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  inet_pton(AF_INET, ip, &a.sin_addr);
  return a;
}

// A plain socket bound to ip and a free port: the other end of the conversation.
struct Peer {
  int fd = -1;
  sockaddr_in addr{};

  explicit Peer(const char* ip) {
    fd = socket(AF_INET, SOCK_DGRAM, 0);
    addr = make_addr(ip, 0);
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  }
  ~Peer() { close(fd); }
  Peer(const Peer&) = delete;  // owns its socket

  uint16_t port() const { return ntohs(addr.sin_port); }
  void send(const std::string& text, const sockaddr_in& to) const {
    ASSERT_EQ(sendto(fd, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to),
              static_cast<ssize_t>(text.size()));
  }
  // The next datagram within timeout_ms, or "" when none came; its sender into *from.
  std::string recv(int timeout_ms = 1000, sockaddr_in* from = nullptr) const {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, kavo::test::scaled_ms(timeout_ms)) <= 0) return "";
    char buf[2048];
    sockaddr_in src{};
    socklen_t len = sizeof src;
    ssize_t n = recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&src), &len);
    if (from) *from = src;
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
  }
};

// A port that is free on every address right now, for a server to bind.
uint16_t free_port() {
  Peer probe("0.0.0.0");
  return probe.port();
}

std::string recv_text(w32udp& u, int timeout_us) {
  char buf[256];
  int n = u.recv_rt(buf, sizeof buf, timeout_us);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
}

std::string stored_ip(const w32udp& u) {
  char text[16];
  return u.get_ip_address(nullptr, 0, text) > 0 ? text : "";
}

TEST(W32udp, ModeTextMakesServerOnlyWhenExact) {
  struct Case {
    const char* mode;
    bool server;
  } cases[] = {{"UDP_S", true}, {"UDP_C", false}, {"udp_s", false}, {"UDP_S ", false}, {"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    uint16_t port = free_port();
    w32udp u(c.mode);
    ASSERT_EQ(u.open(kavo::test::host("udp.mode_text"), port, 100), 0);
    // A server holds the any-address and is bound to the port; a client holds its peer.
    EXPECT_EQ(stored_ip(u), c.server ? "0.0.0.0" : kavo::test::host("udp.mode_text"));
    Peer peer(kavo::test::host("udp.mode_text"));
    peer.send("hello", make_addr(kavo::test::host("udp.mode_text"), port));
    EXPECT_EQ(recv_text(u, 100000), c.server ? "hello" : "");
    u.close();
  }
}

TEST(W32udp, TimeoutUnitsEndToEnd) {
  Peer peer(kavo::test::host("udp.timeout_units"));
  w32udp u("UDP_C");
  ASSERT_EQ(u.open(kavo::test::host("udp.timeout_units"), peer.port(), 50), 0);
  char buf[64];

  // Before the first send the client has no port: the wait runs out like any other.
  EXPECT_EQ(u.recv_rt(buf, sizeof buf, 5000), 0);
  ASSERT_EQ(u.send("x", 1), 1);
  sockaddr_in client{};
  ASSERT_EQ(peer.recv(1000, &client), "x");

  struct Case {
    const char* what;
    int timeout_us;  // -2: recv with the 50 ms kept by open
    int min_ms, max_ms;
  } cases[] = {
      {"open(50) keeps 50000 us", -2, 48, kavo::test::slack_ms(50)},
      {"recv_rt 5000 us", 5000, 4, kavo::test::slack_ms(5)},
      {"recv_rt -1 does not wait", -1, 0, kavo::test::slack_ms(0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto t0 = Clock::now();
    EXPECT_EQ(c.timeout_us == -2 ? u.recv(buf, sizeof buf) : u.recv_rt(buf, sizeof buf, c.timeout_us), 0);
    EXPECT_GE(elapsed_ms(t0), c.min_ms);
    EXPECT_LE(elapsed_ms(t0), c.max_ms);
  }

  // -1 takes what is already waiting; 0 waits without limit; a time-out above a second is valid.
  peer.send("ready", client);
  ASSERT_TRUE(kavo::test::wait_until([&] { return recv_text(u, -1) == "ready"; }, 1000));
  for (int timeout_us : {0, 2000000}) {
    SCOPED_TRACE(timeout_us);
    auto t0 = Clock::now();
    std::thread late([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      peer.send("late", client);
    });
    EXPECT_EQ(recv_text(u, timeout_us), "late");
    EXPECT_GE(elapsed_ms(t0), 90);
    late.join();
  }
  u.close();
}

// 0 and -1 keep their meaning; a time-out too long for the kept microseconds is cut to the
// longest (about 36 minutes), not wrapped into "do not wait".
TEST(W32udp, OpenTimeoutZeroMinusOneAndTheLongest) {
  Peer peer(kavo::test::host("udp.open_zero_or_minus_one"));
  for (int timeout_ms : {0, -1, 2147484, INT_MAX}) {
    SCOPED_TRACE(timeout_ms);
    w32udp u("UDP_C");
    ASSERT_EQ(u.open(kavo::test::host("udp.open_zero_or_minus_one"), peer.port(), timeout_ms), 0);
    ASSERT_EQ(u.send("x", 1), 1);
    sockaddr_in client{};
    ASSERT_EQ(peer.recv(1000, &client), "x");
    char buf[16];
    auto t0 = Clock::now();
    if (timeout_ms == -1) {
      EXPECT_EQ(u.recv(buf, sizeof buf), 0);
      EXPECT_LE(elapsed_ms(t0), kavo::test::slack_ms(0));
    } else {
      std::thread late([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        peer.send("late", client);
      });
      EXPECT_EQ(u.recv(buf, sizeof buf), 4);
      EXPECT_GE(elapsed_ms(t0), 90);
      late.join();
    }
    u.close();
  }
}

TEST(W32udp, ClientAnswersTheLastSender) {
  Peer board(kavo::test::host("udp.client_answers_last_sender"));
  Peer other(kavo::test::host("udp.stranger"));
  w32udp u("UDP_C");
  ASSERT_EQ(u.open(kavo::test::host("udp.client_answers_last_sender"), board.port(), 200), 0);
  ASSERT_EQ(u.send("one", 3), 3);
  sockaddr_in client{};
  ASSERT_EQ(board.recv(1000, &client), "one");

  other.send("from other", client);
  EXPECT_EQ(recv_text(u, 1000000), "from other");
  EXPECT_EQ(stored_ip(u), kavo::test::host("udp.stranger"));
  ASSERT_EQ(u.send("two", 3), 3);
  EXPECT_EQ(other.recv(), "two");
  EXPECT_EQ(board.recv(50), "");
  u.close();
}

TEST(W32udp, ServerAnswersTheLastSenderAndRecvFromLeavesIt) {
  uint16_t port = free_port();
  const sockaddr_in server_addr = make_addr(kavo::test::host("udp.server_answers_last_sender"), port);
  Peer a(kavo::test::host("udp.server_answers_last_sender"));
  Peer b(kavo::test::host("udp.stranger"));
  w32udp u("UDP_S");
  ASSERT_EQ(u.open(nullptr, port, 200), 0);
  char buf[64];

  a.send("a1", server_addr);
  ASSERT_EQ(u.recv(buf, sizeof buf), 2);
  ASSERT_EQ(u.send("to a", 4), 4);
  EXPECT_EQ(a.recv(), "to a");

  b.send("b1", server_addr);
  ASSERT_EQ(recv_text(u, 1000000), "b1");
  ASSERT_EQ(u.send("to b", 4), 4);
  EXPECT_EQ(b.recv(), "to b");

  // recv_from hands the sender to the caller and keeps the stored address (b).
  a.send("a2", server_addr);
  sockaddr_in from{};
  int fromlen = sizeof from;
  ASSERT_EQ(u.recv_from(buf, sizeof buf, reinterpret_cast<sockaddr*>(&from), &fromlen), 2);
  EXPECT_EQ(fromlen, 16);
  EXPECT_EQ(from.sin_port, a.addr.sin_port);
  EXPECT_EQ(from.sin_addr.s_addr, a.addr.sin_addr.s_addr);
  ASSERT_EQ(u.send("still b", 7), 7);
  EXPECT_EQ(b.recv(), "still b");
  // send_to reaches any address.
  ASSERT_EQ(u.send_to("direct", 6, reinterpret_cast<const sockaddr*>(&from), fromlen), 6);
  EXPECT_EQ(a.recv(), "direct");
  u.close();
}

TEST(W32udp, LongDatagramIsAnErrorAndNothingIsOverrun) {
  Peer peer(kavo::test::host("udp.long_datagram"));
  w32udp u("UDP_C");
  ASSERT_EQ(u.open(kavo::test::host("udp.long_datagram"), peer.port(), 500), 0);
  ASSERT_EQ(u.send("x", 1), 1);
  sockaddr_in client{};
  ASSERT_EQ(peer.recv(1000, &client), "x");
  Peer stranger(kavo::test::host("udp.stranger"));

  char buf[12];
  std::memset(buf, '#', sizeof buf);
  stranger.send("0123456789abcdef", client);
  EXPECT_EQ(u.recv(buf, 8), -1);
  EXPECT_EQ(std::string(buf, sizeof buf), "01234567####");
  EXPECT_EQ(stored_ip(u),
            kavo::test::host("udp.long_datagram"));  // a dropped datagram does not redirect replies

  // The object goes on: the datagram is gone and the next one is whole.
  peer.send("fits", client);
  EXPECT_EQ(u.recv(buf, 8), 4);
  sockaddr_in from{};
  int fromlen = sizeof from;
  stranger.send("0123456789", client);
  EXPECT_EQ(u.recv_from(buf, 8, reinterpret_cast<sockaddr*>(&from), &fromlen), -1);

  // A datagram of exactly the buffer's size is whole.
  peer.send("ABCDEFGH", client);
  EXPECT_EQ(u.recv(buf, 8), 8);
  EXPECT_EQ(std::string(buf, sizeof buf), "ABCDEFGH####");
  stranger.send("abcdefgh", client);
  EXPECT_EQ(u.recv_from(buf, 8, reinterpret_cast<sockaddr*>(&from), &fromlen), 8);
  EXPECT_EQ(std::string(buf, 8), "abcdefgh");
  u.close();
}

// An empty datagram reads as 0 like a time-out, but at once, and its sender is the stored address.
TEST(W32udp, EmptyDatagramReturnsZeroAndSetsTheStoredAddress) {
  uint16_t port = free_port();
  Peer peer(kavo::test::host("udp.empty_datagram"));
  w32udp u("UDP_S");
  ASSERT_EQ(u.open(nullptr, port, 1000), 0);
  peer.send("", make_addr(kavo::test::host("udp.empty_datagram"), port));
  char buf[16];
  auto t0 = Clock::now();
  EXPECT_EQ(u.recv(buf, sizeof buf), 0);
  EXPECT_LE(elapsed_ms(t0), kavo::test::slack_ms(0));
  EXPECT_EQ(stored_ip(u), kavo::test::host("udp.empty_datagram"));
  ASSERT_EQ(u.send("answer", 6), 6);
  EXPECT_EQ(peer.recv(), "answer");
  u.close();
}

// A server has no peer until a datagram came: its sends fail and send nothing (to its stored
// any-address Linux would deliver them to this host, the server itself).
TEST(W32udp, ServerWithoutPeerSendsNothing) {
  uint16_t port = free_port();
  w32udp u("UDP_S");
  ASSERT_EQ(u.open(nullptr, port, 100), 0);
  EXPECT_EQ(u.send("hello", 5), -1);
  ASSERT_EQ(u.retry(), 0);  // the stored any-address stays
  EXPECT_EQ(u.send("again", 5), -1);
  char buf[16];
  EXPECT_EQ(u.recv(buf, sizeof buf), 0);
  EXPECT_EQ(stored_ip(u), "0.0.0.0");

  // The first sender becomes the peer.
  Peer peer(kavo::test::host("udp.server_without_peer"));
  peer.send("hi", make_addr(kavo::test::host("udp.server_without_peer"), port));
  ASSERT_EQ(u.recv(buf, sizeof buf), 2);
  ASSERT_EQ(u.send("to peer", 7), 7);
  EXPECT_EQ(peer.recv(), "to peer");
  u.close();
}

// A port outside 0..65535 is taken as its low 16 bits, by a server's bind and a client's peer.
TEST(W32udp, PortIsTakenAsItsLow16Bits) {
  const char* ip = kavo::test::host("udp.port_low_bits");
  Peer peer(ip);
  for (int offset : {65536, -65536, 4 * 65536}) {
    SCOPED_TRACE(offset);
    w32udp client("UDP_C");
    ASSERT_EQ(client.open(ip, peer.port() + offset, 100), 0);
    ASSERT_EQ(client.send("to peer", 7), 7);
    EXPECT_EQ(peer.recv(), "to peer");
    client.close();

    uint16_t port = free_port();
    w32udp server("UDP_S");
    ASSERT_EQ(server.open(nullptr, port + offset, 100), 0);
    peer.send("to server", make_addr(ip, port));
    EXPECT_EQ(recv_text(server, 1000000), "to server");
    server.close();
  }
}

TEST(W32udp, ServerRetryBindsTheSamePortAgain) {
  uint16_t port = free_port();
  const sockaddr_in server_addr = make_addr(kavo::test::host("udp.server_retry"), port);
  Peer peer(kavo::test::host("udp.server_retry"));
  w32udp u("UDP_S");
  ASSERT_EQ(u.open(nullptr, port, 300), 0);
  peer.send("before", server_addr);
  ASSERT_EQ(recv_text(u, 1000000), "before");

  ASSERT_EQ(u.retry(), 0);
  EXPECT_EQ(stored_ip(u), kavo::test::host("udp.server_retry"));  // the stored address stays
  ASSERT_EQ(u.send("kept", 4), 4);
  EXPECT_EQ(peer.recv(), "kept");
  peer.send("after", server_addr);
  char buf[16];
  EXPECT_EQ(u.recv(buf, sizeof buf), 5);  // the kept 300 ms time-out is enough
  u.close();

  // A client's retry makes a new socket that works as before.
  w32udp c("UDP_C");
  ASSERT_EQ(c.open(kavo::test::host("udp.server_retry"), peer.port(), 100), 0);
  c.close();
  ASSERT_EQ(c.retry(), 0);
  ASSERT_EQ(c.send("again", 5), 5);
  EXPECT_EQ(peer.recv(), "again");
  c.close();
}

TEST(W32udp, FailuresAreMinusOne) {
  char buf[8];
  w32udp u("UDP_C");
  EXPECT_EQ(u.send("x", 1), -1);  // never opened
  EXPECT_EQ(u.recv(buf, sizeof buf), -1);
  sockaddr_in to = make_addr(kavo::test::host("udp.address_text"), 9);
  EXPECT_EQ(u.send_to("x", 1, reinterpret_cast<sockaddr*>(&to), sizeof to), -1);
  u.close();  // without a socket: nothing to do

  // A server whose port is taken fails its bind; sends and receives then still fail cleanly.
  Peer taken("0.0.0.0");
  w32udp s("UDP_S");
  EXPECT_EQ(s.open(nullptr, taken.port(), 10), -1);
  s.close();
  EXPECT_EQ(s.send("x", 1), -1);
  EXPECT_EQ(s.recv_rt(buf, sizeof buf, -1), -1);
}

TEST(W32udp, IpAddressText) {
  w32udp u("UDP_C");
  ASSERT_EQ(u.open("not.an.address", 7, 10), 0);
  char text[16];
  EXPECT_EQ(u.get_ip_address(nullptr, 12345, text), 15);
  EXPECT_STREQ(text, "255.255.255.255");
  u.close();

  sockaddr_in a = make_addr(kavo::test::host("udp.address_text"), 7070);
  std::memset(text, '#', sizeof text);
  EXPECT_EQ(u.get_ip_address(reinterpret_cast<sockaddr*>(&a), 15, text), 0);
  EXPECT_EQ(text[0], '#');
  EXPECT_EQ(u.get_ip_address(reinterpret_cast<sockaddr*>(&a), 16, text), 10);
  EXPECT_STREQ(text, kavo::test::host("udp.address_text"));

  // Assignment copies every field: the copy holds the same peer and socket.
  Peer peer(kavo::test::host("udp.address_text"));
  w32udp first("UDP_C");
  ASSERT_EQ(first.open(kavo::test::host("udp.address_text"), peer.port(), 10), 0);
  w32udp copy("UDP_S");
  copy = first;
  EXPECT_EQ(stored_ip(copy), kavo::test::host("udp.address_text"));
  ASSERT_EQ(copy.send("copy", 4), 4);
  sockaddr_in from_copy{}, from_first{};
  EXPECT_EQ(peer.recv(1000, &from_copy), "copy");
  ASSERT_EQ(first.send("first", 5), 5);
  EXPECT_EQ(peer.recv(1000, &from_first), "first");
  EXPECT_EQ(from_copy.sin_port, from_first.sin_port);
  first.close();
}

// Blanks and tabs around the address text are no part of it; a text that is still no address
// converts to 255.255.255.255.
TEST(W32udp, BlanksAroundTheAddressAreIgnored) {
  struct Case {
    const char* text;
    const char* stored;
  };
  const std::string ip = kavo::test::host("udp.blanks_around_address");
  const std::string blank_before = " " + ip, blanks_around = "\t " + ip + " \t", blanks_after = ip + "  ";
  const Case cases[] = {
      {ip.c_str(), ip.c_str()},
      {blank_before.c_str(), ip.c_str()},
      {blanks_around.c_str(), ip.c_str()},
      {blanks_after.c_str(), ip.c_str()},
      {" ", "255.255.255.255"},
      {"", "255.255.255.255"},
      {" board \t", "255.255.255.255"},
      {" 127.0.0.x", "255.255.255.255"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    w32udp u("UDP_C");
    ASSERT_EQ(u.open(c.text, 7, 10), 0);
    EXPECT_EQ(stored_ip(u), c.stored);
    u.close();
  }
  Peer board(kavo::test::host("udp.blanks_around_address"));
  w32udp u("UDP_C");
  ASSERT_EQ(u.open(("\t" + ip + " ").c_str(), board.port(), 10), 0);
  ASSERT_EQ(u.send("hello", 5), 5);
  EXPECT_EQ(board.recv(), "hello");
  u.close();
}

// One thread sends to the stored address while another receives and replaces it with senders
// from two hosts. Every datagram must reach one of the two: a torn address would lose it (and
// ThreadSanitizer would report the race).
TEST(W32udp, SendAndReceiveOnTwoThreads) {
  Peer b(kavo::test::host("udp.two_threads"));
  Peer c(kavo::test::host("udp.stranger"));
  w32udp u("UDP_C");
  ASSERT_EQ(u.open(kavo::test::host("udp.two_threads"), b.port(), 10), 0);
  ASSERT_EQ(u.send("hi", 2), 2);
  sockaddr_in client{};
  ASSERT_EQ(b.recv(1000, &client), "hi");

  std::atomic<int> got_b{0}, got_c{0}, sent{0};
  std::atomic<bool> receiving{true}, done{false};
  auto drain = [&](const Peer& p, std::atomic<int>& count) {
    while (!done.load()) {
      if (!p.recv(20).empty()) count.fetch_add(1);
    }
    while (!p.recv(20).empty()) count.fetch_add(1);
  };
  std::thread rb(drain, std::cref(b), std::ref(got_b));
  std::thread rc(drain, std::cref(c), std::ref(got_c));
  std::thread sender([&] {
    // Keeps sending while the other thread receives, at most 4000 datagrams.
    for (int i = 0; i < 4000 && receiving.load(); ++i) {
      if (u.send("data", 4) == 4) sent.fetch_add(1);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  std::thread receiver([&] {
    char buf[16];
    for (int i = 0; i < 200; ++i) {
      (i % 2 ? b : c).send("turn", client);
      u.recv_rt(buf, sizeof buf, 20000);
      // Let a few sends go out to each replaced address.
      int before = sent.load();
      kavo::test::wait_until([&] { return sent.load() >= before + 2; }, 1000);
    }
    receiving.store(false);
  });
  receiver.join();
  sender.join();
  EXPECT_TRUE(kavo::test::wait_until([&] { return got_b.load() + got_c.load() == sent.load(); }, 2000));
  done.store(true);
  rb.join();
  rc.join();
  EXPECT_EQ(got_b.load() + got_c.load(), sent.load());
  EXPECT_GT(got_b.load(), 0);
  EXPECT_GT(got_c.load(), 0);
  u.close();
}

}  // namespace
