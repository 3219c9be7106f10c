// Draw100Layers: one 800×600 frame of 100 texture layers of 256×256 with
// per-pixel alpha, each drawn onto the screen layer at a constant alpha,
// then presented (every frame drawn whole). Counter fps.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "BenchDevice.h"

namespace {

void Draw100Layers(benchmark::State& state) {
  bench::BenchDevice device;
  std::vector<Layer*> layers;
  for (int i = 0; i < 100; ++i) {
    Layer* layer = prismet::Instantiate((i * 53) % 600 - 40, (i * 37) % 400 - 30, 256, 256);
    // A soft-edged disc of its own colour in every layer.
    int pitch = 0;
    auto* bits = reinterpret_cast<uint8_t*>(layer->Invoke(layer, u"Lock", reinterpret_cast<intptr_t>(&pitch), 0));
    if (bits == nullptr) break;
    const uint32_t colour = 0x00FFFFFFu & (0x3377AAu * uint32_t(i + 1));
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 256; ++x) {
        const int dx = x - 128, dy = y - 128, d2 = dx * dx + dy * dy;
        const uint32_t a = d2 >= 128 * 128 ? 0 : uint32_t(255 - d2 * 255 / (128 * 128));
        reinterpret_cast<uint32_t*>(bits + y * pitch)[x] = a << 24 | colour;
      }
    layer->Invoke(layer, u"Unlock", 0, 0);
    layer->SetAlpha(layer, uint8_t(160 + i % 96));
    layers.push_back(layer);
  }
  IDirect3DDevice9* d = device.device();
  if (!device.ok() || layers.size() != 100) {
    state.SkipWithError("no device or layers");
  } else {
    double seconds = 0;
    bool odd = false;
    for (auto _ : state) {
      const auto t0 = std::chrono::steady_clock::now();
      // Two blacks in turn: every frame is drawn, none found drawn already.
      odd = !odd;
      testsupport::BeginFrameAsTheFrameBuffer(d, odd ? 0xFF000001 : 0xFF000000);
      for (Layer* layer : layers)
        layer->Draw(layer, device.screen, layer->head.x, layer->head.y, 256, 256, 0, 0, 256, 256);
      d->EndScene();
      d->Present(nullptr, nullptr, nullptr, nullptr);
      seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    if (seconds > 0) state.counters["fps"] = double(state.iterations()) / seconds;
  }
  for (Layer* layer : layers) layer->Release(layer);
}
BENCHMARK(Draw100Layers)->Unit(benchmark::kMillisecond);

}  // namespace
