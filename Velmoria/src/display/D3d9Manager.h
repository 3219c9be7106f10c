#pragma once
// The engine's Direct3D 9 object and device and what the engine learned of
// them: the display modes and usable formats, the capability digest and the
// screen transform of the current frame. The Direct3D frame buffer derives
// from it, makes the device and supplies the screen layer.
#include <cstdint>

#include <windows.h>

#include <velmoria/D3d9Manager.h>

#include "layer/LayerRegistry.h"  // VELMORIA_TESTABLE

namespace d3d9 {

class VELMORIA_TESTABLE D3d9Manager : public ID3d9Manager {
 public:
  // Entries of each mode and format list; an adapter that lists more
  // distinct modes keeps the first ones.
  static constexpr uint32_t kListCapacity = 256;

  D3d9Manager();
  D3d9Manager(const D3d9Manager&) = delete;
  D3d9Manager& operator=(const D3d9Manager&) = delete;

  D3DFORMAT ChooseFormat(int formatClass, D3DFORMAT hint) override;
  const WCHAR* GetFormatName(D3DFORMAT format) override;
  const WCHAR* GetErrorText(HRESULT result) override;
  bool CopyDeviceInfo(DeviceInfo* out) override;
  IDirect3DDevice9* GetDevice() override;
  D3DXMATRIX* GetScreenTransform(D3DXMATRIX* out) override;

  // Fills the mode and format lists from direct3D for the adapter's display
  // format and logs them. Always true.
  bool EnumerateDisplayFormats();
  // Reads caps, fills deviceInfo and logs it; false (reported) without a
  // Direct3D object or when the capabilities cannot be read.
  bool GetDeviceInfo();

  IDirect3D9* direct3D = nullptr;
  IDirect3DDevice9* device = nullptr;
  DeviceInfo deviceInfo{};
  uint32_t adapterModeCount = 0;
  D3DDISPLAYMODE adapterDisplayMode{};
  D3DCAPS9 caps{};
  uint32_t modeCount = 0;
  D3DDISPLAYMODE modes[kListCapacity]{};
  uint32_t depthFormatCount = 0;
  D3DFORMAT depthFormats[kListCapacity]{};
  uint32_t textureFormatCount = 0;
  D3DFORMAT textureFormats[kListCapacity]{};
  uint32_t targetFormatCount = 0;
  D3DFORMAT targetFormats[kListCapacity]{};
  D3DFORMAT displayFormat{};
  D3DXMATRIX screenTransform;  // identity until the first frame sets it
  D3DDEVTYPE deviceType = D3DDEVTYPE_NULLREF;  // none chosen yet
  uint32_t behaviorFlags = 0;

 protected:
  // The frame buffer owns the Direct3D objects and releases them.
  ~D3d9Manager() = default;

 private:
  // Appends the candidate formats that the check accepts for usage and
  // resource type to list, logging each.
  void CollectFormats(DWORD usage, D3DRESOURCETYPE type, D3DFORMAT* list, uint32_t* count);
  void LogDeviceInfo();
};

}  // namespace d3d9
