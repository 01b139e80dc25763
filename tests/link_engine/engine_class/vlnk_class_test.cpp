// The exported link engine class against the stand-in board.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "VLNKclass.h"
#include "board_ctrl.h"
#include "board_video.h"
#include "test_hosts.h"
#include "timing.h"

namespace {

using board_sim::BoardCtrl;
using board_sim::PcDatagram;

constexpr int kHeader = 32;
// The payload begins with a head of 6 bytes; the control bytes follow it, at index 38 of the
// datagram.
constexpr int kHead = 6;

// Recognises a control output by its head bytes, leaving byte 3 open. The minimum length asks for
// one byte after the head, which is all that the seven-byte camera payload carries.
bool is_control_output(const PcDatagram& d) {
  return d.len >= kHeader + kHead + 1 && d.data[kHeader] == 0x07 && d.data[kHeader + 1] == 0x00 &&
         d.data[kHeader + 2] == 0x10 && d.data[kHeader + 4] == 0xFF && d.data[kHeader + 5] == 0xFF;
}

class VlnkClassTest : public ::testing::Test {
 protected:
  // Brings up the board before the link, then waits until the link reports a mode of at least 2.
  // It has to return void because ASSERT_TRUE leaves the function with a bare return. The address
  // is copied into a writable buffer for Init, so it must be shorter than 32 characters.
  void start(const char* ip) {
    board_ = std::make_unique<BoardCtrl>(ip);
    ASSERT_TRUE(board_->ok());
    char addr[32];
    std::strcpy(addr, ip);
    link_.Init(addr, nullptr, 3);
    ASSERT_TRUE(kavo::test::wait_until([&] { return link_.GetComMode() >= 2; }, 3000));
  }
  // Runs after a failed ASSERT in a test body too, so the link is closed while board_ still
  // exists.
  void TearDown() override { link_.Close(); }

  // Waits for the first control output datagram sent after `after` datagrams were logged, of
  // `payload_len` bytes where that is given. The sender also wakes on its own (answer bursts, a late
  // answer after a time-out), so a test that sets state in several calls names the length it waits for.
  bool wait_output(size_t after, PcDatagram& out, int payload_len = 0) {
    // The search starts at index `after`, so the caller has to take logged() before the call that
    // triggers the output; taken later, it could skip the very datagram it waits for.
    return kavo::test::wait_until(
        [&] {
          auto all = board_->Received();
          for (size_t i = after; i < all.size(); ++i) {
            if (is_control_output(all[i]) && (payload_len == 0 || all[i].len == kHeader + payload_len)) {
              out = all[i];
              return true;
            }
          }
          return false;
        },
        2000);
  }
  size_t logged() const { return board_->Received().size(); }

  // Declared before link_ and therefore destroyed after it.
  std::unique_ptr<BoardCtrl> board_;
  VLNKclass link_;
};

TEST_F(VlnkClassTest, ControlOutputSizesOnTheWire) {
  start(kavo::test::host("engine_class.output_sizes"));
  struct Case {
    int size, payload_len;
  };
  // Up to 176 bytes the size is rounded up to whole blocks of 44, and the 6 head bytes are added:
  // 45 becomes 88 + 6 = 94. Above 176 the size goes out as it is: 177 + 6 = 183.
  const Case cases[] = {{1, 50}, {44, 50}, {45, 94}, {176, 182}, {177, 183}, {512, 518}};
  std::vector<uint8_t> rec(512);
  for (size_t i = 0; i < rec.size(); ++i) rec[i] = static_cast<uint8_t>(i * 7 + 3);
  for (const auto& c : cases) {
    size_t before = logged();
    link_.SetCtrlData(reinterpret_cast<OUT_DT_STR*>(rec.data()), c.size);
    PcDatagram d;
    ASSERT_TRUE(wait_output(before, d)) << c.size;
    ASSERT_EQ(d.len, kHeader + c.payload_len) << c.size;
    // The board header holds the payload length low byte first: 518 is sent as 0x06, 0x02.
    EXPECT_EQ(d.data[2] | (d.data[3] << 8), c.payload_len) << c.size;
    const uint8_t* out = d.data + kHeader + kHead;
    // The first two bytes change places on the way out: the record's low digital byte goes to byte
    // 1, and only bit 0 of its high byte survives, as bit 7 of byte 0. With rec[0] = 3 and rec[1]
    // = 10 the wire carries 0 and 3.
    EXPECT_EQ(out[0], (rec[1] & 1) << 7) << c.size;
    EXPECT_EQ(out[1], rec[0]) << c.size;
    const int n = c.payload_len - kHead;
    for (int i = 2; i < n; ++i) {
      // Up to 176 bytes, the first two bytes of every 44-byte block are rearranged and left out of
      // this comparison. In longer outputs everything from byte 2 on must match the record. For
      // size 1 this still compares bytes 2 to 43, so the record has to be filled up to the end of
      // its block.
      bool rearranged = n <= 176 && i % 44 <= 1;
      if (!rearranged) {
        ASSERT_EQ(out[i], rec[i]) << "size " << c.size << " byte " << i;
      }
    }
  }
  // Sizes outside 1..512 change nothing: no new control output appears.
  for (int size : {0, -1, 513}) {
    size_t before = logged();
    link_.SetCtrlData(reinterpret_cast<OUT_DT_STR*>(rec.data()), size);
    // An absence can only be shown by waiting: the predicate has to stay false for the whole 250
    // ms.
    EXPECT_FALSE(kavo::test::wait_until(
        [&] {
          auto all = board_->Received();
          for (size_t i = before; i < all.size(); ++i)
            if (is_control_output(all[i])) return true;
          return false;
        },
        250))
        << size;
  }
}

TEST_F(VlnkClassTest, DigitalOutputsAndBlockRearrangement) {
  start(kavo::test::host("engine_class.digital_outputs"));
  OUT_DT_STR rec[2] = {};
  rec[0].digital = 0x101;  // DO1 and DO9
  rec[0].pwm[0] = -1000;
  auto* bytes = reinterpret_cast<uint8_t*>(rec);
  bytes[44] = 0x5A;  // second block's digital byte
  bytes[45] = 0xFF;  // never reaches the wire
  size_t before = logged();
  link_.SetCtrlData(rec, 88);
  PcDatagram d;
  ASSERT_TRUE(wait_output(before, d));
  const uint8_t* out = d.data + kHeader + kHead;
  // 0x101 is stored as the bytes 01 01: bit 8 comes out as 0x80 in byte 0 and the low byte follows
  // in byte 1.
  EXPECT_EQ(out[0], 0x80);
  EXPECT_EQ(out[1], 0x01);
  // -1000 is 0xFC18 in 16 bits.
  EXPECT_EQ(out[4], 0x18);  // -1000 little-endian
  EXPECT_EQ(out[5], 0xFC);
  // Unlike in the first block, bit 0 of the second digital byte is not carried over: 0xFF leaves 0
  // here, and 0x5A moves to byte 45.
  EXPECT_EQ(out[44], 0x00);
  EXPECT_EQ(out[45], 0x5A);
}

TEST_F(VlnkClassTest, CameraAndControlFlag) {
  start(kavo::test::host("engine_class.camera_and_flag"));
  OUT_DT_STR rec[4] = {};
  link_.ChangeCamera(2);
  size_t before = logged();
  link_.SetCtrlData(rec, 176);
  PcDatagram d;
  // 182 is 176 + 6. Naming the length passes over a shorter output that the sender may emit
  // between ChangeCamera and SetCtrlData.
  ASSERT_TRUE(wait_output(before, d, 182));
  EXPECT_EQ(d.data[28], 2);
  EXPECT_EQ(d.data[kHeader + kHead] & 0x0E, 0);
  EXPECT_TRUE(kavo::test::wait_until([&] { return board_->camera() == 2; }, 1000));

  // The answer burst of the connection wakes the sender too: let it end first.
  ASSERT_TRUE(kavo::test::wait_until([&] { return link_.GetComMode() == 4; }, 2000));
  // The flag is set first: a wake-up of the sender's own between the calls then still finds both.
  before = logged();
  link_.SetCtrlOn(0);
  link_.ChangeCamera(4);  // refused
  link_.ChangeCamera(3);
  // Neither call wakes the sender; the next wake-up carries the seven-byte camera payload.
  mctrl_dt_t msg{};
  msg.kind = 0x99;
  // This message serves only to wake the sender; the wait below accepts nothing but a control
  // output of 7 bytes, the head and one control byte.
  ASSERT_GT(link_.SendCMDdata(0, &msg, 8), 0);
  ASSERT_TRUE(wait_output(before, d, 7));
  // Camera 3 is 011 in three bits and 100 inverted, so with bit 0 set the byte is 0x09.
  EXPECT_EQ(d.data[kHeader + kHead], (4 << 1) | 1);  // camera 3 inverted, control off
  EXPECT_EQ(d.data[28], 3);

  link_.SetCtrlOn(1);
  before = logged();
  link_.SetCtrlData(rec, 44);
  ASSERT_TRUE(wait_output(before, d, 50));
  EXPECT_EQ(d.data[kHeader + kHead], 0);  // SetCtrlData clears bit 0 and bits 1-3
}

TEST_F(VlnkClassTest, SensorDataCopiesAtMost136Bytes) {
  start(kavo::test::host("engine_class.sensor_data"));
  // After the first 4 bytes come 152 bytes of data, more than the 136 that may be copied, so the
  // limit is what ends the copy.
  uint8_t payload[4 + 4 * 38] = {0x07, 0x01, 0x11, 0x00};
  for (int i = 4; i < static_cast<int>(sizeof(payload)); ++i) payload[i] = static_cast<uint8_t>(i);
  board_->SetSensorPayload(payload, sizeof(payload));
  uint8_t first[200];
  std::memset(first, 0xEE, sizeof(first));
  // A copy of nothing but zeros means that no sensor data has arrived yet, so the call is repeated
  // until some byte differs.
  ASSERT_TRUE(kavo::test::wait_until(
      [&] {
        link_.GetSensData(reinterpret_cast<INP_DT_STR*>(first), 136, 0);
        for (int i = 0; i < 136; ++i)
          if (first[i] != 0) return true;
        return false;
      },
      2000));
  uint8_t big[200];
  std::memset(big, 0xEE, sizeof(big));
  link_.GetSensData(reinterpret_cast<INP_DT_STR*>(big), 200, 0);
  EXPECT_EQ(std::memcmp(big, first, 136), 0);
  // The 64 bytes past the limit must keep their fill although 200 were asked for.
  for (int i = 136; i < 200; ++i) EXPECT_EQ(big[i], 0xEE) << i;
}

TEST_F(VlnkClassTest, VideoSpeedIsTheMeasuredRate) {
  board_sim::BoardVideo video(kavo::test::host("engine_class.video_speed"), 0);
  ASSERT_TRUE(video.Start());
  start(kavo::test::host("engine_class.video_speed"));
  // A rate needs two frames to measure between, so it reads 0 at first. SetVSpeed only passes a
  // wish to the board; GetVSpeed goes on returning the measurement, which is why it must differ
  // from 5000 later.
  EXPECT_EQ(link_.GetVSpeed(), 0);  // no frame pair measured yet
  link_.SetVSpeed(5000);
  EXPECT_TRUE(kavo::test::wait_until([&] { return board_->video_speed() == 5000; }, 2000));
  ASSERT_TRUE(
      kavo::test::wait_until([&] { return video.frames_sent() >= 3 && link_.GetVSpeed() > 0; }, 3000));
  EXPECT_NE(link_.GetVSpeed(), 5000);
  int size = 0;
  void* frame = nullptr;
  ASSERT_TRUE(
      kavo::test::wait_until([&] { return (frame = link_.GetJpegFile(0, 0, &size)) != nullptr; }, 2000));
  EXPECT_TRUE(video.WasSent(static_cast<uint8_t*>(frame), size));
  EXPECT_GE(link_.GetCamNo(), 0);
  // The frame is lent by the link, so it is given back only after WasSent has compared its bytes.
  link_.FreeJpegFile();
}

// Blanks and tabs around the address, as a settings line may hold them, still reach the board
// on both channels; the address is shown as written.
TEST_F(VlnkClassTest, BlanksAroundTheAddressStillReachTheBoard) {
  board_sim::BoardVideo video(kavo::test::host("engine_class.blanks_around_address"));
  ASSERT_TRUE(video.Start());
  board_ = std::make_unique<BoardCtrl>(kavo::test::host("engine_class.blanks_around_address"));
  ASSERT_TRUE(board_->ok());
  const std::string written =
      std::string(" ") + kavo::test::host("engine_class.blanks_around_address") + "\t";
  char addr[32] = {};
  // std::string::copy adds no terminator; the zeroed buffer and the byte held back supply it.
  written.copy(addr, sizeof addr - 1);
  link_.Init(addr, nullptr, 3);
  EXPECT_EQ(link_.GetIPaddr(), written);
  EXPECT_TRUE(kavo::test::wait_until([&] { return link_.GetComMode() >= 3; }, 3000)) << "the board answers";
  int size = 0;
  void* frame = nullptr;
  ASSERT_TRUE(
      kavo::test::wait_until([&] { return (frame = link_.GetJpegFile(0, 0, &size)) != nullptr; }, 3000));
  EXPECT_TRUE(video.WasSent(static_cast<uint8_t*>(frame), size));
  link_.FreeJpegFile();
}

TEST(VlnkClassNoLinks, ResultsBeforeInitAndAfterClose) {
  VLNKclass link;
  // The first pass checks an object that was never initialised, then opens and closes it at its
  // end; the second pass expects the same results from the closed object.
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_EQ(link.GetComMode(), -1);
    EXPECT_EQ(link.GetCamNo(), -1);
    EXPECT_EQ(link.SetComReq(1, 0), -1);
    int size = 5;
    EXPECT_EQ(link.GetJpegFile(0, 0, &size), nullptr);
    EXPECT_EQ(link.GetIPaddr(), nullptr);
    EXPECT_EQ(link.GetComReq(), 0);
    EXPECT_EQ(link.GetComStat(), 0);
    EXPECT_EQ(link.GetVSpeed(), 0);
    EXPECT_EQ(link.GetJpegTimeStamp(), 0u);
    EXPECT_EQ(link.GetWlink(), 0);
    EXPECT_EQ(link.GetClink(), 0);
    EXPECT_EQ(link.GetBoardStat(0), 0);
    uint8_t buf[64] = {};
    EXPECT_EQ(link.GetJpegData(buf, sizeof(buf)), 0);
    mctrl_can_str can{};
    EXPECT_EQ(link.SendCANData(0, &can, 3), 0);
    INP_DT_STR sens[4];
    std::memset(sens, 0xAB, sizeof(sens));
    link.GetSensData(sens, sizeof(sens), 0);
    // Without a link the caller's buffer stays untouched, so the fill is still there.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(sens)[0], 0xAB);
    OUT_DT_STR out[4] = {};
    // These calls return nothing to check; they only have to come back without a link.
    link.SetCtrlData(out, 176);
    link.ChangeCamera(1);
    link.SetCtrlOn(1);
    if (pass == 0) {
      BoardCtrl board(kavo::test::host("engine_class.before_init_after_close"));
      std::string addr = kavo::test::host("engine_class.before_init_after_close");
      link.Init(addr.data(), nullptr, 3);
      EXPECT_STREQ(link.GetIPaddr(), kavo::test::host("engine_class.before_init_after_close"));
      link.Close();
    }
  }
}

TEST(VlnkClassNoLinks, OverlongAddressIsRefused) {
  VLNKclass link;
  char addr[] = "127.000.000.105.and.some.more.text";
  // The address has 34 characters. After the refusal the object answers as it did before Init, and
  // Close may still be called.
  link.Init(addr, nullptr, 3);
  EXPECT_EQ(link.GetComMode(), -1);
  EXPECT_EQ(link.GetIPaddr(), nullptr);
  link.Close();
}

TEST(VlnkClassRunLog, TwoObjectsShareOneLog) {
  // The temporary stream is closed at the end of this statement, so the mask that turns the log on
  // is on disk before the first Init.
  std::ofstream("config.txt") << "$MASK,1\n";
  BoardCtrl board(kavo::test::host("engine_class.run_log"));
  std::string addr = kavo::test::host("engine_class.run_log");
  auto read_log = [] {
    std::ifstream in("log_file.txt");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  VLNKclass a, b;
  a.Init(addr.data(), nullptr, 3);
  b.Init(addr.data(), nullptr, 3);
  a.Close();
  // One object still uses the log: started once, not ended yet.
  std::string text = read_log();
  EXPECT_NE(text.find("Log start"), std::string::npos);
  // The first and the last match coincide only if the text occurs once; the line before rules out
  // that it is missing.
  EXPECT_EQ(text.find("Log start"), text.rfind("Log start"));
  EXPECT_EQ(text.find("Log end"), std::string::npos);
  b.Close();
  text = read_log();
  EXPECT_EQ(text.find("Log start"), text.rfind("Log start"));
  ASSERT_NE(text.find("Log end"), std::string::npos);
  EXPECT_EQ(text.find("Log end"), text.rfind("Log end"));
  EXPECT_GT(text.find("Log end"), text.find("Log start"));
}

}  // namespace
