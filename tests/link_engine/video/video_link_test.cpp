// Video link against the stand-in board: requests, reassembly, drop rules, bit rate,
// reconnection and the sender filter, over loopback.
#include "video_link.h"

#include <turbojpeg.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "test_hosts.h"
#include "video_test_support.h"

namespace {

using kavo::test::holds_within;
using kavo::test::host;
using kavo::test::scaled_ms;
using kavo::test::slack_ms;
using kavo::test::wait_until;
using namespace video_test;

// Below this (scaled) a request followed the frame at once; from it on, after a 40 ms receive
// time-out.
constexpr int kAtOnceMs = 30;

// A UDP socket bound to another host's address ip, and in *to where it reaches the link's
// socket (every local address, link_port); -1 when it cannot be made.
int bind_other_host(const char* ip, uint16_t link_port, sockaddr_in* to) {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return -1;
  sockaddr_in self{};
  self.sin_family = AF_INET;
  self.sin_addr.s_addr = inet_addr(ip);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&self), sizeof(self)) != 0) {
    close(fd);
    return -1;
  }
  *to = self;
  to->sin_port = htons(link_port);
  return fd;
}

class VideoLinkTest : public VideoFixture {
 protected:
  // Starts a link whose board answers nothing until serve_one.
  void OpenQuiet(const char* board_ip) {
    Open(board_ip);
    board->LimitAnswers(0);
    link->Start(ip.c_str(), nullptr);
    ASSERT_TRUE(wait_until([&] { return board->requests() > 0; }, 2000));
  }
  bool stored() {
    int size = 0;
    bool any = link->GetJpegFile(0, 0, &size) != nullptr;
    link->FreeJpegFile();
    return any;
  }
};

TEST_F(VideoLinkTest, OpensOnlyOnceTheControlSocketIsOpen) {
  // A second link, started after it with its control socket open, shows when the first would
  // have asked for a frame.
  const char* pace_ip = host("video_link.opens_with_control_pace");
  board_sim::BoardVideo pace_board(pace_ip, 0);
  ASSERT_TRUE(pace_board.Start()) << pace_ip;
  CtrlLink pace_ctrl;
  pace_ctrl.com_mode = kComOpen;
  VideoLink pace(&pace_ctrl, 0);

  Open(host("video_link.opens_with_control"));
  ctrl.com_mode = kComNoAnswer;
  link->Start(ip.c_str(), nullptr);
  pace.Start(pace_ip, nullptr);
  ASSERT_TRUE(wait_until([&] { return pace_board.requests() > 0; }, 2000));
  pace.Stop();
  EXPECT_EQ(board->requests(), 0);
  EXPECT_EQ(link->state(), VIDEO_CONNECTING);
  ctrl.com_mode = kComOpen;
  EXPECT_TRUE(holds_within([&] { return board->requests() > 0; }, slack_ms(400)));
  EXPECT_EQ(link->state(), VIDEO_OPEN);
}

TEST_F(VideoLinkTest, SinglePacketFrameIsWholeAndTheNextRequestFollowsAtOnce) {
  OpenQuiet(host("video_link.single_packet"));
  auto jpeg = jpeg_of_size(500);
  board->ServeJpeg(jpeg);
  board->SetCamera(3);
  int gap = serve_one();
  ASSERT_GE(gap, 0);
  EXPECT_LT(gap, scaled_ms(kAtOnceMs));
  EXPECT_EQ(take_frame(*link, 100), jpeg);
  EXPECT_EQ(link->GetCamNo(), 3);
  EXPECT_NE(link->GetJpegTimeStamp(), 0u);
  EXPECT_EQ(link->GetVSpeed(), 0) << "the first frame end measures no bit rate";
}

TEST_F(VideoLinkTest, SequenceNumbersWrapWithinAFrame) {
  OpenQuiet(host("video_link.sequence_wrap"));
  auto jpeg = jpeg_of_size(3000);  // packets 1392, 1392, 216
  board->ServeJpeg(jpeg);
  board->SetNextFirstSequence(255);
  ASSERT_GE(serve_one(), 0);
  EXPECT_EQ(take_frame(*link, 100), jpeg);
}

TEST_F(VideoLinkTest, SkippedSequenceNumberDropsTheFrame) {
  OpenQuiet(host("video_link.skipped_sequence"));
  auto jpeg = jpeg_of_size(3000);
  board->ServeJpeg(jpeg);

  // Skip in the middle: the rest of the frame, its last packet included, is ignored.
  board->SkipSequenceAt(1);
  int gap = serve_one();
  EXPECT_GE(gap, 35);
  EXPECT_FALSE(stored());

  // The next frame is whole again.
  gap = serve_one();
  ASSERT_GE(gap, 0);
  EXPECT_LT(gap, scaled_ms(kAtOnceMs));
  EXPECT_EQ(take_frame(*link, 100), jpeg);

  // Skip at the last packet: it still ends the frame, so the request follows at once.
  board->SkipSequenceAt(2);
  gap = serve_one();
  ASSERT_GE(gap, 0);
  EXPECT_LT(gap, scaled_ms(kAtOnceMs));
  EXPECT_FALSE(stored());
  EXPECT_EQ(link->GetVSpeed(), 0);
}

TEST_F(VideoLinkTest, PayloadLengthsOutsideOneTo1392DropTheFrame) {
  OpenQuiet(host("video_link.payload_lengths"));
  struct Case {
    int frame_bytes, packet_payload, bad_packet, bad_length;
    bool kept;
  } cases[] = {
      {5, 1, -1, 0, true},           // five packets of 1 byte
      {2784, 1392, -1, 0, true},     // two full packets
      {3000, 1392, 1, 0, false},     // a packet that says 0
      {3000, 1392, 1, 1393, false},  // a packet that says 1393
      {3000, 1392, 2, 1000, false},  // a last packet that says more than it carries
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frame_bytes << " bytes, bad length " << c.bad_length);
    auto jpeg = jpeg_of_size(c.frame_bytes, c.frame_bytes);
    board->ServeJpeg(jpeg);
    board->SetPayloadSize(c.packet_payload);
    if (c.bad_packet >= 0) board->BadLengthAt(c.bad_packet, c.bad_length);
    ASSERT_GE(serve_one(), 0);
    if (c.kept) {
      EXPECT_EQ(take_frame(*link, 100), jpeg);
    } else {
      EXPECT_FALSE(stored());
    }
  }
}

TEST_F(VideoLinkTest, FrameOfOneSlotPassesAndOneByteMoreDrops) {
  OpenQuiet(host("video_link.one_slot"));
  auto jpeg = jpeg_of_size(kJpegSlotCapacity);
  board->ServeJpeg(jpeg);
  ASSERT_GE(serve_one(), 0);
  EXPECT_EQ(take_frame(*link, 100), jpeg);

  board->PadNextFrameTo(kJpegSlotCapacity + 1);
  ASSERT_GE(serve_one(), 0);
  EXPECT_FALSE(stored());

  ASSERT_GE(serve_one(), 0);
  EXPECT_EQ(take_frame(*link, 100), jpeg) << "the store takes frames again after the drop";
}

TEST_F(VideoLinkTest, BitRateOfTenThousandBytesEvery100MsIs800) {
  Open(host("video_link.bit_rate"));
  board->ServeJpeg(jpeg_of_size(10000));
  board->SetReplyDelay(100);
  link->Start(ip.c_str(), nullptr);
  uint32_t previous = 0;
  ASSERT_TRUE(wait_until([&] { return (previous = link->GetJpegTimeStamp()) != 0; }, 2000));
  EXPECT_EQ(link->GetVSpeed(), 0);
  // 10,000 bytes x 8 over the ms since the frame end before, as the link stamped both: about
  // 800 kbit/s. The board keeps 100 ms between its frames, but a frame end that the link takes
  // late shortens the interval after it, so the rate is checked against the link's own stamps.
  for (int frame = 2; frame <= 4; ++frame) {
    SCOPED_TRACE(testing::Message() << "frame " << frame);
    uint32_t end = previous;
    ASSERT_TRUE(wait_until([&] { return (end = link->GetJpegTimeStamp()) != previous; }, 2000));
    const int rate = 80000 / static_cast<int>(end - previous);
    EXPECT_TRUE(wait_until([&] { return link->GetVSpeed() == rate; }, 50))
        << link->GetVSpeed() << " kbit/s after " << end - previous << " ms";
    EXPECT_GE(rate, 80000 / slack_ms(100));
    previous = end;
  }
}

// Twelve empty receives in a row end the connection; the new socket opens about 400 ms later.
TEST_F(VideoLinkTest, TwelveTimeOutsReconnect) {
  Open(host("video_link.twelve_time_outs"));
  link->Start(ip.c_str(), nullptr);
  ASSERT_TRUE(wait_until([&] { return board->frames_sent() >= 3; }, 2000));
  ASSERT_EQ(board->peer_changes(), 0);
  auto t0 = Clock::now();
  board->IgnoreRequests(12);
  ASSERT_TRUE(holds_within([&] { return board->peer_changes() == 1; }, slack_ms(1500)));
  EXPECT_GE(elapsed_ms(t0), 11 * 40 + 400);
  int sent = board->frames_sent();
  EXPECT_TRUE(wait_until([&] { return board->frames_sent() > sent + 3; }, 1000)) << "frames flow again";
  EXPECT_EQ(board->peer_changes(), 1);
}

TEST_F(VideoLinkTest, ElevenTimeOutsKeepTheConnection) {
  Open(host("video_link.eleven_time_outs"));
  link->Start(ip.c_str(), nullptr);
  ASSERT_TRUE(wait_until([&] { return board->frames_sent() >= 3; }, 2000));
  board->IgnoreRequests(11);
  // At most one frame still goes out for a request taken before; the next answers a request
  // after the eleven ignored ones, and the board has seen its sender by the time it went out:
  // a reconnection would be counted by then.
  const int sent = board->frames_sent();
  ASSERT_TRUE(wait_until([&] { return board->frames_sent() >= sent + 2; }, 2000));
  EXPECT_EQ(board->peer_changes(), 0);
  EXPECT_EQ(link->state(), VIDEO_OPEN);
}

TEST_F(VideoLinkTest, DatagramsFromAnotherAddressAreIgnored) {
  Open(host("video_link.from_elsewhere"));
  ASSERT_TRUE(board->SendFrom(host("video_link.from_elsewhere_sender")));
  link->Start(ip.c_str(), nullptr);
  ASSERT_TRUE(wait_until([&] { return board->frames_sent() >= 3; }, 2000));
  // The frames from elsewhere count for nothing: the link goes on asking the board itself and
  // reconnects after twelve receives without the board's datagrams.
  EXPECT_TRUE(holds_within([&] { return board->peer_changes() >= 1; }, slack_ms(1500)));
  EXPECT_FALSE(take_frame(*link, 0).size());
  EXPECT_EQ(link->GetJpegTimeStamp(), 0u);

  ASSERT_TRUE(board->SendFrom(""));
  EXPECT_FALSE(take_frame(*link, 2000).empty());
}

// A datagram from elsewhere that the receive cannot take whole (longer than a packet) is still
// someone else's: it neither pauses the link as a receive error nor stops its requests.
TEST_F(VideoLinkTest, OversizedDatagramsFromAnotherAddressAreIgnored) {
  Open(host("video_link.oversized_from_elsewhere"));
  link->Start(ip.c_str(), nullptr);
  ASSERT_TRUE(wait_until([&] { return board->frames_sent() >= 3 && board->peer_port() != 0; }, 2000));
  sockaddr_in to{};
  const int fd = bind_other_host(host("video_link.oversized_sender"), board->peer_port(), &to);
  ASSERT_GE(fd, 0);
  std::vector<uint8_t> big(kVideoMaxPacket + 100, 0x5A);
  const int sent = board->frames_sent();
  // 1.5 s of them: twelve taken as failed receives would have reconnected the link by then.
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(sendto(fd, big.data(), big.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to)),
              static_cast<ssize_t>(big.size()));
    Sleep(15);
  }
  close(fd);
  EXPECT_EQ(board->peer_changes(), 0) << "no reconnection";
  EXPECT_EQ(link->state(), VIDEO_OPEN);
  EXPECT_GT(board->frames_sent(), sent + 10) << "frames went on flowing";
}

// Another host sending every 20 ms neither delays the re-request after each 40 ms without the
// board's datagrams nor keeps the board's silence from being counted: the twelve receives end
// the connection on their own time.
TEST_F(VideoLinkTest, AnotherHostSendingEvery20MsChangesNoTimes) {
  Open(host("video_link.flooded"));
  link->Start(ip.c_str(), nullptr);
  ASSERT_TRUE(wait_until([&] { return board->frames_sent() >= 3 && board->peer_port() != 0; }, 2000));
  sockaddr_in to{};
  const int fd = bind_other_host(host("video_link.flood_sender"), board->peer_port(), &to);
  ASSERT_GE(fd, 0);
  std::atomic<bool> flood{true};
  std::thread sender([&] {
    const uint8_t packet[16] = {VIDEO_FIRST | VIDEO_LAST, 0, 8, 0};
    for (int i = 0; i < 500 && flood; ++i) {
      sendto(fd, packet, sizeof(packet), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
      Sleep(20);
    }
  });
  const int requests = board->requests();
  const auto t0 = Clock::now();
  board->IgnoreRequests(12);
  const bool reconnected = wait_until([&] { return board->peer_changes() == 1; }, slack_ms(1500));
  const int ms = elapsed_ms(t0);
  const int asked = board->requests() - requests;
  flood = false;
  sender.join();
  close(fd);
  ASSERT_TRUE(reconnected) << "the silence was never counted; requests: " << asked;
  EXPECT_GE(ms, 11 * 40 + 400);
  // One request after the last frame and one after each of eleven time-outs, then the new
  // connection's first.
  EXPECT_GE(asked, 12);
  int sent = board->frames_sent();
  EXPECT_TRUE(wait_until([&] { return board->frames_sent() > sent + 3; }, 1000)) << "frames flow again";
  EXPECT_FALSE(take_frame(*link, 1000).empty());
}

// The test pattern, frame after frame: every frame taken is one the board sent, byte for byte,
// and decodes at the size of the video type.
TEST_F(VideoLinkTest, FramesFlowByteIdenticalFromTheBoard) {
  Open(host("video_link.byte_identical"));
  board->SetCamera(5);
  link->Start(ip.c_str(), nullptr);
  tjhandle tj = tjInitDecompress();
  for (int type : {0, 1}) {
    board->SetVideoType(type);
    int want_w = type ? 640 : 320, want_h = type ? 480 : 240;
    int matched = 0;
    std::vector<uint8_t> previous;
    for (int i = 0; i < 40 && matched < 10; ++i) {
      int size = 0;
      auto* data = static_cast<const uint8_t*>(link->GetJpegFile(1, 2000, &size));
      ASSERT_NE(data, nullptr);
      std::vector<uint8_t> frame(data, data + size);
      link->FreeJpegFile();
      ASSERT_TRUE(board->WasSent(frame.data(), size)) << "frame " << i;
      EXPECT_NE(frame, previous);
      previous = frame;
      int w = 0, h = 0, sub = 0, cs = 0;
      ASSERT_EQ(tjDecompressHeader3(tj, frame.data(), static_cast<unsigned long>(size), &w, &h, &sub, &cs),
                0);
      if (w == want_w && h == want_h) ++matched;  // frames already in flight may have the old size
    }
    EXPECT_EQ(matched, 10) << "type " << type;
  }
  tjDestroy(tj);
  EXPECT_EQ(link->GetCamNo(), 5);
}

// The stand-in board paces like a camera: frames on a grid of 1/fps from the first request, so
// a link that asks again at once gets no more than the grid holds, and loses none to drift.
TEST_F(VideoLinkTest, APacedBoardSendsOnItsFrameGrid) {
  Open(host("video_link.paced"));
  board->SetFrameRate(50);
  link->Start(ip.c_str(), nullptr);
  ASSERT_TRUE(wait_until([&] { return board->frames_sent() >= 3; }, 2000));
  const int first = board->frames_sent();
  const auto t0 = Clock::now();
  // 25 frames fill half a second of the grid; a busy machine may lose some, up to half of them.
  EXPECT_TRUE(holds_within([&] { return board->frames_sent() - first >= 25; }, scaled_ms(1000)));
  const int frames = board->frames_sent() - first;
  const double grid = static_cast<double>(elapsed_ms(t0)) * 50 / 1000;
  EXPECT_LE(frames, grid + 1);

  // Rate 0 answers at once again: far more than 50 frames a second.
  board->SetFrameRate(0);
  const int before = board->frames_sent();
  EXPECT_TRUE(wait_until([&] { return board->frames_sent() - before > 60; }, 1000));
}

TEST_F(VideoLinkTest, StopReturnsWithinItsBound) {
  Open(host("video_link.stop_bound"));
  link->Start(ip.c_str(), nullptr);
  auto t0 = Clock::now();
  link->Stop();  // right after Start: waits for the thread
  EXPECT_EQ(link->state(), VIDEO_STOPPED);
  EXPECT_LE(elapsed_ms(t0), slack_ms(300 + 100 + 200));

  link->Start(ip.c_str(), nullptr);
  ASSERT_TRUE(wait_until([&] { return board->frames_sent() >= 3; }, 2000));
  t0 = Clock::now();
  link->Stop();
  EXPECT_EQ(link->state(), VIDEO_STOPPED);
  EXPECT_LE(elapsed_ms(t0), slack_ms(40 + 100 + 200));
  int size = 0;
  EXPECT_EQ(link->GetJpegFile(0, 0, &size), nullptr) << "the store is gone after Stop";
}

}  // namespace
