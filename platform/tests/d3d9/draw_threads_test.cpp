// The device's draw threads: a run of frames (drawn whole, found drawn
// already, drawn in part, through a render-target texture and a stencil
// mask) gives the same back buffers and frame counts on the draw threads as
// on one thread; and a frame drawn on them by a thread that takes part in
// the virtual clock neither moves the clock nor stalls it.
#include <atomic>
#include <cmath>
#include <vector>

#include "d3d9_fixture.h"

namespace {

using d3d9test::kTexturedFvf;
using d3d9test::TexturedVertex;

constexpr UINT kBackWidth = 640, kBackHeight = 360;

struct FrameRun {
  std::vector<std::vector<uint32_t>> frames;  // the back buffer after each frame
  WinportTestD3d9FrameStats stats;
};

class DrawThreads : public d3d9test::D3d9Test {
 protected:
  void TearDown() override {
    WinportTestD3d9SetDrawThreads(0);
    d3d9test::D3d9Test::TearDown();
  }

  IDirect3DDevice9* MakeLargeDevice() {
    D3DPRESENT_PARAMETERS p = testsupport::WindowedPresentParameters(kBackWidth, kBackHeight);
    p.hDeviceWindow = window;
    IDirect3DDevice9* d = nullptr;
    EXPECT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p,
                                &d),
              D3D_OK);
    return d;
  }

  static IDirect3DTexture9* MakeTexture(IDirect3DDevice9* d, UINT size, DWORD usage, D3DPOOL pool) {
    IDirect3DTexture9* t = nullptr;
    EXPECT_EQ(d->CreateTexture(size, size, 1, usage, D3DFMT_A8R8G8B8, pool, &t, nullptr), D3D_OK);
    return t;
  }

  static void Quad(IDirect3DDevice9* d, float x0, float y0, float x1, float y1, D3DCOLOR diffuse) {
    const TexturedVertex v[4] = {{x0, y0, 0, 1, diffuse, 0, 0, 0},
                                 {x1, y0, 0, 1, diffuse, 0, 1, 0},
                                 {x0, y1, 0, 1, diffuse, 0, 0, 1},
                                 {x1, y1, 0, 1, diffuse, 0, 1, 1}};
    EXPECT_EQ(d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TexturedVertex)), D3D_OK);
  }

  // A frame as the frame buffer draws it: a clear, a picture stretched over
  // the back buffer, a slanted fan of shaded triangles and a sprite at `x`.
  static void Frame(IDirect3DDevice9* d, IDirect3DTexture9* picture, float x) {
    EXPECT_TRUE(testsupport::BeginFrameAsTheFrameBuffer(d, 0xFF203040));
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d->SetFVF(kTexturedFvf);
    d->SetTexture(0, picture);
    Quad(d, -0.5f, -0.5f, kBackWidth - 0.5f, kBackHeight - 0.5f, 0xFFFFFFFF);
    TexturedVertex fan[10];
    fan[0] = {320, 180, 0, 1, 0xC0FFFFFF, 0, 0.5f, 0.5f};
    for (int i = 1; i < 10; ++i) {
      const float a = float(i) * 0.7f;
      fan[i] = {320 + 300 * std::cos(a), 180 + 170 * std::sin(a), 0, 1, 0x80000000u | uint32_t(i) * 0x1C3A55u, 0,
                0.5f + 0.6f * std::cos(a), 0.5f + 0.6f * std::sin(a)};
    }
    EXPECT_EQ(d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 8, fan, sizeof(TexturedVertex)), D3D_OK);
    Quad(d, x, 40.25f, x + 90, 100.25f, 0xA0FFFFFF);
    EXPECT_EQ(d->EndScene(), D3D_OK);
    EXPECT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  }

  // The frames of one run, on `threads` draw threads.
  FrameRun Frames(int threads) {
    WinportTestD3d9SetDrawThreads(threads);
    FrameRun run;
    IDirect3DDevice9* d = MakeLargeDevice();
    if (!d) return run;
    IDirect3DTexture9* picture = MakeTexture(d, 256, 0, D3DPOOL_MANAGED);
    IDirect3DTexture9* layer = MakeTexture(d, 256, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT);
    if (picture != nullptr && layer != nullptr) {
      D3DLOCKED_RECT lr{};
      EXPECT_EQ(picture->LockRect(0, &lr, nullptr, 0), D3D_OK);
      for (UINT y = 0; y < 256; ++y)
        for (UINT x = 0; x < 256; ++x)
          reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch)[x] =
              ((x * 7 + y * 3) & 0xFF) << 24 | (x ^ y) << 16 | (x * y & 0xFF) << 8 | ((x + 2 * y) & 0xFF);
      picture->UnlockRect(0);
      const auto keep = [&] { run.frames.push_back(BackBufferPixels(d)); };
      Frame(d, picture, 100.5f);  // whole
      keep();
      Frame(d, picture, 100.5f);  // found drawn already
      keep();
      Frame(d, picture, 103.25f);  // the sprite's rows
      keep();

      // Into a render-target texture (drawn at once), then onto the back
      // buffer through a stencil mask of slanted bands.
      IDirect3DSurface9* back = nullptr;
      IDirect3DSurface9* level = nullptr;
      EXPECT_EQ(d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
      EXPECT_EQ(layer->GetSurfaceLevel(0, &level), D3D_OK);
      if (back != nullptr && level != nullptr) {
        EXPECT_EQ(d->SetRenderTarget(0, level), D3D_OK);
        EXPECT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET, 0x40808080, 1.0f, 0), D3D_OK);
        EXPECT_EQ(d->BeginScene(), D3D_OK);
        d->SetTexture(0, picture);
        Quad(d, -20.5f, 10.5f, 240.5f, 250.75f, 0xE0FFFFFF);
        EXPECT_EQ(d->EndScene(), D3D_OK);
        EXPECT_EQ(d->SetRenderTarget(0, back), D3D_OK);

        EXPECT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_STENCIL, 0xFF000000, 1.0f, 0), D3D_OK);
        EXPECT_EQ(d->BeginScene(), D3D_OK);
        d->SetTexture(0, nullptr);
        d->SetRenderState(D3DRS_STENCILENABLE, TRUE);
        d->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
        d->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
        d->SetRenderState(D3DRS_STENCILREF, 1);
        d->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
        const TexturedVertex band[4] = {{50, 0, 0, 1, 0xFFFFFFFF, 0, 0, 0},
                                        {200, 0, 0, 1, 0xFFFFFFFF, 0, 0, 0},
                                        {300, 360, 0, 1, 0xFFFFFFFF, 0, 0, 0},
                                        {450, 360, 0, 1, 0xFFFFFFFF, 0, 0, 0}};
        EXPECT_EQ(d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, band, sizeof(TexturedVertex)), D3D_OK);
        d->SetRenderState(D3DRS_COLORWRITEENABLE, 0x0F);
        d->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
        d->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
        d->SetTexture(0, layer);
        Quad(d, -0.5f, -0.5f, kBackWidth - 0.5f, kBackHeight - 0.5f, 0xFFFFFFFF);
        d->SetRenderState(D3DRS_STENCILENABLE, FALSE);
        d->SetTexture(0, nullptr);
        EXPECT_EQ(d->EndScene(), D3D_OK);
        EXPECT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        keep();
      }
      if (level != nullptr) level->Release();
      if (back != nullptr) back->Release();
    }
    EXPECT_TRUE(WinportTestD3d9GetFrameStats(d, &run.stats));
    if (layer != nullptr) layer->Release();
    if (picture != nullptr) picture->Release();
    EXPECT_EQ(d->Release(), 0u);
    return run;
  }
};

TEST_F(DrawThreads, FramesOnTheDrawThreadsMatchOneThread) {
  const FrameRun one = Frames(1);
  const FrameRun many = Frames(4);
  ASSERT_EQ(one.frames.size(), 4u);
  ASSERT_EQ(many.frames.size(), one.frames.size());
  for (size_t i = 0; i < one.frames.size(); ++i) {
    ASSERT_EQ(many.frames[i].size(), size_t(kBackWidth) * kBackHeight);
    size_t differ = 0, first = 0;
    for (size_t p = 0; p < one.frames[i].size(); ++p)
      if (one.frames[i][p] != many.frames[i][p] && differ++ == 0) first = p;
    EXPECT_EQ(differ, 0u) << "frame " << i << ", first at pixel " << first % kBackWidth << ", row "
                          << first / kBackWidth;
  }
  // The frames are not alike: each one drew something of its own.
  EXPECT_NE(one.frames[0], one.frames[2]);
  EXPECT_NE(one.frames[2], one.frames[3]);
  // The frame record worked the same way: the repeated frame was found
  // drawn already, the moved sprite drew its rows alone.
  EXPECT_EQ(many.stats.unchanged, one.stats.unchanged);
  EXPECT_EQ(many.stats.partial, one.stats.partial);
  EXPECT_EQ(many.stats.partialRows, one.stats.partialRows);
  EXPECT_EQ(many.stats.whole, one.stats.whole);
  EXPECT_EQ(one.stats.unchanged, 1u);
  EXPECT_EQ(one.stats.partial, 1u);
}

// A thread that takes part in the virtual clock draws frames on the draw
// threads while another such thread sleeps: it never blocks in the
// platform, so the clock stays where it is until it is done.
TEST_F(DrawThreads, AFrameOnTheDrawThreadsTakesNoVirtualTime) {
  WinportTestD3d9SetDrawThreads(4);
  WinportTestSetVirtualClock(true, 1000);
  WinportTestClockTakePart(true);
  std::atomic<bool> stop{false};
  HANDLE sleeper = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        while (!static_cast<std::atomic<bool>*>(p)->load()) Sleep(5);
        return 0;
      },
      &stop, 0, nullptr);
  ASSERT_NE(sleeper, nullptr);
  IDirect3DDevice9* d = MakeLargeDevice();
  ASSERT_NE(d, nullptr);
  IDirect3DTexture9* picture = MakeTexture(d, 256, 0, D3DPOOL_MANAGED);
  ASSERT_NE(picture, nullptr);
  const DWORD before = timeGetTime();
  for (int i = 0; i < 20; ++i) Frame(d, picture, 100.0f + float(i % 5) * 40.0f);
  EXPECT_EQ(timeGetTime(), before);
  WinportTestD3d9FrameStats stats;
  ASSERT_TRUE(WinportTestD3d9GetFrameStats(d, &stats));
  EXPECT_EQ(stats.whole + stats.partial, 20u);
  picture->Release();
  EXPECT_EQ(d->Release(), 0u);
  // The sleeper ends once this thread waits for it.
  stop = true;
  EXPECT_EQ(WaitForSingleObject(sleeper, 60000), WAIT_OBJECT_0);
  CloseHandle(sleeper);
  WinportTestClockTakePart(false);
  WinportTestSetVirtualClock(false);
}

}  // namespace
