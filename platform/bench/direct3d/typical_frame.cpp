// TypicalFrame/800, /1080 and /2160: the typical frame through the
// Direct3D 9 device, as the engine's frame buffer and texture layers draw
// it: clear, scene, the frame's states, every layer as one textured strip
// of four pre-transformed vertices, present (headless: the back buffer is
// kept). The clear's colour alternates between two blacks, so that every
// frame is drawn whole (a frame the same as the one before would be found
// drawn already) and uploaded.
#include <benchmark/benchmark.h>

#include <cstring>

#include <d3d9.h>
#include <windows.h>

#include "scene.h"
#include "testsupport/ClientWindow.h"
#include "testsupport/Direct3D.h"
#include "timing.h"
#include "winport/test_d3d9.h"

namespace {

// Members must stay in the order Direct3D 9 prescribes for the flags in kLayerFvf, because the
// device reads the vertices as raw bytes by that layout.
struct LayerVertex {
  float x, y, z, rhw;
  D3DCOLOR diffuse, specular;
  float u, v;
};
// Six floats and two 32-bit colours give 6 * 4 + 2 * 4 = 32 bytes without padding; the same size
// is the stride passed to DrawPrimitiveUP.
static_assert(sizeof(LayerVertex) == 32);
constexpr DWORD kLayerFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;

// The device, its window and the layers' textures of one mapping.
class DeviceScene {
 public:
  // Each early return leaves ready_ false and whatever exists so far in the members, so the
  // destructor can release a half-built scene.
  explicit DeviceScene(const scene::Mapping& m) : m_(m) {
    testsupport::RegisterWindowClass(u"Direct3DBenchmark");
    window_ = testsupport::CreateClientWindow(u"Direct3DBenchmark", u"direct3d benchmark", WS_OVERLAPPEDWINDOW, 0, 0,
                                              m.width, m.height);
    d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
    if (!window_ || !d3d_) return;
    D3DPRESENT_PARAMETERS pp = testsupport::WindowedPresentParameters(UINT(m.width), UINT(m.height));
    pp.hDeviceWindow = window_;
    // Present must not wait for the vertical blank, or the refresh rate would set the measured
    // time.
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    if (FAILED(d3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window_,
                                  D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED, &pp, &device_)))
      return;
    for (const scene::Picture& p : scene::Pictures()) {
      IDirect3DTexture9* tex = nullptr;
      if (FAILED(device_->CreateTexture(UINT(p.texWidth), UINT(p.texHeight), 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                        &tex, nullptr)))
        return;
      // Stored before the lock, so that a failed LockRect still leaves the texture to the
      // destructor.
      textures_.push_back(tex);
      D3DLOCKED_RECT lr{};
      if (FAILED(tex->LockRect(0, &lr, nullptr, 0))) return;
      // Copied row by row because Pitch may be larger than the packed source row: a width of 100
      // fills 400 bytes, and the next row starts at Pitch.
      for (int y = 0; y < p.texHeight; ++y)
        std::memcpy(static_cast<uint8_t*>(lr.pBits) + intptr_t(y) * lr.Pitch, &p.pixels[size_t(y) * p.texWidth],
                    size_t(p.texWidth) * 4);
      tex->UnlockRect(0);
      sizes_.push_back({p.texWidth, p.texHeight});
    }
    ready_ = true;
  }
  // Users go before what they use: textures, then the device, the Direct3D object and last the
  // window it presents into.
  ~DeviceScene() {
    for (IDirect3DTexture9* t : textures_) t->Release();
    if (device_) device_->Release();
    if (d3d_) d3d_->Release();
    if (window_) DestroyWindow(window_);
  }
  DeviceScene(const DeviceScene&) = delete;
  DeviceScene& operator=(const DeviceScene&) = delete;

  bool ready() const { return ready_; }

  // One frame; false when a device call failed.
  bool Frame(const std::vector<scene::Draw>& draws) {
    IDirect3DDevice9* d = device_;
    odd_ = !odd_;
    bool ok = testsupport::BeginFrameAsTheFrameBuffer(d, odd_ ? 0xFF000001 : 0xFF000000);
    for (const scene::Draw& l : draws) {
      // One picture index serves both vectors, which the constructor fills in the same order.
      const auto [tw, th] = sizes_[size_t(l.picture)];
      d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
      d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
      d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
      auto X = [&](int x) { return float(x) * m_.scale + m_.tx; };
      auto Y = [&](int y) { return float(y) * m_.scale + m_.ty; };
      // Texel edges become fractions of the texture: sx 64 and sw 128 in a 256-wide texture give
      // u0 = 0.25 and u1 = 0.75.
      const float u0 = float(double(float(l.sx)) / tw), u1 = float(double(float(l.sx + l.sw)) / tw);
      const float v0 = float(double(float(l.sy)) / th), v1 = float(double(float(l.sy + l.sh)) / th);
      // The shift binds before the OR, so alpha 0x80 gives 0x80FFFFFF. White leaves the texture's
      // colour unchanged under MODULATE; only its alpha is scaled.
      const D3DCOLOR diffuse = l.alpha << 24 | 0xFFFFFF;
      // Strip order is top left, top right, bottom left, bottom right; the two triangles share the
      // middle two vertices.
      const LayerVertex v[4] = {{X(l.dx), Y(l.dy), 0, 1, diffuse, 0, u0, v0},
                                {X(l.dx + l.dw), Y(l.dy), 0, 1, diffuse, 0, u1, v0},
                                {X(l.dx), Y(l.dy + l.dh), 0, 1, diffuse, 0, u0, v1},
                                {X(l.dx + l.dw), Y(l.dy + l.dh), 0, 1, diffuse, 0, u1, v1}};
      d->SetFVF(kLayerFvf);
      d->SetTexture(0, textures_[size_t(l.picture)]);
      d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
      d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
      d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
      d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
      d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
      d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
      // A failure is remembered but does not end the loop, so EndScene and Present still run.
      ok &= SUCCEEDED(d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(LayerVertex)));
    }
    ok &= SUCCEEDED(d->EndScene());
    ok &= SUCCEEDED(d->Present(nullptr, nullptr, nullptr, nullptr));
    return ok;
  }

 private:
  scene::Mapping m_;
  HWND window_ = nullptr;
  IDirect3D9* d3d_ = nullptr;
  IDirect3DDevice9* device_ = nullptr;
  std::vector<IDirect3DTexture9*> textures_;
  std::vector<std::pair<int, int>> sizes_;
  bool ready_ = false;
  bool odd_ = false;
};

void TypicalFrame(benchmark::State& state) {
  const scene::Mapping m = scene::MappingFor(int(state.range(0)));
  DeviceScene s(m);
  if (!s.ready()) {
    state.SkipWithError("no Direct3D device or textures");
    return;
  }
  // Built once, before the frames run, so that all of them draw the same list.
  const std::vector<scene::Draw> draws = scene::Draws();
  bool ok = true;
  scene::RunFrames(state, size_t(m.width) * m.height, [&] { ok &= s.Frame(draws); },
                   [](int threads) { WinportTestD3d9SetDrawThreads(threads); });
  // Checked after the run: a single failed frame turns the whole result into an error.
  if (!ok) state.SkipWithError("a device call failed");
}

}  // namespace

// Each Arg reaches TypicalFrame as state.range(0) and selects the mapping.
BENCHMARK(TypicalFrame)->Arg(800)->Arg(1080)->Arg(2160)->Unit(benchmark::kMillisecond);
