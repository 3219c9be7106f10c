#pragma once
// A window, the Direct3D object and (on request) a device on it, with the
// platform's test state reset around each test; pixel helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <d3d9.h>
#include <windows.h>
#include <winport/test_core.h>
#include <winport/test_d3d9.h>

#include "testsupport/ClientWindow.h"
#include "testsupport/Direct3D.h"

namespace d3d9test {

// The COM count of an object, read by an AddRef/Release pair.
inline ULONG RefCount(IUnknown* u) {
  u->AddRef();
  return u->Release();
}

// Pre-transformed vertex with diffuse colour, specular and one coordinate
// pair: the layout the texture layers draw with (32 bytes).
struct TexturedVertex {
  float x, y, z, rhw;
  D3DCOLOR diffuse;
  D3DCOLOR specular;
  float u, v;
};
constexpr DWORD kTexturedFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;
static_assert(sizeof(TexturedVertex) == 32);

class D3d9Test : public ::testing::Test {
 protected:
  static constexpr int kWidth = 64;
  static constexpr int kHeight = 48;

  void SetUp() override {
    WinportTestReset();
    WinportTestD3d9Reset();
    testsupport::RegisterWindowClass(u"D3d9TestWindow");
    window = testsupport::CreateClientWindow(u"D3d9TestWindow", u"d3d9", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                             kWidth, kHeight);
    ASSERT_NE(window, nullptr);
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
  }

  void TearDown() override {
    if (device) {
      EXPECT_EQ(device->Release(), 0u) << "the test left references on the device";
    }
    device = nullptr;
    if (d3d) {
      EXPECT_EQ(d3d->Release(), 0u);
    }
    d3d = nullptr;
    DestroyWindow(window);
    WinportTestD3d9Reset();
  }

  // Windowed parameters of a 0 x 0 (client-sized) lockable back buffer
  // with an automatic D24S8 surface, as the frame buffer asks.
  D3DPRESENT_PARAMETERS WindowedParams() const {
    return testsupport::WindowedPresentParameters();
  }

  HRESULT MakeDevice(D3DPRESENT_PARAMETERS* params = nullptr,
                     DWORD behavior = D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED) {
    D3DPRESENT_PARAMETERS p = WindowedParams();
    if (!params) params = &p;
    return d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, behavior, params, &device);
  }

  // The pixels of a lockable surface as 0xAARRGGBB words (32-bit formats).
  static std::vector<uint32_t> Read32(IDirect3DSurface9* surface) {
    D3DSURFACE_DESC d{};
    surface->GetDesc(&d);
    std::vector<uint32_t> out(size_t(d.Width) * d.Height);
    D3DLOCKED_RECT lr{};
    if (FAILED(surface->LockRect(&lr, nullptr, D3DLOCK_READONLY))) return {};
    for (UINT y = 0; y < d.Height; ++y)
      std::memcpy(&out[size_t(y) * d.Width], static_cast<uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch, d.Width * 4);
    surface->UnlockRect();
    return out;
  }

  static void Fill32(IDirect3DSurface9* surface, uint32_t (*pixel)(UINT x, UINT y)) {
    D3DSURFACE_DESC d{};
    surface->GetDesc(&d);
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(surface->LockRect(&lr, nullptr, 0), D3D_OK);
    for (UINT y = 0; y < d.Height; ++y)
      for (UINT x = 0; x < d.Width; ++x)
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch)[x] = pixel(x, y);
    surface->UnlockRect();
  }

  // The back buffer's pixels through the test API.
  static std::vector<uint32_t> BackBufferPixels(IDirect3DDevice9* device) {
    WinportTestD3d9Image image;
    if (!WinportTestD3d9GetBackBuffer(device, &image)) return {};
    return image.pixels;
  }

  HWND window = nullptr;
  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* device = nullptr;
};

}  // namespace d3d9test
