// The GDI (buffering mode 1) and DirectDraw (buffering mode 2) frame
// buffers, chosen through the display exports, on the headless desktop: the
// frame as the window shows it (captured frames), windowed and full screen,
// the background paints, lost DirectDraw surfaces with their reports and
// recovery, bounded retries, and changing the buffering mode at run time.
// The frame is a sprite of the built-in layer drawn onto the screen layer,
// as a script module's frame is.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <testsupport/ClientWindow.h>
#include <winport/test_ddraw.h>
#include <winport_test.h>

#include <velmoria/DebugInfo.h>
#include <velmoria/Display.h>
#include <velmoria/Layers.h>
#include <velmoria/Scripter.h>
#include <velmoria/Services.h>

#include "PluginFolder.h"
#include "RecordedReports.h"
#include "ScriptFixture.h"
#include "TestWindow.h"
#include "display/DisplayState.h"
#include "display/FrameBufferDirectX.h"
#include "display/FrameBufferGDI.h"

namespace {

using displaytest::RecordReport;
using displaytest::Report;
using displaytest::Reports;

constexpr const char16_t* kDirectXSource = u"Velmoria.Velmoria.FrameBufferDirectX";
constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr uint32_t kDarkGrey = 0x00404040u;  // GDI's stock brush, alpha 0 as GDI writes it

int DisplayChanges = 0;

LRESULT CALLBACK SoftwareTestProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DISPLAYCHANGE) ++DisplayChanges;
  return TestWindowProc(window, message, wParam, lParam);
}

// The test frame: four coloured quarters, a yellow mark in the middle and
// a white top-left and grey bottom-right pixel.
uint32_t FramePixel(int x, int y) {
  if (x == 0 && y == 0) return 0xFFFFFFFFu;
  if (x == kWidth - 1 && y == kHeight - 1) return 0xFF808080u;
  if (x >= 395 && x < 405 && y >= 295 && y < 305) return 0xFFFFFF00u;
  if (y < 300) return x < 400 ? 0xFFC00000u : 0xFF00C000u;
  return x < 400 ? 0xFF0000C0u : 0xFF102030u;
}

struct Fill {
  RECT rect;
  uint32_t color;
};
const Fill kFrameFills[] = {
    {{0, 0, 800, 600}, 0xFF102030u}, {{0, 0, 400, 300}, 0xFFC00000u},   {{400, 0, 800, 300}, 0xFF00C000u},
    {{0, 300, 400, 600}, 0xFF0000C0u}, {{395, 295, 405, 305}, 0xFFFFFF00u}, {{0, 0, 1, 1}, 0xFFFFFFFFu},
    {{799, 599, 800, 600}, 0xFF808080u},
};

uint32_t At(const WinportTestFrame& frame, int x, int y) {
  return frame.pixels[size_t(y) * size_t(frame.width) + size_t(x)];
}

// The first pixel where the frame differs from `expected`, or success.
::testing::AssertionResult FrameMatches(const WinportTestFrame& frame, int width, int height,
                                        const std::function<uint32_t(int, int)>& expected) {
  if (frame.width != width || frame.height != height) {
    return ::testing::AssertionFailure() << "frame of " << frame.width << "x" << frame.height;
  }
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (At(frame, x, y) != expected(x, y)) {
        return ::testing::AssertionFailure() << "at (" << x << ", " << y << "): " << std::hex << At(frame, x, y)
                                             << " instead of " << expected(x, y);
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// The 800x600 frame fitted into 1920x1080 (mapped rectangle (240, 0, 1680,
// 1080)) by the nearest pixel, over bars of `bar`.
std::function<uint32_t(int, int)> FittedFrame(uint32_t bar) {
  return [bar](int x, int y) {
    if (x < 240 || x >= 1680) return bar;
    return FramePixel((x - 240) * kWidth / 1440, y * kHeight / 1080);
  };
}

class SoftwareDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    WinportTestReset();
    WinportTestDDrawReset();
    Reports.clear();
    DisplayChanges = 0;
    previousCatcher_ = SetErrorCatcher(&RecordReport);
    NewWindow();
    SetFrameBufferFactory(nullptr);
    ASSERT_EQ(SetLayerModule(u""), 0) << "layers of the built-in module";
  }

  void TearDown() override {
    if (sprite_ != nullptr) DestroyLayer(sprite_);
    TerminateDesplay();
    SetErrorCatcher(previousCatcher_);
    EXPECT_EQ(WinportTestDDrawLiveObjects(), 0) << "the DirectDraw objects go with the frame buffer";
    WinportTestDDrawReset();
    WinportTestReset();
  }

  void NewWindow() {
    testsupport::RegisterWindowClass(u"VelmoriaSoftwareDisplayTest", &SoftwareTestProc);
    window_ = testsupport::CreateClientWindow(u"VelmoriaSoftwareDisplayTest", u"software display test",
                                              WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_VISIBLE, 0, 0, kWidth,
                                              kHeight);
    ASSERT_NE(window_, nullptr);
  }

  // Start-up as the executable does it, in the given buffering mode.
  void StartUp(int buffering, unsigned enlarge = kEnlargeFit) {
    ASSERT_EQ(InitializeDesplay(window_, buffering), 1);
    SetEnlargeMode(enlarge);
    SetWindowMode(kWindowed);
    ASSERT_EQ(CreateFrameBuffer(), 1);
    ASSERT_EQ(GetBufferingMode(), buffering);
    MakeSprite();
  }

  void MakeSprite() {
    if (sprite_ != nullptr) return;
    sprite_ = CreateLayer(nullptr, 0, 0, kWidth, kHeight);
    ASSERT_NE(sprite_, nullptr);
    for (const Fill& fill : kFrameFills) ASSERT_EQ(FillRectLayer(sprite_, &fill.rect, fill.color), 1);
  }

  // One frame as the frame loop makes it; UpdateFrameBuffer's result.
  int Frame() {
    ScopedRecursiveLock guard(GetRootLayerLock());
    EXPECT_EQ(BeginDrawFrameBuffer(), 1);
    DrawLayer(GetRootLayerInternal(), sprite_);
    EXPECT_EQ(EndDrawFrameBuffer(), 1);
    return UpdateFrameBuffer();
  }

  static WinportTestFrame Shown() {
    WinportTestFrame frame{};
    EXPECT_TRUE(WinportTestGetLastFrame(&frame));
    return frame;
  }

  // Paints the window's pixels white, as if something else had drawn there.
  void Scribble() {
    HDC dc = GetDC(window_);
    RECT client{};
    GetClientRect(window_, &client);
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ReleaseDC(window_, dc);
  }

  // The DirectDraw back end's reports begin with these texts, in this order
  // (each ends with the last error's message).
  static ::testing::AssertionResult ReportsBegin(const std::vector<std::u16string>& beginnings) {
    const std::vector<std::u16string> texts = DirectXReports();
    if (texts.size() != beginnings.size()) {
      return ::testing::AssertionFailure() << texts.size() << " reports instead of " << beginnings.size();
    }
    for (size_t i = 0; i < texts.size(); ++i) {
      if (texts[i].rfind(beginnings[i], 0) != 0) return ::testing::AssertionFailure() << "report " << i << " differs";
    }
    return ::testing::AssertionSuccess();
  }

  static std::vector<std::u16string> DirectXReports() {
    std::vector<std::u16string> texts;
    for (const Report& report : Reports)
      if (report.source == kDirectXSource) texts.push_back(report.text);
    return texts;
  }

  // Runs `call` on another thread and waits for it with a bound that only
  // a hang reaches; on a hang the injected failures are cleared so that the
  // call can end, and the test fails.
  static bool FinishesWithin30s(const std::function<void()>& call) {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::thread worker([&] {
      call();
      std::lock_guard<std::mutex> lock(mutex);
      finished = true;
      done.notify_one();
    });
    bool inTime;
    {
      std::unique_lock<std::mutex> lock(mutex);
      inTime = done.wait_for(lock, std::chrono::seconds(30), [&] { return finished; });
    }
    if (!inTime) WinportTestDDrawReset();
    worker.join();
    return inTime;
  }

  ErrorCatcher previousCatcher_ = nullptr;
  HWND window_ = nullptr;
  Layer* sprite_ = nullptr;
};

// ---------------------------------------------------------------------------
// Presenting, both back ends

struct ModeCase {
  const char* name;
  int buffering;
  uint32_t bar;  // the bars in full screen
};
const ModeCase kModes[] = {
    {"GDI", kBufferingGDI, kDarkGrey},
    {"DirectDraw", kBufferingDirectDraw, 0x00000000u},
};

TEST_F(SoftwareDisplay, FrameIsShownOneToOneInAWindowAndFittedInFullScreen) {
  for (const ModeCase& mode : kModes) {
    SCOPED_TRACE(mode.name);
    StartUp(mode.buffering);
    FrameBuffer* frameBuffer = GetActiveFrameBufferInternal();
    ASSERT_NE(frameBuffer, nullptr);
    EXPECT_EQ(frameBuffer->bufferingMode, mode.buffering);
    Layer* root = GetRootLayerInternal();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetWidth(root), kWidth) << "a screen layer of the frame's size";
    const WinportTestWindowState placed = WinportTestGetWindowState(window_);
    EXPECT_EQ(placed.clientRect.right - placed.clientRect.left, kWidth);
    EXPECT_EQ(placed.windowRect.left, (1920 - (placed.windowRect.right - placed.windowRect.left)) / 2);

    const uint64_t before = WinportTestPresentCount();
    ASSERT_EQ(Frame(), 1);
    EXPECT_EQ(WinportTestPresentCount(), before + 1) << "one frame shown per present";
    WinportTestFrame frame = Shown();
    EXPECT_EQ(frame.hwnd, window_);
    EXPECT_TRUE(FrameMatches(frame, kWidth, kHeight, FramePixel));

    EXPECT_EQ(ChangeWindowMode(kFullScreen), 1);
    ASSERT_EQ(GetWindowMode(), kFullScreen);
    RECT mapped{};
    GetMappedFrameRect(&mapped);
    EXPECT_TRUE(SameRect(mapped, RECT{240, 0, 1680, 1080}));
    EXPECT_NE(WinportTestGetWindowState(window_).style & WS_POPUP, 0u);
    ASSERT_EQ(Frame(), 1);
    EXPECT_TRUE(FrameMatches(Shown(), 1920, 1080, FittedFrame(mode.bar)));

    EXPECT_EQ(ChangeWindowMode(kWindowed), 1);
    ASSERT_EQ(GetWindowMode(), kWindowed);
    ASSERT_EQ(Frame(), 1);
    EXPECT_TRUE(FrameMatches(Shown(), kWidth, kHeight, FramePixel)) << "back in the window";
    EXPECT_EQ(PumpMessages(), 0) << "no present asked for a recovery";
    EXPECT_TRUE(Reports.empty());

    DestroyLayer(sprite_);
    sprite_ = nullptr;
    ASSERT_EQ(ReleaseFrameBuffer(), 1);
  }
}

TEST_F(SoftwareDisplay, FullScreenFollowsTheEnlargeMode) {
  struct Enlarge {
    const char* name;
    unsigned mode;
    RECT mapped;
  } enlarges[] = {
      {"fill", kEnlargeFill, {0, -180, 1920, 1260}},
      {"centred", kEnlargeCentred, {560, 240, 1360, 840}},
      {"fit", kEnlargeFit, {240, 0, 1680, 1080}},
      // Past the background paints of the switch: the bars of the smaller
      // picture must not keep what the larger one left there.
      {"centred again", kEnlargeCentred, {560, 240, 1360, 840}},
  };
  for (const ModeCase& mode : kModes) {
    StartUp(mode.buffering);
    EXPECT_EQ(ChangeWindowMode(kFullScreen), 1);
    for (const Enlarge& enlarge : enlarges) {
      SCOPED_TRACE(testing::Message() << mode.name << ", " << enlarge.name);
      SetEnlargeMode(enlarge.mode);
      UpdateFrameBuffer();  // asks the window thread for the change
      PumpMessages();
      RECT mapped{};
      GetMappedFrameRect(&mapped);
      ASSERT_TRUE(SameRect(mapped, enlarge.mapped));
      ASSERT_EQ(Frame(), 1);
      const RECT m = enlarge.mapped;
      const uint32_t bar = mode.bar;
      // A display pixel inside the mapped rectangle shows the frame pixel
      // it falls on (nearest pixel); outside it is a bar.
      EXPECT_TRUE(FrameMatches(Shown(), 1920, 1080, [m, bar](int x, int y) {
        if (x < m.left || x >= m.right || y < m.top || y >= m.bottom) return bar;
        return FramePixel((x - m.left) * kWidth / (m.right - m.left), (y - m.top) * kHeight / (m.bottom - m.top));
      }));
    }
    DestroyLayer(sprite_);
    sprite_ = nullptr;
    ASSERT_EQ(ReleaseFrameBuffer(), 1);
    NewWindow();
  }
}

TEST_F(SoftwareDisplay, GdiPresentOfAScreenLayerWithoutAContextFailsAndAsksForRecovery) {
  // The screen layer of a layer module that gives no device context: the
  // frame cannot be read, and the failed present is handed to the window
  // thread instead of passing for a shown frame.
  PluginFolder plugins{{"TestLayer"}};
  ASSERT_EQ(SetLayerModule(u"TestLayer"), 0);
  ASSERT_EQ(InitializeDesplay(window_, kBufferingGDI), 1);
  ASSERT_EQ(CreateFrameBuffer(), 1);
  const uint64_t before = WinportTestPresentCount();
  EXPECT_EQ(UpdateFrameBuffer(), 0);
  EXPECT_EQ(WinportTestPresentCount(), before) << "nothing was shown";
  EXPECT_EQ(PumpMessages(), 1);
  ASSERT_EQ(ReleaseFrameBuffer(), 1);
}

TEST_F(SoftwareDisplay, GdiPaintsTheBackgroundAtTheFirstTwoPresentsInFullScreen) {
  StartUp(kBufferingGDI);
  EXPECT_EQ(ChangeWindowMode(kFullScreen), 1);
  // Something else draws over the whole display before each present: the
  // first two presents after the switch paint the bars dark grey again,
  // the third leaves them alone. The same after the next switch.
  for (int entry = 0; entry < 2; ++entry) {
    for (int present = 1; present <= 3; ++present) {
      SCOPED_TRACE(testing::Message() << "entry " << entry << ", present " << present);
      Scribble();
      ASSERT_EQ(Frame(), 1);
      const WinportTestFrame frame = Shown();
      const uint32_t bar = present <= 2 ? kDarkGrey : 0x00FFFFFFu;
      EXPECT_EQ(At(frame, 0, 0), bar);
      EXPECT_EQ(At(frame, 1919, 1079), bar);
      EXPECT_EQ(At(frame, 240, 0), FramePixel(0, 0)) << "the frame is drawn every time";
    }
    EXPECT_EQ(ChangeWindowMode(kWindowed), 1);
    EXPECT_EQ(ChangeWindowMode(kFullScreen), 1);
  }
  EXPECT_EQ(NotifyFrameBuffer(), 0) << "the GDI back end has nothing to wait for";
}

TEST_F(SoftwareDisplay, DirectDrawPaintsTheBackgroundBlackOnceAfterEnteringFullScreen) {
  StartUp(kBufferingDirectDraw);
  EXPECT_EQ(ChangeWindowMode(kFullScreen), 1);
  for (int present = 1; present <= 2; ++present) {
    Scribble();
    ASSERT_EQ(Frame(), 1);
    EXPECT_EQ(At(Shown(), 0, 0), present == 1 ? 0u : 0x00FFFFFFu) << "present " << present;
  }
}

// ---------------------------------------------------------------------------
// Display settings (GDI)

TEST_F(SoftwareDisplay, GdiFullScreenKeepsTheDesktopModeAndChangesNothingWithoutAMatch) {
  struct Case {
    const char* what;
    bool desktopInList;
    int displayChanges;
  } cases[] = {
      {"the desktop's mode is listed: set it again for full screen", true, 1},
      {"no mode matches the desktop: the display is left alone", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh display and desktop for each case.
    TerminateDesplay();
    WinportTestReset();
    NewWindow();
    if (!c.desktopInList) {
      // The listed modes are 16-bit or smaller than the 32-bit desktop.
      WinportTestSetDisplayModes({{1024, 768, 32}});
      WinportTestSetDesktop(1920, 1080, 16);
    }
    StartUp(kBufferingGDI);
    DisplayChanges = 0;
    EXPECT_EQ(ChangeWindowMode(kFullScreen), 1);
    PumpMessages();
    EXPECT_EQ(DisplayChanges, c.displayChanges);
    const WinportTestDisplayMode current = WinportTestCurrentDisplayMode();
    EXPECT_EQ(current.width, 1920);
    EXPECT_EQ(current.height, 1080);
    if (!c.desktopInList) {
      const WinportTestWindowState placed = WinportTestGetWindowState(window_);
      EXPECT_TRUE(SameRect(placed.windowRect, RECT{0, 0, kWidth, kHeight})) << "at (0, 0) with the frame's size";
    }
    DisplayChanges = 0;
    EXPECT_EQ(ChangeWindowMode(kWindowed), 1);
    PumpMessages();
    EXPECT_EQ(DisplayChanges, 1) << "back to the registry's mode";
  }
}

// ---------------------------------------------------------------------------
// DirectDraw: clipping, lost surfaces, bounded retries, failures

TEST_F(SoftwareDisplay, DirectDrawWindowPartlyOffTheScreenKeepsTheVisiblePartInPlace) {
  StartUp(kBufferingDirectDraw);
  // The client area from x = -100 to 700 and from y = 478 to 1078: past the
  // left edge, and past the full-screen work area (1080 less a caption) at
  // the bottom while still on the screen.
  RECT outer{0, 0, kWidth, kHeight};
  AdjustWindowRectEx(&outer, kWindowedStyle, FALSE, 0);
  ASSERT_TRUE(SetWindowPos(window_, nullptr, -100 + outer.left, 478 + outer.top, 0, 0,
                           SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE));
  POINT origin{0, 0};
  ClientToScreen(window_, &origin);
  ASSERT_EQ(origin.x, -100);
  ASSERT_EQ(origin.y, 478);
  ASSERT_LT(GetSystemMetrics(SM_CYFULLSCREEN), 1078);

  Scribble();
  ASSERT_EQ(Frame(), 1);
  // The hidden 100 columns stay as they were; every visible pixel shows the
  // frame's own pixel, down to the last row.
  EXPECT_TRUE(FrameMatches(Shown(), kWidth, kHeight,
                           [](int x, int y) { return x < 100 ? 0x00FFFFFFu : FramePixel(x, y); }));
}

TEST_F(SoftwareDisplay, LostSurfacesAreReportedOncePerSeriesAndRestored) {
  StartUp(kBufferingDirectDraw);
  ASSERT_EQ(Frame(), 1);
  const std::u16string lost = u"プライマリサーフェースロスト hr=887601c2 ";
  const std::u16string primaryRestored = u"プライマリサーフェースレストア hr=00000000 ";
  const std::u16string backRestored = u"バックサーフェースレストア hr=00000000 ";

  // Another program took the display: the present restores both surfaces
  // on the spot and does not fail.
  WinportTestDDrawLoseSurfaces();
  EXPECT_EQ(Frame(), 1);
  EXPECT_TRUE(ReportsBegin({lost, primaryRestored, backRestored}));
  EXPECT_EQ(PumpMessages(), 0);
  ASSERT_EQ(Frame(), 1);
  EXPECT_TRUE(FrameMatches(Shown(), kWidth, kHeight, FramePixel)) << "the next frame is shown";

  // A restore that fails fails the present, so that a recovery is posted;
  // the loss is not reported again until both surfaces were restored.
  Reports.clear();
  WinportTestDDrawLoseSurfaces();
  WinportTestDDrawFail("Restore", DDERR_GENERIC, 1);
  EXPECT_EQ(Frame(), 0);
  EXPECT_TRUE(ReportsBegin({lost}));
  EXPECT_EQ(PumpMessages(), 1) << "WM_USER posted and handled";
  WinportTestDDrawFail("Restore", DDERR_GENERIC, 1, 1);  // the primary works, the back surface not
  EXPECT_EQ(Frame(), 0);
  EXPECT_TRUE(ReportsBegin({lost, primaryRestored}));
  EXPECT_EQ(PumpMessages(), 1);
  EXPECT_EQ(Frame(), 1);
  EXPECT_TRUE(ReportsBegin({lost, primaryRestored, primaryRestored, backRestored}));
  EXPECT_EQ(FrameBufferDirectX::surfaceLostCount, 0u);
  ASSERT_EQ(Frame(), 1);
  EXPECT_TRUE(FrameMatches(Shown(), kWidth, kHeight, FramePixel));
}

TEST_F(SoftwareDisplay, FailedBlitsFailThePresentAndStillDrawingIsRetriedWithinABound) {
  StartUp(kBufferingDirectDraw);
  struct Case {
    const char* what;
    HRESULT hr;
    int count;  // < 0: for ever
    int result;
    int blits;
  } cases[] = {
      {"still drawing for a while: waited out", DDERR_WASSTILLDRAWING, 5, 1, 6},
      {"still drawing for ever: given up", DDERR_WASSTILLDRAWING, -1, 0, FrameBufferDirectX::kStillDrawingRetries},
      {"a blit that fails", DDERR_GENERIC, 1, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WinportTestDDrawReset();
    WinportTestDDrawFail("Blt", c.hr, c.count);
    int result = -1;
    ASSERT_TRUE(FinishesWithin30s([&] { result = Frame(); })) << "the retries under the root-layer lock never end";
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(WinportTestDDrawCalls("Blt"), c.blits);
    EXPECT_EQ(PumpMessages(), c.result == 0 ? 1 : 0) << "a failed present asks for a recovery";
  }
  WinportTestDDrawReset();
  ASSERT_EQ(Frame(), 1);
  EXPECT_TRUE(FrameMatches(Shown(), kWidth, kHeight, FramePixel));
}

TEST_F(SoftwareDisplay, AVerticalBlankThatNeverComesIsGivenUp) {
  StartUp(kBufferingDirectDraw);
  WinportTestSetVirtualClock(true, 1000);
  WinportTestDDrawReset();
  EXPECT_EQ(NotifyFrameBuffer(), 1);
  EXPECT_EQ(timeGetTime(), 1016u) << "waits for the next blank";

  WinportTestDDrawFail("WaitForVerticalBlank", DDERR_GENERIC, -1);
  int result = -1;
  ASSERT_TRUE(FinishesWithin30s([&] { result = NotifyFrameBuffer(); })) << "the window thread is blocked for good";
  EXPECT_EQ(result, 1);
  EXPECT_EQ(WinportTestDDrawCalls("WaitForVerticalBlank"), 1 + FrameBufferDirectX::kVerticalBlankRetries);
}

TEST_F(SoftwareDisplay, DirectDrawFailuresAreReportedWithTheirCodes) {
  struct Case {
    const char* method;
    int skip;
    std::u16string report;
  } cases[] = {
      {"DirectDrawCreateEx", 0, u"DirectDrawCreateEx hr=80004005"},
      {"SetCooperativeLevel", 0, u"協調レベル設定失敗 hr=80004005 "},
      {"CreateSurface", 0, u"プライマリサーフェース作成失敗 hr=80004005"},
      {"CreateSurface", 1, u"バックバッファ作成失敗 hr=80004005"},
      {"CreateClipper", 0, u"CreateClipper hr=80004005"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.method << ", after " << c.skip);
    Reports.clear();
    WinportTestDDrawReset();
    WinportTestDDrawFail(c.method, DDERR_GENERIC, 1, c.skip);
    ASSERT_EQ(InitializeDesplay(window_, kBufferingDirectDraw), 1);
    EXPECT_EQ(CreateFrameBuffer(), 0) << "a failed Create makes no frame buffer";
    EXPECT_EQ(GetActiveFrameBufferInternal(), nullptr);
    const std::vector<std::u16string> texts = DirectXReports();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].rfind(c.report, 0), 0u);
    ASSERT_EQ(Reports.size(), 2u);
    EXPECT_EQ(Reports[1].text, u"スクリーンレイヤーを作成できません (buffering mode 2)");
    EXPECT_EQ(WinportTestDDrawLiveObjects(), 0) << "nothing made is kept";
  }
}

TEST_F(SoftwareDisplay, AMissingSurfaceFailsThePresentAndIsMadeAgainByTheRecovery) {
  StartUp(kBufferingDirectDraw);
  // Entering full screen cannot make the back surface: the switch goes back
  // to the window, whose surfaces are made again.
  WinportTestDDrawFail("CreateSurface", DDERR_OUTOFMEMORY, 1, 1);
  EXPECT_EQ(ChangeWindowMode(kFullScreen), 1);
  EXPECT_EQ(GetWindowMode(), kWindowed);
  ASSERT_EQ(Frame(), 1);
  EXPECT_TRUE(FrameMatches(Shown(), kWidth, kHeight, FramePixel));

  // Surfaces that cannot be made at all (not for the new mode, not for the
  // old one, not by the hand-over's own retry) leave the frame buffer
  // without them: presents fail and post the recovery, which makes them
  // once they can be made.
  Reports.clear();
  WinportTestDDrawFail("CreateSurface", DDERR_OUTOFMEMORY, 3, 1);
  EXPECT_EQ(ChangeWindowMode(kFullScreen), 1);
  auto* frameBuffer = static_cast<FrameBufferDirectX*>(GetActiveFrameBufferInternal());
  ASSERT_EQ(frameBuffer->backSurface, nullptr);
  EXPECT_EQ(Frame(), 0);
  EXPECT_EQ(PumpMessages(), 1);
  EXPECT_NE(frameBuffer->backSurface, nullptr);
  ASSERT_EQ(Frame(), 1);
  EXPECT_TRUE(FrameMatches(Shown(), kWidth, kHeight, FramePixel));
}

// ---------------------------------------------------------------------------
// The frame loop of the test script module

TEST_F(SoftwareDisplay, TheScriptModulesFramesArePresentedFromTheScripterThread) {
  HMODULE script = LoadLibraryW(u"./plugin/ScriptFixture.dll");
  ASSERT_NE(script, nullptr);
  auto configure = EntryPointCast<FixtureConfigureProc>(GetProcAddress(script, "FixtureConfigure"));
  auto waitTerminated = EntryPointCast<FixtureWaitTerminatedProc>(GetProcAddress(script, "FixtureWaitTerminated"));
  auto updates = EntryPointCast<FixtureCountProc>(GetProcAddress(script, "FixtureUpdateCount"));
  ASSERT_TRUE(configure && waitTerminated && updates);
  ASSERT_EQ(SetScripterModule(u"ScriptFixture.dll"), 0);
  ASSERT_EQ(SetSoundModule(u"SoundFixture.dll"), 0);
  WinportTestSetVirtualClock(true, 1000);

  struct Case {
    const char* what;
    int buffering;
    unsigned windowMode;
    std::function<uint32_t(int, int)> expected;
    int width, height;
  } cases[] = {
      {"GDI in a window", kBufferingGDI, kWindowed, FramePixel, kWidth, kHeight},
      {"GDI in full screen", kBufferingGDI, kFullScreen, FittedFrame(kDarkGrey), 1920, 1080},
      {"DirectDraw in a window", kBufferingDirectDraw, kWindowed, FramePixel, kWidth, kHeight},
      {"DirectDraw in full screen", kBufferingDirectDraw, kFullScreen, FittedFrame(0), 1920, 1080},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(InitializeDesplay(window_, c.buffering), 1);
    SetEnlargeMode(kEnlargeFit);
    SetWindowMode(c.windowMode);
    // The frame buffer is made first, so that the screen layer holds the
    // frame before the script runs (the test script draws nothing itself).
    ASSERT_EQ(CreateFrameBuffer(), 1);
    MakeSprite();
    {
      ScopedRecursiveLock guard(GetRootLayerLock());
      DrawLayer(GetRootLayerInternal(), sprite_);
    }
    const ScriptFixtureConfig config = {1, 3, 0, 0};  // three frames, then the end
    configure(&config);
    const uint64_t before = WinportTestPresentCount();
    ASSERT_EQ(InitializeScripter(0), 1);
    ASSERT_EQ(waitTerminated(30000), 1) << "the script module's frames never ended";
    TerminateScripter();
    EXPECT_EQ(updates(), 3);
    EXPECT_GE(WinportTestPresentCount(), before + 3) << "every frame was presented";
    const WinportTestFrame frame = Shown();
    EXPECT_EQ(frame.hwnd, window_);
    EXPECT_TRUE(FrameMatches(frame, c.width, c.height, c.expected));
    PumpMessages();
    EXPECT_EQ(GetActiveFrameBufferInternal(), nullptr) << "gone with the scripter";
    NewWindow();  // the frame takes the size of the window's client area
  }
  EXPECT_TRUE(Reports.empty());
  FreeLibrary(script);
}

// ---------------------------------------------------------------------------
// Changing the buffering mode at run time

TEST_F(SoftwareDisplay, BufferingModeChangesByMakingTheFrameBufferAgain) {
  StartUp(kBufferingGDI);
  ASSERT_EQ(Frame(), 1);
  for (int buffering : {kBufferingDirectDraw, kBufferingGDI, kBufferingDirectDraw}) {
    SCOPED_TRACE(buffering);
    ASSERT_EQ(ReleaseFrameBuffer(), 1);
    SetBufferingMode(static_cast<unsigned>(buffering));
    ASSERT_EQ(CreateFrameBuffer(), 1);
    EXPECT_EQ(GetBufferingMode(), buffering);
    EXPECT_EQ(GetActiveFrameBufferInternal()->bufferingMode, buffering);
    Scribble();
    ASSERT_EQ(Frame(), 1);
    EXPECT_TRUE(FrameMatches(Shown(), kWidth, kHeight, FramePixel));
    EXPECT_EQ(ChangeWindowMode(kFullScreen), 1);
    ASSERT_EQ(Frame(), 1);
    EXPECT_EQ(At(Shown(), 960, 540), FramePixel(400, 300));
    EXPECT_EQ(ChangeWindowMode(kWindowed), 1);
  }
  EXPECT_TRUE(Reports.empty());
}

}  // namespace
