// The device: Reset and the lost-device cycle, Present to the window,
// scenes, clears, viewports and render targets, the call log, and calls
// from two threads.
#include <thread>

#include "d3d9_fixture.h"

namespace d3d9test {
namespace {

using DeviceReset = D3d9Test;

TEST_F(DeviceReset, RefusedWhileDefaultPoolTexturesLive) {
  ASSERT_EQ(MakeDevice(), D3D_OK);
  IDirect3DTexture9* target = nullptr;
  IDirect3DTexture9* managed = nullptr;
  IDirect3DTexture9* system = nullptr;
  ASSERT_EQ(device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target,
                                  nullptr),
            D3D_OK);
  ASSERT_EQ(device->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed, nullptr), D3D_OK);
  ASSERT_EQ(device->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &system, nullptr), D3D_OK);
  D3DPRESENT_PARAMETERS p = WindowedParams();
  EXPECT_EQ(device->Reset(&p), D3DERR_INVALIDCALL);
  // A failed Reset leaves the device waiting for one that works.
  EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
  // A level the application holds keeps the texture (and the refusal).
  IDirect3DSurface9* level = nullptr;
  target->GetSurfaceLevel(0, &level);
  EXPECT_EQ(target->Release(), 1u);
  EXPECT_EQ(device->Reset(&p), D3DERR_INVALIDCALL);
  EXPECT_EQ(level->Release(), 0u);
  // Managed and system-memory textures survive a reset.
  EXPECT_EQ(device->Reset(&p), D3D_OK);
  EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
  D3DLOCKED_RECT lr{};
  EXPECT_EQ(managed->LockRect(0, &lr, nullptr, 0), D3D_OK);
  managed->UnlockRect(0);
  EXPECT_EQ(managed->Release(), 0u);
  EXPECT_EQ(system->Release(), 0u);
}

TEST_F(DeviceReset, MakesANewSwapChainAndDefaultStates) {
  ASSERT_EQ(MakeDevice(), D3D_OK);
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
  ASSERT_EQ(device->SetTexture(0, texture), D3D_OK);
  ASSERT_EQ(device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), D3D_OK);
  ASSERT_EQ(device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR), D3D_OK);
  ASSERT_EQ(device->SetFVF(kTexturedFvf), D3D_OK);

  D3DPRESENT_PARAMETERS p = WindowedParams();
  p.BackBufferWidth = 40;
  p.BackBufferHeight = 30;
  p.EnableAutoDepthStencil = FALSE;
  ASSERT_EQ(device->Reset(&p), D3D_OK);
  IDirect3DSurface9* back = nullptr;
  ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
  D3DSURFACE_DESC d{};
  back->GetDesc(&d);
  EXPECT_EQ(d.Width, 40u);
  EXPECT_EQ(d.Height, 30u);
  EXPECT_EQ(d.Format, D3DFMT_X8R8G8B8);
  EXPECT_EQ(d.Usage, DWORD(D3DUSAGE_RENDERTARGET));
  back->Release();
  IDirect3DSurface9* depth = reinterpret_cast<IDirect3DSurface9*>(1);
  EXPECT_EQ(device->GetDepthStencilSurface(&depth), D3DERR_NOTFOUND);
  EXPECT_EQ(depth, nullptr);
  D3DVIEWPORT9 vp{};
  device->GetViewport(&vp);
  EXPECT_EQ(vp.Width, 40u);
  EXPECT_EQ(vp.Height, 30u);
  DWORD value = 0;
  device->GetRenderState(D3DRS_CULLMODE, &value);
  EXPECT_EQ(value, DWORD(D3DCULL_CCW));
  device->GetRenderState(D3DRS_ZENABLE, &value);
  EXPECT_EQ(value, DWORD(D3DZB_FALSE));
  device->GetSamplerState(0, D3DSAMP_MINFILTER, &value);
  EXPECT_EQ(value, DWORD(D3DTEXF_POINT));
  device->GetFVF(&value);
  EXPECT_EQ(value, 0u);
  IDirect3DBaseTexture9* bound = reinterpret_cast<IDirect3DBaseTexture9*>(1);
  device->GetTexture(0, &bound);
  EXPECT_EQ(bound, nullptr);
  EXPECT_EQ(RefCount(texture), 1u);
  texture->Release();

  // Back to 0 x 0: the window's client size again.
  p = WindowedParams();
  ASSERT_EQ(device->Reset(&p), D3D_OK);
  EXPECT_EQ(p.BackBufferWidth, UINT(kWidth));
  EXPECT_EQ(p.BackBufferHeight, UINT(kHeight));
}

TEST_F(DeviceReset, InjectedFailuresAndTheLostCycle) {
  ASSERT_EQ(MakeDevice(), D3D_OK);
  D3DPRESENT_PARAMETERS p = WindowedParams();
  WinportTestD3d9FailResets(2);
  EXPECT_EQ(device->Reset(&p), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  EXPECT_EQ(device->Reset(&p), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->Reset(&p), D3D_OK);
  EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);

  WinportTestD3d9LoseDevice(device);
  EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
  EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
  EXPECT_EQ(device->Reset(&p), D3DERR_DEVICELOST);
  // Drawing calls go on succeeding while lost, as in Direct3D.
  EXPECT_EQ(device->BeginScene(), D3D_OK);
  EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
  EXPECT_EQ(device->EndScene(), D3D_OK);
  WinportTestD3d9MakeResettable(nullptr);
  EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
  EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
  EXPECT_EQ(device->Reset(&p), D3D_OK);
  EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
  EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

using DevicePresent = D3d9Test;

TEST_F(DevicePresent, TheBackBufferReachesTheWindow) {
  ASSERT_EQ(MakeDevice(), D3D_OK);
  const uint64_t before = WinportTestPresentCount();
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF204060, 1.0f, 0), D3D_OK);
  D3DRECT spot{3, 2, 5, 4};
  ASSERT_EQ(device->Clear(1, &spot, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0), D3D_OK);
  ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  EXPECT_EQ(WinportTestPresentCount(), before + 1);
  WinportTestFrame frame;
  ASSERT_TRUE(WinportTestGetLastFrame(&frame));
  EXPECT_EQ(frame.hwnd, window);
  ASSERT_EQ(frame.width, kWidth);
  ASSERT_EQ(frame.height, kHeight);
  std::vector<uint32_t> back = BackBufferPixels(device);
  ASSERT_EQ(back.size(), frame.pixels.size());
  for (size_t i = 0; i < back.size(); ++i) ASSERT_EQ(frame.pixels[i] & 0xFFFFFF, back[i] & 0xFFFFFF) << i;
  EXPECT_EQ(frame.pixels[2 * kWidth + 3] & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(frame.pixels[2 * kWidth + 5] & 0xFFFFFF, 0x204060u);
}

TEST_F(DevicePresent, A16BitBackBufferIsConverted) {
  D3DPRESENT_PARAMETERS p = WindowedParams();
  p.BackBufferFormat = D3DFMT_R5G6B5;
  ASSERT_EQ(MakeDevice(&p), D3D_OK);
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0), D3D_OK);
  ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  WinportTestFrame frame;
  ASSERT_TRUE(WinportTestGetLastFrame(&frame));
  ASSERT_EQ(frame.pixels.size(), size_t(kWidth * kHeight));
  EXPECT_EQ(frame.pixels[0] & 0xFFFFFF, 0xFF0000u);
}

TEST_F(DevicePresent, FullScreenKeepsItsSizeAndReportsItsMode) {
  D3DPRESENT_PARAMETERS p = WindowedParams();
  p.Windowed = FALSE;
  p.BackBufferWidth = 1920;
  p.BackBufferHeight = 1080;
  p.hDeviceWindow = window;
  ASSERT_EQ(MakeDevice(&p), D3D_OK);
  D3DDISPLAYMODE mode{};
  ASSERT_EQ(device->GetDisplayMode(0, &mode), D3D_OK);
  EXPECT_EQ(mode.Width, 1920u);
  EXPECT_EQ(mode.Height, 1080u);
  EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0), D3D_OK);
  ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  WinportTestFrame frame;
  ASSERT_TRUE(WinportTestGetLastFrame(&frame));
  EXPECT_EQ(frame.width, 1920);
  EXPECT_EQ(frame.height, 1080);
  // Back to a window: its client size.
  D3DPRESENT_PARAMETERS w = WindowedParams();
  ASSERT_EQ(device->Reset(&w), D3D_OK);
  ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  ASSERT_TRUE(WinportTestGetLastFrame(&frame));
  EXPECT_EQ(frame.width, kWidth);
}

using DeviceDrawing = D3d9Test;

TEST_F(DeviceDrawing, ScenesPairUpAndALoneEndSceneIsHarmless) {
  ASSERT_EQ(MakeDevice(), D3D_OK);
  EXPECT_EQ(device->EndScene(), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->BeginScene(), D3D_OK);
  EXPECT_EQ(device->BeginScene(), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->EndScene(), D3D_OK);
  EXPECT_EQ(device->EndScene(), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

TEST_F(DeviceDrawing, ClearsStayInsideTheViewport) {
  ASSERT_EQ(MakeDevice(), D3D_OK);
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
  D3DVIEWPORT9 vp{8, 4, 16, 8, 0.0f, 1.0f};
  ASSERT_EQ(device->SetViewport(&vp), D3D_OK);
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0), D3D_OK);
  D3DRECT across{20, 10, 40, 20};  // reaches out of the viewport
  ASSERT_EQ(device->Clear(1, &across, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0), D3D_OK);
  std::vector<uint32_t> px = BackBufferPixels(device);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      uint32_t want = 0xFF000000;
      if (x >= 8 && x < 24 && y >= 4 && y < 12) want = (x >= 20 && y >= 10) ? 0xFF00FF00 : 0xFFFF0000;
      ASSERT_EQ(px[size_t(y) * kWidth + x] & 0xFFFFFF, want & 0xFFFFFF) << x << "," << y;
    }
  D3DVIEWPORT9 outside{60, 0, 8, 8, 0.0f, 1.0f};
  EXPECT_EQ(device->SetViewport(&outside), D3DERR_INVALIDCALL);
  D3DVIEWPORT9 badDepth{0, 0, 8, 8, 0.0f, 2.0f};
  EXPECT_EQ(device->SetViewport(&badDepth), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->Clear(1, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->Clear(0, nullptr, 0, 0, 1.0f, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.5f, 0), D3DERR_INVALIDCALL);
}

TEST_F(DeviceDrawing, DepthAndStencilClearsNeedADepthSurface) {
  D3DPRESENT_PARAMETERS p = WindowedParams();
  p.EnableAutoDepthStencil = FALSE;
  ASSERT_EQ(MakeDevice(&p), D3D_OK);
  EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
}

TEST_F(DeviceDrawing, ARenderTargetSetsTheViewport) {
  ASSERT_EQ(MakeDevice(), D3D_OK);
  IDirect3DTexture9* rt = nullptr;
  ASSERT_EQ(device->CreateTexture(16, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &rt, nullptr),
            D3D_OK);
  IDirect3DSurface9* level = nullptr;
  IDirect3DSurface9* back = nullptr;
  rt->GetSurfaceLevel(0, &level);
  device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
  ASSERT_EQ(device->SetRenderTarget(0, level), D3D_OK);
  D3DVIEWPORT9 vp{};
  device->GetViewport(&vp);
  EXPECT_EQ(vp.X, 0u);
  EXPECT_EQ(vp.Width, 16u);
  EXPECT_EQ(vp.Height, 8u);
  IDirect3DSurface9* current = nullptr;
  ASSERT_EQ(device->GetRenderTarget(0, &current), D3D_OK);
  EXPECT_EQ(current, level);
  current->Release();
  // Drawn into the texture, then copied onto the back buffer.
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF112233, 1.0f, 0), D3D_OK);
  ASSERT_EQ(device->SetRenderTarget(0, back), D3D_OK);
  device->GetViewport(&vp);
  EXPECT_EQ(vp.Width, UINT(kWidth));
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
  RECT to{0, 0, 16, 8};
  ASSERT_EQ(device->StretchRect(level, nullptr, back, &to, D3DTEXF_NONE), D3D_OK);
  std::vector<uint32_t> px = BackBufferPixels(device);
  EXPECT_EQ(px[7 * kWidth + 15], 0xFF112233u);
  EXPECT_EQ(px[7 * kWidth + 16] & 0xFFFFFF, 0u);

  // Refused: other indices, null, surfaces that are no render target.
  IDirect3DTexture9* plain = nullptr;
  ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &plain, nullptr), D3D_OK);
  IDirect3DSurface9* plainLevel = nullptr;
  plain->GetSurfaceLevel(0, &plainLevel);
  EXPECT_EQ(device->SetRenderTarget(1, level), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->SetRenderTarget(0, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->SetRenderTarget(0, plainLevel), D3DERR_INVALIDCALL);
  plainLevel->Release();
  plain->Release();
  level->Release();
  back->Release();
  rt->Release();
}

TEST_F(DeviceDrawing, TheCallLogNamesCallsAndKeyArguments) {
  ASSERT_EQ(MakeDevice(), D3D_OK);
  WinportTestD3d9EnableCallLog(true);
  device->TestCooperativeLevel();
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  device->BeginScene();
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  device->SetFVF(kTexturedFvf);
  TexturedVertex quad[4] = {};
  device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof quad[0]);
  device->EndScene();
  device->Present(nullptr, nullptr, nullptr, nullptr);
  WinportTestD3d9EnableCallLog(false);
  device->BeginScene();  // not logged
  device->EndScene();
  const std::vector<std::string> expected = {
      "TestCooperativeLevel()",       "Clear(0, 1, 0xff000000, 1, 0)", "BeginScene()",
      "SetRenderState(27, 1)",        "SetSamplerState(0, 6, 2)",      "SetTextureStageState(0, 1, 4)",
      "SetFVF(0x1c4)",                "DrawPrimitiveUP(5, 2, 32)",     "EndScene()",
      "Present()"};
  EXPECT_EQ(WinportTestD3d9CallLog(), expected);
  WinportTestD3d9ClearCallLog();
  EXPECT_TRUE(WinportTestD3d9CallLog().empty());
}

TEST_F(DeviceDrawing, TwoThreadsShareTheDevice) {
  ASSERT_EQ(MakeDevice(), D3D_OK);
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
  auto work = [&](int id) {
    const D3DCOLOR colour = id ? 0xFF0000FF : 0xFFFF0000;
    for (int i = 0; i < 300; ++i) {
      IDirect3DTexture9* t = nullptr;
      if (device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr) != D3D_OK) return;
      D3DLOCKED_RECT lr{};
      if (t->LockRect(0, &lr, nullptr, 0) == D3D_OK) {
        static_cast<uint32_t*>(lr.pBits)[0] = colour;
        t->UnlockRect(0);
      }
      device->SetTexture(id, t);
      device->SetRenderState(D3DRS_TEXTUREFACTOR, colour);
      D3DRECT half{id * 32, 0, id * 32 + 32, kHeight};
      // Clear takes a rectangle, not the viewport: the other thread's
      // viewport changes cannot move it.
      device->Clear(1, &half, D3DCLEAR_TARGET, colour, 1.0f, 0);
      device->SetTexture(id, nullptr);
      t->Release();
    }
  };
  std::thread a(work, 0), b(work, 1);
  a.join();
  b.join();
  std::vector<uint32_t> px = BackBufferPixels(device);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      ASSERT_EQ(px[size_t(y) * kWidth + x] & 0xFFFFFF, x < 32 ? 0xFF0000u : 0x0000FFu) << x << "," << y;
  EXPECT_EQ(RefCount(device), 1u);
}

}  // namespace
}  // namespace d3d9test
