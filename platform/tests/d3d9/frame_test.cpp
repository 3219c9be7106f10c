// The back buffer's frame record: a frame the same as the one before is
// neither drawn nor uploaded again; a frame with one texel, one vertex or
// one state changed is drawn (whole or the rows that changed), byte for
// byte as a device drawing it from nothing does.
#include <functional>

#include "d3d9_fixture.h"

namespace {

using d3d9test::kTexturedFvf;
using d3d9test::TexturedVertex;

constexpr int kTextureSize = 16;

// One frame as the frame buffer draws it: a clear of the whole back buffer,
// a textured background blended over it and a small untextured quad.
struct Scene {
  D3DCOLOR clear = 0xFF102030;
  DWORD destBlend = D3DBLEND_INVSRCALPHA;
  TexturedVertex background[4] = {
      {0, 0, 0, 1, 0xFFFFFFFF, 0, 0, 0},
      {64, 0, 0, 1, 0xFFFFFFFF, 0, 1, 0},
      {0, 48, 0, 1, 0xFFFFFFFF, 0, 0, 1},
      {64, 48, 0, 1, 0xFFFFFFFF, 0, 1, 1},
  };
  TexturedVertex mark[4] = {
      {40, 30, 0, 1, 0xC0FF8000, 0, 0, 0},
      {48, 30, 0, 1, 0xC0FF8000, 0, 0, 0},
      {40, 38, 0, 1, 0xC0FF8000, 0, 0, 0},
      {48, 38, 0, 1, 0xC0FF8000, 0, 0, 0},
  };
  bool drawMark = true;
};

uint32_t Texel(UINT x, UINT y) { return 0x80000000u | (x * 15u) << 16 | (y * 15u) << 8 | ((x ^ y) * 15u); }

void FillTexture(IDirect3DTexture9* texture) {
  D3DLOCKED_RECT lr{};
  ASSERT_EQ(texture->LockRect(0, &lr, nullptr, 0), D3D_OK);
  for (UINT y = 0; y < kTextureSize; ++y)
    for (UINT x = 0; x < kTextureSize; ++x)
      reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch)[x] = Texel(x, y);
  texture->UnlockRect(0);
}

void SetTexel(IDirect3DTexture9* texture, UINT x, UINT y, uint32_t value) {
  D3DLOCKED_RECT lr{};
  RECT r{LONG(x), LONG(y), LONG(x + 1), LONG(y + 1)};
  ASSERT_EQ(texture->LockRect(0, &lr, &r, 0), D3D_OK);
  *static_cast<uint32_t*>(lr.pBits) = value;
  texture->UnlockRect(0);
}

IDirect3DTexture9* MakeTexture(IDirect3DDevice9* device) {
  IDirect3DTexture9* texture = nullptr;
  EXPECT_EQ(device->CreateTexture(kTextureSize, kTextureSize, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture,
                                  nullptr),
            D3D_OK);
  if (texture) FillTexture(texture);
  return texture;
}

// The frame's commands (without the present); `beforeEnd` runs after the
// draws, before the scene ends.
void Draw(IDirect3DDevice9* device, IDirect3DTexture9* texture, const Scene& scene,
          const std::function<void()>& beforeEnd = nullptr) {
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, scene.clear, 1.0f, 0), D3D_OK);
  ASSERT_EQ(device->BeginScene(), D3D_OK);
  device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device->SetRenderState(D3DRS_DESTBLEND, scene.destBlend);
  device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  device->SetFVF(kTexturedFvf);
  device->SetTexture(0, texture);
  ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, scene.background, sizeof(TexturedVertex)), D3D_OK);
  device->SetTexture(0, nullptr);
  if (scene.drawMark) {
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, scene.mark, sizeof(TexturedVertex)), D3D_OK);
  }
  if (beforeEnd) beforeEnd();
  ASSERT_EQ(device->EndScene(), D3D_OK);
}

WinportTestD3d9FrameStats Stats(IDirect3DDevice9* device) {
  WinportTestD3d9FrameStats stats;
  EXPECT_TRUE(WinportTestD3d9GetFrameStats(device, &stats));
  return stats;
}

class FrameRecord : public d3d9test::D3d9Test {
 protected:
  // The frame drawn from nothing by a device of its own: what `device`'s
  // back buffer must hold after drawing it, whatever it drew before.
  std::vector<uint32_t> DrawnFromNothing(const Scene& scene, const std::function<void(IDirect3DTexture9*)>& edit) {
    IDirect3DDevice9* fresh = nullptr;
    D3DPRESENT_PARAMETERS p = WindowedParams();
    EXPECT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p,
                                &fresh),
              D3D_OK);
    if (!fresh) return {};
    IDirect3DTexture9* texture = MakeTexture(fresh);
    if (edit) edit(texture);
    Draw(fresh, texture, scene);
    std::vector<uint32_t> pixels = BackBufferPixels(fresh);
    texture->Release();
    EXPECT_EQ(fresh->Release(), 0u);
    return pixels;
  }

  void Present() { ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK); }

  // The presented frame is the back buffer.
  void ExpectPresented() {
    WinportTestFrame frame;
    ASSERT_TRUE(WinportTestGetLastFrame(&frame));
    const std::vector<uint32_t> back = BackBufferPixels(device);
    ASSERT_EQ(frame.pixels.size(), back.size());
    for (size_t i = 0; i < back.size(); ++i) ASSERT_EQ(frame.pixels[i] & 0xFFFFFF, back[i] & 0xFFFFFF) << i;
  }
};

TEST_F(FrameRecord, AFrameLikeTheOneBeforeIsNeitherDrawnNorUploadedAgain) {
  ASSERT_EQ(MakeDevice(), D3D_OK);
  IDirect3DTexture9* texture = MakeTexture(device);
  ASSERT_NE(texture, nullptr);
  const Scene scene;
  Draw(device, texture, scene);
  Present();
  const WinportTestD3d9FrameStats first = Stats(device);
  EXPECT_EQ(first.whole, 1u);
  WinportTestFrame shown;
  ASSERT_TRUE(WinportTestGetLastFrame(&shown));

  for (int i = 0; i < 3; ++i) {
    Draw(device, texture, scene);
    Present();
  }
  const WinportTestD3d9FrameStats later = Stats(device);
  EXPECT_EQ(later.whole, 1u);
  EXPECT_EQ(later.partial, 0u);
  EXPECT_EQ(later.unchanged, 3u);
  WinportTestFrame again;
  ASSERT_TRUE(WinportTestGetLastFrame(&again));
  EXPECT_EQ(again.serial, shown.serial + 3) << "each present counts";
  EXPECT_EQ(again.pixels, shown.pixels);
  EXPECT_EQ(BackBufferPixels(device), DrawnFromNothing(scene, nullptr));
  texture->Release();
}

// One change between two frames: the next frame is drawn, and is what a
// device drawing it from nothing draws; the frame after, the same again,
// is not drawn.
TEST_F(FrameRecord, OneChangedTexelVertexOrStateDrawsTheNextFrame) {
  struct Case {
    const char* name;
    std::function<void(Scene&)> scene;              // the second frame's commands
    std::function<void(IDirect3DTexture9*)> texture;  // the texture before the second frame
  };
  const Case cases[] = {
      {"one texel", nullptr, [](IDirect3DTexture9* t) { SetTexel(t, 7, 5, 0xFF00FF00); }},
      {"one vertex", [](Scene& s) { s.mark[0].x += 3; }, nullptr},
      {"one vertex's colour", [](Scene& s) { s.background[3].diffuse = 0xFF808080; }, nullptr},
      {"one state", [](Scene& s) { s.destBlend = D3DBLEND_ONE; }, nullptr},
      {"the clear's colour", [](Scene& s) { s.clear = 0xFF302010; }, nullptr},
      {"a quad moved up", [](Scene& s) {
         for (TexturedVertex& v : s.mark) v.y -= 26;
       }, nullptr},
      {"a quad left out", [](Scene& s) { s.drawMark = false; }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(MakeDevice(), D3D_OK);
    IDirect3DTexture9* texture = MakeTexture(device);
    ASSERT_NE(texture, nullptr);
    Scene scene;
    Draw(device, texture, scene);
    Present();
    Draw(device, texture, scene);
    Present();
    const WinportTestD3d9FrameStats before = Stats(device);
    EXPECT_EQ(before.unchanged, 1u);

    if (c.scene) c.scene(scene);
    if (c.texture) c.texture(texture);
    Draw(device, texture, scene);
    Present();
    const WinportTestD3d9FrameStats after = Stats(device);
    EXPECT_EQ(after.whole + after.partial, before.whole + before.partial + 1) << "the changed frame is drawn";
    const std::vector<uint32_t> expected = DrawnFromNothing(scene, c.texture);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(BackBufferPixels(device), expected);
    ExpectPresented();

    Draw(device, texture, scene);
    Present();
    EXPECT_EQ(Stats(device).unchanged, after.unchanged + 1);
    EXPECT_EQ(BackBufferPixels(device), expected);
    texture->Release();
    EXPECT_EQ(device->Release(), 0u);
    device = nullptr;
  }
}

// A small change is drawn, and presented, as the rows it touches only; the
// others keep the frame before, which is the same there.
TEST_F(FrameRecord, ASmallChangeDrawsOnlyItsRows) {
  ASSERT_EQ(MakeDevice(), D3D_OK);
  IDirect3DTexture9* texture = MakeTexture(device);
  ASSERT_NE(texture, nullptr);
  Scene scene;
  Draw(device, texture, scene);
  Present();
  scene.mark[0].diffuse = scene.mark[1].diffuse = scene.mark[2].diffuse = scene.mark[3].diffuse = 0xC00080FF;
  Draw(device, texture, scene);
  Present();
  const WinportTestD3d9FrameStats stats = Stats(device);
  EXPECT_EQ(stats.partial, 1u);
  EXPECT_GT(stats.partialRows, 0u);
  EXPECT_LT(stats.partialRows, 16u) << "the mark is 8 rows high";
  EXPECT_EQ(BackBufferPixels(device), DrawnFromNothing(scene, nullptr));
  ExpectPresented();  // the window got those rows over the frame before
  texture->Release();
}

// A texture changed after a draw that reads it, in the same scene: the draw
// shows the texture as it was when drawn, as if drawn at once; and the
// frame after is drawn again, with the new texel.
TEST_F(FrameRecord, ATextureChangedAfterItsDrawKeepsWhatTheDrawSaw) {
  ASSERT_EQ(MakeDevice(), D3D_OK);
  IDirect3DTexture9* texture = MakeTexture(device);
  ASSERT_NE(texture, nullptr);
  const Scene scene;
  Draw(device, texture, scene);
  Present();
  Draw(device, texture, scene, [texture] { SetTexel(texture, 0, 0, 0xFFFFFFFF); });
  Present();
  EXPECT_EQ(BackBufferPixels(device), DrawnFromNothing(scene, nullptr));
  const uint64_t drawn = Stats(device).whole + Stats(device).partial;
  Draw(device, texture, scene);
  Present();
  EXPECT_EQ(Stats(device).whole + Stats(device).partial, drawn + 1);
  EXPECT_EQ(BackBufferPixels(device),
            DrawnFromNothing(scene, [](IDirect3DTexture9* t) { SetTexel(t, 0, 0, 0xFFFFFFFF); }));
  texture->Release();
}

// A write into the back buffer other than by the device's clears and draws
// leaves it holding no recorded frame: the same frame after it is drawn.
TEST_F(FrameRecord, ALockedBackBufferIsDrawnAgain) {
  ASSERT_EQ(MakeDevice(), D3D_OK);
  IDirect3DTexture9* texture = MakeTexture(device);
  ASSERT_NE(texture, nullptr);
  const Scene scene;
  Draw(device, texture, scene);
  Present();
  IDirect3DSurface9* back = nullptr;
  ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
  Fill32(back, [](UINT, UINT) { return 0xFFFFFFFFu; });
  back->Release();
  Draw(device, texture, scene);
  Present();
  EXPECT_EQ(Stats(device).unchanged, 0u);
  EXPECT_EQ(BackBufferPixels(device), DrawnFromNothing(scene, nullptr));
  ExpectPresented();
  texture->Release();
}

}  // namespace
