// Textures: a chain of surface levels in one pool, their locks and dirty
// region (what UpdateTexture copies).
#include <algorithm>
#include <new>

#include "d3d9/device.h"

namespace winport::d3d9 {

HRESULT Texture::Create(Device* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                        D3DPOOL pool, Texture** out) {
  if (width == 0 || height == 0 || width > kMaxTextureSize || height > kMaxTextureSize) return D3DERR_INVALIDCALL;
  // Scratch textures, depth textures and generated mipmaps are not served.
  if (pool != D3DPOOL_DEFAULT && pool != D3DPOOL_MANAGED && pool != D3DPOOL_SYSTEMMEM) return D3DERR_INVALIDCALL;
  if (usage & ~(D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY | D3DUSAGE_SOFTWAREPROCESSING))
    return D3DERR_INVALIDCALL;
  const bool renderTarget = (usage & D3DUSAGE_RENDERTARGET) != 0;
  const bool dynamic = (usage & D3DUSAGE_DYNAMIC) != 0;
  if (renderTarget && (pool != D3DPOOL_DEFAULT || dynamic)) return D3DERR_INVALIDCALL;
  if (dynamic && pool == D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
  if (renderTarget ? !IsRenderTargetFormat(format) : !IsTextureFormat(format)) return D3DERR_INVALIDCALL;
  UINT chain = 1;
  for (UINT side = std::max(width, height); side > 1; side >>= 1) ++chain;
  if (levels == 0) levels = chain;
  if (levels > chain) return D3DERR_INVALIDCALL;

  auto* t = new (std::nothrow) Texture;
  if (!t) return E_OUTOFMEMORY;
  t->device_ = device;
  t->format_ = format;
  t->usage_ = usage;
  t->pool_ = pool;
  const bool lockable = pool != D3DPOOL_DEFAULT || dynamic;
  for (UINT i = 0; i < levels; ++i) {
    Surface* s = Surface::Create(device, Surface::Kind::TextureLevel, t, std::max(1u, width >> i),
                                 std::max(1u, height >> i), format, usage, pool, lockable);
    if (s) {
      try {
        t->levels_.push_back(s);
      } catch (const std::bad_alloc&) {
        delete s;
        s = nullptr;
      }
    }
    if (!s) {
      delete t;
      return pool == D3DPOOL_DEFAULT ? D3DERR_OUTOFVIDEOMEMORY : E_OUTOFMEMORY;
    }
  }
  t->MarkDirty(nullptr);
  t->stamp_ = device->NewStamp();
  t->refs_ = 1;
  device->AddRef();
  if (pool == D3DPOOL_DEFAULT) device->DefaultPoolHeld(+1);
  *out = t;
  return D3D_OK;
}

Texture::~Texture() {
  for (Surface* s : levels_) delete s;
}

HRESULT Texture::QueryInterface(REFIID riid, void** object) {
  return QueryInterfaceOf(static_cast<IDirect3DTexture9*>(this), riid, {&IID_IDirect3DResource9, &IID_IDirect3DBaseTexture9, &IID_IDirect3DTexture9}, object);
}

ULONG Texture::AddRef() {
  std::lock_guard lock(device_->mutex());
  return AddRefLocked();
}

ULONG Texture::AddRefLocked() {
  if (++refs_ == 1) {
    device_->AddRef();
    if (pool_ == D3DPOOL_DEFAULT) device_->DefaultPoolHeld(+1);
  }
  return refs_;
}

ULONG Texture::Release() {
  Device* device = device_;
  ULONG left;
  {
    std::lock_guard lock(device->mutex());
    if (refs_ == 0) return 0;  // more releases than references: ignored
    left = --refs_;
    if (left == 0) {
      if (pool_ == D3DPOOL_DEFAULT) device->DefaultPoolHeld(-1);
      FreeIfUnused();
    }
  }
  if (left == 0) device->Release();
  return left;
}

void Texture::Hold() { ++holds_; }

void Texture::Unhold() {
  --holds_;
  FreeIfUnused();
}

void Texture::FreeIfUnused() {
  if (refs_ == 0 && holds_ == 0) delete this;
}

HRESULT Texture::GetDevice(IDirect3DDevice9** device) {
  if (!device) return D3DERR_INVALIDCALL;
  device_->AddRef();
  *device = device_;
  return D3D_OK;
}

DWORD Texture::GetLevelCount() { return DWORD(levels_.size()); }

HRESULT Texture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
  if (!desc || level >= levels_.size()) return D3DERR_INVALIDCALL;
  *desc = levels_[level]->Desc();
  return D3D_OK;
}

HRESULT Texture::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) {
  std::lock_guard lock(device_->mutex());
  if (!surface) return D3DERR_INVALIDCALL;
  *surface = nullptr;
  if (level >= levels_.size()) return D3DERR_INVALIDCALL;
  AddRefLocked();
  *surface = levels_[level];
  return D3D_OK;
}

HRESULT Texture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
  std::lock_guard lock(device_->mutex());
  if (level >= levels_.size()) return D3DERR_INVALIDCALL;
  return levels_[level]->LockLocked(locked, rect, flags);
}

HRESULT Texture::UnlockRect(UINT level) {
  std::lock_guard lock(device_->mutex());
  if (level >= levels_.size()) return D3DERR_INVALIDCALL;
  return levels_[level]->UnlockLocked();
}

HRESULT Texture::AddDirtyRect(const RECT* rect) {
  std::lock_guard lock(device_->mutex());
  MarkDirty(rect);
  return D3D_OK;
}

void Texture::MarkDirty(const RECT* rect) {
  const D3DSURFACE_DESC& d = levels_[0]->Desc();
  raster::Rect r{0, 0, int32_t(d.Width), int32_t(d.Height)};
  if (rect) {
    r.left = std::clamp<int32_t>(rect->left, 0, r.right);
    r.top = std::clamp<int32_t>(rect->top, 0, r.bottom);
    r.right = std::clamp<int32_t>(rect->right, r.left, r.right);
    r.bottom = std::clamp<int32_t>(rect->bottom, r.top, r.bottom);
    if (r.left >= r.right || r.top >= r.bottom) return;
  }
  if (dirty_.left >= dirty_.right || dirty_.top >= dirty_.bottom) {
    dirty_ = r;
    return;
  }
  dirty_.left = std::min(dirty_.left, r.left);
  dirty_.top = std::min(dirty_.top, r.top);
  dirty_.right = std::max(dirty_.right, r.right);
  dirty_.bottom = std::max(dirty_.bottom, r.bottom);
}

}  // namespace winport::d3d9
