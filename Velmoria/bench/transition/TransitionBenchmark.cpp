// TransitionFrame/<type>: one 800×600 frame of a scene (an opaque
// background, two characters with soft edges, a translucent message window)
// on the engine's Direct3D frame buffer with the texture plug-in, made as
// the frame loop makes it and presented, while a transition of that type
// stands at phase 128; against the same frame without a transition, timed
// in the same iteration. Counters: transition_frame_ms, plain_frame_ms,
// ratio_vs_plain_frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <testsupport/ClientWindow.h>
#include <testsupport/Text.h>
#include <winport_test.h>

#include <velmoria/DebugInfo.h>
#include <velmoria/Display.h>
#include <velmoria/Layers.h>
#include <velmoria/Services.h>
#include <velmoria/Transition.h>

#include "display/DisplayState.h"
#include "scripter/TransitionHooks.h"

namespace {

using Clock = std::chrono::steady_clock;

// The texture plug-in logs every texture it makes (a mask per wipe or split
// step): not wanted in the benchmark's report.
int Quiet(const WCHAR*, const WCHAR*) { return 0; }

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr DWORD kStart = 50000;

// A layer of the current layer module whose pixels are made by `pixel`.
template <typename PixelFn>
Layer* MakeLayer(int x, int y, int w, int h, PixelFn pixel) {
  Layer* layer = CreateLayer(nullptr, x, y, w, h);
  if (layer == nullptr) return nullptr;
  int pitch = 0;
  auto* bits = reinterpret_cast<uint8_t*>(layer->Invoke(layer, u"Lock", reinterpret_cast<intptr_t>(&pitch), 0));
  if (bits == nullptr) return layer;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) reinterpret_cast<uint32_t*>(bits + ptrdiff_t(j) * pitch)[i] = pixel(i, j);
  layer->Invoke(layer, u"Unlock", 0, 0);
  return layer;
}

// The engine's display and the scene, made once for the program (the
// texture plug-in keeps the first Direct3D manager it is given).
class Scene {
 public:
  Scene() {
    WinportTestReset();
    WinportTestSetCapture(false);
    SetErrorCatcher(&Quiet);
    WinportTestSetVirtualClock(true, kStart);
    const std::string folder = std::filesystem::path(PRISMET_MODULE).parent_path().string() + "/";
    SetPluginPath(testsupport::W(folder).c_str());
    testsupport::RegisterWindowClass(u"TransitionBenchmark");
    HWND window = testsupport::CreateClientWindow(u"TransitionBenchmark", u"bench",
                                                  WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 0, 0, kWidth, kHeight);
    if (InitializeDesplay(window, kBufferingDirect3D) != 1) return;
    SetWindowMode(kWindowed);
    if (CreateFrameBuffer() != 1) return;
    layers_.push_back(MakeLayer(0, 0, kWidth, kHeight, [](int x, int y) {
      return 0xFF000000u | uint32_t(x * 255 / kWidth) << 16 | uint32_t(y * 255 / kHeight) << 8 | 0x60u;
    }));
    for (int c = 0; c < 2; ++c) {
      layers_.push_back(MakeLayer(60 + c * 380, 40, 300, 560, [c](int x, int y) {
        const int dx = x - 150, dy = y - 250;
        const int d2 = dx * dx + dy * dy / 4;
        const uint32_t a = d2 >= 150 * 150 ? 0 : uint32_t(255 - d2 * 255 / (150 * 150));
        return a << 24 | (c == 0 ? 0xE0A080u : 0x80A0E0u);
      }));
    }
    layers_.push_back(MakeLayer(20, 430, 760, 150, [](int, int) { return 0xB0202040u; }));
    ok_ = true;
    for (Layer* layer : layers_) ok_ &= layer != nullptr;
  }

  bool ok() const { return ok_; }

  // One frame as the frame loop makes it, with or without the step of the
  // running transition; its time in seconds.
  double Frame(bool step) {
    const auto start = Clock::now();
    RecursiveLock* lock = GetRootLayerLock();
    lock->Enter();
    BeginDrawFrameBuffer();
    Layer* root = GetRootLayerInternal();
    for (Layer* layer : layers_) DrawLayerXY(root, layer, layer->head.x, layer->head.y);
    if (step && TransitionActive()) TransitionStep(kWidth, kHeight);
    EndDrawFrameBuffer();
    ServeFrameImageRequest(kWidth, kHeight);
    CaptureTransitionSnapshot(kWidth, kHeight);
    lock->Leave();
    UpdateFrameBuffer();
    return std::chrono::duration<double>(Clock::now() - start).count();
  }

 private:
  bool ok_ = false;
  std::vector<Layer*> layers_;
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

void TransitionFrame(benchmark::State& state) {
  Scene& scene = TheScene();
  if (!scene.ok()) {
    state.SkipWithError("no Direct3D frame buffer or scene layers");
    return;
  }
  // A transition of 1000 ms begun in one frame, its snapshot taken at the
  // end of it; the virtual clock then stands 500 ms later: phase 128.
  WinportTestSetTime(kStart);
  SetTransitionType(int(state.range(0)));
  BeginTransition(1000);
  scene.Frame(true);
  WinportTestSetTime(kStart + 500);

  double plain = 0, transition = 0;
  for (auto _ : state) {
    plain += scene.Frame(false);
    const double t = scene.Frame(true);
    transition += t;
    state.SetIterationTime(t);
  }
  if (GetTransitionPhase() != 128) state.SkipWithError("the transition did not stand at phase 128");
  EndTransition();
  scene.Frame(true);

  const double n = double(state.iterations());
  state.counters["transition_frame_ms"] = transition / n * 1e3;
  state.counters["plain_frame_ms"] = plain / n * 1e3;
  state.counters["ratio_vs_plain_frame"] = plain > 0 ? transition / plain : 0;
}
BENCHMARK(TransitionFrame)->DenseRange(0, 8)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
