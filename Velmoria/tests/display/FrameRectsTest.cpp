// The frame's rectangles on the display in the three enlarge modes, the
// window placement and styles of the two window modes.
#include <gtest/gtest.h>

#include "TestFrameBuffer.h"
#include "TestWindow.h"

namespace {

class FrameRects : public ::testing::Test {
 protected:
  void SetUp() override {
    WinportTestReset();
    window_ = CreateTestWindow();
    ASSERT_NE(window_, nullptr);
    frameBuffer_.window = window_;
    frameBuffer_.width = 800;
    frameBuffer_.height = 600;
    frameBuffer_.frameRect = RECT{0, 0, 800, 600};
  }
  void TearDown() override { WinportTestReset(); }

  HWND window_ = nullptr;
  TestFrameBuffer frameBuffer_{kBufferingGDI};
};

struct WorkedRects {
  int displayWidth, displayHeight, enlarge;
  RECT mapped;
};

TEST_F(FrameRects, FullScreenRectanglesOfTheThreeEnlargeModes) {
  const WorkedRects cases[] = {
      {1920, 1080, kEnlargeCentred, {560, 240, 1360, 840}},
      {1920, 1080, kEnlargeFit, {240, 0, 1680, 1080}},
      {1920, 1080, kEnlargeFill, {0, -180, 1920, 1260}},
      {1280, 1024, kEnlargeCentred, {240, 212, 1040, 812}},
      {1280, 1024, kEnlargeFit, {0, 32, 1280, 992}},
      {1280, 1024, kEnlargeFill, {-42, 0, 1322, 1024}},
      {1024, 768, kEnlargeCentred, {112, 84, 912, 684}},
      {1024, 768, kEnlargeFit, {0, 0, 1024, 768}},
      {1024, 768, kEnlargeFill, {0, 0, 1024, 768}},
      {640, 480, kEnlargeCentred, {-80, -60, 720, 540}},  // cropped evenly
      // 16:10, wider than the frame's 4:3 (1280 * 600 > 800 * 800):
      // fit: l = (1280 - 800 * 800 / 600) / 2 = (1280 - 1066) / 2 = 107
      // fill: d = (1280 * 600 / 800 - 800) / 2 = (960 - 800) / 2 = 80
      {1280, 800, kEnlargeCentred, {240, 100, 1040, 700}},
      {1280, 800, kEnlargeFit, {107, 0, 1173, 800}},
      {1280, 800, kEnlargeFill, {0, -80, 1280, 880}},
  };
  for (const WorkedRects& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.displayWidth << "x" << c.displayHeight << " mode "
                                      << c.enlarge);
    WinportTestSetDesktop(c.displayWidth, c.displayHeight, 32);
    frameBuffer_.windowMode = kFullScreen;
    frameBuffer_.enlargeMode = c.enlarge;
    ASSERT_TRUE(frameBuffer_.UpdateFrameRects(true));
    EXPECT_TRUE(SameRect(frameBuffer_.mappedRect, c.mapped));
    EXPECT_TRUE(SameRect(frameBuffer_.displayRect, RECT{0, 0, c.displayWidth, c.displayHeight}));
    EXPECT_EQ(frameBuffer_.displayWidth, static_cast<uint32_t>(c.displayWidth));
    EXPECT_EQ(frameBuffer_.displayBitsPerPixel, 32u);
    EXPECT_EQ(frameBuffer_.displayMode.dmPelsWidth, static_cast<DWORD>(c.displayWidth));
    // The window covers the display.
    const WinportTestWindowState state = WinportTestGetWindowState(window_);
    EXPECT_TRUE(SameRect(state.windowRect, RECT{0, 0, c.displayWidth, c.displayHeight}));
  }
}

TEST_F(FrameRects, WindowedShowsTheFrameAtOneToOneCentredOnTheScreen) {
  struct Case {
    int displayWidth, displayHeight;
    LONG x, y;
  };
  // The windowed frame of an 800×600 client is 806×629 (3 px frame, 23 px
  // caption); a screen smaller than that gives negative coordinates.
  const Case cases[] = {{1920, 1080, 557, 225}, {1024, 768, 109, 69}, {640, 480, -83, -74}};
  for (const Case& c : cases) {
    WinportTestSetDesktop(c.displayWidth, c.displayHeight, 32);
    for (int enlarge : {kEnlargeCentred, kEnlargeFit, kEnlargeFill}) {
      SCOPED_TRACE(::testing::Message() << c.displayWidth << " mode " << enlarge);
      frameBuffer_.windowMode = kWindowed;
      frameBuffer_.enlargeMode = enlarge;
      ASSERT_TRUE(frameBuffer_.UpdateFrameRects(true));
      EXPECT_TRUE(SameRect(frameBuffer_.mappedRect, RECT{0, 0, 800, 600}));
      EXPECT_TRUE(SameRect(frameBuffer_.displayRect, RECT{0, 0, 800, 600}));
      const WinportTestWindowState state = WinportTestGetWindowState(window_);
      EXPECT_EQ(state.windowRect.left, c.x);
      EXPECT_EQ(state.windowRect.top, c.y);
      EXPECT_EQ(state.clientRect.right - state.clientRect.left, 800);
      EXPECT_EQ(state.clientRect.bottom - state.clientRect.top, 600);
    }
  }
}

TEST_F(FrameRects, WithoutAMoveTheWindowStaysWhereItIs) {
  const RECT before = WinportTestGetWindowState(window_).windowRect;
  frameBuffer_.windowMode = kFullScreen;
  frameBuffer_.enlargeMode = kEnlargeFit;
  ASSERT_TRUE(frameBuffer_.UpdateFrameRects(false));
  EXPECT_TRUE(SameRect(frameBuffer_.mappedRect, RECT{240, 0, 1680, 1080}));
  EXPECT_TRUE(SameRect(WinportTestGetWindowState(window_).windowRect, before));
}

TEST_F(FrameRects, UnknownModesChangeNothing) {
  frameBuffer_.mappedRect = RECT{1, 2, 3, 4};
  frameBuffer_.windowMode = 2;
  EXPECT_FALSE(frameBuffer_.UpdateFrameRects(true));
  EXPECT_TRUE(SameRect(frameBuffer_.mappedRect, RECT{1, 2, 3, 4}));

  frameBuffer_.windowMode = kFullScreen;
  frameBuffer_.enlargeMode = 3;
  EXPECT_TRUE(frameBuffer_.UpdateFrameRects(false));
  EXPECT_TRUE(SameRect(frameBuffer_.mappedRect, RECT{1, 2, 3, 4}));
  EXPECT_FALSE(frameBuffer_.SetWindowStyle(2));
}

TEST_F(FrameRects, NoFrameSizeYetLeavesFitAndFillAlone) {
  frameBuffer_.width = 0;
  frameBuffer_.height = 0;
  frameBuffer_.mappedRect = RECT{0, 0, 0, 0};
  frameBuffer_.windowMode = kFullScreen;
  for (int enlarge : {kEnlargeFit, kEnlargeFill}) {
    frameBuffer_.enlargeMode = enlarge;
    EXPECT_TRUE(frameBuffer_.UpdateFrameRects(false));
    EXPECT_TRUE(SameRect(frameBuffer_.mappedRect, RECT{0, 0, 0, 0}));
  }
}

TEST_F(FrameRects, DesktopModeMissingFromTheListKeepsTheRectangles) {
  // The mode list always holds the desktop's own mode; a desktop whose
  // reported depth differs from every listed mode of its size is the case
  // where no mode matches.
  WinportTestSetDesktop(1920, 1080, 16);
  WinportTestSetDisplayModes({{1024, 768, 32}, {1280, 1024, 32}});
  HDC dc = GetDC(window_);
  const int depth = GetDeviceCaps(dc, BITSPIXEL);
  ReleaseDC(window_, dc);
  if (depth == 16) GTEST_SKIP() << "the desktop's depth is reported as set";

  frameBuffer_.mappedRect = RECT{0, 0, 800, 600};
  frameBuffer_.displayRect = RECT{0, 0, 800, 600};
  frameBuffer_.windowMode = kFullScreen;
  frameBuffer_.enlargeMode = kEnlargeFit;
  ASSERT_TRUE(frameBuffer_.UpdateFrameRects(true));
  EXPECT_TRUE(SameRect(frameBuffer_.mappedRect, RECT{0, 0, 800, 600}));
  EXPECT_TRUE(SameRect(frameBuffer_.displayRect, RECT{0, 0, 800, 600}));
  EXPECT_TRUE(SameRect(WinportTestGetWindowState(window_).windowRect, RECT{0, 0, 800, 600}));
}

TEST_F(FrameRects, WindowStylesOfTheTwoModes) {
  ASSERT_TRUE(frameBuffer_.SetWindowStyle(kFullScreen));
  WinportTestWindowState state = WinportTestGetWindowState(window_);
  EXPECT_EQ(state.style & WS_POPUP, static_cast<DWORD>(WS_POPUP));
  EXPECT_EQ(state.style & (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX), 0u);
  EXPECT_TRUE(state.exStyle & WS_EX_TOPMOST);
  EXPECT_TRUE(state.topmost);
  EXPECT_TRUE(state.style & WS_VISIBLE) << "other style bits are kept";

  ASSERT_TRUE(frameBuffer_.SetWindowStyle(kWindowed));
  state = WinportTestGetWindowState(window_);
  EXPECT_EQ(state.style & WS_POPUP, 0u);
  EXPECT_EQ(state.style & kWindowedStyle, kWindowedStyle);
  EXPECT_FALSE(state.exStyle & WS_EX_TOPMOST);
  EXPECT_FALSE(state.topmost);
}

}  // namespace
