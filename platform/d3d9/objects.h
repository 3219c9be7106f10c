#pragma once
// The objects of our Direct3D 9: the Direct3D object, the device, textures
// and surfaces. Pixels live in memory; drawing, clearing and copying go to
// the rasteriser (d3d9/raster/raster.h).
//
// Locking: every method of a device and of its resources runs under the
// device's one mutex, whatever the creation flags say (serialising costs
// little and keeps a device used from two threads sound).
//
// Reference counts follow Direct3D 9:
//  - the COM count of a resource is the application's; while it is above 0
//    the resource holds one reference on its device, so a device released
//    by the application lives on while any of its resources does;
//  - a texture's surface levels share the texture's count (AddRef and
//    Release of a level act on the texture);
//  - the back buffer and the automatic depth-stencil surface have their
//    own counts and hold the device like any resource;
//  - bindings (SetTexture, SetRenderTarget, SetDepthStencilSurface) and the
//    device's own implicit surfaces are internal holds, not COM references:
//    a resource is freed when neither kind is left.
#include <d3d9.h>

#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

#include "d3d9/raster/raster.h"

namespace winport::d3d9 {

class Device;
class Texture;
class Direct3D;

// QueryInterface of an object that answers IUnknown and the interfaces in
// `answers`: a reference added and `self` handed out, or E_NOINTERFACE.
template <typename Interface>
HRESULT QueryInterfaceOf(Interface* self, REFIID riid, std::initializer_list<const IID*> answers,
                         void** object) {
  if (!object) return E_POINTER;
  bool known = riid == IID_IUnknown;
  for (const IID* iid : answers) known = known || riid == *iid;
  if (!known) {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  self->AddRef();
  *object = self;
  return S_OK;
}

constexpr DWORD kMaxTextureSize = 4096;
constexpr DWORD kStages = 8;
constexpr DWORD kRenderStates = 256;
constexpr DWORD kSamplerStates = 14;
constexpr DWORD kStageStates = 33;

// Formats (formats.cpp).
int BytesPerPixel(D3DFORMAT format);  // 0 for formats without CPU pixels here
bool IsDisplayFormat(D3DFORMAT format);
bool IsBackBufferFormat(D3DFORMAT format);
bool IsTextureFormat(D3DFORMAT format);
bool IsRenderTargetFormat(D3DFORMAT format);
bool IsDepthFormat(D3DFORMAT format);
bool IsDcFormat(D3DFORMAT format);
// The fixed capability set of every device.
void FillCaps(D3DDEVTYPE type, D3DCAPS9* caps);

// Pixel memory of one surface: rows `pitch` bytes apart, each row 16-byte
// aligned; cleared to zero. Large blocks given back are kept for a while
// (a few, of bounded bytes, process-wide) and handed to the next surface of
// the same size, zeroed again: a scene change frees and makes textures of
// the same sizes, and fresh pages cost far more than clearing warm ones.
struct PixelMemory {
  uint8_t* bits = nullptr;
  int32_t pitch = 0;
  size_t size = 0;
  bool mapped = false;  // pages of their own (given back with munmap)
  bool Allocate(UINT width, UINT height, int bytesPerPixel);
  void Free();
};

// Gives back every kept block (a device reset or destroyed).
void ReleaseKeptPixelMemory();

class Surface final : public IDirect3DSurface9 {
 public:
  enum class Kind { TextureLevel, BackBuffer, DepthStencil };

  // A surface with its pixels, or null when memory ran out. Implicit
  // surfaces (back buffer, depth-stencil) start owned by the device with a
  // COM count of 0; texture levels belong to their texture.
  static Surface* Create(Device* device, Kind kind, Texture* container, UINT width, UINT height,
                         D3DFORMAT format, DWORD usage, D3DPOOL pool, bool lockable);

  // IUnknown
  STDMETHOD(QueryInterface)(REFIID riid, void** object) override;
  STDMETHOD_(ULONG, AddRef)() override;
  STDMETHOD_(ULONG, Release)() override;
  // IDirect3DResource9
  STDMETHOD(GetDevice)(IDirect3DDevice9** device) override;
  STDMETHOD_(D3DRESOURCETYPE, GetType)() override { return D3DRTYPE_SURFACE; }
  // IDirect3DSurface9
  STDMETHOD(GetContainer)(REFIID riid, void** container) override;
  STDMETHOD(GetDesc)(D3DSURFACE_DESC* desc) override;
  STDMETHOD(LockRect)(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
  STDMETHOD(UnlockRect)() override;
  STDMETHOD(GetDC)(HDC* hdc) override;
  STDMETHOD(ReleaseDC)(HDC hdc) override;

  // Internal (device mutex held).
  HRESULT LockLocked(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
  HRESULT UnlockLocked();
  void Hold();     // an internal hold (binding or the device's ownership)
  void Unhold();   // may free the surface
  raster::Surface View() const;
  raster::DepthStencil* DepthView() { return &depth_; }
  const D3DSURFACE_DESC& Desc() const { return desc_; }
  Kind kind() const { return kind_; }
  Device* device() const { return device_; }
  Texture* container() const { return container_; }
  bool busy() const { return locked_ || dc_ != nullptr; }
  // A depth-stencil surface: the one value all its stencil bytes hold, as
  // the last clear of the whole plane left them, -1 when not known (the
  // device forgets it whenever it may write some of them).
  int32_t stencilFill() const { return stencilFill_; }
  void setStencilFill(int32_t value) { stencilFill_ = value; }
  uint8_t* bits() const { return memory_.bits; }
  int32_t pitch() const { return memory_.pitch; }

 private:
  friend class Texture;
  Surface() = default;
  ~Surface();
  void FreeIfUnused();
  void EndDc();

  Device* device_ = nullptr;
  Kind kind_ = Kind::TextureLevel;
  Texture* container_ = nullptr;
  D3DSURFACE_DESC desc_{};
  bool lockable_ = false;
  PixelMemory memory_;
  raster::DepthStencil depth_;
  int32_t stencilFill_ = -1;
  ULONG refs_ = 0;      // COM count (implicit surfaces only)
  uint32_t holds_ = 0;  // internal holds (implicit surfaces only)
  bool locked_ = false;
  bool lockWrites_ = false;  // the lock may change the pixels
  HDC dc_ = nullptr;
  HBITMAP dcBitmap_ = nullptr;
  HGDIOBJ dcOld_ = nullptr;
  std::vector<uint32_t> dcShadow_;  // 32-bit copy for 16-bit formats
};

class Texture final : public IDirect3DTexture9 {
 public:
  // The texture with a COM count of 1 (holding the device), or an error.
  static HRESULT Create(Device* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                        D3DPOOL pool, Texture** out);

  // IUnknown
  STDMETHOD(QueryInterface)(REFIID riid, void** object) override;
  STDMETHOD_(ULONG, AddRef)() override;
  STDMETHOD_(ULONG, Release)() override;
  // IDirect3DResource9
  STDMETHOD(GetDevice)(IDirect3DDevice9** device) override;
  STDMETHOD_(D3DRESOURCETYPE, GetType)() override { return D3DRTYPE_TEXTURE; }
  // IDirect3DBaseTexture9
  STDMETHOD_(DWORD, GetLevelCount)() override;
  // IDirect3DTexture9
  STDMETHOD(GetLevelDesc)(UINT level, D3DSURFACE_DESC* desc) override;
  STDMETHOD(GetSurfaceLevel)(UINT level, IDirect3DSurface9** surface) override;
  STDMETHOD(LockRect)(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
  STDMETHOD(UnlockRect)(UINT level) override;
  STDMETHOD(AddDirtyRect)(const RECT* rect) override;

  // Internal (device mutex held).
  void Hold();
  void Unhold();
  ULONG AddRefLocked();
  Surface* Level(UINT level) const { return levels_[level]; }
  UINT LevelCount() const { return UINT(levels_.size()); }
  Device* device() const { return device_; }
  D3DPOOL pool() const { return pool_; }
  D3DFORMAT format() const { return format_; }
  DWORD usage() const { return usage_; }
  // The dirty part of level 0 since the last update, as raster rectangle
  // (empty when clean); MarkClean forgets it.
  raster::Rect Dirty() const { return dirty_; }
  void MarkDirty(const RECT* rect);
  void MarkClean() { dirty_ = raster::Rect{}; }
  // What identifies the content (see d3d9/frame.h), and the recorded draws
  // that read it.
  uint64_t stamp() const { return stamp_; }
  void setStamp(uint64_t stamp) { stamp_ = stamp; }
  uint32_t& recordedDraws() { return recordedDraws_; }

 private:
  Texture() = default;
  ~Texture();
  void FreeIfUnused();

  Device* device_ = nullptr;
  ULONG refs_ = 0;
  uint32_t holds_ = 0;
  D3DFORMAT format_ = D3DFMT_UNKNOWN;
  DWORD usage_ = 0;
  D3DPOOL pool_ = D3DPOOL_DEFAULT;
  std::vector<Surface*> levels_;
  raster::Rect dirty_;
  uint64_t stamp_ = 0;
  uint32_t recordedDraws_ = 0;
};

class Direct3D final : public IDirect3D9 {
 public:
  Direct3D() = default;
  STDMETHOD(QueryInterface)(REFIID riid, void** object) override;
  STDMETHOD_(ULONG, AddRef)() override;
  STDMETHOD_(ULONG, Release)() override;
  STDMETHOD_(UINT, GetAdapterCount)() override { return 1; }
  STDMETHOD_(UINT, GetAdapterModeCount)(UINT adapter, D3DFORMAT format) override;
  STDMETHOD(EnumAdapterModes)(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* out) override;
  STDMETHOD(GetAdapterDisplayMode)(UINT adapter, D3DDISPLAYMODE* out) override;
  STDMETHOD(CheckDeviceType)(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat,
                             BOOL windowed) override;
  STDMETHOD(CheckDeviceFormat)(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                               D3DRESOURCETYPE resourceType, D3DFORMAT format) override;
  STDMETHOD(CheckDepthStencilMatch)(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                    D3DFORMAT renderTargetFormat, D3DFORMAT depthFormat) override;
  STDMETHOD(GetDeviceCaps)(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override;
  STDMETHOD(CreateDevice)(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                          D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device) override;

 private:
  ~Direct3D() = default;
  std::mutex mutex_;
  ULONG refs_ = 1;
};

// The display modes of a format (X8R8G8B8: 32-bit modes, R5G6B5: 16-bit).
std::vector<D3DDISPLAYMODE> AdapterModes(D3DFORMAT format);
// The current display mode.
D3DDISPLAYMODE CurrentAdapterMode();

// The layout of a flexible vertex format the device can draw (pre-
// transformed): byte offsets of its parts, -1 when absent.
struct VertexLayout {
  bool drawable = false;
  int size = 0;
  int diffuse = -1;
  int texture = -1;
  int textureFloats = 0;  // coordinates of the first set (1 to 4)
};
VertexLayout LayoutOf(DWORD fvf);

// The test API's process-wide switches (test_api.cpp).
bool CallLogEnabled();
void LogCall(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool ShouldFailCreateDevice(D3DDEVTYPE type, DWORD vertexProcessing);
bool ShouldFailReset();
void RegisterDevice(Device* device);
void UnregisterDevice(Device* device);

}  // namespace winport::d3d9
