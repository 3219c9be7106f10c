#pragma once
// What the manager tests share: a manager the tests can make (the frame
// buffer normally supplies the screen layer), a Direct3D object answering
// from tables, and the reports the manager logs.
#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include <velmoria/D3d9Manager.h>
#include <velmoria/DebugInfo.h>

#include "display/D3d9Manager.h"

#include "RecordedReports.h"

namespace managertest {

using d3d9::D3d9Manager;
using d3d9::DeviceInfo;
using d3d9::ID3d9Manager;

using displaytest::RecordReport;
using displaytest::Report;
using displaytest::Reports;

inline std::vector<std::u16string> Texts() {
  std::vector<std::u16string> texts;
  for (const Report& report : Reports) texts.push_back(report.text);
  return texts;
}

// The manager is abstract (the frame buffer supplies the screen layer).
// This one also counts the classes ChooseFormat is asked for.
class TestManager : public D3d9Manager {
 public:
  Layer* GetScreenLayer() override { return nullptr; }
  D3DFORMAT ChooseFormat(int formatClass, D3DFORMAT hint) override {
    asked.push_back(formatClass);
    return D3d9Manager::ChooseFormat(formatClass, hint);
  }
  ~TestManager() = default;

  void SetTextures(std::initializer_list<D3DFORMAT> formats) { Fill(textureFormats, &textureFormatCount, formats); }
  void SetTargets(std::initializer_list<D3DFORMAT> formats) { Fill(targetFormats, &targetFormatCount, formats); }
  void SetDepths(std::initializer_list<D3DFORMAT> formats) { Fill(depthFormats, &depthFormatCount, formats); }

  std::vector<int> asked;

 private:
  static void Fill(D3DFORMAT* list, uint32_t* count, std::initializer_list<D3DFORMAT> formats) {
    *count = 0;
    for (D3DFORMAT format : formats) list[(*count)++] = format;
  }
};

// A Direct3D object that answers from tables: a mode list, the formats it
// accepts per usage, and a capability record.
class FakeDirect3D : public IDirect3D9 {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  UINT STDMETHODCALLTYPE GetAdapterCount() override { return 1; }
  UINT STDMETHODCALLTYPE GetAdapterModeCount(UINT adapter, D3DFORMAT format) override {
    modeFormatsAsked.push_back(format);
    return static_cast<UINT>(modes.size());
  }
  HRESULT STDMETHODCALLTYPE EnumAdapterModes(UINT, D3DFORMAT, UINT mode, D3DDISPLAYMODE* out) override {
    if (mode >= modes.size() || failingModes.count(mode) != 0) return D3DERR_INVALIDCALL;
    *out = modes[mode];
    return D3D_OK;
  }
  HRESULT STDMETHODCALLTYPE GetAdapterDisplayMode(UINT, D3DDISPLAYMODE* out) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CheckDeviceType(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, BOOL) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE CheckDeviceFormat(UINT, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                              D3DRESOURCETYPE resourceType, D3DFORMAT format) override {
    checks.push_back(Check{type, adapterFormat, usage, resourceType});
    const std::set<D3DFORMAT>* accepted = &textures;
    if (usage == D3DUSAGE_RENDERTARGET) accepted = &targets;
    if (usage == D3DUSAGE_DEPTHSTENCIL) accepted = &depths;
    return accepted->count(format) != 0 ? D3D_OK : D3DERR_NOTAVAILABLE;
  }
  HRESULT STDMETHODCALLTYPE CheckDepthStencilMatch(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, D3DFORMAT) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetDeviceCaps(UINT, D3DDEVTYPE type, D3DCAPS9* out) override {
    capsTypeAsked = type;
    if (failCaps) return D3DERR_INVALIDCALL;
    *out = caps;
    return D3D_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateDevice(UINT, D3DDEVTYPE, HWND, DWORD, D3DPRESENT_PARAMETERS*,
                                         IDirect3DDevice9**) override {
    return E_NOTIMPL;
  }

  struct Check {
    D3DDEVTYPE type;
    D3DFORMAT adapterFormat;
    DWORD usage;
    D3DRESOURCETYPE resourceType;
  };

  std::vector<D3DDISPLAYMODE> modes;
  std::set<UINT> failingModes;
  std::set<D3DFORMAT> textures, targets, depths;
  D3DCAPS9 caps{};
  bool failCaps = false;
  std::vector<D3DFORMAT> modeFormatsAsked;
  std::vector<Check> checks;
  D3DDEVTYPE capsTypeAsked = D3DDEVTYPE_FORCE_DWORD;
};

class Manager : public ::testing::Test {
 protected:
  void SetUp() override {
    Reports.clear();
    previous_ = SetErrorCatcher(&RecordReport);
    manager_.direct3D = &direct3D_;
    manager_.deviceType = D3DDEVTYPE_HAL;
    manager_.adapterDisplayMode = D3DDISPLAYMODE{1920, 1080, 60, D3DFMT_X8R8G8B8};
  }
  void TearDown() override { SetErrorCatcher(previous_); }

  ErrorCatcher previous_ = nullptr;
  FakeDirect3D direct3D_;
  TestManager manager_;
};

}  // namespace managertest
