// SoftwarePresent/<buffering mode>: presenting one composed 800×600 frame
// in a window through the frame buffer of that buffering mode (1 GDI,
// 2 DirectDraw 7, 3 Direct3D 9), against presenting the same frame through
// the Direct3D frame buffer, timed in the same iteration. Counters:
// present_ms, direct3d_present_ms, ratio_vs_direct3d (mode 3 is its own
// reference: about 1).
//
// The Direct3D frame buffer is the engine's one (made through the display
// exports, with the texture plug-in); the GDI and DirectDraw frame buffers
// are made beside it, each on a window of its own, with layers of the
// built-in module.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include <testsupport/ClientWindow.h>
#include <testsupport/Text.h>
#include <winport_test.h>

#include <velmoria/DebugInfo.h>
#include <velmoria/Display.h>
#include <velmoria/Layers.h>
#include <velmoria/Services.h>

#include "display/DisplayState.h"
#include "display/FrameBufferDirectX.h"
#include "display/FrameBufferGDI.h"

namespace {

using Clock = std::chrono::steady_clock;

int Quiet(const WCHAR*, const WCHAR*) { return 0; }

constexpr int kWidth = 800;
constexpr int kHeight = 600;

HWND MakeWindow(const char16_t* className) {
  testsupport::RegisterWindowClass(className);
  return testsupport::CreateClientWindow(className, u"bench", WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 0, 0, kWidth,
                                         kHeight);
}

// The frame: coloured bands drawn onto the screen layer by the layers' own
// drawing, as a script module's frame is.
bool ComposeFrame(Layer* screen) {
  Layer* sprite = CreateLayer(nullptr, 0, 0, kWidth, kHeight);
  if (sprite == nullptr) return false;
  for (int band = 0; band < 16; ++band) {
    const RECT column{band * 50, 0, band * 50 + 50, kHeight};
    FillRectLayer(sprite, &column, 0xFF000000u | uint32_t(band * 16) << 16 | 0x4080u);
  }
  const RECT box{100, 400, 700, 560};
  FillRectLayer(sprite, &box, 0xFF202040u);
  DrawLayer(screen, sprite);
  DestroyLayer(sprite);
  return true;
}

class Displays {
 public:
  Displays() {
    WinportTestReset();
    WinportTestSetCapture(false);
    SetErrorCatcher(&Quiet);

    // Modes 1 and 2: built-in layers.
    SetLayerModule(u"");
    gdi_ = std::make_unique<FrameBufferGDI>();
    directX_ = std::make_unique<FrameBufferDirectX>();
    for (FrameBuffer* frameBuffer : {static_cast<FrameBuffer*>(gdi_.get()), static_cast<FrameBuffer*>(directX_.get())}) {
      frameBuffer->windowMode = kWindowed;
      frameBuffer->enlargeMode = kEnlargeFit;
      HWND window = MakeWindow(frameBuffer == gdi_.get() ? u"GdiBenchmark" : u"DirectDrawBenchmark");
      frameBuffer->UpdateFrameRects(false);
      if (!frameBuffer->Create(window, kWidth, kHeight) || !ComposeFrame(frameBuffer->GetScreenLayer())) return;
    }

    // Mode 3: the engine's own frame buffer with the texture plug-in.
    const std::string folder = std::filesystem::path(PRISMET_MODULE).parent_path().string() + "/";
    SetPluginPath(testsupport::W(folder).c_str());
    if (InitializeDesplay(MakeWindow(u"Direct3DBenchmark"), kBufferingDirect3D) != 1) return;
    SetWindowMode(kWindowed);
    if (CreateFrameBuffer() != 1) return;
    RecursiveLock* lock = GetRootLayerLock();
    lock->Enter();
    BeginDrawFrameBuffer();
    const bool composed = ComposeFrame(GetRootLayerInternal());
    EndDrawFrameBuffer();
    lock->Leave();
    ok_ = composed && UpdateFrameBuffer() == 1;
  }

  bool ok() const { return ok_; }

  FrameBuffer* Of(int bufferingMode) {
    switch (bufferingMode) {
      case kBufferingGDI: return gdi_.get();
      case kBufferingDirectDraw: return directX_.get();
      default: return GetActiveFrameBufferInternal();
    }
  }

  // One present of the frame buffer's screen layer; its time in seconds,
  // negative when the present failed.
  static double Present(FrameBuffer* frameBuffer) {
    const auto start = Clock::now();
    RecursiveLock* lock = GetRootLayerLock();
    lock->Enter();
    const bool ok = frameBuffer->Present(frameBuffer->GetScreenLayer());
    lock->Leave();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return ok ? seconds : -1;
  }

 private:
  bool ok_ = false;
  std::unique_ptr<FrameBufferGDI> gdi_;
  std::unique_ptr<FrameBufferDirectX> directX_;
};

Displays& TheDisplays() {
  // Made once and kept to the end of the process: the texture plug-in keeps
  // the first Direct3D manager it is given.
  static Displays* displays = new Displays;
  return *displays;
}

void SoftwarePresent(benchmark::State& state) {
  Displays& displays = TheDisplays();
  if (!displays.ok()) {
    state.SkipWithError("a frame buffer or its frame could not be made");
    return;
  }
  FrameBuffer* measured = displays.Of(int(state.range(0)));
  FrameBuffer* direct3D = displays.Of(kBufferingDirect3D);
  double mode = 0, reference = 0;
  for (auto _ : state) {
    const double r = Displays::Present(direct3D);
    const double t = Displays::Present(measured);
    if (t < 0 || r < 0) {
      state.SkipWithError("a present failed");
      return;
    }
    reference += r;
    mode += t;
    state.SetIterationTime(t);
  }
  const double n = double(state.iterations());
  state.counters["present_ms"] = mode / n * 1e3;
  state.counters["direct3d_present_ms"] = reference / n * 1e3;
  state.counters["ratio_vs_direct3d"] = reference > 0 ? mode / reference : 0;
}
BENCHMARK(SoftwarePresent)->DenseRange(1, 3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
