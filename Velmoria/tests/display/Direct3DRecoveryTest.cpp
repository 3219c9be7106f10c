// The Direct3D frame buffer when the device fails it: lost devices, failing
// resets, device kinds that cannot be made, and a creation that cannot be
// completed.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Direct3DFixture.h"

namespace {

using namespace d3dtest;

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
    // The layers are told before every attempt.
    EXPECT_EQ(TakeResets(), (Lines{"layer Reset", "layer Reset", "Reset(800x600, 1)"})) << "attempt " << attempt;
    const std::vector<std::u16string> reports = FrameBufferReports();
    ASSERT_EQ(reports.size(), static_cast<size_t>(attempt));
    EXPECT_EQ(reports.back().rfind(u"デバイスリセット失敗 hr=8876086c ", 0), 0u) << "attempt " << attempt;
  }

  EXPECT_EQ(Frame(), 0);
  EXPECT_EQ(TakeResets(),
            (Lines{"layer Reset", "layer Reset", "Reset(800x600, 1)", "layer Restore", "layer Restore"}));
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

  // Once it can be reset, it is, with the full-screen parameters; the
  // layers are told again first (frames went on while it was lost).
  WinportTestD3d9MakeResettable(nullptr);
  EXPECT_EQ(Frame(), 0);
  EXPECT_EQ(TakeResets(), (Lines{"layer Reset", "layer Reset", "Reset(1920x1080, 0)", "layer Restore",
                                 "layer Restore"}));
  EXPECT_EQ(Frame(), 1);
  EXPECT_FLOAT_EQ(ScreenTransform()(0, 0), 1.8f);
  EXPECT_EQ(BackBuffer().width, 1920);
  EXPECT_TRUE(FrameBufferReports().empty());
}

// A layer that takes a default-pool surface while a recovery waits (a
// transition snapshot, a frame-image copy, a render target) is told "Reset"
// before the next attempt like every other layer, so that attempt can work;
// before, it held the device's default pool and every retry failed.
TEST_F(Direct3DFrameBuffer, ALayerGivenASurfaceWhileARecoveryWaitsLetsGoBeforeTheNextAttempt) {
  for (const bool switched : {false, true}) {
    SCOPED_TRACE(switched ? "a window-mode switch while the device is lost" : "a failed attempt");
    StartUp();
    TakeResets();
    Reports.clear();
    HangWatch watch("a recovery with a layer made while it waits");
    WinportTestD3d9LoseDevice(nullptr);
    if (switched) {
      EXPECT_EQ(ChangeWindowMode(kFullScreen), 1);
      EXPECT_EQ(Frame(), 0);
    } else {
      WinportTestD3d9FailResets(1);
      WinportTestD3d9MakeResettable(nullptr);
      EXPECT_EQ(Frame(), 0);
      EXPECT_EQ(FrameBufferReports().size(), 1u);
    }
    TakeResets();

    Layer* snapshot = CreateLayer(nullptr, 0, 0, 64, 64);
    ASSERT_NE(snapshot, nullptr);
    snapshot->Invoke(snapshot, u"SetSurfaceType", SurfaceRenderTarget, 0);
    ASSERT_EQ(Plugin()->failedTextures, 0);
    ASSERT_EQ(Plugin()->liveTextures, 1) << "only the new layer holds the default pool";
    TakeResets();

    WinportTestD3d9MakeResettable(nullptr);
    EXPECT_EQ(Frame(), 0) << "the present that asks for the reset";
    EXPECT_EQ(TakeResets(), (Lines{"layer Reset", "layer Reset", "layer Reset",
                                   switched ? "Reset(1920x1080, 0)" : "Reset(800x600, 1)", "layer Restore",
                                   "layer Restore", "layer Restore"}));
    EXPECT_EQ(Frame(), 1);
    EXPECT_EQ(FrameBufferReports().size(), switched ? 0u : 1u) << "no failure after the layer was made";
    EXPECT_EQ(Plugin()->liveTextures, 2);
    EXPECT_EQ(DestroyLayer(snapshot), 1);
    TerminateDesplay();
  }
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

// The platform's Direct3D object, with its display mode or its capabilities
// made unreadable on request.
class FailingDirect3D : public IDirect3D9 {
 public:
  explicit FailingDirect3D(IDirect3D9* real) : real_(real) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override { return real_->QueryInterface(riid, out); }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override { return --references_; }
  UINT STDMETHODCALLTYPE GetAdapterCount() override { return real_->GetAdapterCount(); }
  UINT STDMETHODCALLTYPE GetAdapterModeCount(UINT adapter, D3DFORMAT format) override {
    return real_->GetAdapterModeCount(adapter, format);
  }
  HRESULT STDMETHODCALLTYPE EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* out) override {
    return real_->EnumAdapterModes(adapter, format, mode, out);
  }
  HRESULT STDMETHODCALLTYPE GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* out) override {
    return failDisplayMode ? D3DERR_NOTAVAILABLE : real_->GetAdapterDisplayMode(adapter, out);
  }
  HRESULT STDMETHODCALLTYPE CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT display, D3DFORMAT back,
                                            BOOL windowed) override {
    return real_->CheckDeviceType(adapter, type, display, back, windowed);
  }
  HRESULT STDMETHODCALLTYPE CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT display, DWORD usage,
                                              D3DRESOURCETYPE resourceType, D3DFORMAT format) override {
    return real_->CheckDeviceFormat(adapter, type, display, usage, resourceType, format);
  }
  HRESULT STDMETHODCALLTYPE CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT display,
                                                   D3DFORMAT target, D3DFORMAT depth) override {
    return real_->CheckDepthStencilMatch(adapter, type, display, target, depth);
  }
  HRESULT STDMETHODCALLTYPE GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override {
    return failCaps ? D3DERR_NOTAVAILABLE : real_->GetDeviceCaps(adapter, type, caps);
  }
  HRESULT STDMETHODCALLTYPE CreateDevice(UINT adapter, D3DDEVTYPE type, HWND window, DWORD behavior,
                                         D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device) override {
    return real_->CreateDevice(adapter, type, window, behavior, params, device);
  }

  bool failDisplayMode = false;
  bool failCaps = false;
  int references_ = 1;

 private:
  IDirect3D9* real_;
};

TEST_F(Direct3DFrameBuffer, WithoutADisplayModeOrCapabilitiesCreateFailsAndKeepsNothing) {
  IDirect3D9* real = Direct3DCreate9(D3D_SDK_VERSION);
  ASSERT_NE(real, nullptr);
  const struct {
    const char* what;
    bool failDisplayMode;
    bool failCaps;
    std::vector<std::u16string> reports;  // source: text
  } cases[] = {
      {"no display mode", true, false, {}},
      {"capabilities unreadable", false, true,
       {u"D3d9Manager::GetDeviceInfo:デバイス能力の取得に失敗しました",
        u"Velmoria.Velmoria.FrameBufferDirect3D:デバイス能力の取得に失敗しました"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Reports.clear();
    FailingDirect3D direct3D(real);
    direct3D.failDisplayMode = c.failDisplayMode;
    direct3D.failCaps = c.failCaps;
    auto frameBuffer = std::make_unique<FrameBufferDirect3D>();
    frameBuffer->windowMode = kWindowed;
    frameBuffer->direct3D = &direct3D;  // used instead of making one
    SetLayerModule(u"Prismet");
    EXPECT_FALSE(frameBuffer->Create(window_, 800, 600));
    std::vector<std::u16string> reports;
    for (const Report& report : Reports) {
      if (report.text.find(u"失敗") != std::u16string::npos) reports.push_back(report.source + u":" + report.text);
    }
    EXPECT_EQ(reports, c.reports);
    EXPECT_EQ(frameBuffer->GetScreenLayer(), nullptr);
    EXPECT_EQ(frameBuffer->device, nullptr);
    EXPECT_EQ(frameBuffer->direct3D, nullptr);
    EXPECT_EQ(direct3D.references_, 0) << "the Direct3D object was released";
    EXPECT_TRUE(WinportTestD3d9Devices().empty());
    EXPECT_EQ(Plugin()->initializeCalls, 0);
  }
  real->Release();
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
