#pragma once
// A window with a CPU Direct3D device, a manager of our own over it that the
// engine hands to the layer plug-ins, and the texture plug-in made the
// current layer module: what font layers need to be made by the engine and
// to draw. Shared by the font layer tests and the font benchmark.
#include <d3d9.h>
#include <windows.h>

#include <velmoria/D3d9Manager.h>
#include <velmoria/Layers.h>

#include "layer/LayerRegistry.h"
#include "testsupport/ClientWindow.h"

namespace glyphontest {

class TestManager final : public d3d9::ID3d9Manager {
 public:
  D3DFORMAT ChooseFormat(int formatClass, D3DFORMAT hint) override {
    if (formatClass == d3d9::kFormatForHint) return hint == D3DFMT_R8G8B8 ? D3DFMT_A8R8G8B8 : hint;
    if (formatClass == d3d9::kFormatDisplay) return D3DFMT_X8R8G8B8;
    if (formatClass == d3d9::kFormatBestTexture) return D3DFMT_A8R8G8B8;
    return D3DFMT_UNKNOWN;
  }
  const WCHAR* GetFormatName(D3DFORMAT) override { return u""; }
  const WCHAR* GetErrorText(HRESULT) override { return u""; }
  bool CopyDeviceInfo(d3d9::DeviceInfo* out) override {
    *out = d3d9::DeviceInfo{};
    out->valid = 1;
    out->maxTextureWidth = out->maxTextureHeight = 2048;
    return true;
  }
  IDirect3DDevice9* GetDevice() override { return device; }
  D3DXMATRIX* GetScreenTransform(D3DXMATRIX* out) override {
    D3DXMatrixIdentity(out);
    return out;
  }
  Layer* GetScreenLayer() override { return screenLayer; }
  IDirect3DDevice9* device = nullptr;
  Layer* screenLayer = nullptr;
};

// Plug-ins keep the first manager they are given for the life of the process.
inline TestManager Manager;

// Window, device and the texture plug-in loaded from `pluginFolder` (ending
// in '/'); `ok` tells whether all of it was made.
class LayerEnvironment {
 public:
  explicit LayerEnvironment(const WCHAR* pluginFolder) {
    testsupport::RegisterWindowClass(u"GlyphonWindow");
    window = testsupport::CreateClientWindow(u"GlyphonWindow", u"glyphon",
                                             WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 320, 240);
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!window || !d3d) return;
    D3DPRESENT_PARAMETERS params{};
    params.BackBufferWidth = 320;
    params.BackBufferHeight = 240;
    params.BackBufferFormat = D3DFMT_X8R8G8B8;
    params.BackBufferCount = 1;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.Windowed = TRUE;
    if (FAILED(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                 D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &device)))
      return;
    Manager.device = device;
    SetLayerModuleManager(&Manager);
    SetPluginPath(pluginFolder);
    SetLayerModule(u"Prismet");
    // The template module is loaded by its first layer.
    Layer* texture = CreateLayer(u"Prismet", 0, 0, 1, 1);
    if (!texture) return;
    DestroyLayer(texture);
    ok = true;
  }
  ~LayerEnvironment() {
    SetLayerModuleManager(nullptr);
    Manager.device = nullptr;
    if (device) deviceReferences = device->Release();
    if (d3d) d3d->Release();
    if (window) DestroyWindow(window);
  }
  LayerEnvironment(const LayerEnvironment&) = delete;
  LayerEnvironment& operator=(const LayerEnvironment&) = delete;

  bool ok = false;
  HWND window = nullptr;
  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* device = nullptr;
  ULONG deviceReferences = 0;  // left on the device when it was released
};

}  // namespace glyphontest
