#pragma once
// What the Direct3D frame buffer tests share: the reports, a trace of device
// calls and layer commands in the order they happened, a plug-in folder with
// a fresh copy of the stand-in texture plug-in, a watch that ends a hung
// test, and the fixture that starts the display as the game does.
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

#include "RecordedReports.h"


namespace d3dtest {

inline constexpr const char16_t* kSource = u"Velmoria.Velmoria.FrameBufferDirect3D";

using displaytest::RecordReport;
using displaytest::Report;
using displaytest::Reports;

// Reports of the frame buffer itself (the manager's log has no source).
inline std::vector<std::u16string> FrameBufferReports() {
  std::vector<std::u16string> texts;
  for (const Report& report : Reports) {
    if (report.source == kSource) texts.push_back(report.text);
  }
  return texts;
}

// The device calls and the layer commands, in the order they happened.
inline std::vector<std::string> Trace;

inline void DrainCallLog() {
  for (const std::string& line : WinportTestD3d9CallLog()) Trace.push_back(line);
  WinportTestD3d9ClearCallLog();
}

inline void RecordLayerEvent(const char* event) {
  DrainCallLog();
  Trace.push_back(std::string("layer ") + event);
}

inline bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The entries so far that begin with one of the prefixes; the trace is
// emptied.
inline std::vector<std::string> TakeTrace(std::initializer_list<const char*> prefixes) {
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
inline std::vector<std::string> TakeResets() { return TakeTrace({"Reset(", "layer "}); }

using Lines = std::vector<std::string>;

inline uint32_t Pixel(const WinportTestFrame& frame, int x, int y) {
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

}  // namespace d3dtest
