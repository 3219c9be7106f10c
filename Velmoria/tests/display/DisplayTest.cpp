// The display exports on a test frame buffer: creation, modes, margins,
// presenting, the WM_USER hand-over, coordinate mapping and the cursor.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include <winport/test_ddraw.h>

#include <velmoria/DebugInfo.h>
#include <velmoria/Display.h>
#include <velmoria/Layers.h>
#include <velmoria/Services.h>

#include "FixtureLayer.h"
#include "PluginFolder.h"
#include "TestFrameBuffer.h"
#include "TestWindow.h"
#include "display/DisplayState.h"

namespace {

std::vector<std::u16string> Errors;

int RecordError(const WCHAR* source, const WCHAR* text) {
  Errors.push_back(std::u16string(source) + u":" + text);
  return 0;
}

TestFrameBuffer* LastMade = nullptr;
FrameBuffer* MakeTestFrameBuffer(int bufferingMode) {
  LastMade = new TestFrameBuffer(bufferingMode);
  return LastMade;
}

FixtureLayerRecord* Data(Layer* layer) { return reinterpret_cast<FixtureLayerRecord*>(layer); }

int32_t FrameX(uint64_t position) { return static_cast<int32_t>(position & 0xFFFFFFFFu); }
int32_t FrameY(uint64_t position) { return static_cast<int32_t>(position >> 32); }

class Display : public ::testing::Test {
 protected:
  void SetUp() override {
    WinportTestReset();
    Errors.clear();
    previousCatcher_ = SetErrorCatcher(&RecordError);
    window_ = CreateTestWindow();
    ASSERT_NE(window_, nullptr);
    SetFrameBufferFactory(&MakeTestFrameBuffer);
    LastMade = nullptr;
    SetLayerModule(u"TestLayer");
  }

  void TearDown() override {
    TerminateDesplay();
    SetFrameBufferFactory(nullptr);
    SetErrorCatcher(previousCatcher_);
    WinportTestReset();
  }

  // Start-up as the game does it, with a test frame buffer.
  void StartUp(int buffering = kBufferingGDI, unsigned enlarge = kEnlargeFit) {
    ASSERT_EQ(InitializeDesplay(window_, buffering), 1);
    SetEnlargeMode(enlarge);
    SetWindowMode(kWindowed);
    ASSERT_EQ(CreateFrameBuffer(), 1);
    ASSERT_NE(LastMade, nullptr);
  }

  // Requests a window and enlarge mode and lets the WM_USER hand-over apply
  // them, as after a presented frame.
  void SwitchTo(unsigned windowMode, unsigned enlarge) {
    SetWindowMode(windowMode);
    SetEnlargeMode(enlarge);
    UpdateFrameBuffer();
    PumpMessages();
    ASSERT_EQ(GetWindowMode(), static_cast<int>(windowMode));
    ASSERT_EQ(GetEnlargeMode(), static_cast<int>(enlarge));
  }

  std::vector<FixtureDrawCall> MarginDraws() {
    Layer* margin = GetMarginLayerInternal();
    FixtureLayerRecord* data = Data(margin);
    std::vector<FixtureDrawCall> draws(data->draws, data->draws + std::min(data->drawCount, kFixtureMaxDraws));
    data->drawCount = 0;
    return draws;
  }

  PluginFolder plugins_{{"TestLayer"}};
  ErrorCatcher previousCatcher_ = nullptr;
  HWND window_ = nullptr;
};

TEST_F(Display, StartUpAsTheGameDoesIt) {
  StartUp(kBufferingGDI, kEnlargeFit);
  EXPECT_EQ(GetWindowMode(), kWindowed);
  EXPECT_EQ(GetBufferingMode(), kBufferingGDI);
  EXPECT_EQ(GetEnlargeMode(), kEnlargeFit);
  int size[2] = {0, 0};
  GetFrameSize(size);
  EXPECT_EQ(size[0], 800);
  EXPECT_EQ(size[1], 600);
  RECT mapped{};
  GetMappedFrameRect(&mapped);
  EXPECT_TRUE(SameRect(mapped, RECT{0, 0, 800, 600}));
  EXPECT_EQ(GetMainWindowInternal(), window_);
  ASSERT_NE(GetRootLayerInternal(), nullptr);
  EXPECT_EQ(GetRootLayerInternal(), LastMade->screenLayer);
  Layer* margin = GetMarginLayerInternal();
  ASSERT_NE(margin, nullptr);
  EXPECT_EQ(margin->GetWidth(margin), 32);
  EXPECT_EQ(Data(margin)->fills, 1);
  EXPECT_EQ(Data(margin)->lastFillColor, 0xFF000000u);
  EXPECT_EQ(CreateFrameBuffer(), 0) << "one frame buffer at a time";
  EXPECT_TRUE(Errors.empty());
}

TEST_F(Display, RequestedModesAreClampedAtCreation) {
  ASSERT_EQ(InitializeDesplay(window_, 7), 1);
  ASSERT_EQ(CreateFrameBuffer(), 1);
  EXPECT_EQ(GetBufferingMode(), kBufferingDirect3D);
  EXPECT_EQ(LastMade->bufferingMode, kBufferingDirect3D);
  EXPECT_EQ(std::u16string(GetLayerModule()), u"Prismet")
      << "in Direct3D mode layers are texture layers";
  EXPECT_EQ(GetWindowMode(), kWindowed);
  EXPECT_EQ(GetEnlargeMode(), kEnlargeCentred);
}

TEST_F(Display, SecondInitializeOnlyReplacesTheWindow) {
  StartUp(kBufferingGDI, kEnlargeFill);
  HWND other = CreateTestWindow();
  EXPECT_EQ(InitializeDesplay(other, 2), 0);
  EXPECT_EQ(GetMainWindowInternal(), other);
  // The requested modes were left alone: presenting asks for no change.
  LastMade->presents = 0;
  EXPECT_EQ(UpdateFrameBuffer(), 1);
  EXPECT_EQ(LastMade->presents, 1);
  MSG message;
  EXPECT_FALSE(PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE));
}

TEST_F(Display, FailedBackEndIsReportedAndMakesNoFrameBuffer) {
  // The DirectDraw back end, whose DirectDraw object cannot be made.
  SetFrameBufferFactory(nullptr);
  WinportTestDDrawReset();
  WinportTestDDrawFail("DirectDrawCreateEx", DDERR_GENERIC, 1);
  ASSERT_EQ(InitializeDesplay(window_, kBufferingDirectDraw), 1);
  const int bufferingBefore = GetBufferingMode();
  EXPECT_EQ(CreateFrameBuffer(), 0);
  EXPECT_EQ(std::u16string(GetLayerModule()), u"TestLayer") << "the current module is left alone";
  EXPECT_EQ(GetBufferingMode(), bufferingBefore) << "no mode was put in force";
  EXPECT_EQ(GetActiveFrameBufferInternal(), nullptr);
  EXPECT_EQ(GetRootLayerInternal(), nullptr);
  EXPECT_EQ(Errors, (std::vector<std::u16string>{
                        u"Velmoria.Velmoria.FrameBufferDirectX:DirectDrawCreateEx hr=80004005",
                        u"Velmoria.Velmoria.FrameBuffer:スクリーンレイヤーを作成できません (buffering mode 2)"}))
      << "the back end's failure and the missing frame buffer are both reported";
  EXPECT_EQ(WinportTestDDrawLiveObjects(), 0);
  EXPECT_EQ(BeginDrawFrameBuffer(), 0);
  EXPECT_EQ(EndDrawFrameBuffer(), 0);
  EXPECT_EQ(UpdateFrameBuffer(), 0);
  EXPECT_EQ(NotifyFrameBuffer(), 0);
  EXPECT_EQ(GetPosFrameBuffer(10, 10), 0u);
  EXPECT_EQ(MoveMouseCursor(1, 1), 0);
  EXPECT_EQ(ClipMouseCursor(0, 0, 1, 1), 0);
  EXPECT_EQ(ReleaseFrameBuffer(), 0);
  int size[2] = {-1, -1};
  GetFrameSize(size);
  EXPECT_EQ(size[0], -1);
}

TEST_F(Display, BackEndWithoutAScreenLayerIsAFailure) {
  SetFrameBufferFactory([](int kind) -> FrameBuffer* {
    auto* frameBuffer = new TestFrameBuffer(kind);
    frameBuffer->makeScreenLayer = false;
    return frameBuffer;
  });
  ASSERT_EQ(InitializeDesplay(window_, kBufferingGDI), 1);
  EXPECT_EQ(CreateFrameBuffer(), 0);
  EXPECT_EQ(GetActiveFrameBufferInternal(), nullptr);
  EXPECT_EQ(GetMarginLayerInternal(), nullptr);
  EXPECT_EQ(Errors.size(), 1u);
  // The next attempt, with a working back end, succeeds.
  SetFrameBufferFactory(&MakeTestFrameBuffer);
  EXPECT_EQ(CreateFrameBuffer(), 1);
}

TEST_F(Display, ReleaseAndCreateAgainMakesFreshLayers) {
  StartUp();
  bool destroyed = false;
  LastMade->destroyed = &destroyed;
  const int32_t liveBefore = GetLayerRegistry().TotalLive();
  EXPECT_EQ(ReleaseFrameBuffer(), 1);
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(GetRootLayerInternal(), nullptr);
  EXPECT_EQ(GetMarginLayerInternal(), nullptr);
  EXPECT_EQ(GetLayerRegistry().TotalLive(), liveBefore - 2) << "screen and margin layers";
  EXPECT_EQ(CreateFrameBuffer(), 1);
  EXPECT_NE(GetRootLayerInternal(), nullptr);
  EXPECT_NE(GetMarginLayerInternal(), nullptr);
}

TEST_F(Display, OutOfRangeSettersChangeNothing) {
  StartUp();
  SetWindowMode(2);
  SetEnlargeMode(3);
  SetBufferingMode(0);
  SetBufferingMode(4);
  EXPECT_EQ(UpdateFrameBuffer(), 1);
  EXPECT_EQ(PumpMessages(), 0) << "nothing differs, nothing is posted";
  EXPECT_EQ(ChangeWindowMode(5), 1);
  EXPECT_EQ(GetWindowMode(), kWindowed);
}

TEST_F(Display, WindowModeRequestIsAppliedAfterTheNextPresent) {
  StartUp(kBufferingGDI, kEnlargeFit);
  SetWindowMode(kFullScreen);
  EXPECT_EQ(PumpMessages(), 0);
  EXPECT_EQ(GetWindowMode(), kWindowed) << "nothing happens before a frame is presented";

  EXPECT_EQ(UpdateFrameBuffer(), 1);
  EXPECT_EQ(PumpMessages(), 1);
  EXPECT_EQ(GetWindowMode(), kFullScreen);
  EXPECT_EQ(LastMade->windowMode, kFullScreen);
  EXPECT_EQ(LastMade->leaves, 1);
  RECT mapped{};
  GetMappedFrameRect(&mapped);
  EXPECT_TRUE(SameRect(mapped, RECT{240, 0, 1680, 1080}));
  WinportTestWindowState state = WinportTestGetWindowState(window_);
  EXPECT_TRUE(SameRect(state.windowRect, RECT{0, 0, 1920, 1080}));
  EXPECT_TRUE(state.style & WS_POPUP);
  EXPECT_TRUE(state.topmost);

  // Alt+Enter from the window thread: sent, so done on return.
  EXPECT_EQ(ChangeWindowMode(kWindowed), 1);
  EXPECT_EQ(GetWindowMode(), kWindowed);
  GetMappedFrameRect(&mapped);
  EXPECT_TRUE(SameRect(mapped, RECT{0, 0, 800, 600}));
  state = WinportTestGetWindowState(window_);
  EXPECT_FALSE(state.style & WS_POPUP);
  EXPECT_FALSE(state.topmost);
  EXPECT_EQ(state.windowRect.left, 557);
  EXPECT_EQ(state.clientRect.right - state.clientRect.left, 800);
  EXPECT_EQ(UpdateFrameBuffer(), 1);
  EXPECT_EQ(PumpMessages(), 0);
}

TEST_F(Display, EnlargeModeChangeRecomputesTheRectangles) {
  StartUp(kBufferingGDI, kEnlargeFit);
  SwitchTo(kFullScreen, kEnlargeFit);
  SwitchTo(kFullScreen, kEnlargeFill);
  RECT mapped{};
  GetMappedFrameRect(&mapped);
  EXPECT_TRUE(SameRect(mapped, RECT{0, -180, 1920, 1260}));
  SwitchTo(kFullScreen, kEnlargeCentred);
  GetMappedFrameRect(&mapped);
  EXPECT_TRUE(SameRect(mapped, RECT{560, 240, 1360, 840}));
}

TEST_F(Display, FailedWindowSwitchIsNotRecordedAsDone) {
  StartUp(kBufferingGDI, kEnlargeFit);
  LastMade->failEnter = true;
  SetWindowMode(kFullScreen);
  EXPECT_EQ(UpdateFrameBuffer(), 1);
  EXPECT_EQ(PumpMessages(), 1);
  EXPECT_EQ(GetWindowMode(), kWindowed);
  EXPECT_EQ(LastMade->windowMode, kWindowed) << "back in the mode that worked";
  RECT mapped{};
  GetMappedFrameRect(&mapped);
  EXPECT_TRUE(SameRect(mapped, RECT{0, 0, 800, 600}));
  EXPECT_EQ(Errors.size(), 1u);
  // The request was dropped: no switch is retried at every frame.
  EXPECT_EQ(UpdateFrameBuffer(), 1);
  EXPECT_EQ(PumpMessages(), 0);

  // A later request that works goes through.
  LastMade->failEnter = false;
  SwitchTo(kFullScreen, kEnlargeFit);
}

TEST_F(Display, BufferingModeCannotChangeUnderARunningFrameBuffer) {
  StartUp(kBufferingGDI);
  SetBufferingMode(kBufferingDirect3D);
  EXPECT_EQ(UpdateFrameBuffer(), 1);
  EXPECT_EQ(PumpMessages(), 1);
  EXPECT_EQ(GetBufferingMode(), kBufferingGDI) << "the kind in force is reported";
  EXPECT_EQ(Errors.size(), 1u);
  EXPECT_EQ(UpdateFrameBuffer(), 1);
  EXPECT_EQ(PumpMessages(), 0) << "the refused request is not asked for again";
}

TEST_F(Display, FailedPresentHandsOverToTheWindowThread) {
  StartUp();
  LastMade->presentResult = false;
  EXPECT_EQ(UpdateFrameBuffer(), 0);
  const int notifiesBefore = LastMade->notifies;
  EXPECT_EQ(PumpMessages(), 1);
  EXPECT_EQ(LastMade->notifies, notifiesBefore + 1);
}

TEST_F(Display, ModeChangeFromAThreadHoldingTheRootLayerLockIsPosted) {
  StartUp(kBufferingGDI, kEnlargeFit);
  bool switchedBeforeReturn = true;
  std::thread scripter([&] {
    RecursiveLock* lock = GetRootLayerLock();
    lock->Enter();
    ChangeWindowMode(kFullScreen);
    switchedBeforeReturn = GetWindowMode() == kFullScreen;
    lock->Leave();
  });
  scripter.join();  // the window thread is not pumping: a sent message would wait
  EXPECT_FALSE(switchedBeforeReturn);
  EXPECT_EQ(PumpMessages(), 1);
  EXPECT_EQ(GetWindowMode(), kFullScreen);
}

TEST_F(Display, ModeChangeFromAnotherThreadWithoutTheLockWaitsForTheSwitch) {
  StartUp(kBufferingGDI, kEnlargeFit);
  std::atomic<bool> done{false};
  int modeOnReturn = -1;
  std::thread other([&] {
    ChangeWindowMode(kFullScreen);
    modeOnReturn = GetWindowMode();
    done = true;
  });
  while (!done) {
    PumpMessages();
    std::this_thread::yield();
  }
  other.join();
  EXPECT_EQ(modeOnReturn, kFullScreen);
}

TEST_F(Display, MarginBandsCoverTheBarsOfTheDisplay) {
  StartUp(kBufferingGDI, kEnlargeCentred);
  Layer* root = GetRootLayerInternal();

  // Windowed: the display is the frame, no band.
  EXPECT_EQ(EndDrawFrameBuffer(), 1);
  EXPECT_TRUE(MarginDraws().empty());

  SwitchTo(kFullScreen, kEnlargeCentred);
  EXPECT_EQ(EndDrawFrameBuffer(), 1);
  std::vector<FixtureDrawCall> draws = MarginDraws();
  const int32_t centred[4][4] = {
      {-560, -240, 1920, 240}, {-560, 600, 1920, 240}, {-560, -240, 560, 1080}, {800, -240, 560, 1080}};
  ASSERT_EQ(draws.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(draws[i].destination, root);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(draws[i].values[k], centred[i][k]);
    EXPECT_EQ(draws[i].values[4], 0);
    EXPECT_EQ(draws[i].values[6], 32);
    EXPECT_EQ(draws[i].values[7], 32);
  }

  // Fit: bars left and right only, in frame units (1.8 display pixels each),
  // rounded outward.
  SwitchTo(kFullScreen, kEnlargeFit);
  EXPECT_EQ(EndDrawFrameBuffer(), 1);
  draws = MarginDraws();
  ASSERT_EQ(draws.size(), 2u);
  const int32_t fit[2][4] = {{-134, 0, 134, 600}, {800, 0, 134, 600}};
  for (size_t i = 0; i < 2; ++i) {
    for (int k = 0; k < 4; ++k) EXPECT_EQ(draws[i].values[k], fit[i][k]) << i << "," << k;
  }

  // Fill: the frame covers the display, nothing to draw.
  SwitchTo(kFullScreen, kEnlargeFill);
  EXPECT_EQ(EndDrawFrameBuffer(), 1);
  EXPECT_TRUE(MarginDraws().empty());
}

TEST_F(Display, NoBandOnADisplayOfTheFramesSize) {
  WinportTestSetDesktop(800, 600, 32);
  StartUp(kBufferingGDI, kEnlargeCentred);
  SwitchTo(kFullScreen, kEnlargeCentred);
  EXPECT_EQ(EndDrawFrameBuffer(), 1);
  EXPECT_TRUE(MarginDraws().empty());
  EXPECT_EQ(LastMade->endDraws, 1);
}

TEST_F(Display, ClientPointsMapToFramePoints) {
  StartUp(kBufferingGDI, kEnlargeFit);
  SwitchTo(kFullScreen, kEnlargeFit);
  struct Case {
    int x, y, frameX, frameY;
  };
  const Case cases[] = {
      {0, 0, -133, 0}, {960, 540, 400, 300}, {1680, 1080, 800, 600}, {240, 0, 0, 0}, {100, 1079, -77, 599}};
  for (const Case& c : cases) {
    const uint64_t position = GetPosFrameBuffer(c.x, c.y);
    EXPECT_EQ(FrameX(position), c.frameX) << c.x;
    EXPECT_EQ(FrameY(position), c.frameY) << c.y;
  }
}

TEST_F(Display, CursorRoundTripsBetweenFrameAndClient) {
  StartUp(kBufferingGDI, kEnlargeFit);
  for (unsigned windowMode : {kWindowed, kFullScreen}) {
    for (unsigned enlarge : {kEnlargeCentred, kEnlargeFit, kEnlargeFill}) {
      SwitchTo(windowMode, enlarge);
      // Points that stay on the display in every mode (fill crops 75 frame
      // rows above and below).
      for (POINT frame : {POINT{400, 300}, POINT{120, 100}, POINT{795, 500}, POINT{15, 480}}) {
        SCOPED_TRACE(::testing::Message() << windowMode << "/" << enlarge << " (" << frame.x << ", "
                                          << frame.y << ")");
        ASSERT_TRUE(MoveMouseCursor(frame.x, frame.y));
        POINT client = WinportTestGetCursorState().position;
        ScreenToClient(window_, &client);
        const uint64_t position = GetPosFrameBuffer(client.x, client.y);
        EXPECT_EQ(FrameX(position), frame.x);
        EXPECT_EQ(FrameY(position), frame.y);
      }
    }
  }
}

TEST_F(Display, CursorIsConfinedToAFrameRectangle) {
  StartUp(kBufferingGDI, kEnlargeFit);
  SwitchTo(kFullScreen, kEnlargeFit);
  ASSERT_TRUE(ClipMouseCursor(100, 50, 200, 100));
  WinportTestCursorState cursor = WinportTestGetCursorState();
  EXPECT_TRUE(cursor.clipped);
  // (180 + 240, 90, 540 + 240, 270) on the display, which is the screen here.
  EXPECT_TRUE(SameRect(cursor.clip, RECT{420, 90, 780, 270}));
  ASSERT_TRUE(UnclipMouseCursor());
  EXPECT_FALSE(WinportTestGetCursorState().clipped);
}

TEST_F(Display, CursorClipOfPartPixelsIsTruncatedEdgeByEdge) {
  StartUp(kBufferingGDI, kEnlargeFit);
  SwitchTo(kFullScreen, kEnlargeFit);  // (240, 0, 1680, 1080): 1.8 per frame pixel
  struct Case {
    int x, y, width, height;
    RECT clip;
  } cases[] = {
      // left 1440 * 101 / 800 = 181.8, top 1080 * 51 / 600 = 91.8,
      // right 1440 * 304 / 800 = 547.2, bottom 1080 * 150 / 600 = 270;
      // each truncated, then moved by the mapped origin (240, 0).
      {101, 51, 203, 99, {421, 91, 787, 270}},
      // The right edge is scaled from x + width: 1440 * 3 / 800 = 5.4 gives
      // 5; the scaled left (1.8) plus the scaled width (3.6) would give 4.
      {1, 1, 2, 2, {241, 1, 245, 5}},
      // Left of the frame: -12.6 goes toward zero.
      {-7, 0, 7, 1, {228, 0, 240, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y << " " << c.width << "x" << c.height);
    ASSERT_TRUE(ClipMouseCursor(c.x, c.y, c.width, c.height));
    EXPECT_TRUE(SameRect(WinportTestGetCursorState().clip, c.clip));
  }
  UnclipMouseCursor();
}

TEST_F(Display, HiddenCursorIsHiddenOnce) {
  StartUp();
  EXPECT_TRUE(HideMouseCursor());
  EXPECT_EQ(PumpMessages(), 1);
  EXPECT_EQ(WinportTestGetCursorState().showCounter, -1);
  EXPECT_TRUE(HideMouseCursor());
  EXPECT_EQ(PumpMessages(), 1);
  EXPECT_EQ(WinportTestGetCursorState().showCounter, -1) << "already hidden: no second hide";
  EXPECT_TRUE(ShowMouseCursor());
  EXPECT_EQ(PumpMessages(), 1);
  EXPECT_EQ(WinportTestGetCursorState().showCounter, 0);
}

}  // namespace
