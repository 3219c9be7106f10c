// Reference counts as in Direct3D 9: getters add references, texture
// levels share their texture's count, resources keep their device alive,
// bindings are not references, and the last release frees.
#include "d3d9_fixture.h"

namespace d3d9test {
namespace {

using Lifetime = D3d9Test;

TEST_F(Lifetime, ResourcesKeepTheDeviceAlive) {
  ASSERT_EQ(MakeDevice(), D3D_OK);
  EXPECT_EQ(RefCount(device), 1u);
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(device->CreateTexture(16, 16, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
  EXPECT_EQ(RefCount(texture), 1u);
  EXPECT_EQ(RefCount(device), 2u);
  IDirect3DSurface9* back = nullptr;
  ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
  EXPECT_EQ(RefCount(back), 1u);
  EXPECT_EQ(RefCount(device), 3u);

  // The application lets the device go first: it lives on for its children.
  EXPECT_EQ(device->Release(), 2u);
  IDirect3DDevice9* owner = nullptr;
  ASSERT_EQ(texture->GetDevice(&owner), D3D_OK);
  EXPECT_EQ(owner, device);
  EXPECT_EQ(owner->Release(), 2u);
  // Still usable through its children.
  D3DLOCKED_RECT lr{};
  ASSERT_EQ(texture->LockRect(0, &lr, nullptr, 0), D3D_OK);
  static_cast<uint32_t*>(lr.pBits)[0] = 0x12345678;
  ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
  EXPECT_EQ(back->Release(), 0u);
  EXPECT_EQ(WinportTestD3d9Devices().size(), 1u);
  EXPECT_EQ(texture->Release(), 0u);  // the last reference: the device goes too
  EXPECT_TRUE(WinportTestD3d9Devices().empty());
  device = nullptr;
}

TEST_F(Lifetime, LevelsShareTheTexturesCount) {
  ASSERT_EQ(MakeDevice(), D3D_OK);
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(device->CreateTexture(8, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
  EXPECT_EQ(texture->GetLevelCount(), 4u);  // 8x4, 4x2, 2x1, 1x1
  IDirect3DSurface9* levels[4] = {};
  for (UINT i = 0; i < 4; ++i) {
    ASSERT_EQ(texture->GetSurfaceLevel(i, &levels[i]), D3D_OK);
    EXPECT_EQ(RefCount(texture), 2u + i);
  }
  IDirect3DSurface9* again = nullptr;
  ASSERT_EQ(texture->GetSurfaceLevel(2, &again), D3D_OK);
  EXPECT_EQ(again, levels[2]);  // the same object each time
  EXPECT_EQ(again->Release(), 5u);
  EXPECT_EQ(texture->GetSurfaceLevel(4, &again), D3DERR_INVALIDCALL);
  EXPECT_EQ(again, nullptr);

  IDirect3DTexture9* container = nullptr;
  ASSERT_EQ(levels[1]->GetContainer(IID_IDirect3DTexture9, reinterpret_cast<void**>(&container)), D3D_OK);
  EXPECT_EQ(container, texture);
  container->Release();

  // The texture's own reference goes first; its levels keep it alive.
  EXPECT_EQ(texture->Release(), 4u);
  D3DSURFACE_DESC d{};
  ASSERT_EQ(levels[3]->GetDesc(&d), D3D_OK);
  EXPECT_EQ(d.Width, 1u);
  EXPECT_EQ(d.Height, 1u);
  for (UINT i = 0; i < 3; ++i) EXPECT_EQ(levels[i]->Release(), 3u - i);
  EXPECT_EQ(RefCount(device), 2u);
  EXPECT_EQ(levels[3]->Release(), 0u);
  EXPECT_EQ(RefCount(device), 1u);
}

TEST_F(Lifetime, GettersAddReferencesAndBindingsDoNot) {
  ASSERT_EQ(MakeDevice(), D3D_OK);
  IDirect3DSurface9* back = nullptr;
  IDirect3DSurface9* target = nullptr;
  IDirect3DSurface9* depth = nullptr;
  ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
  ASSERT_EQ(device->GetRenderTarget(0, &target), D3D_OK);
  ASSERT_EQ(device->GetDepthStencilSurface(&depth), D3D_OK);
  EXPECT_EQ(target, back);
  EXPECT_EQ(RefCount(back), 2u);
  EXPECT_EQ(RefCount(depth), 1u);
  EXPECT_EQ(RefCount(device), 3u);  // each resource with references holds the device once

  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
  ASSERT_EQ(device->SetTexture(0, texture), D3D_OK);
  EXPECT_EQ(RefCount(texture), 1u);
  IDirect3DBaseTexture9* bound = nullptr;
  ASSERT_EQ(device->GetTexture(0, &bound), D3D_OK);
  EXPECT_EQ(bound, texture);
  EXPECT_EQ(RefCount(texture), 2u);
  bound->Release();

  // A texture released while bound stays usable by the device until it is
  // unbound (ASan checks it is freed then, and not before).
  EXPECT_EQ(texture->Release(), 0u);
  TexturedVertex quad[4] = {{0, 0, 0, 1, 0xFFFFFFFF, 0, 0, 0},
                            {4, 0, 0, 1, 0xFFFFFFFF, 0, 1, 0},
                            {0, 4, 0, 1, 0xFFFFFFFF, 0, 0, 1},
                            {4, 4, 0, 1, 0xFFFFFFFF, 0, 1, 1}};
  ASSERT_EQ(device->SetFVF(kTexturedFvf), D3D_OK);
  EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof quad[0]), D3D_OK);
  ASSERT_EQ(device->SetTexture(0, nullptr), D3D_OK);
  ASSERT_EQ(device->GetTexture(0, &bound), D3D_OK);
  EXPECT_EQ(bound, nullptr);

  EXPECT_EQ(back->Release(), 1u);
  EXPECT_EQ(target->Release(), 0u);
  EXPECT_EQ(depth->Release(), 0u);
  EXPECT_EQ(RefCount(device), 1u);
}

TEST_F(Lifetime, ABackBufferHeldAcrossResetOutlivesItsSwapChain) {
  ASSERT_EQ(MakeDevice(), D3D_OK);
  IDirect3DSurface9* old = nullptr;
  ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &old), D3D_OK);
  D3DPRESENT_PARAMETERS p = WindowedParams();
  p.BackBufferWidth = 32;
  p.BackBufferHeight = 16;
  ASSERT_EQ(device->Reset(&p), D3D_OK);
  IDirect3DSurface9* fresh = nullptr;
  ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &fresh), D3D_OK);
  EXPECT_NE(fresh, old);
  D3DSURFACE_DESC d{};
  ASSERT_EQ(old->GetDesc(&d), D3D_OK);
  EXPECT_EQ(d.Width, UINT(kWidth));
  ASSERT_EQ(fresh->GetDesc(&d), D3D_OK);
  EXPECT_EQ(d.Width, 32u);
  EXPECT_EQ(old->Release(), 0u);  // freed now (ASan would report a leak or a bad free)
  EXPECT_EQ(fresh->Release(), 0u);
}

}  // namespace
}  // namespace d3d9test
