#pragma once
// What the transition tests share: an 800×600 window, the Direct3D frame
// buffer with a fresh copy of the texture plug-in, frames made as the frame
// loop makes them on the platform's virtual clock, and an all-red old scene
// and an all-blue new one.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <testsupport/ClientWindow.h>
#include <testsupport/Layers.h>
#include <testsupport/TempFolder.h>
#include <testsupport/Text.h>
#include <winport/test_d3d9.h>
#include <winport_test.h>

#include <velmoria/Display.h>
#include <velmoria/Layers.h>
#include <velmoria/Services.h>
#include <velmoria/Transition.h>

#include "../display/TestWindow.h"
#include "display/DisplayState.h"
#include "scripter/TransitionHooks.h"

namespace transitiontest {

constexpr int kFrameWidth = 800;
constexpr int kFrameHeight = 600;
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kBlue = 0xFF0000FFu;
// The virtual clock when a test starts.
constexpr DWORD kStartTime = 100000;

// Layers of a test, destroyed through the engine (which made them).
struct LayerDestroyer {
  void operator()(Layer* layer) const {
    if (layer != nullptr) DestroyLayer(layer);
  }
};
using OwnedLayer = std::unique_ptr<Layer, LayerDestroyer>;

inline uint32_t Pixel(const WinportTestFrame& frame, int x, int y) {
  return frame.pixels[size_t(y) * size_t(frame.width) + size_t(x)] | 0xFF000000u;
}

// The engine's display, started as the game starts it, and the two scenes.
class TransitionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WinportTestReset();
    WinportTestD3d9Reset();
    WinportTestSetVirtualClock(true, kStartTime);
    savedPluginPath_ = GetPluginPath();
    savedLayerModule_ = GetLayerModule();
    // A fresh copy of the texture plug-in for each test: it keeps the first
    // Direct3D manager it is given.
    std::filesystem::copy_file(PRISMET_MODULE, plugins_.Path("Prismet.dll"));
    SetPluginPath(testsupport::W(plugins_.path() + "/").c_str());
    window_ = CreateTestWindow();
    ASSERT_NE(window_, nullptr);
  }

  void TearDown() override {
    // A transition a test left running ends with the loop, as in the game.
    RecursiveLock* lock = GetRootLayerLock();
    lock->Enter();
    ReleaseTransitionSnapshot();
    old_.reset();
    new_.reset();
    lock->Leave();
    TerminateDesplay();
    SetFrameBufferFactory(nullptr);
    SetPluginPath(savedPluginPath_.c_str());
    SetLayerModule(savedLayerModule_.c_str());
    WinportTestD3d9Reset();
    WinportTestReset();
  }

  // The Direct3D frame buffer in a window; full screen on request (the
  // desktop is 1920×1080, so the frame is shown 1.8 times larger).
  void StartDirect3D(bool fullScreen = false) {
    ASSERT_EQ(InitializeDesplay(window_, kBufferingDirect3D), 1);
    SetEnlargeMode(kEnlargeFit);
    SetWindowMode(kWindowed);
    ASSERT_EQ(CreateFrameBuffer(), 1);
    if (fullScreen) {
      ASSERT_EQ(ChangeWindowMode(kFullScreen), 1);
      PumpMessages();
    }
    MakeScenes();
  }

  // The old scene all red, the new one all blue (layers of the current
  // layer module).
  void MakeScenes() {
    old_.reset(CreateLayer(nullptr, 0, 0, kFrameWidth, kFrameHeight));
    new_.reset(CreateLayer(nullptr, 0, 0, kFrameWidth, kFrameHeight));
    ASSERT_TRUE(old_ && new_);
    ASSERT_EQ(FillRectLayer(old_.get(), nullptr, kRed), 1);
    ASSERT_EQ(FillRectLayer(new_.get(), nullptr, kBlue), 1);
  }

  void DrawScene(Layer* scene) { DrawLayer(GetRootLayerInternal(), scene); }

  // One frame at virtual time `time`, made as the frame loop makes it: the
  // script's update (draws a scene and calls the exports), the transition
  // step, the end of drawing, the frame-image service and the snapshot
  // capture, all under the root-layer lock; then the present.
  void FrameAt(DWORD time, const std::function<void()>& update) {
    WinportTestSetTime(time);
    RecursiveLock* lock = GetRootLayerLock();
    lock->Enter();
    BeginDrawFrameBuffer();
    update();
    if (TransitionActive()) TransitionStep(kFrameWidth, kFrameHeight);
    EndDrawFrameBuffer();
    ServeFrameImageRequest(kFrameWidth, kFrameHeight);
    CaptureTransitionSnapshot(kFrameWidth, kFrameHeight);
    lock->Leave();
    UpdateFrameBuffer();
    PumpMessages();
  }

  // The red scene with a transition begun in it at `time`; its snapshot is
  // taken at the end of that frame, so its clock starts at `time`.
  void BeginAt(DWORD time, int type, int durationMs) {
    FrameAt(time, [&] {
      DrawScene(old_.get());
      BeginTransition(durationMs);
      SetTransitionType(type);
    });
  }

  // A frame of the blue scene.
  void NewFrameAt(DWORD time, const std::function<void()>& alsoInUpdate = [] {}) {
    FrameAt(time, [&] {
      DrawScene(new_.get());
      alsoInUpdate();
    });
  }

  // Ends a running transition in one more frame.
  void FinishAt(DWORD time) { NewFrameAt(time, [] { EndTransition(); }); }

  WinportTestFrame LastFrame() {
    WinportTestFrame frame{};
    EXPECT_TRUE(WinportTestGetLastFrame(&frame));
    return frame;
  }

  testsupport::TempFolder plugins_{"transition-plugins"};
  std::u16string savedPluginPath_;
  std::u16string savedLayerModule_;
  HWND window_ = nullptr;
  OwnedLayer old_;
  OwnedLayer new_;
};

}  // namespace transitiontest
