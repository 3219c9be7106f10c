// SceneChange: what a scene change asks of the device's memory. Each
// iteration makes the textures of a scene (two screen-sized 2048 x 1024
// pictures and four 1024 x 1024 ones, 32 MB in all), writes their pixels
// as an upload does, and releases them all. Counter ratio_vs_memset: the
// iteration's time over that of writing the same bytes into one buffer
// made before the run, measured in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include <d3d9.h>
#include <windows.h>

#include "testsupport/ClientWindow.h"
#include "testsupport/Direct3D.h"

namespace {

struct Size {
  UINT w, h;
};
constexpr Size kScene[] = {{2048, 1024}, {2048, 1024}, {1024, 1024}, {1024, 1024}, {1024, 1024}, {1024, 1024}};

void SceneChange(benchmark::State& state) {
  testsupport::RegisterWindowClass(u"SceneChangeBenchmark");
  HWND window = testsupport::CreateClientWindow(u"SceneChangeBenchmark", u"scene change benchmark",
                                                WS_OVERLAPPEDWINDOW, 0, 0, 800, 600);
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  IDirect3DDevice9* device = nullptr;
  D3DPRESENT_PARAMETERS pp = testsupport::WindowedPresentParameters(800, 600);
  pp.hDeviceWindow = window;
  if (!window || !d3d ||
      FAILED(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                               &pp, &device))) {
    state.SkipWithError("no Direct3D device");
    if (d3d) d3d->Release();
    if (window) DestroyWindow(window);
    return;
  }
  size_t bytes = 0;
  for (const Size& s : kScene) bytes += size_t(s.w) * s.h * 4;
  std::vector<uint8_t> reference(bytes, 1);
  bool ok = true;
  double sceneSeconds = 0, referenceSeconds = 0;
  uint8_t value = 0;
  for (auto _ : state) {
    ++value;
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<IDirect3DTexture9*> textures;
    for (const Size& s : kScene) {
      IDirect3DTexture9* t = nullptr;
      if (FAILED(device->CreateTexture(s.w, s.h, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr))) {
        ok = false;
        continue;
      }
      D3DLOCKED_RECT lr{};
      if (SUCCEEDED(t->LockRect(0, &lr, nullptr, 0))) {
        std::memset(lr.pBits, value, size_t(lr.Pitch) * s.h);
        t->UnlockRect(0);
      }
      textures.push_back(t);
    }
    for (IDirect3DTexture9* t : textures) t->Release();
    const auto t1 = std::chrono::steady_clock::now();
    std::memset(reference.data(), value, reference.size());
    benchmark::DoNotOptimize(reference.data());
    const auto t2 = std::chrono::steady_clock::now();
    sceneSeconds += std::chrono::duration<double>(t1 - t0).count();
    referenceSeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  if (referenceSeconds > 0) state.counters["ratio_vs_memset"] = sceneSeconds / referenceSeconds;
  device->Release();
  d3d->Release();
  DestroyWindow(window);
  if (!ok) state.SkipWithError("a texture could not be made");
}

}  // namespace

BENCHMARK(SceneChange)->Unit(benchmark::kMillisecond);
