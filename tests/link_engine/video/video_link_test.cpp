// Video link against the stand-in board: requests, reassembly, drop rules, bit rate,
// reconnection and the sender filter, over loopback.
#include "video_link.h"

#include <turbojpeg.h>

#include <cstring>

#include "video_test_support.h"

namespace {

using kavo::test::slack_ms;
using kavo::test::wait_until;
using namespace video_test;

// Below this a request followed the frame at once; from it on, after a 40 ms receive time-out.
constexpr int kAtOnceMs = 30;

class VideoLinkTest : public VideoFixture {
 protected:
  // Starts a link whose board answers nothing until serve_one.
  void OpenQuiet(int n) {
    Open(n);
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
  Open(70);
  ctrl.com_mode = kComNoAnswer;
  link->Start(ip.c_str(), nullptr);
  Sleep(500);
  EXPECT_EQ(board->requests(), 0);
  EXPECT_EQ(link->state(), VIDEO_CONNECTING);
  ctrl.com_mode = kComOpen;
  EXPECT_TRUE(wait_until([&] { return board->requests() > 0; }, slack_ms(400)));
  EXPECT_EQ(link->state(), VIDEO_OPEN);
}

TEST_F(VideoLinkTest, SinglePacketFrameIsWholeAndTheNextRequestFollowsAtOnce) {
  OpenQuiet(71);
  auto jpeg = jpeg_of_size(500);
  board->ServeJpeg(jpeg);
  board->SetCamera(3);
  int gap = serve_one();
  ASSERT_GE(gap, 0);
  EXPECT_LT(gap, kAtOnceMs);
  EXPECT_EQ(take_frame(*link, 100), jpeg);
  EXPECT_EQ(link->GetCamNo(), 3);
  EXPECT_NE(link->GetJpegTimeStamp(), 0u);
  EXPECT_EQ(link->GetVSpeed(), 0) << "the first frame end measures no bit rate";
}

TEST_F(VideoLinkTest, SequenceNumbersWrapWithinAFrame) {
  OpenQuiet(72);
  auto jpeg = jpeg_of_size(3000);  // packets 1392, 1392, 216
  board->ServeJpeg(jpeg);
  board->SetNextFirstSequence(255);
  ASSERT_GE(serve_one(), 0);
  EXPECT_EQ(take_frame(*link, 100), jpeg);
}

TEST_F(VideoLinkTest, SkippedSequenceNumberDropsTheFrame) {
  OpenQuiet(73);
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
  EXPECT_LT(gap, kAtOnceMs);
  EXPECT_EQ(take_frame(*link, 100), jpeg);

  // Skip at the last packet: it still ends the frame, so the request follows at once.
  board->SkipSequenceAt(2);
  gap = serve_one();
  ASSERT_GE(gap, 0);
  EXPECT_LT(gap, kAtOnceMs);
  EXPECT_FALSE(stored());
  EXPECT_EQ(link->GetVSpeed(), 0);
}

TEST_F(VideoLinkTest, PayloadLengthsOutsideOneTo1392DropTheFrame) {
  OpenQuiet(74);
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
  OpenQuiet(75);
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
  Open(76);
  board->ServeJpeg(jpeg_of_size(10000));
  board->SetReplyDelay(100);
  link->Start(ip.c_str(), nullptr);
  ASSERT_TRUE(wait_until([&] { return link->GetJpegTimeStamp() != 0; }, 2000));
  EXPECT_EQ(link->GetVSpeed(), 0);
  ASSERT_TRUE(wait_until([&] { return board->frames_sent() >= 4; }, 2000));
  int rate = link->GetVSpeed();
  // 10,000 bytes x 8 / 100 ms = 800 kbit/s; a late reply only lowers it.
  EXPECT_LE(rate, 80000 / 99);
  EXPECT_GE(rate, 80000 / slack_ms(100));
}

// Twelve empty receives in a row end the connection; the new socket opens about 400 ms later.
TEST_F(VideoLinkTest, TwelveTimeOutsReconnect) {
  Open(77);
  link->Start(ip.c_str(), nullptr);
  ASSERT_TRUE(wait_until([&] { return board->frames_sent() >= 3; }, 2000));
  ASSERT_EQ(board->peer_changes(), 0);
  auto t0 = Clock::now();
  board->IgnoreRequests(12);
  ASSERT_TRUE(wait_until([&] { return board->peer_changes() == 1; }, slack_ms(1500)));
  EXPECT_GE(elapsed_ms(t0), 11 * 40 + 400);
  int sent = board->frames_sent();
  EXPECT_TRUE(wait_until([&] { return board->frames_sent() > sent + 3; }, 1000)) << "frames flow again";
  EXPECT_EQ(board->peer_changes(), 1);
}

TEST_F(VideoLinkTest, ElevenTimeOutsKeepTheConnection) {
  Open(78);
  link->Start(ip.c_str(), nullptr);
  ASSERT_TRUE(wait_until([&] { return board->frames_sent() >= 3; }, 2000));
  int sent = board->frames_sent();
  int requests = board->requests();
  board->IgnoreRequests(11);
  ASSERT_TRUE(
      wait_until([&] { return board->requests() >= requests + 12 && board->frames_sent() > sent; }, 2000));
  Sleep(600);  // a reconnection would have shown by now
  EXPECT_EQ(board->peer_changes(), 0);
  EXPECT_EQ(link->state(), VIDEO_OPEN);
}

TEST_F(VideoLinkTest, DatagramsFromAnotherAddressAreIgnored) {
  Open(79);
  ASSERT_TRUE(board->SendFrom(host(80)));
  link->Start(ip.c_str(), nullptr);
  ASSERT_TRUE(wait_until([&] { return board->frames_sent() >= 3; }, 2000));
  // The frames from elsewhere count for nothing: the link goes on asking the board itself and
  // reconnects after twelve receives without the board's datagrams.
  EXPECT_TRUE(wait_until([&] { return board->peer_changes() >= 1; }, slack_ms(1500)));
  EXPECT_FALSE(take_frame(*link, 0).size());
  EXPECT_EQ(link->GetJpegTimeStamp(), 0u);

  ASSERT_TRUE(board->SendFrom(""));
  EXPECT_FALSE(take_frame(*link, 2000).empty());
}

// A datagram from elsewhere that the receive cannot take whole (longer than a packet) is still
// someone else's: it neither pauses the link as a receive error nor stops its requests.
TEST_F(VideoLinkTest, OversizedDatagramsFromAnotherAddressAreIgnored) {
  Open(230);
  link->Start(ip.c_str(), nullptr);
  ASSERT_TRUE(wait_until([&] { return board->frames_sent() >= 3 && board->peer_port() != 0; }, 2000));
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in self{};
  self.sin_family = AF_INET;
  self.sin_addr.s_addr = inet_addr(host(231).c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&self), sizeof(self)), 0);
  sockaddr_in to = self;
  to.sin_port = htons(board->peer_port());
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

// The test pattern, frame after frame: every frame taken is one the board sent, byte for byte,
// and decodes at the size of the video type.
TEST_F(VideoLinkTest, FramesFlowByteIdenticalFromTheBoard) {
  Open(81);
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
  Open(230);
  board->SetFrameRate(50);
  link->Start(ip.c_str(), nullptr);
  ASSERT_TRUE(wait_until([&] { return board->frames_sent() >= 3; }, 2000));
  const int first = board->frames_sent();
  const auto t0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  const int frames = board->frames_sent() - first;
  const double grid = static_cast<double>(elapsed_ms(t0)) * 50 / 1000;
  EXPECT_LE(frames, grid + 1);
  EXPECT_GE(frames, grid / 2 / kavo::test::time_factor());  // a busy machine may lose some

  // Rate 0 answers at once again: far more than 50 frames a second.
  board->SetFrameRate(0);
  const int before = board->frames_sent();
  EXPECT_TRUE(wait_until([&] { return board->frames_sent() - before > 60; }, 1000));
}

TEST_F(VideoLinkTest, StopReturnsWithinItsBound) {
  Open(82);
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
