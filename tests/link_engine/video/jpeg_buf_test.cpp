// Frame store: slot states, completion counts, lending and the repaint thread.
#include "jpeg_buf.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/window/window.h"
#include "timing.h"

namespace {

using kavo::test::slack_ms;
using kavo::test::wait_until;
using Clock = std::chrono::steady_clock;

int elapsed_ms(Clock::time_point since) {
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// Bytes wrap at 256. Two frames with different seeds differ at every index, so a mix-up shows from
// the first byte.
std::vector<uint8_t> frame_of(int bytes, uint8_t seed) {
  std::vector<uint8_t> f(static_cast<size_t>(bytes));
  for (size_t i = 0; i < f.size(); ++i) f[i] = static_cast<uint8_t>(seed + i * 7);
  return f;
}

class JpegBufTest : public ::testing::Test {
 protected:
  // With no window, nothing repaints and takes completion counts, so each test sees the counts its
  // own calls leave.
  void SetUp() override { store.Init(nullptr); }

  // Writes one frame the way the video link does and completes it.
  void complete(const std::vector<uint8_t>& frame) {
    JpegSlot* slot = store.GetWriteSlot();
    ASSERT_NE(slot, nullptr);
    ASSERT_EQ(store.Append(slot, frame.data(), static_cast<int>(frame.size())),
              static_cast<int>(frame.size()));
    // Code 1 completes the frame; DroppedFrameFreesItsSlot passes 2 to drop it.
    store.Finish(slot, 1);
  }

  // Completes frame once a reader waits for a new one (its DropComplete is behind it).
  void complete_once_waiting(const std::vector<uint8_t>& frame) {
    EXPECT_TRUE(wait_until([&] { return store.ReadersWaiting() == 1; }, 1000)) << "no reader waits";
    complete(frame);
  }

  // Lends the complete frame without waiting and checks its bytes.
  void expect_lent(const std::vector<uint8_t>& frame) {
    // The frame is still lent when this helper returns. Call FreeJpegFile before expecting another
    // frame to be lent.
    int size = -1;
    auto* data = static_cast<const uint8_t*>(store.GetJpegFile(0, 0, &size));
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(size, static_cast<int>(frame.size()));
    EXPECT_EQ(std::memcmp(data, frame.data(), frame.size()), 0);
  }

  JpegBuf store;
};

TEST_F(JpegBufTest, FrameCompletingBesideAnUntakenFrameIsDiscarded) {
  auto older = frame_of(1000, 1), newer = frame_of(2000, 2);
  complete(older);
  // The older frame is complete and untaken, so finishing this one discards it and its slot
  // becomes free again.
  complete(newer);
  expect_lent(older);
  store.FreeJpegFile();
  int size = 77;
  EXPECT_EQ(store.GetJpegFile(0, 0, &size), nullptr);
  EXPECT_EQ(size, 77) << "size is written only when a frame is lent";
}

TEST_F(JpegBufTest, CompletionCountKeptDiscardedAndCapped) {
  auto f = frame_of(100, 3);
  complete(f);  // kept
  EXPECT_EQ(store.CompletionCount(), 1);
  complete(f);  // discarded
  EXPECT_EQ(store.CompletionCount(), 1);
  // Lending without waiting takes no count: it stays at 1, and the next kept frame raises it to 2.
  expect_lent(f);
  store.FreeJpegFile();
  complete(f);  // kept beside a free slot
  EXPECT_EQ(store.CompletionCount(), 2);
  for (int i = 0; i < 3; ++i) {
    JpegSlot* slot = store.GetWriteSlot();
    ASSERT_NE(slot, nullptr);
    store.Append(slot, f.data(), 10);
    store.Finish(slot, 1);
    EXPECT_EQ(store.CompletionCount(), 2);
  }
  store.DropComplete();
  EXPECT_EQ(store.CompletionCount(), 1) << "one complete slot dropped, one count taken";
}

TEST_F(JpegBufTest, LendingWhileLentGivesNothingAndFreeingTwiceIsHarmless) {
  auto a = frame_of(500, 4), b = frame_of(600, 5);
  complete(a);
  int size = 0;
  auto* lent = static_cast<const uint8_t*>(store.GetJpegFile(0, 0, &size));
  ASSERT_NE(lent, nullptr);
  complete(b);  // the other slot is being read, not complete: b stays
  EXPECT_EQ(store.GetJpegFile(0, 0, &size), nullptr);
  EXPECT_EQ(store.GetJpegFile(1, 0, &size), nullptr) << "wait_new discards b, then nothing is lent";
  EXPECT_EQ(std::memcmp(lent, a.data(), a.size()), 0) << "the lent frame stays unchanged";
  // The first b was discarded by the wait_new call above, so it has to be written again before
  // both slots are occupied.
  complete(b);
  EXPECT_EQ(store.GetWriteSlot(), nullptr) << "one slot lent, the other holds an untaken frame";
  store.FreeJpegFile();
  // The second call finds nothing lent and must leave the slot holding b alone, which the last
  // check proves.
  store.FreeJpegFile();
  expect_lent(b);
}

TEST_F(JpegBufTest, LendsByPointerWithoutCopy) {
  auto a = frame_of(300, 6);
  JpegSlot* slot = store.GetWriteSlot();
  ASSERT_NE(slot, nullptr);
  // Noted before the frame is written, so the comparison below shows that the reader gets the
  // slot's own memory.
  const uint8_t* buffer = slot->buffer.get();
  store.Append(slot, a.data(), 300);
  store.Finish(slot, 1);
  int size = 0;
  EXPECT_EQ(store.GetJpegFile(0, 0, &size), buffer);
}

TEST_F(JpegBufTest, SlotHoldsExactlyItsCapacity) {
  auto big = frame_of(kJpegSlotCapacity, 7);
  JpegSlot* slot = store.GetWriteSlot();
  ASSERT_NE(slot, nullptr);
  // Append returns the slot's running total, not the bytes just added: 81,919 here, then 81,920
  // after the last single byte. A refused call returns 0 and stores nothing, not even the part
  // that would fit.
  ASSERT_EQ(store.Append(slot, big.data(), kJpegSlotCapacity - 1), kJpegSlotCapacity - 1);
  EXPECT_EQ(store.Append(slot, big.data(), 2), 0) << "81,921 bytes are refused";
  EXPECT_EQ(slot->bytes, kJpegSlotCapacity - 1);
  ASSERT_EQ(store.Append(slot, big.data() + kJpegSlotCapacity - 1, 1), kJpegSlotCapacity);
  EXPECT_EQ(store.Append(slot, big.data(), 1), 0);
  store.Finish(slot, 1);
  EXPECT_EQ(store.Append(slot, big.data(), 1), 0) << "a complete slot takes no more bytes";
  expect_lent(big);
}

TEST_F(JpegBufTest, DroppedFrameFreesItsSlot) {
  auto a = frame_of(10, 8);
  // There are two slots, so a third pass gets one only if the dropped frames gave theirs back.
  for (int i = 0; i < 3; ++i) {
    JpegSlot* slot = store.GetWriteSlot();
    ASSERT_NE(slot, nullptr);
    store.Append(slot, a.data(), 10);
    store.Finish(slot, 2);
  }
  EXPECT_EQ(store.CompletionCount(), 0);
  int size = 0;
  EXPECT_EQ(store.GetJpegFile(0, 0, &size), nullptr);
}

TEST_F(JpegBufTest, GetJpegDataTooSmallDiscardsTheFrame) {
  auto a = frame_of(1000, 9);
  std::thread writer([&] { complete_once_waiting(a); });
  std::vector<uint8_t> out(999);
  // The buffer is one byte short of the 1000-byte frame. That gives -1, while a wait without a new
  // frame gives -2.
  EXPECT_EQ(store.GetJpegData(out.data(), 999), -1);
  writer.join();
  int size = 0;
  EXPECT_EQ(store.GetJpegFile(0, 0, &size), nullptr);
  // Nor is it still lent: the next frame is.
  auto b = frame_of(500, 14);
  complete(b);
  expect_lent(b);
}

TEST_F(JpegBufTest, GetJpegDataTakesOnlyAFrameCompletedDuringTheCall) {
  auto old_frame = frame_of(400, 10), fresh = frame_of(800, 11);
  // Complete before the call, so GetJpegData drops it instead of returning it. The sizes differ,
  // 400 against 800, so the returned length already tells which frame was taken.
  complete(old_frame);
  std::thread writer([&] { complete_once_waiting(fresh); });
  std::vector<uint8_t> out(fresh.size());
  EXPECT_EQ(store.GetJpegData(out.data(), static_cast<int>(out.size())), static_cast<int>(fresh.size()));
  writer.join();
  EXPECT_EQ(out, fresh);
}

TEST_F(JpegBufTest, GetJpegDataWithoutANewFrameTimesOut) {
  // This frame is there from the start but does not count as new, so the call waits its full two
  // seconds.
  complete(frame_of(100, 12));
  std::vector<uint8_t> out(100);
  auto t0 = Clock::now();
  EXPECT_EQ(store.GetJpegData(out.data(), 100), -2);
  EXPECT_GE(elapsed_ms(t0), 1990);
  EXPECT_LE(elapsed_ms(t0), slack_ms(2000));
}

TEST_F(JpegBufTest, CountLeftByAFrameDiscardedWhileLentDoesNotEndTheWait) {
  // A frame lent without waiting keeps its count; a frame completing beside it is discarded.
  auto lent = frame_of(300, 20), fresh = frame_of(600, 21);
  complete(lent);
  expect_lent(lent);
  complete(frame_of(500, 22));
  store.FreeJpegFile();
  // One count belongs to the lent frame, the other to the frame completed beside it. GetJpegData
  // first drops that complete frame with one count, 2 - 1 = 1, which leaves a count with no
  // complete slot behind it.
  ASSERT_EQ(store.CompletionCount(), 2);
  // The stale count has no frame behind it: the reader takes it and still waits for a new frame.
  std::thread writer([&] {
    // Both conditions are needed: a waiting reader with the count still at 1 has not yet got past
    // the stale count.
    EXPECT_TRUE(wait_until([&] { return store.ReadersWaiting() == 1 && store.CompletionCount() == 0; }, 1000))
        << "the reader took the stale count and went on waiting";
    complete(fresh);
  });
  std::vector<uint8_t> out(fresh.size());
  EXPECT_EQ(store.GetJpegData(out.data(), static_cast<int>(out.size())), static_cast<int>(fresh.size()));
  writer.join();
  EXPECT_EQ(out, fresh);
}

TEST(JpegBufRelease, WithoutWindowDoesNotPause) {
  JpegBuf store;
  store.Init(nullptr);
  auto t0 = Clock::now();
  store.Release();
  EXPECT_LT(elapsed_ms(t0), kavo::test::slack_ms(0));  // not the 300 ms pause
}

class JpegBufWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0); }
  void TearDown() override { SDL_Quit(); }

  // Counts the invalidations of win waiting in the event queue.
  int take_paints() {
    int n = 0;
    SDL_Event ev;
    SDL_PumpEvents();
    // The same type as lower and upper limit leaves other SDL events queued. Window messages that
    // are not paints of win are removed without being counted.
    while (SDL_PeepEvents(&ev, 1, SDL_GETEVENT, window_message_event(), window_message_event()) == 1) {
      if (ev.user.code == static_cast<Sint32>(WM_PAINT) && ev.user.data1 == &win) ++n;
    }
    return n;
  }

  // Serves by its address: Init receives it, and take_paints compares it with data1 of each event.
  HWND__ win;
};

TEST_F(JpegBufWindowTest, EachCompletionInvalidatesTheWindowOnce) {
  JpegBuf store;
  store.Init(&win);
  auto f = frame_of(100, 13);
  // Running total over all polls, since take_paints removes the events it counts.
  int paints = 0;
  for (int i = 0; i < 3; ++i) {
    JpegSlot* slot = store.GetWriteSlot();
    ASSERT_NE(slot, nullptr);
    store.Append(slot, f.data(), 100);
    store.Finish(slot, 1);  // the second and third are discarded: they still count
    // Waiting here keeps the completions apart, so each must bring its own paint. The test for
    // equality also fails on a surplus: two paints after the first completion would never match 1.
    ASSERT_TRUE(wait_until(
        [&] {
          paints += take_paints();
          return paints == i + 1;
        },
        1000));
  }
  // No further invalidation without a completion.
  Sleep(150);
  // Collects paints that arrived during the sleep; a late extra one would make the sum 4.
  EXPECT_EQ(paints + take_paints(), 3);
  // The repaints have taken the counts, unlike in the tests without a window.
  EXPECT_EQ(store.CompletionCount(), 0);

  auto t0 = Clock::now();
  store.Release();
  EXPECT_GE(elapsed_ms(t0), 295) << "Release pauses at least once";
  // The upper limit starts from 600 ms, room for two pauses of 300 ms.
  EXPECT_LE(elapsed_ms(t0), slack_ms(600));
}

}  // namespace
