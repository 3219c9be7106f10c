// The Direct3D frame buffer on the platform's CPU device, headless: start-up,
// window-mode switches, device loss and failing resets, device kinds, and
// what the layer plug-ins see of it. The layer module is a stand-in for the
// texture plug-in that holds a default-pool texture while its device lives.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <winport/test_d3d9.h>
#include <winport_test.h>

#include <velmoria/D3d9Manager.h>
#include <velmoria/DebugInfo.h>
#include <velmoria/Display.h>
#include <velmoria/Layers.h>

#include "PluginFolder.h"
#include "ScreenLayerFixture.h"
#include "TestWindow.h"
#include "display/DisplayState.h"
#include "display/FrameBufferDirect3D.h"

namespace {

constexpr const char16_t* kSource = u"Velmoria.Velmoria.FrameBufferDirect3D";

struct Report {
  std::u16string source;
  std::u16string text;
};
std::vector<Report> Reports;

int RecordReport(const WCHAR* source, const WCHAR* text) {
  Reports.push_back(Report{source, text});
  return 0;
}

// Reports of the frame buffer itself (the manager's log has no source).
std::vector<std::u16string> FrameBufferReports() {
  std::vector<std::u16string> texts;
  for (const Report& report : Reports) {
    if (report.source == kSource) texts.push_back(report.text);
  }
  return texts;
}

// The device calls and the layer commands, in the order they happened.
std::vector<std::string> Trace;

void DrainCallLog() {
  for (const std::string& line : WinportTestD3d9CallLog()) Trace.push_back(line);
  WinportTestD3d9ClearCallLog();
}

void RecordLayerEvent(const char* event) {
  DrainCallLog();
  Trace.push_back(std::string("layer ") + event);
}

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The entries so far that begin with one of the prefixes; the trace is
// emptied.
std::vector<std::string> TakeTrace(std::initializer_list<const char*> prefixes) {
  DrainCallLog();
  std::vector<std::string> kept;
  for (const std::string& entry : Trace) {
    for (const char* prefix : prefixes) {
      if (StartsWith(entry, prefix)) {
        kept.push_back(entry);
        break;
      }
    }
  }
  Trace.clear();
  return kept;
}

// Resets of the device and what the layers are told around them.
std::vector<std::string> TakeResets() { return TakeTrace({"Reset(", "layer "}); }

using Lines = std::vector<std::string>;

uint32_t Pixel(const WinportTestFrame& frame, int x, int y) {
  return frame.pixels[static_cast<size_t>(y) * static_cast<size_t>(frame.width) + static_cast<size_t>(x)];
}

// Ends the test program with a message when the calls of the window thread
// made during its life take longer than a bound that only a hang reaches
// (a reset that waits for the device would never return).
class HangWatch {
 public:
  explicit HangWatch(const char* what) : thread_([this, what] {
      std::unique_lock<std::mutex> lock(mutex_);
      if (!done_.wait_for(lock, std::chrono::seconds(30), [this] { return finished_; })) {
        std::fprintf(stderr, "hung: %s\n", what);
        std::abort();
      }
    }) {}
  ~HangWatch() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      finished_ = true;
    }
    done_.notify_one();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;
  std::thread thread_;
};

// A plug-in folder with its own copy of the stand-in texture plug-in, so
// that each frame buffer of a test meets a freshly loaded module (a plug-in
// keeps the first manager it is given, as the texture plug-in does).
class ScreenPlugin {
 public:
  ScreenPlugin() : folder_({"Prismet"}) {
    module_ = LoadLibraryExW(folder_.PathOf("Prismet").c_str(), nullptr, 0);
    auto get = reinterpret_cast<GetScreenFixtureStateProc>(
        reinterpret_cast<void*>(GetProcAddress(module_, "GetScreenFixtureState")));
    state_ = get != nullptr ? get() : nullptr;
    if (state_ != nullptr) state_->sink = &RecordLayerEvent;
  }
  ~ScreenPlugin() {
    if (state_ != nullptr) state_->sink = nullptr;
    if (module_ != nullptr) FreeLibrary(module_);
  }
  ScreenFixtureState* State() const { return state_; }

 private:
  PluginFolder folder_;
  HMODULE module_ = nullptr;
  ScreenFixtureState* state_ = nullptr;
};

class Direct3DFrameBuffer : public ::testing::Test {
 protected:
  void SetUp() override {
    WinportTestReset();  // the desktop is 1920x1080x32
    WinportTestD3d9Reset();
    Reports.clear();
    Trace.clear();
    previousCatcher_ = SetErrorCatcher(&RecordReport);
    window_ = CreateTestWindow();
    ASSERT_NE(window_, nullptr);
    plugin_ = std::make_unique<ScreenPlugin>();
    ASSERT_NE(plugin_->State(), nullptr);
    WinportTestD3d9EnableCallLog(true);
  }

  void TearDown() override {
    TerminateDesplay();
    plugin_.reset();
    SetErrorCatcher(previousCatcher_);
    WinportTestD3d9Reset();
    WinportTestReset();
  }

  // Start-up as the game does it: windowed, fit when full screen.
  void StartUp() {
    ASSERT_EQ(InitializeDesplay(window_, kBufferingDirect3D), 1);
    SetEnlargeMode(kEnlargeFit);
    SetWindowMode(kWindowed);
    ASSERT_EQ(CreateFrameBuffer(), 1);
    frameBuffer_ = static_cast<FrameBufferDirect3D*>(GetActiveFrameBufferInternal());
    ASSERT_NE(frameBuffer_, nullptr);
  }

  // One pass of the frame loop: begin, the scene, end, present; then the
  // window thread handles what the present posted. UpdateFrameBuffer's
  // result.
  int Frame(Layer* sprite = nullptr) {
    RecursiveLock* rootLock = GetRootLayerLock();
    rootLock->Enter();
    frameBuffer_->BeginDraw();
    if (sprite != nullptr) {
      Layer* root = GetRootLayerInternal();
      sprite->Draw(sprite, root, sprite->GetX(sprite), sprite->GetY(sprite), sprite->GetWidth(sprite),
                   sprite->GetHeight(sprite), 0, 0, sprite->GetWidth(sprite), sprite->GetHeight(sprite));
    }
    EndDrawFrameBuffer();
    rootLock->Leave();
    const int presented = UpdateFrameBuffer();
    PumpMessages();
    return presented;
  }

  D3DXMATRIX ScreenTransform() {
    D3DXMATRIX transform;
    frameBuffer_->Manager()->GetScreenTransform(&transform);
    return transform;
  }

  WinportTestD3d9Image BackBuffer() {
    WinportTestD3d9Image image;
    EXPECT_TRUE(WinportTestD3d9GetBackBuffer(frameBuffer_->device, &image));
    return image;
  }

  ScreenFixtureState* Plugin() { return plugin_->State(); }

  ErrorCatcher previousCatcher_ = nullptr;
  HWND window_ = nullptr;
  std::unique_ptr<ScreenPlugin> plugin_;
  FrameBufferDirect3D* frameBuffer_ = nullptr;
};

// ---------------------------------------------------------------------------
// Start-up

TEST_F(Direct3DFrameBuffer, StartsWindowedWithOneResetRightAfterTheDeviceIsMade) {
  StartUp();
  EXPECT_EQ(TakeTrace({"CreateDevice(", "Reset(", "layer "}),
            (Lines{"CreateDevice(1, 0x44)", "layer Initialize", "layer SetSurfaceType(1)", "layer Reset",
                   "Reset(800x600, 1)", "layer Restore"}));
  EXPECT_TRUE(FrameBufferReports().empty());

  // The device: a hardware one, multithreaded, with the windowed parameters.
  ASSERT_EQ(WinportTestD3d9Devices(), (std::vector<IDirect3DDevice9*>{frameBuffer_->device}));
  EXPECT_EQ(frameBuffer_->deviceType, D3DDEVTYPE_HAL);
  EXPECT_EQ(frameBuffer_->behaviorFlags, static_cast<uint32_t>(D3DCREATE_HARDWARE_VERTEXPROCESSING));
  D3DDEVICE_CREATION_PARAMETERS creation{};
  ASSERT_EQ(frameBuffer_->device->GetCreationParameters(&creation), D3D_OK);
  EXPECT_EQ(creation.BehaviorFlags, static_cast<DWORD>(D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED));
  EXPECT_EQ(creation.hFocusWindow, window_);
  EXPECT_EQ(frameBuffer_->deviceCreated, 1);
  EXPECT_EQ(frameBuffer_->displayFormat, frameBuffer_->adapterDisplayMode.Format);
  d3d9::DeviceInfo info{};
  EXPECT_TRUE(frameBuffer_->Manager()->CopyDeviceInfo(&info));
  EXPECT_GE(info.maxTextureWidth, 2048u);

  // Present parameters of both modes.
  const D3DPRESENT_PARAMETERS& windowed = frameBuffer_->windowedParams;
  const D3DPRESENT_PARAMETERS& fullScreen = frameBuffer_->fullScreenParams;
  EXPECT_EQ(frameBuffer_->currentParams, &frameBuffer_->windowedParams);
  EXPECT_EQ(windowed.Windowed, TRUE);
  EXPECT_EQ(windowed.hDeviceWindow, nullptr);
  EXPECT_EQ(fullScreen.Windowed, FALSE);
  EXPECT_EQ(fullScreen.hDeviceWindow, window_);
  EXPECT_EQ(fullScreen.BackBufferWidth, 1920u);
  EXPECT_EQ(fullScreen.BackBufferHeight, 1080u);
  for (const D3DPRESENT_PARAMETERS* params : {&windowed, &fullScreen}) {
    EXPECT_EQ(params->BackBufferFormat, frameBuffer_->adapterDisplayMode.Format);
    EXPECT_EQ(params->BackBufferCount, 1u);
    EXPECT_EQ(params->SwapEffect, D3DSWAPEFFECT_DISCARD);
    EXPECT_EQ(params->EnableAutoDepthStencil, TRUE);
    EXPECT_EQ(params->AutoDepthStencilFormat, D3DFMT_D24S8);
    EXPECT_EQ(params->Flags, static_cast<DWORD>(D3DPRESENTFLAG_LOCKABLE_BACKBUFFER));
    EXPECT_EQ(params->FullScreen_RefreshRateInHz, 0u);
    EXPECT_EQ(params->PresentationInterval, static_cast<UINT>(D3DPRESENT_INTERVAL_DEFAULT));
  }

  // The window: an 800x600 client area centred on the desktop.
  const WinportTestWindowState window = WinportTestGetWindowState(window_);
  EXPECT_EQ(window.clientRect.right - window.clientRect.left, 800);
  EXPECT_EQ(window.clientRect.bottom - window.clientRect.top, 600);
  EXPECT_EQ(window.windowRect.left, (1920 - (window.windowRect.right - window.windowRect.left)) / 2);
  EXPECT_EQ(window.windowRect.top, (1080 - (window.windowRect.bottom - window.windowRect.top)) / 2);
  EXPECT_EQ(window.style & WS_POPUP, 0u);
  const WinportTestD3d9Image backBuffer = BackBuffer();
  EXPECT_EQ(backBuffer.width, 800);
  EXPECT_EQ(backBuffer.height, 600);

  // The first frame: 1:1, moved by half a pixel, black clear, 2D states.
  ASSERT_TRUE(frameBuffer_->BeginDraw());
  const D3DXMATRIX transform = ScreenTransform();
  EXPECT_EQ(transform(0, 0), 1.0f);
  EXPECT_EQ(transform(1, 1), 1.0f);
  EXPECT_EQ(transform(3, 0), -0.5f);
  EXPECT_EQ(transform(3, 1), -0.5f);
  EXPECT_EQ(TakeTrace({"Clear(", "BeginScene", "SetRenderState(", "SetSamplerState("}),
            (Lines{"Clear(0, 1, 0xff000000, 1, 0)", "BeginScene()", "SetRenderState(7, 0)", "SetRenderState(14, 0)",
                   "SetRenderState(137, 0)", "SetSamplerState(0, 6, 2)", "SetSamplerState(0, 5, 2)",
                   "SetSamplerState(0, 7, 0)"}));
  ASSERT_TRUE(frameBuffer_->EndDraw());
  EXPECT_EQ(UpdateFrameBuffer(), 1);
}

TEST_F(Direct3DFrameBuffer, PlugInsGetTheManagerAndReachTheScreenLayerThroughIt) {
  StartUp();
  d3d9::ID3d9Manager* manager = frameBuffer_->Manager();
  EXPECT_EQ(Plugin()->manager, manager);
  EXPECT_EQ(Plugin()->initializeCalls, 1);
  Layer* screen = frameBuffer_->GetScreenLayer();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(manager->GetScreenLayer(), screen);
  EXPECT_EQ(static_cast<FrameBuffer*>(frameBuffer_)->GetScreenLayer(), screen);
  EXPECT_EQ(GetRootLayerInternal(), screen);
  EXPECT_EQ(manager->GetDevice(), frameBuffer_->device);
  EXPECT_EQ(screen->GetWidth(screen), 2048);
  EXPECT_EQ(screen->GetHeight(screen), 2048);
  EXPECT_EQ(Plugin()->liveTextures, 1) << "the screen layer holds its render target";

  // Gone with the frame buffer: the screen layer, the device and the
  // manager handed to later plug-ins.
  TerminateDesplay();
  EXPECT_TRUE(WinportTestD3d9Devices().empty());
  EXPECT_EQ(Plugin()->liveTextures, 0);
  EXPECT_EQ(GetLayerModuleManager(), nullptr);
}

// ---------------------------------------------------------------------------
// Window modes

TEST_F(Direct3DFrameBuffer, FullScreenAndBackResetTheDeviceBetweenResetAndRestore) {
  StartUp();
  Layer* sprite = CreateLayer(nullptr, 0, 0, 800, 600);
  ASSERT_NE(sprite, nullptr);
  ASSERT_EQ(FillRectLayer(sprite, nullptr, 0xFFFF0000), 1);
  TakeResets();

  EXPECT_EQ(ChangeWindowMode(kFullScreen), 1);
  EXPECT_EQ(GetWindowMode(), kFullScreen);
  // Every live layer is told: the screen layer and the sprite (and the
  // margin layer).
  EXPECT_EQ(TakeResets(), (Lines{"layer Reset", "layer Reset", "layer Reset", "Reset(1920x1080, 0)", "layer Restore",
                                 "layer Restore", "layer Restore"}));
  EXPECT_EQ(frameBuffer_->currentParams, &frameBuffer_->fullScreenParams);
  const WinportTestWindowState window = WinportTestGetWindowState(window_);
  EXPECT_NE(window.style & WS_POPUP, 0u);
  EXPECT_TRUE(window.topmost);
  EXPECT_EQ(BackBuffer().width, 1920);
  EXPECT_EQ(BackBuffer().height, 1080);

  // The next frame is scaled 1.8 times onto the display, between bars.
  ASSERT_EQ(Frame(sprite), 1);
  const D3DXMATRIX transform = ScreenTransform();
  EXPECT_FLOAT_EQ(transform(0, 0), 1.8f);
  EXPECT_FLOAT_EQ(transform(1, 1), 1.8f);
  EXPECT_EQ(transform(3, 0), 239.5f);
  EXPECT_EQ(transform(3, 1), -0.5f);
  WinportTestFrame frame;
  ASSERT_TRUE(WinportTestGetLastFrame(&frame));
  ASSERT_EQ(frame.width, 1920);
  ASSERT_EQ(frame.height, 1080);
  for (int y : {0, 540, 1079}) {
    EXPECT_EQ(Pixel(frame, 239, y) & 0xFFFFFF, 0x000000u) << y;
    EXPECT_EQ(Pixel(frame, 240, y) & 0xFFFFFF, 0xFF0000u) << y;
    EXPECT_EQ(Pixel(frame, 1679, y) & 0xFFFFFF, 0xFF0000u) << y;
    EXPECT_EQ(Pixel(frame, 1680, y) & 0xFFFFFF, 0x000000u) << y;
  }
  // The same scene gives the same frame, bit for bit.
  ASSERT_EQ(Frame(sprite), 1);
  WinportTestFrame again;
  ASSERT_TRUE(WinportTestGetLastFrame(&again));
  EXPECT_EQ(again.serial, frame.serial + 1);
  EXPECT_TRUE(again.pixels == frame.pixels);

  TakeResets();
  EXPECT_EQ(ChangeWindowMode(kWindowed), 1);
  EXPECT_EQ(TakeResets(), (Lines{"layer Reset", "layer Reset", "layer Reset", "Reset(800x600, 1)", "layer Restore",
                                 "layer Restore", "layer Restore"}));
  ASSERT_EQ(Frame(sprite), 1);
  ASSERT_TRUE(WinportTestGetLastFrame(&frame));
  EXPECT_EQ(frame.width, 800);
  EXPECT_EQ(frame.height, 600);
  EXPECT_EQ(Pixel(frame, 0, 0) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(Pixel(frame, 799, 599) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(ScreenTransform()(3, 0), -0.5f);
  EXPECT_TRUE(FrameBufferReports().empty());
  DestroyLayer(sprite);
}

// ---------------------------------------------------------------------------
// Device loss

TEST_F(Direct3DFrameBuffer, ALostDeviceIsResetOnceWhenItCanBe) {
  StartUp();
  ASSERT_EQ(Frame(), 1);
  TakeResets();

  WinportTestD3d9LoseDevice(nullptr);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(Frame(), 0) << "frame " << i;
    EXPECT_EQ(NotifyFrameBuffer(), 0) << "still lost";
  }
  EXPECT_TRUE(TakeResets().empty()) << "nothing is reset while the device is lost";

  WinportTestD3d9MakeResettable(nullptr);
  EXPECT_EQ(Frame(), 0) << "the present fails and asks the window thread";
  EXPECT_EQ(TakeResets(), (Lines{"layer Reset", "layer Reset", "Reset(800x600, 1)", "layer Restore", "layer Restore"}));
  EXPECT_EQ(Frame(), 1);
  EXPECT_EQ(NotifyFrameBuffer(), 1);
  EXPECT_TRUE(TakeResets().empty());
  EXPECT_TRUE(FrameBufferReports().empty());
  EXPECT_EQ(Plugin()->liveTextures, 1);
}

TEST_F(Direct3DFrameBuffer, AFailedResetIsReportedOnceAndTriedAgainAtTheNextNotification) {
  StartUp();
  TakeResets();
  WinportTestD3d9FailResets(2);
  WinportTestD3d9LoseDevice(nullptr);
  WinportTestD3d9MakeResettable(nullptr);

  // Each WM_USER makes one attempt, reports its failure and returns, so the
  // window thread goes on handling messages.
  HangWatch watch("a failing reset");
  for (int attempt = 1; attempt <= 2; ++attempt) {
    EXPECT_EQ(Frame(), 0) << attempt;
    const Lines expected = attempt == 1 ? Lines{"layer Reset", "layer Reset", "Reset(800x600, 1)"} : Lines{"Reset(800x600, 1)"};
    EXPECT_EQ(TakeResets(), expected) << "attempt " << attempt;
    const std::vector<std::u16string> reports = FrameBufferReports();
    ASSERT_EQ(reports.size(), static_cast<size_t>(attempt));
    EXPECT_EQ(reports.back().rfind(u"デバイスリセット失敗 hr=8876086c ", 0), 0u) << "attempt " << attempt;
  }

  EXPECT_EQ(Frame(), 0);
  EXPECT_EQ(TakeResets(), (Lines{"Reset(800x600, 1)", "layer Restore", "layer Restore"}));
  EXPECT_EQ(Frame(), 1);
  EXPECT_EQ(FrameBufferReports().size(), 2u);
  EXPECT_EQ(Plugin()->liveTextures, 1);
  EXPECT_EQ(Plugin()->failedTextures, 0);
}

TEST_F(Direct3DFrameBuffer, ASwitchWhileTheDeviceIsLostLeavesTheResetToNotify) {
  StartUp();
  TakeResets();
  WinportTestD3d9LoseDevice(nullptr);

  // The switch returns at once; the layers have let go of the device.
  HangWatch watch("a window-mode switch while the device is lost");
  EXPECT_EQ(ChangeWindowMode(kFullScreen), 1);
  EXPECT_EQ(GetWindowMode(), kFullScreen);
  EXPECT_EQ(TakeResets(), (Lines{"layer Reset", "layer Reset"}));
  EXPECT_NE(WinportTestGetWindowState(window_).style & WS_POPUP, 0u);

  EXPECT_EQ(Frame(), 0);
  EXPECT_TRUE(TakeResets().empty());

  // Once it can be reset, it is, with the full-screen parameters.
  WinportTestD3d9MakeResettable(nullptr);
  EXPECT_EQ(Frame(), 0);
  EXPECT_EQ(TakeResets(), (Lines{"Reset(1920x1080, 0)", "layer Restore", "layer Restore"}));
  EXPECT_EQ(Frame(), 1);
  EXPECT_FLOAT_EQ(ScreenTransform()(0, 0), 1.8f);
  EXPECT_EQ(BackBuffer().width, 1920);
  EXPECT_TRUE(FrameBufferReports().empty());
}

TEST_F(Direct3DFrameBuffer, PresentingHeadlessWaitsForNoVerticalBlank) {
  WinportTestSetVirtualClock(true, 5000);
  StartUp();
  const uint64_t presentsBefore = WinportTestPresentCount();
  const DWORD before = timeGetTime();
  for (int i = 0; i < 10; ++i) ASSERT_EQ(Frame(), 1);
  EXPECT_EQ(timeGetTime(), before) << "no present waited on the platform clock";
  EXPECT_EQ(WinportTestPresentCount(), presentsBefore + 10);
}

// ---------------------------------------------------------------------------
// Device kinds and failed creation

struct KindCase {
  const char* what;
  std::vector<std::pair<D3DDEVTYPE, DWORD>> failing;
  D3DDEVTYPE type;
  DWORD behavior;
};

TEST_F(Direct3DFrameBuffer, DeviceKindsAreTriedBestFirst) {
  const KindCase cases[] = {
      {"no hardware vertex processing", {{D3DDEVTYPE_HAL, D3DCREATE_HARDWARE_VERTEXPROCESSING}}, D3DDEVTYPE_HAL,
       D3DCREATE_SOFTWARE_VERTEXPROCESSING},
      {"no HAL device",
       {{D3DDEVTYPE_HAL, D3DCREATE_HARDWARE_VERTEXPROCESSING}, {D3DDEVTYPE_HAL, D3DCREATE_SOFTWARE_VERTEXPROCESSING}},
       D3DDEVTYPE_REF, D3DCREATE_HARDWARE_VERTEXPROCESSING},
      {"only a software reference device",
       {{D3DDEVTYPE_HAL, D3DCREATE_HARDWARE_VERTEXPROCESSING},
        {D3DDEVTYPE_HAL, D3DCREATE_SOFTWARE_VERTEXPROCESSING},
        {D3DDEVTYPE_REF, D3DCREATE_HARDWARE_VERTEXPROCESSING}},
       D3DDEVTYPE_REF, D3DCREATE_SOFTWARE_VERTEXPROCESSING},
  };
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh module for a new manager (the old folder goes first: it puts
    // back the plug-in folder it found).
    plugin_.reset();
    plugin_ = std::make_unique<ScreenPlugin>();
    WinportTestD3d9Reset();
    WinportTestD3d9EnableCallLog(true);
    Trace.clear();
    for (const auto& [type, behavior] : c.failing) WinportTestD3d9FailCreateDevice(type, behavior, true);
    StartUp();
    EXPECT_EQ(frameBuffer_->deviceType, c.type);
    EXPECT_EQ(frameBuffer_->behaviorFlags, c.behavior);
    D3DDEVICE_CREATION_PARAMETERS creation{};
    ASSERT_EQ(frameBuffer_->device->GetCreationParameters(&creation), D3D_OK);
    EXPECT_EQ(creation.DeviceType, c.type);
    EXPECT_EQ(creation.BehaviorFlags, c.behavior | D3DCREATE_MULTITHREADED);
    EXPECT_EQ(TakeTrace({"CreateDevice("}).size(), c.failing.size() + 1);
    d3d9::DeviceInfo info{};
    EXPECT_TRUE(frameBuffer_->Manager()->CopyDeviceInfo(&info));
    EXPECT_EQ(info.deviceType, c.type) << "the digest is of the device made";
    EXPECT_EQ(Frame(), 1);
    TerminateDesplay();
  }
  EXPECT_TRUE(FrameBufferReports().empty());
}

TEST_F(Direct3DFrameBuffer, WithoutAnyDeviceKindNothingIsMade) {
  for (D3DDEVTYPE type : {D3DDEVTYPE_HAL, D3DDEVTYPE_REF}) {
    for (DWORD behavior : {D3DCREATE_HARDWARE_VERTEXPROCESSING, D3DCREATE_SOFTWARE_VERTEXPROCESSING}) {
      WinportTestD3d9FailCreateDevice(type, behavior, true);
    }
  }
  ASSERT_EQ(InitializeDesplay(window_, kBufferingDirect3D), 1);
  EXPECT_EQ(CreateFrameBuffer(), 0);
  EXPECT_EQ(FrameBufferReports(), (std::vector<std::u16string>{u"デバイスが対応していません"}));
  EXPECT_EQ(TakeTrace({"CreateDevice("}).size(), 4u);
  EXPECT_EQ(Plugin()->initializeCalls, 0) << "no screen layer was made";
  EXPECT_EQ(GetActiveFrameBufferInternal(), nullptr);
  EXPECT_TRUE(WinportTestD3d9Devices().empty());
}

TEST_F(Direct3DFrameBuffer, CreateFailsAndKeepsNothingWhenTheScreenLayerCannotBeMade) {
  PluginFolder empty({});  // no texture plug-in to load
  auto frameBuffer = std::make_unique<FrameBufferDirect3D>();
  frameBuffer->windowMode = kWindowed;
  frameBuffer->enlargeMode = kEnlargeFit;
  SetLayerModule(u"Prismet");
  EXPECT_FALSE(frameBuffer->Create(window_, 800, 600));
  EXPECT_EQ(frameBuffer->GetScreenLayer(), nullptr);
  EXPECT_EQ(frameBuffer->device, nullptr);
  EXPECT_EQ(frameBuffer->direct3D, nullptr);
  EXPECT_EQ(frameBuffer->backBuffer, nullptr);
  EXPECT_EQ(frameBuffer->deviceCreated, 0);
  EXPECT_TRUE(WinportTestD3d9Devices().empty()) << "the device was released";
  EXPECT_FALSE(frameBuffer->Present(nullptr));
  EXPECT_FALSE(frameBuffer->Notify());
  frameBuffer.reset();

  // Through the export: reported, and no frame buffer.
  ASSERT_EQ(InitializeDesplay(window_, kBufferingDirect3D), 1);
  EXPECT_EQ(CreateFrameBuffer(), 0);
  EXPECT_EQ(GetActiveFrameBufferInternal(), nullptr);
  EXPECT_TRUE(WinportTestD3d9Devices().empty());
}

}  // namespace
