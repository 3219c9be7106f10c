// Textures and surfaces: creation rules, locks in every format, uploads
// from system memory, surface copies and GDI device contexts.
#include <windows.h>

#include <cstdint>
#include <cstring>

#include "d3d9_fixture.h"

namespace d3d9test {
namespace {

using Resources = D3d9Test;

TEST_F(Resources, CreateTextureRefusesWhatDirect3DRefuses) {
  ASSERT_EQ(MakeDevice(), D3D_OK);
  struct Case {
    const char* what;
    UINT w, h, levels;
    DWORD usage;
    D3DFORMAT format;
    D3DPOOL pool;
    HRESULT expected;
  } cases[] = {
      {"plain managed", 5, 3, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3D_OK},
      {"widest", 4096, 1, 1, 0, D3DFMT_A8, D3DPOOL_SYSTEMMEM, D3D_OK},
      {"render target", 8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, D3D_OK},
      {"dynamic", 8, 8, 1, D3DUSAGE_DYNAMIC, D3DFMT_R5G6B5, D3DPOOL_DEFAULT, D3D_OK},
      {"full chain", 8, 2, 0, 0, D3DFMT_A4R4G4B4, D3DPOOL_SYSTEMMEM, D3D_OK},
      {"zero width", 0, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
      {"too wide", 4097, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
      {"too many levels", 8, 8, 5, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
      {"managed render target", 8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
       D3DERR_INVALIDCALL},
      {"managed dynamic", 8, 8, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
      {"depth texture", 8, 8, 1, D3DUSAGE_DEPTHSTENCIL, D3DFMT_D24S8, D3DPOOL_DEFAULT, D3DERR_INVALIDCALL},
      {"DXT1", 8, 8, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, D3DERR_INVALIDCALL},
      {"scratch", 8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH, D3DERR_INVALIDCALL},
  };
  for (const Case& c : cases) {
    IDirect3DTexture9* t = reinterpret_cast<IDirect3DTexture9*>(1);
    EXPECT_EQ(device->CreateTexture(c.w, c.h, c.levels, c.usage, c.format, c.pool, &t, nullptr), c.expected)
        << c.what;
    if (c.expected != D3D_OK) {
      EXPECT_EQ(t, nullptr) << c.what;
      continue;
    }
    D3DSURFACE_DESC d{};
    ASSERT_EQ(t->GetLevelDesc(0, &d), D3D_OK);
    EXPECT_EQ(d.Width, c.w);
    EXPECT_EQ(d.Height, c.h);
    EXPECT_EQ(d.Format, c.format);
    EXPECT_EQ(d.Pool, c.pool);
    EXPECT_EQ(d.Usage, c.usage);
    EXPECT_EQ(d.Type, D3DRTYPE_SURFACE);
    EXPECT_EQ(t->GetType(), D3DRTYPE_TEXTURE);
    EXPECT_EQ(t->Release(), 0u);
  }
  IDirect3DTexture9* t = nullptr;
  HANDLE shared = nullptr;
  EXPECT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &t, &shared), D3DERR_INVALIDCALL);
  EXPECT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, nullptr, nullptr),
            D3DERR_INVALIDCALL);
}

TEST_F(Resources, LocksRoundTripInEveryFormat) {
  ASSERT_EQ(MakeDevice(), D3D_OK);
  const struct {
    D3DFORMAT format;
    int bytes;
  } formats[] = {{D3DFMT_A8R8G8B8, 4}, {D3DFMT_X8R8G8B8, 4}, {D3DFMT_R5G6B5, 2}, {D3DFMT_X1R5G5B5, 2},
                 {D3DFMT_A1R5G5B5, 2}, {D3DFMT_A4R4G4B4, 2}, {D3DFMT_X4R4G4B4, 2}, {D3DFMT_A8, 1}};
  for (const auto& f : formats) {
    SCOPED_TRACE(f.format);
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(device->CreateTexture(7, 5, 1, 0, f.format, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    D3DLOCKED_RECT whole{}, part{};
    ASSERT_EQ(t->LockRect(0, &whole, nullptr, 0), D3D_OK);
    EXPECT_GE(whole.Pitch, 7 * f.bytes);
    for (int y = 0; y < 5; ++y)
      for (int i = 0; i < 7 * f.bytes; ++i) static_cast<uint8_t*>(whole.pBits)[y * whole.Pitch + i] = uint8_t(y * 31 + i);
    ASSERT_EQ(t->UnlockRect(0), D3D_OK);
    // A rectangle's lock points at its first pixel, rows a pitch apart.
    RECT r{2, 1, 6, 4};
    ASSERT_EQ(t->LockRect(0, &part, &r, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(part.Pitch, whole.Pitch);
    EXPECT_EQ(static_cast<uint8_t*>(part.pBits), static_cast<uint8_t*>(whole.pBits) + whole.Pitch + 2 * f.bytes);
    for (int y = 0; y < 3; ++y)
      for (int i = 0; i < 4 * f.bytes; ++i)
        ASSERT_EQ(static_cast<uint8_t*>(part.pBits)[y * part.Pitch + i], uint8_t((y + 1) * 31 + 2 * f.bytes + i));
    ASSERT_EQ(t->UnlockRect(0), D3D_OK);
    EXPECT_EQ(t->Release(), 0u);
  }
}

// Large blocks of pixels are handed from a released texture to the next
// of the same size: the new texture still starts all zeros, whatever its
// format, pool or levels, and after a Reset too.
TEST_F(Resources, NewTexturesStartZeroAfterOthersOfTheirSizeAreReleased) {
  ASSERT_EQ(MakeDevice(), D3D_OK);
  const struct {
    const char* what;
    UINT w, h, levels;
    D3DFORMAT format;
    D3DPOOL pool;
  } cases[] = {
      {"4 MB managed", 1024, 1024, 1, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED},
      {"same bytes, 16-bit", 1024, 2048, 1, D3DFMT_R5G6B5, D3DPOOL_MANAGED},
      {"same size, system memory", 1024, 1024, 1, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM},
      {"full chain", 512, 512, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED},
      {"full chain again", 512, 512, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED},
  };
  auto fill = [](IDirect3DTexture9* t, uint8_t value) {
    for (DWORD level = 0; level < t->GetLevelCount(); ++level) {
      D3DSURFACE_DESC d{};
      D3DLOCKED_RECT lr{};
      ASSERT_EQ(t->GetLevelDesc(level, &d), D3D_OK);
      ASSERT_EQ(t->LockRect(level, &lr, nullptr, 0), D3D_OK);
      std::memset(lr.pBits, value, size_t(lr.Pitch) * d.Height);
      ASSERT_EQ(t->UnlockRect(level), D3D_OK);
    }
  };
  auto nonZeroBytes = [](IDirect3DTexture9* t) {
    size_t n = 0;
    for (DWORD level = 0; level < t->GetLevelCount(); ++level) {
      D3DSURFACE_DESC d{};
      D3DLOCKED_RECT lr{};
      if (t->GetLevelDesc(level, &d) != D3D_OK || t->LockRect(level, &lr, nullptr, D3DLOCK_READONLY) != D3D_OK)
        return SIZE_MAX;
      const size_t row = size_t(d.Width) * (d.Format == D3DFMT_R5G6B5 ? 2 : 4);
      for (UINT y = 0; y < d.Height; ++y) {
        const auto* p = static_cast<const uint8_t*>(lr.pBits) + size_t(y) * size_t(lr.Pitch);
        for (size_t i = 0; i < row; ++i) n += p[i] != 0;
      }
      t->UnlockRect(level);
    }
    return n;
  };
  for (int round = 0; round < 2; ++round) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      IDirect3DTexture9* t = nullptr;
      ASSERT_EQ(device->CreateTexture(c.w, c.h, c.levels, 0, c.format, c.pool, &t, nullptr), D3D_OK);
      EXPECT_EQ(nonZeroBytes(t), 0u);
      fill(t, 0xA5);
      EXPECT_EQ(t->Release(), 0u);
    }
    // A reset gives every kept block back; textures made after it start
    // zero as well.
    D3DPRESENT_PARAMETERS p = WindowedParams();
    ASSERT_EQ(device->Reset(&p), D3D_OK);
  }
}

TEST_F(Resources, LockRulesFollowPoolsAndState) {
  D3DPRESENT_PARAMETERS p = WindowedParams();
  p.Flags = 0;  // a back buffer that cannot be locked
  ASSERT_EQ(MakeDevice(&p), D3D_OK);
  IDirect3DTexture9* plainDefault = nullptr;
  IDirect3DTexture9* target = nullptr;
  IDirect3DTexture9* dynamic = nullptr;
  IDirect3DTexture9* system = nullptr;
  ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &plainDefault, nullptr), D3D_OK);
  ASSERT_EQ(device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target, nullptr),
            D3D_OK);
  ASSERT_EQ(device->CreateTexture(8, 8, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &dynamic, nullptr),
            D3D_OK);
  ASSERT_EQ(device->CreateTexture(8, 8, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &system, nullptr), D3D_OK);
  D3DLOCKED_RECT lr{};
  EXPECT_EQ(plainDefault->LockRect(0, &lr, nullptr, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(target->LockRect(0, &lr, nullptr, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(dynamic->LockRect(0, &lr, nullptr, D3DLOCK_DISCARD), D3D_OK);
  EXPECT_EQ(dynamic->UnlockRect(0), D3D_OK);

  const RECT bad[] = {{-1, 0, 4, 4}, {0, 0, 9, 4}, {0, 0, 4, 9}, {4, 0, 4, 4}, {0, 5, 4, 3}};
  for (const RECT& r : bad) EXPECT_EQ(system->LockRect(0, &lr, &r, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(system->LockRect(2, &lr, nullptr, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(system->UnlockRect(0), D3DERR_INVALIDCALL);  // not locked
  ASSERT_EQ(system->LockRect(0, &lr, nullptr, 0), D3D_OK);
  EXPECT_EQ(system->LockRect(0, &lr, nullptr, 0), D3DERR_INVALIDCALL);  // twice
  EXPECT_EQ(system->LockRect(1, &lr, nullptr, 0), D3D_OK);              // another level is free
  EXPECT_EQ(system->UnlockRect(1), D3D_OK);
  EXPECT_EQ(system->UnlockRect(0), D3D_OK);
  EXPECT_EQ(system->LockRect(0, nullptr, nullptr, 0), D3DERR_INVALIDCALL);

  IDirect3DSurface9* back = nullptr;
  IDirect3DSurface9* depth = nullptr;
  ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
  ASSERT_EQ(device->GetDepthStencilSurface(&depth), D3D_OK);
  EXPECT_EQ(back->LockRect(&lr, nullptr, 0), D3DERR_INVALIDCALL);
  EXPECT_EQ(depth->LockRect(&lr, nullptr, 0), D3DERR_INVALIDCALL);
  back->Release();
  depth->Release();
  for (IDirect3DTexture9* t : {plainDefault, target, dynamic, system}) EXPECT_EQ(t->Release(), 0u);
}

// A default-pool render-target texture filled through a system-memory
// twin, as the texture layers keep theirs.
class Twin {
 public:
  Twin(IDirect3DDevice9* device, UINT w, UINT h, D3DFORMAT format = D3DFMT_A8R8G8B8) {
    EXPECT_EQ(device->CreateTexture(w, h, 1, 0, format, D3DPOOL_SYSTEMMEM, &system, nullptr), D3D_OK);
    EXPECT_EQ(device->CreateTexture(w, h, 1, D3DUSAGE_RENDERTARGET, format, D3DPOOL_DEFAULT, &target, nullptr),
              D3D_OK);
    system->GetSurfaceLevel(0, &systemLevel);
    target->GetSurfaceLevel(0, &targetLevel);
  }
  ~Twin() {
    systemLevel->Release();
    targetLevel->Release();
    system->Release();
    target->Release();
  }
  IDirect3DTexture9* system = nullptr;
  IDirect3DTexture9* target = nullptr;
  IDirect3DSurface9* systemLevel = nullptr;
  IDirect3DSurface9* targetLevel = nullptr;
};

TEST_F(Resources, UpdateTextureCopiesTheDirtyPartToTheDefaultPool) {
  ASSERT_EQ(MakeDevice(), D3D_OK);
  IDirect3DSurface9* back = nullptr;
  ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
  {
    Twin twin(device, 4, 2);
    Fill32(twin.systemLevel, [](UINT x, UINT y) { return 0xFF000000u | (y << 8) | x; });
    ASSERT_EQ(device->UpdateTexture(twin.system, twin.target), D3D_OK);
    // The render target is read back by copying it onto the back buffer.
    RECT to{0, 0, 4, 2};
    ASSERT_EQ(device->StretchRect(twin.targetLevel, nullptr, back, &to, D3DTEXF_POINT), D3D_OK);
    std::vector<uint32_t> px = Read32(back);
    for (UINT y = 0; y < 2; ++y)
      for (UINT x = 0; x < 4; ++x) EXPECT_EQ(px[y * kWidth + x], 0xFF000000u | (y << 8) | x);

    // A change made without marking it dirty is not copied; marked, it is.
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(twin.system->LockRect(0, &lr, nullptr, D3DLOCK_NO_DIRTY_UPDATE), D3D_OK);
    static_cast<uint32_t*>(lr.pBits)[1] = 0xFFABCDEF;
    ASSERT_EQ(twin.system->UnlockRect(0), D3D_OK);
    ASSERT_EQ(device->UpdateTexture(twin.system, twin.target), D3D_OK);
    ASSERT_EQ(device->StretchRect(twin.targetLevel, nullptr, back, &to, D3DTEXF_POINT), D3D_OK);
    EXPECT_EQ(Read32(back)[1], 0xFF000001u);
    ASSERT_EQ(twin.system->AddDirtyRect(nullptr), D3D_OK);
    ASSERT_EQ(device->UpdateTexture(twin.system, twin.target), D3D_OK);
    ASSERT_EQ(device->StretchRect(twin.targetLevel, nullptr, back, &to, D3DTEXF_POINT), D3D_OK);
    EXPECT_EQ(Read32(back)[1], 0xFFABCDEFu);

    // Wrong directions, sizes and formats are refused.
    Twin small(device, 2, 2);
    Twin other(device, 4, 2, D3DFMT_X8R8G8B8);
    EXPECT_EQ(device->UpdateTexture(twin.target, twin.system), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->UpdateTexture(twin.system, small.target), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->UpdateTexture(twin.system, other.target), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->UpdateTexture(twin.system, twin.system), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->UpdateTexture(nullptr, twin.target), D3DERR_INVALIDCALL);
  }
  back->Release();
}

TEST_F(Resources, StretchRectPointAndLinear) {
  ASSERT_EQ(MakeDevice(), D3D_OK);
  IDirect3DSurface9* back = nullptr;
  ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
  {
    Twin twin(device, 2, 1);
    Fill32(twin.systemLevel, [](UINT x, UINT) { return x ? 0xFFFFFFFFu : 0xFF000000u; });
    ASSERT_EQ(device->UpdateTexture(twin.system, twin.target), D3D_OK);
    RECT point{0, 0, 4, 1}, linear{0, 1, 4, 2};
    ASSERT_EQ(device->StretchRect(twin.targetLevel, nullptr, back, &point, D3DTEXF_POINT), D3D_OK);
    ASSERT_EQ(device->StretchRect(twin.targetLevel, nullptr, back, &linear, D3DTEXF_LINEAR), D3D_OK);
    std::vector<uint32_t> px = Read32(back);
    const uint32_t pointRow[4] = {0xFF000000, 0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF};
    // Destination centres fall at source 0, 0.25, 0.75 and 1 (clamped).
    const uint32_t linearRow[4] = {0xFF000000, 0xFF404040, 0xFFBFBFBF, 0xFFFFFFFF};
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(px[x], pointRow[x]) << x;
      EXPECT_EQ(px[kWidth + x], linearRow[x]) << x;
    }
    // Refused: a managed source, a non-target destination, rectangles
    // outside, anisotropic filtering, a depth surface.
    IDirect3DTexture9* managed = nullptr;
    ASSERT_EQ(device->CreateTexture(2, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed, nullptr), D3D_OK);
    IDirect3DSurface9* managedLevel = nullptr;
    managed->GetSurfaceLevel(0, &managedLevel);
    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(device->GetDepthStencilSurface(&depth), D3D_OK);
    RECT outside{0, 0, 3, 1};
    EXPECT_EQ(device->StretchRect(managedLevel, nullptr, back, nullptr, D3DTEXF_POINT), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->StretchRect(twin.targetLevel, nullptr, twin.systemLevel, nullptr, D3DTEXF_POINT),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(device->StretchRect(twin.targetLevel, &outside, back, nullptr, D3DTEXF_POINT), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->StretchRect(twin.targetLevel, nullptr, back, nullptr, D3DTEXF_ANISOTROPIC), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->StretchRect(depth, nullptr, back, nullptr, D3DTEXF_POINT), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->StretchRect(back, nullptr, back, nullptr, D3DTEXF_POINT), D3DERR_INVALIDCALL);
    depth->Release();
    managedLevel->Release();
    managed->Release();
  }
  back->Release();
}

TEST_F(Resources, GdiDrawsOnSurfacesThroughGetDc) {
  ASSERT_EQ(MakeDevice(), D3D_OK);
  struct Case {
    D3DFORMAT format;
    uint32_t red;  // FillRect with pure red, read through LockRect
    uint32_t mask;
  } cases[] = {{D3DFMT_X8R8G8B8, 0x00FF0000, 0x00FFFFFF},
               {D3DFMT_A8R8G8B8, 0x00FF0000, 0x00FFFFFF},
               {D3DFMT_R5G6B5, 0xF800, 0xFFFF},
               {D3DFMT_X1R5G5B5, 0x7C00, 0x7FFF}};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 6, 1, 0, c.format, D3DPOOL_MANAGED, &t, nullptr), D3D_OK);
    IDirect3DSurface9* s = nullptr;
    t->GetSurfaceLevel(0, &s);
    HDC dc = nullptr;
    ASSERT_EQ(s->GetDC(&dc), D3D_OK);
    ASSERT_NE(dc, nullptr);
    // The surface counts as locked while its DC is out.
    D3DLOCKED_RECT lr{};
    HDC second = nullptr;
    EXPECT_EQ(s->LockRect(&lr, nullptr, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(s->GetDC(&second), D3DERR_INVALIDCALL);
    RECT r{2, 1, 5, 4};
    EXPECT_NE(FillRect(dc, &r, red), 0);
    EXPECT_EQ(s->ReleaseDC(reinterpret_cast<HDC>(uintptr_t(dc) + 8)), D3DERR_INVALIDCALL);
    ASSERT_EQ(s->ReleaseDC(dc), D3D_OK);
    EXPECT_EQ(s->ReleaseDC(dc), D3DERR_INVALIDCALL);
    ASSERT_EQ(s->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    const int bytes = c.format == D3DFMT_R5G6B5 || c.format == D3DFMT_X1R5G5B5 ? 2 : 4;
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 8; ++x) {
        const uint8_t* p = static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch + x * bytes;
        uint32_t v = bytes == 2 ? uint32_t(p[0] | p[1] << 8) : uint32_t(p[0] | p[1] << 8 | p[2] << 16 | p[3] << 24);
        const bool inside = x >= 2 && x < 5 && y >= 1 && y < 4;
        EXPECT_EQ(v & c.mask, inside ? c.red : 0u) << x << "," << y;
      }
    s->UnlockRect();
    s->Release();
    t->Release();
  }
  DeleteObject(red);

  // BitBlt from a GDI bitmap onto a surface, and back out of it.
  IDirect3DTexture9* t = nullptr;
  ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &t, nullptr), D3D_OK);
  IDirect3DSurface9* s = nullptr;
  t->GetSurfaceLevel(0, &s);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = 4;
  bi.bmiHeader.biHeight = -4;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  uint32_t* bits = nullptr;
  HDC memory = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateDIBSection(memory, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
  HGDIOBJ old = SelectObject(memory, bitmap);
  for (int i = 0; i < 16; ++i) bits[i] = 0x00102030u + uint32_t(i);
  HDC dc = nullptr;
  ASSERT_EQ(s->GetDC(&dc), D3D_OK);
  EXPECT_TRUE(BitBlt(dc, 0, 0, 4, 4, memory, 0, 0, SRCCOPY));
  ASSERT_EQ(s->ReleaseDC(dc), D3D_OK);
  std::vector<uint32_t> px = Read32(s);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(px[i] & 0x00FFFFFF, 0x00102030u + uint32_t(i)) << i;
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);

  // No DC for formats GDI cannot draw on, nor for depth surfaces.
  IDirect3DTexture9* a8 = nullptr;
  ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &a8, nullptr), D3D_OK);
  IDirect3DSurface9* a8Level = nullptr;
  a8->GetSurfaceLevel(0, &a8Level);
  EXPECT_EQ(a8Level->GetDC(&dc), D3DERR_INVALIDCALL);
  EXPECT_EQ(dc, nullptr);
  IDirect3DSurface9* depth = nullptr;
  ASSERT_EQ(device->GetDepthStencilSurface(&depth), D3D_OK);
  EXPECT_EQ(depth->GetDC(&dc), D3DERR_INVALIDCALL);
  depth->Release();
  a8Level->Release();
  a8->Release();
  s->Release();
  t->Release();
}

}  // namespace
}  // namespace d3d9test
