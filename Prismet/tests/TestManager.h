#pragma once
// A Direct3D manager of the tests' and benchmarks' own over a device they
// made: formats, device maximum, screen transform and screen layer are set
// by the caller.
#include <cstdint>

#include <d3d9.h>
#include <d3dx9.h>

#include <velmoria/D3d9Manager.h>

namespace prismettest {

class TestManager final : public d3d9::ID3d9Manager {
 public:
  D3DFORMAT ChooseFormat(int formatClass, D3DFORMAT hint) override {
    switch (formatClass) {
      case d3d9::kFormatForHint: return hint == D3DFMT_R8G8B8 ? D3DFMT_A8R8G8B8 : hint;
      case d3d9::kFormatDisplay: return displayFormat;
      case d3d9::kFormatBestTexture: return textureFormat;
      default: return D3DFMT_UNKNOWN;
    }
  }
  const WCHAR* GetFormatName(D3DFORMAT format) override {
    switch (format) {
      case D3DFMT_A8R8G8B8: return u"A8R8G8B8";
      case D3DFMT_X8R8G8B8: return u"X8R8G8B8";
      case D3DFMT_R5G6B5: return u"R5G6B5";
      case D3DFMT_A1R5G5B5: return u"A1R5G5B5";
      case D3DFMT_A4R4G4B4: return u"A4R4G4B4";
      default: return u"";
    }
  }
  const WCHAR* GetErrorText(HRESULT) override { return u""; }
  bool CopyDeviceInfo(d3d9::DeviceInfo* out) override {
    *out = d3d9::DeviceInfo{};
    out->valid = 1;
    out->maxTextureWidth = maxTexture;
    out->maxTextureHeight = maxTexture;
    return true;
  }
  IDirect3DDevice9* GetDevice() override { return device; }
  D3DXMATRIX* GetScreenTransform(D3DXMATRIX* out) override {
    *out = transform;
    return out;
  }
  Layer* GetScreenLayer() override { return screenLayer; }

  IDirect3DDevice9* device = nullptr;
  D3DFORMAT textureFormat = D3DFMT_A8R8G8B8;
  D3DFORMAT displayFormat = D3DFMT_X8R8G8B8;
  uint32_t maxTexture = 2048;
  D3DXMATRIX transform{};
  Layer* screenLayer = nullptr;
};

}  // namespace prismettest
