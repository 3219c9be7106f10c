#pragma once
// An 800×600 window with a CPU device, a manager over it kept by the
// texture layer code, and a screen layer the layers are drawn onto.
#include <d3d9.h>
#include <windows.h>

#include "TestManager.h"
#include "TextureLayer.h"
#include "testsupport/ClientWindow.h"
#include "testsupport/Direct3D.h"

namespace bench {

class BenchDevice {
 public:
  static constexpr int kWidth = 800;
  static constexpr int kHeight = 600;

  BenchDevice() {
    testsupport::RegisterWindowClass(u"PrismetBenchWindow");
    window_ = testsupport::CreateClientWindow(u"PrismetBenchWindow", u"bench", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                                              0, kWidth, kHeight);
    d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS params = testsupport::WindowedPresentParameters(kWidth, kHeight);
    params.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    if (d3d_ == nullptr ||
        FAILED(d3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window_, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                  &params, &device_)))
      device_ = nullptr;
    manager.device = device_;
    D3DXMatrixIdentity(&manager.transform);
    // Frame coordinates to pixel centres, as the frame buffer sets it.
    manager.transform._41 = -0.5f;
    manager.transform._42 = -0.5f;
    prismet::ForgetManagerForTests();
    prismet::KeepManager(&manager);
    screen = prismet::Instantiate(0, 0, kWidth, kHeight);
    screen->Invoke(screen, u"SetSurfaceType", SurfaceRenderTarget, 0);
    manager.screenLayer = screen;
  }
  ~BenchDevice() {
    screen->Release(screen);
    prismet::ForgetManagerForTests();
    if (device_) device_->Release();
    if (d3d_) d3d_->Release();
    DestroyWindow(window_);
  }
  bool ok() const { return device_ != nullptr; }
  IDirect3DDevice9* device() const { return device_; }

  prismettest::TestManager manager;
  Layer* screen = nullptr;

 private:
  HWND window_ = nullptr;
  IDirect3D9* d3d_ = nullptr;
  IDirect3DDevice9* device_ = nullptr;
};

}  // namespace bench
