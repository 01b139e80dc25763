#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "GDSP_12.h"
#include "display_fixture.h"
#include "platform/gdi/gdi.h"
#include "test_jpeg.h"

namespace {

// Centres the 640 wide picture in the 1024 wide window: (1024 - 640) / 2 = 192.
constexpr int kX = 192;
constexpr int kY = 100;

// What the frame surface holds: its bytes as the display writes them (image rows at the image's
// own stride from the first byte), so the tests can say what the window must show.
struct SurfaceModel {
  // The size of the surface, not of the image in it. Pixel steps by this width while Write steps
  // by the image's own, and a narrower image is therefore seen packed, not placed in a corner.
  int width, height;
  std::vector<uint8_t> bytes;
  SurfaceModel(int w, int h) : width(w), height(h), bytes(static_cast<size_t>(w) * h * 3, 0) {}
  // What the library's own decoder gives, also for images TurboJPEG refuses.
  void Write(const std::vector<uint8_t>& jpeg) {
    int w = 0, h = 0;
    const std::vector<uint8_t> rows = test_jpeg::DecodeReference(jpeg, &w, &h);
    // Rows are padded to a multiple of 4 bytes: a width of 322 gives 966, rounded up to 968. The
    // widths written here, 160, 320 and 640, need no padding.
    const size_t stride = (static_cast<size_t>(w) * 3 + 3) & ~size_t{3};
    // A 160x120 image in a 320x240 surface has 480 byte rows against 960 byte surface rows, so two
    // image rows share one surface row and the image fills surface rows 0 to 59.
    for (int r = 0; r < h; ++r) std::memcpy(&bytes[r * stride], &rows[static_cast<size_t>(r) * w * 3], w * 3);
  }
  uint32_t Pixel(int x, int y) const { return Bgr(&bytes[(static_cast<size_t>(y) * width + x) * 3]); }
};

class DisplayTest : public WindowTest {
 protected:
  void TearDown() override {
    // The display goes while its window still exists. Tests that have already deleted it pass
    // through here too, which relies on a second GDSP_delete doing nothing.
    GDSP_delete();
    WindowTest::TearDown();
  }

  // The 640x480 picture at (kX, kY) must be the frame's source area stretched by nearest neighbour.
  void ExpectWindowShows(const SurfaceModel& frame, int src_width) {
    ASSERT_EQ(GDSP_copy(kX, kY), 1);
    ASSERT_EQ(GDSP_screen(), 1);
    // Five mismatches are enough to show a wrong picture; without the limit one bad frame could
    // report 307200 failures.
    int bad = 0;
    for (int y = 0; y < 480 && bad < 5; ++y) {
      for (int x = 0; x < 640 && bad < 5; ++x) {
        // Only the first src_width columns are sampled, which may be fewer than the surface has.
        // Doubling from 320 maps window columns 0 and 1 to source column 0, and column 2 to (5 *
        // 320) / 1280 = 1.
        const uint32_t want = frame.Pixel(Nearest(x, 640, src_width), Nearest(y, 480, frame.height));
        if (WindowPixel(kX + x, kY + y) != want) {
          ADD_FAILURE() << "at " << x << "," << y;
          ++bad;
        }
      }
    }
  }
};

TEST_F(DisplayTest, Mode0FrameIsDoubledInto640x480At192x100) {
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  ASSERT_EQ(GDSP_create_ex(&hwnd_, 0, nullptr, blue), 1);
  const std::vector<uint8_t> jpeg = test_jpeg::EncodePattern(320, 240);
  ASSERT_EQ(GDSP_decode(jpeg.data(), static_cast<uint32_t>(jpeg.size())), 1);
  SurfaceModel frame(320, 240);
  frame.Write(jpeg);
  ExpectWindowShows(frame, 320);
  // Around it the background: filled by the brush, outlined by the black pen.
  EXPECT_EQ(WindowPixel(kX - 1, kY), 0x0000FFu);
  EXPECT_EQ(WindowPixel(kX + 640, kY + 479), 0x0000FFu);
  EXPECT_EQ(WindowPixel(kX, kY - 1), 0x0000FFu);
  EXPECT_EQ(WindowPixel(kX, kY + 480), 0x0000FFu);
  EXPECT_EQ(WindowPixel(0, 0), 0u);
  EXPECT_EQ(WindowPixel(kWidth - 1, kHeight - 1), 0u);
  DeleteObject(blue);
}

TEST_F(DisplayTest, Mode2ShowsTheEvenRowsOfA640x480Frame) {
  ASSERT_EQ(GDSP_create(&hwnd_, 2, nullptr), 1);
  const std::vector<uint8_t> jpeg = test_jpeg::EncodePattern(640, 480);
  ASSERT_EQ(GDSP_decode(jpeg.data(), static_cast<uint32_t>(jpeg.size())), 1);
  // An image row of 1920 bytes is half of a 3840 byte surface row, so image row 2k lands in the
  // left half of surface row k and row 2k + 1 in the right half. Showing only the left 640 columns
  // leaves the even rows, each doubled in height.
  SurfaceModel frame(1280, 240);
  frame.Write(jpeg);
  ExpectWindowShows(frame, 640);
  // Spot check against the image itself: window row 2k and 2k+1 show image row 2k.
  const std::vector<uint8_t> image = test_jpeg::Decode(jpeg);
  for (int y : {0, 1, 2, 3, 101, 478, 479}) {
    // Integer division drops the odd rows: y = 101 gives image row 100.
    const int image_row = 2 * (y / 2);
    EXPECT_EQ(WindowPixel(kX + 17, kY + y), Bgr(&image[(static_cast<size_t>(image_row) * 640 + 17) * 3]))
        << y;
  }
}

TEST_F(DisplayTest, Mode1FrameIsCopiedAtItsSize) {
  ASSERT_EQ(GDSP_create(&hwnd_, 1, nullptr), 1);
  const std::vector<uint8_t> jpeg = test_jpeg::EncodePattern(640, 480);
  ASSERT_EQ(GDSP_decode(jpeg.data(), static_cast<uint32_t>(jpeg.size())), 1);
  SurfaceModel frame(640, 480);
  frame.Write(jpeg);
  // Source and destination have the same size, so each window pixel maps to the frame pixel with
  // the same coordinates.
  ExpectWindowShows(frame, 640);
}

// Smaller frames are written at their own stride over the previous frame.
TEST_F(DisplayTest, SmallerFramesOverwriteOnlyTheirRows) {
  struct Case {
    int w, h;
  } cases[] = {{160, 120}, {320, 200}};
  // The first frame stays visible where the second does not reach: 320x200 leaves surface rows 200
  // to 239, 160x120 leaves rows 60 to 239.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w);
    ASSERT_EQ(GDSP_create(&hwnd_, 0, nullptr), 1);
    SurfaceModel frame(320, 240);
    const std::vector<uint8_t> first = test_jpeg::EncodePattern(320, 240, 1);
    ASSERT_EQ(GDSP_decode(first.data(), static_cast<uint32_t>(first.size())), 1);
    frame.Write(first);
    const std::vector<uint8_t> small = test_jpeg::EncodePattern(c.w, c.h, 2);
    ASSERT_EQ(GDSP_decode(small.data(), static_cast<uint32_t>(small.size())), 1);
    // Written over the first frame in the same model, so the rows left alone are compared as well.
    frame.Write(small);
    ExpectWindowShows(frame, 320);
    GDSP_delete();
  }
}

TEST_F(DisplayTest, FramesThatDoNotFitAreRefusedAndTheSurfaceKept) {
  struct Case {
    int mode, good_w, good_h, bad_w, bad_h;
  } cases[] = {
      {1, 640, 480, 320, 240},   // width rule: 320 only into 320
      {0, 320, 240, 640, 480},   // width rule: 640 needs 640
      {0, 320, 240, 320, 480},   // twice the surface's memory
      {0, 320, 240, 1280, 240},  // larger than the surface
      {2, 640, 480, 640, 496},   // one row group too many
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.bad_w << "x" << c.bad_h);
    ASSERT_EQ(GDSP_create(&hwnd_, c.mode, nullptr), 1);
    const std::vector<uint8_t> good = test_jpeg::EncodePattern(c.good_w, c.good_h, 1);
    ASSERT_EQ(GDSP_decode(good.data(), static_cast<uint32_t>(good.size())), 1);
    ASSERT_EQ(GDSP_copy(kX, kY), 1);
    ASSERT_EQ(GDSP_screen(), 1);
    const std::vector<uint32_t> before = WindowPixels();
    const std::vector<uint8_t> bad = test_jpeg::EncodePattern(c.bad_w, c.bad_h, 2);
    EXPECT_EQ(GDSP_decode(bad.data(), static_cast<uint32_t>(bad.size())), 0);
    // The refused decode is followed by a fresh copy and present; otherwise the window would still
    // show the old picture even if the frame surface had been changed.
    ASSERT_EQ(GDSP_copy(kX, kY), 1);
    ASSERT_EQ(GDSP_screen(), 1);
    EXPECT_TRUE(WindowPixels() == before);
    GDSP_delete();
  }
}

TEST_F(DisplayTest, GreyFrameIsShownAsGrey) {
  ASSERT_EQ(GDSP_create(&hwnd_, 0, nullptr), 1);
  const std::vector<uint8_t> jpeg = test_jpeg::EncodeGrey(320, 240);
  ASSERT_EQ(GDSP_decode(jpeg.data(), static_cast<uint32_t>(jpeg.size())), 1);
  SurfaceModel frame(320, 240);
  frame.Write(jpeg);
  ExpectWindowShows(frame, 320);
  // Picture position (200, 100) is frame pixel (100, 50). Equal channels are checked here without
  // the model, which would share a colour cast of the decoder.
  const uint32_t p = WindowPixel(kX + 200, kY + 100);
  EXPECT_EQ(p & 0xFF, (p >> 8) & 0xFF);
  EXPECT_EQ(p & 0xFF, (p >> 16) & 0xFF);
}

// Frames TurboJPEG's decoder refuses, the library reads: luma sampled 3x1, Adobe CMYK and YCCK.
TEST_F(DisplayTest, FramesOfEveryKindTheLibraryReadsAreShown) {
  // One display serves all three frames, since each covers the whole 320x240 surface.
  ASSERT_EQ(GDSP_create(&hwnd_, 0, nullptr), 1);
  const std::vector<uint8_t> cmyk = test_jpeg::CmykQuadrants(320, 240);
  const std::vector<uint8_t> frames[] = {
      test_jpeg::EncodeClassic(test_jpeg::Pattern(320, 240, 1), 320, 240, JCS_EXT_BGR, JCS_YCbCr,
                               {3, 1, 1, 1, 1, 1}),
      test_jpeg::EncodeClassic(cmyk, 320, 240, JCS_CMYK, JCS_CMYK),
      test_jpeg::EncodeClassic(cmyk, 320, 240, JCS_CMYK, JCS_YCCK, {2, 2, 1, 1, 1, 1, 2, 2}),
  };
  for (const std::vector<uint8_t>& jpeg : frames) {
    SCOPED_TRACE(&jpeg - frames);
    ASSERT_EQ(GDSP_decode(jpeg.data(), static_cast<uint32_t>(jpeg.size())), 1);
    SurfaceModel frame(320, 240);
    frame.Write(jpeg);
    ExpectWindowShows(frame, 320);
  }
  // The quadrants in their colours: red at the top left, yellow at the bottom right.
  const struct {
    int x, y;
    uint32_t rgb;
  } spots[] = {{100, 100, 0xDC2828}, {500, 400, 0xDCDC28}};
  // The window still holds the last frame of the loop, the YCCK one. Spots are in picture
  // coordinates, twice the frame's: (500, 400) is frame pixel (250, 200).
  for (const auto& s : spots) {
    const uint32_t p = WindowPixel(kX + s.x, kY + s.y);
    // Channels are compared one by one with a tolerance of 12, because JPEG coding does not keep
    // colours exact.
    for (int shift = 0; shift < 24; shift += 8)
      EXPECT_NEAR(static_cast<int>((p >> shift) & 0xFF), static_cast<int>((s.rgb >> shift) & 0xFF), 12)
          << std::hex << p;
  }
}

TEST_F(DisplayTest, BadDataFailsCleanly) {
  ASSERT_EQ(GDSP_create(&hwnd_, 0, nullptr), 1);
  const std::vector<uint8_t> good = test_jpeg::EncodePattern(320, 240);
  std::vector<uint8_t> not_jpeg(4000);
  // The bytes begin 0, 31, 62, so the FF D8 that opens a JPEG is not there.
  for (size_t i = 0; i < not_jpeg.size(); ++i) not_jpeg[i] = static_cast<uint8_t>(i * 31);
  ASSERT_EQ(GDSP_decode(good.data(), static_cast<uint32_t>(good.size())), 1);
  ASSERT_EQ(GDSP_copy(kX, kY), 1);
  ASSERT_EQ(GDSP_screen(), 1);
  const std::vector<uint32_t> before = WindowPixels();
  EXPECT_EQ(GDSP_decode(not_jpeg.data(), static_cast<uint32_t>(not_jpeg.size())), 0);
  EXPECT_EQ(GDSP_decode(nullptr, 100), 0);
  EXPECT_EQ(GDSP_decode(good.data(), 0), 0);
  ASSERT_EQ(GDSP_copy(kX, kY), 1);
  ASSERT_EQ(GDSP_screen(), 1);
  EXPECT_TRUE(WindowPixels() == before);
  // Truncated frames: refused; what the decoder wrote before it stopped may stay.
  for (size_t keep : {size_t{30}, good.size() / 3, good.size() - 2}) {
    // The longest cut drops just the two byte end marker, and even that frame has to be refused.
    EXPECT_EQ(GDSP_decode(good.data(), static_cast<uint32_t>(keep)), 0) << keep;
  }
  // The decoder has to work again after the failures before it.
  EXPECT_EQ(GDSP_decode(good.data(), static_cast<uint32_t>(good.size())), 1);
}

TEST_F(DisplayTest, CallsWithoutADisplayDoNothing) {
  const std::vector<uint8_t> jpeg = test_jpeg::EncodePattern(320, 240);
  const RECT r{0, 0, 10, 10};
  // The same calls run twice: before any display exists, and after one was created and deleted at
  // the end of round 0. The sprite calls answer -1 where the others answer 0 or null.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "before create" : "after delete");
    EXPECT_EQ(GDSP_decode(jpeg.data(), static_cast<uint32_t>(jpeg.size())), 0);
    EXPECT_EQ(GDSP_copy(kX, kY), 0);
    EXPECT_EQ(GDSP_copy2(&r, &r), 0);
    EXPECT_EQ(GDSP_getDC(), nullptr);
    EXPECT_EQ(GDSP_screen(), 0);
    EXPECT_EQ(GDSP_sprite(&r, 0, 0), -1);
    EXPECT_EQ(GDSP_sprite2(&r, 0, 0), -1);
    GDSP_releaseDC();
    GDSP_delete();
    if (round == 0) {
      ASSERT_EQ(GDSP_create(&hwnd_, 0, nullptr), 1);
      GDSP_delete();
    }
  }
}

TEST_F(DisplayTest, ModeWithoutFrameSurfaceDecodesNothing) {
  // Mode 3 has a back buffer to present but no frame surface, so decode and copy report 0 while
  // GDSP_screen still succeeds.
  ASSERT_EQ(GDSP_create(&hwnd_, 3, nullptr), 1);
  const std::vector<uint8_t> jpeg = test_jpeg::EncodePattern(320, 240);
  EXPECT_EQ(GDSP_decode(jpeg.data(), static_cast<uint32_t>(jpeg.size())), 0);
  EXPECT_EQ(GDSP_copy(kX, kY), 0);
  EXPECT_EQ(GDSP_screen(), 1);
  const RECT r{0, 0, 10, 10};
  EXPECT_EQ(GDSP_sprite(&r, 0, 0), -1);  // no sprite bitmap given
}

TEST_F(DisplayTest, Copy2StretchesOneRectangleIntoAnother) {
  ASSERT_EQ(GDSP_create(&hwnd_, 0, nullptr), 1);
  const std::vector<uint8_t> jpeg = test_jpeg::EncodePattern(320, 240);
  ASSERT_EQ(GDSP_decode(jpeg.data(), static_cast<uint32_t>(jpeg.size())), 1);
  SurfaceModel frame(320, 240);
  frame.Write(jpeg);
  const RECT src{40, 30, 200, 150};  // 160x120
  const RECT dst{10, 20, 490, 260};  // 480x240: 3x across, 2x down
  ASSERT_EQ(GDSP_copy2(&src, &dst), 1);
  ASSERT_EQ(GDSP_screen(), 1);
  // Steps of 7 and 5 share no factor with the scales of 2 and 3, so the samples fall on every
  // position within a stretched pixel. At x = 5 the source column is 40 + (11 * 160) / 960 = 41.
  for (int y = 0; y < 240; y += 7) {
    for (int x = 0; x < 480; x += 5) {
      ASSERT_EQ(WindowPixel(10 + x, 20 + y),
                frame.Pixel(40 + Nearest(x, 480, 160), 30 + Nearest(y, 240, 120)))
          << x << "," << y;
    }
  }
  // The right and bottom edges of a RECT are exclusive: x = 489 is the last column drawn, and 490
  // keeps the black background.
  EXPECT_EQ(WindowPixel(9, 20), 0u);
  EXPECT_EQ(WindowPixel(490, 259), 0u);
}

TEST_F(DisplayTest, OverlayDrawnOnTheBackBufferIsPresented) {
  ASSERT_EQ(GDSP_create(&hwnd_, 0, nullptr), 1);
  HDC dc = GDSP_getDC();
  ASSERT_NE(dc, nullptr);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  const RECT box{5, 6, 25, 16};
  FillRect(dc, &box, red);
  // While the caller holds the context, the copy draws nothing (and still reports 1).
  EXPECT_EQ(GDSP_copy(0, 0), 1);
  GDSP_releaseDC();
  ASSERT_EQ(GDSP_screen(), 1);
  // A copy to (0, 0) would have covered this box, so the red also shows that the copy left the
  // back buffer alone while the context was held.
  EXPECT_EQ(WindowPixel(5, 6), 0xFF0000u);
  EXPECT_EQ(WindowPixel(24, 15), 0xFF0000u);
  EXPECT_EQ(WindowPixel(25, 15), 0u);
  DeleteObject(red);
}

// At any new size, also one changed back, the back buffer keeps its size and is shown again at
// the client origin, after one lost present.
TEST_F(DisplayTest, ResizedWindowIsRestoredAndPresentedAgain) {
  HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
  ASSERT_EQ(GDSP_create_ex(&hwnd_, 0, nullptr, green), 1);
  ASSERT_EQ(GDSP_screen(), 1);
  SDL_SetWindowSize(window_, 800, 600);
  EXPECT_EQ(GDSP_screen(), 1);  // lost: restored, not presented
  EXPECT_EQ(GDSP_screen(), 1);
  SDL_Surface* s = SDL_GetWindowSurface(window_);
  ASSERT_EQ(s->w, 800);
  EXPECT_EQ(WindowPixel(400, 300), 0x00FF00u);
  DeleteObject(green);

  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> sizes;  // set one after the other between two presents
  } cases[] = {
      {"grown", {{1064, 784}}},
      {"grown and back", {{1100, 800}, {1064, 784}}},
      {"shrunk", {{900, 650}}},
      {"to the start size", {{kWidth, kHeight}}},
  };
  uint8_t red = 0;
  for (const Case& c : cases) {
    for (auto [w, h] : c.sizes) SDL_SetWindowSize(window_, w, h);
    const auto [w, h] = c.sizes.back();
    EXPECT_EQ(GDSP_screen(), 1);  // lost: restored, not presented
    HDC dc = GDSP_getDC();
    ASSERT_NE(dc, nullptr);
    HBRUSH brush = CreateSolidBrush(RGB(red += 0x30, 0x40, 0x50));
    const RECT all{0, 0, kWidth, kHeight};
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    GDSP_releaseDC();
    ASSERT_EQ(GDSP_screen(), 1);
    const uint32_t want = uint32_t{red} << 16 | 0x4050;
    EXPECT_EQ(WindowPixel(0, 0), want) << c.name;
    EXPECT_EQ(WindowPixel(std::min(w, kWidth) - 1, std::min(h, kHeight) - 1), want) << c.name;
    if (w > kWidth) {
      EXPECT_EQ(WindowPixel(kWidth, 0), 0u) << c.name;  // right of the back buffer
    }
  }
}

// A program that ends its window before its display: the display's calls on the window that is
// gone present nothing and touch none of it, a display made for that handle has no screen, and
// both are deleted as usual.
TEST_F(DisplayTest, DisplayOfADestroyedWindowPresentsNothing) {
  static const ATOM atom = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "display test";
    return RegisterClassA(&wc);
  }();
  ASSERT_NE(atom, 0);
  HWND hwnd = CreateWindowA("display test", "display test", WS_SYSMENU, 0, 0, 320, 200, nullptr, nullptr,
                            nullptr, nullptr);
  ASSERT_NE(hwnd, nullptr);
  ASSERT_EQ(GDSP_create(hwnd, 0, nullptr), 1);
  ASSERT_EQ(GDSP_screen(), 1);
  ASSERT_TRUE(DestroyWindow(hwnd));
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(GDSP_screen(), 1) << round;
    EXPECT_EQ(GDSP_copy(0, 0), 1) << round;
    ASSERT_NE(GDSP_getDC(), nullptr) << round;
    GDSP_releaseDC();
  }
  GDSP_delete();

  ASSERT_EQ(GDSP_create(hwnd, 0, nullptr), 1);
  EXPECT_EQ(GDSP_getDC(), nullptr);
  EXPECT_EQ(GDSP_screen(), 0);
}

// Adds a bitmap to blit from. MakeSprite hands it over to the test, which deletes it after the
// display that uses it.
class SpriteTest : public DisplayTest {
 protected:
  static constexpr uint32_t kKey = 0xFF00FF;
  // 64x32 sprite: magenta (its top-left pixel, the key) with a yellow block at (20, 12)-(30, 20).
  HBITMAP MakeSprite() {
    HDC memory = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(nullptr, 64, 32);
    // Fills go to the bitmap only while it is selected into the context.
    SelectObject(memory, bitmap);
    HBRUSH key = CreateSolidBrush(RGB(255, 0, 255));
    HBRUSH yellow = CreateSolidBrush(RGB(255, 255, 0));
    const RECT all{0, 0, 64, 32};
    const RECT block{20, 12, 30, 20};
    FillRect(memory, &all, key);
    FillRect(memory, &block, yellow);
    // The context was needed only for drawing; the bitmap outlives it and is returned.
    DeleteDC(memory);
    DeleteObject(key);
    DeleteObject(yellow);
    return bitmap;
  }
};

TEST_F(SpriteTest, KeyedBlitLeavesOutTheTopLeftColourAndPlainBlitCopiesIt) {
  HBITMAP bitmap = MakeSprite();
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  ASSERT_EQ(GDSP_create_ex(&hwnd_, 0, bitmap, blue), 1);
  // A 32x16 cut starting at (10, 10), which moves the yellow block from (20, 12)-(30, 20) to (10,
  // 2)-(20, 10) within the destination.
  const RECT src{10, 10, 42, 26};
  // The two calls report success differently: GDSP_sprite returns 1 and 0 for nothing drawn,
  // GDSP_sprite2 returns 0 and something else on failure.
  EXPECT_EQ(GDSP_sprite(&src, 100, 50), 1);
  EXPECT_EQ(GDSP_sprite2(&src, 300, 50), 0);
  ASSERT_EQ(GDSP_screen(), 1);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 32; ++x) {
      // Adding 10 turns a destination offset back into sprite coordinates. Outside the block the
      // keyed blit shows the blue background and the plain one the magenta.
      const bool in_block = x + 10 >= 20 && x + 10 < 30 && y + 10 >= 12 && y + 10 < 20;
      ASSERT_EQ(WindowPixel(100 + x, 50 + y), in_block ? 0xFFFF00u : 0x0000FFu) << x << "," << y;
      ASSERT_EQ(WindowPixel(300 + x, 50 + y), in_block ? 0xFFFF00u : kKey) << x << "," << y;
    }
  }
  // The destination is (100, 50, 132, 66): nothing beyond it.
  EXPECT_EQ(WindowPixel(332, 50), 0x0000FFu);
  EXPECT_EQ(WindowPixel(300, 66), 0x0000FFu);
  // A source rectangle outside the sprite draws nothing.
  const RECT outside{50, 20, 80, 40};
  EXPECT_EQ(GDSP_sprite(&outside, 0, 0), 0);
  EXPECT_NE(GDSP_sprite2(&outside, 0, 0), 0);
  // Deleted here and not left to TearDown, so that the display is gone before its bitmap and brush
  // are.
  GDSP_delete();
  DeleteObject(bitmap);
  DeleteObject(blue);
}

}  // namespace
