// w32sio on a pseudo-terminal pair: the class opens the slave by its path, the test plays the far
// end on the master.
#include "w32sio.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "fresh_process.h"
#include "timing.h"

namespace {

using Clock = std::chrono::steady_clock;

int elapsed_ms(Clock::time_point since) {
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

class Pty : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    ASSERT_LT(std::string(name).size(), 16u) << name;
  }
  void TearDown() override {
    ::close(master);
    ::close(slave);
  }

  void far_write(const std::string& bytes) {
    ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // What the class sent, as far as it arrives within timeout_ms.
  std::string far_read(size_t want, int timeout_ms = 1000) {
    std::string got;
    auto t0 = Clock::now();
    while (got.size() < want && elapsed_ms(t0) < kavo::test::scaled_ms(timeout_ms)) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 10) <= 0) continue;
      char buf[256];
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    return got;
  }
  termios line() {
    termios t{};
    tcgetattr(slave, &t);
    return t;
  }

  int master = -1;
  int slave = -1;  // kept open so the pair lives while the class reopens it
  char name[64] = {};
};

std::string recv_text(w32sio& s, unsigned int len) {
  char buf[64];
  int n = s.recv(buf, len);
  return std::string(buf, static_cast<size_t>(n > 0 ? n : 0));
}

TEST_F(Pty, ReadTimeoutModes) {
  // 100 ms: returns with what has arrived after at most 100 ms.
  {
    w32sio s(name);
    ASSERT_EQ(s.open(9600, 0, 100), 0);
    far_write("ab");
    auto t0 = Clock::now();
    EXPECT_EQ(recv_text(s, 10), "ab");
    EXPECT_GE(elapsed_ms(t0), 90);
    EXPECT_LE(elapsed_ms(t0), kavo::test::slack_ms(100));
    t0 = Clock::now();
    EXPECT_EQ(recv_text(s, 10), "");
    EXPECT_GE(elapsed_ms(t0), 90);
    s.close();
  }
  // -1: every read returns at once with what has arrived.
  {
    w32sio s(name);
    ASSERT_EQ(s.open(115200, 1, -1), 0);
    auto t0 = Clock::now();
    EXPECT_EQ(recv_text(s, 10), "");
    EXPECT_LE(elapsed_ms(t0), kavo::test::slack_ms(0));
    far_write("xyz");
    std::string got;
    EXPECT_TRUE(kavo::test::wait_until([&] { return (got += recv_text(s, 10)) == "xyz"; }, 1000)) << got;
    s.close();
  }
  // 0: a read waits until every requested byte has arrived.
  {
    w32sio s(name);
    ASSERT_EQ(s.open(115200, 1, 0), 0);
    far_write("12");
    auto t0 = Clock::now();
    std::thread late([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      far_write("345");
    });
    EXPECT_EQ(recv_text(s, 4), "1234");
    EXPECT_GE(elapsed_ms(t0), 140);
    late.join();
    EXPECT_EQ(recv_text(s, 1), "5");
    s.close();
  }
}

TEST_F(Pty, BytesBothWaysUnchanged) {
  w32sio s(name);
  ASSERT_EQ(s.open(57600, 0, 100), 0);
  // Line-editing, signal, flow-control and newline bytes must pass as they are.
  const std::string bytes("a\r\n\0\x03\x11\x13\x7f\xff\x04z", 11);
  EXPECT_EQ(s.send(bytes.data(), static_cast<unsigned int>(bytes.size())), 11);
  EXPECT_EQ(far_read(bytes.size()), bytes);
  far_write(bytes);
  EXPECT_EQ(recv_text(s, 11), bytes);

  termios t = line();
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B57600));
  s.dtr(0);  // not supported on a pseudo-terminal: ignored
  s.rts(1);
  s.close();
  EXPECT_EQ(s.send("x", 1), 0);
  EXPECT_EQ(s.recv(const_cast<char*>(bytes.data()), 1), 0);
}

TEST_F(Pty, SupportedBaudRatesOnly) {
  for (int baud : {4800, 9600, 14400, 19200, 38400, 57600, 115200}) {
    SCOPED_TRACE(baud);
    w32sio s(name);
    EXPECT_EQ(s.open(baud, 0, 10), 0);
    s.close();
  }
  for (int baud : {0, -9600, 1200, 2400, 28800, 230400}) {
    SCOPED_TRACE(baud);
    w32sio s(name);
    EXPECT_EQ(s.open(baud, 0, 10), 128);
    s.close();
  }
}

TEST_F(Pty, UnsupportedBaudKeepsThePortForTheNextOpen) {
  w32sio s(name);
  ASSERT_EQ(s.open(2400, 0, 100), 128);
  // The port is open with its new time-outs, but not configured.
  EXPECT_EQ(s.send("k", 1), 1);
  EXPECT_EQ(far_read(1), "k");
  // A second object cannot open the port while this one holds it.
  w32sio other(name);
  EXPECT_EQ(other.open(9600, 0, 100), 16);
  // The same handle is configured again.
  ASSERT_EQ(s.open(9600, 0, 100), 0);
  termios t = line();
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600));
  s.close();

  // retry after 128 closes the kept handle, so the port is free again.
  ASSERT_EQ(s.open(2400, 0, 100), 128);
  EXPECT_EQ(s.retry(), 128);
  EXPECT_EQ(s.send("k", 1), 0);
  EXPECT_EQ(other.open(9600, 0, 100), 0);
  other.close();
}

// 128 on a port that is open and configured leaves it so: retry finds it open and does nothing.
TEST_F(Pty, UnsupportedBaudOnAnOpenPortKeepsItOpenForRetry) {
  w32sio s(name);
  ASSERT_EQ(s.open(9600, 0, 100), 0);
  ASSERT_EQ(s.open(2400, 0, 100), 128);
  termios t = line();
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600)) << "the line settings stay";
  EXPECT_EQ(s.retry(), 0);
  EXPECT_EQ(s.send("k", 1), 1);
  EXPECT_EQ(far_read(1), "k");
  w32sio other(name);
  EXPECT_EQ(other.open(9600, 0, 100), 16) << "the port is still held";
  s.close();
}

TEST_F(Pty, HandshakeTwoKeepsTheStoredChoice) {
  w32sio s(name);
  ASSERT_EQ(s.open(9600, 2, 100), 0);  // new object: none
  EXPECT_EQ(line().c_cflag & CRTSCTS, 0u);
  ASSERT_EQ(s.open(9600, 1, 100), 0);
  EXPECT_NE(line().c_cflag & CRTSCTS, 0u);
  ASSERT_EQ(s.open(9600, 2, 100), 0);
  EXPECT_NE(line().c_cflag & CRTSCTS, 0u);
  s.close();
}

TEST_F(Pty, RetryReopensWithTheStoredSettings) {
  w32sio s(name);
  ASSERT_EQ(s.open(19200, 1, -1), 0);
  far_write("p");
  EXPECT_EQ(s.retry(), 0);  // open: nothing to do
  EXPECT_EQ(recv_text(s, 4), "p");
  s.close();

  // Closed: the stored 19200, handshake 1 and -1 come back over other settings.
  termios t = line();
  cfsetispeed(&t, B4800);
  cfsetospeed(&t, B4800);
  t.c_cflag &= ~CRTSCTS;
  tcsetattr(slave, TCSANOW, &t);
  ASSERT_EQ(s.retry(), 0);
  t = line();
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B19200));
  EXPECT_NE(t.c_cflag & CRTSCTS, 0u);
  auto t0 = Clock::now();
  EXPECT_EQ(recv_text(s, 4), "");
  EXPECT_LE(elapsed_ms(t0), kavo::test::slack_ms(0));
  s.close();
}

TEST(W32sio, MissingDeviceAndNonTerminals) {
  w32sio missing("/dev/kavo-none");
  EXPECT_EQ(missing.open(9600, 0, 100), 16);
  char buf[4];
  EXPECT_EQ(missing.send("x", 1), 0);
  EXPECT_EQ(missing.recv(buf, sizeof buf), 0);
  EXPECT_EQ(missing.retry(), 16);
  missing.close();

  // A file that is no terminal opens but cannot take time-outs: 64, and no handle stays.
  std::ofstream("plain.txt") << "data";
  w32sio file("plain.txt");
  EXPECT_EQ(file.open(9600, 0, 100), 64);
  EXPECT_EQ(file.send("x", 1), 0);
}

// When the far end closes (an adapter unplugged) under a read, the line reads 0 and polls ready
// for ever: the read ends at once with what had arrived, whatever its time-out. A read that never
// ends cannot be stopped, so the cases run in a new process, which ends itself then.
TEST(W32sio, HangUpEndsTheReadAtOnce) {
  if (kavo::test::ran_in_new_process()) return;
  struct Case {
    int timeout_ms;
    std::string before;  // what the far end sent before it closed
  } cases[] = {{2000, "ab"}, {2000, ""}, {0, "ab"}, {0, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.timeout_ms) + " ms, \"" + c.before + "\"");
    int master = -1, slave = -1;
    char name[64] = {};
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    w32sio s(name);
    ASSERT_EQ(s.open(9600, 0, c.timeout_ms), 0);
    auto queued = [&] {
      int n = -1;
      return ioctl(slave, FIONREAD, &n) == 0 ? n : -1;
    };
    const int sent = static_cast<int>(c.before.size());
    ASSERT_EQ(write(master, c.before.data(), c.before.size()), sent);
    // The bytes reach the line, then the read takes them; only then the far end closes (a hang-up
    // drops what is still queued).
    ASSERT_TRUE(kavo::test::wait_until([&] { return queued() == sent; }, 1000));
    char buf[16];
    std::atomic<int> got{-1};
    std::thread reader([&] { got.store(s.recv(buf, sizeof buf)); });
    EXPECT_TRUE(kavo::test::wait_until([&] { return queued() == 0; }, 1000));
    const auto closed = Clock::now();
    ::close(master);
    if (!kavo::test::holds_within([&] { return got.load() >= 0; }, kavo::test::slack_ms(3000))) {
      ADD_FAILURE() << "the read did not end after the hang-up";
      std::fflush(nullptr);
      std::_Exit(1);
    }
    EXPECT_LE(elapsed_ms(closed), kavo::test::slack_ms(50));
    reader.join();
    EXPECT_EQ(std::string(buf, static_cast<size_t>(got.load())), c.before);
    EXPECT_EQ(s.send("x", 1), 0);  // as a write fails there
    s.close();
    ::close(slave);
  }
}

TEST_F(Pty, LongDeviceNameIsCutTo15) {
  const std::string link = "./pty-link-abcd";  // 15 characters
  ASSERT_EQ(symlink(name, link.c_str()), 0);
  w32sio s((link + "EFGHI").c_str());  // 20 characters
  EXPECT_EQ(s.open(9600, 0, 10), 0);
  s.close();
}

}  // namespace
