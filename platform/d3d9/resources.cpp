// The device's resource calls: texture creation, uploads from system
// memory, surface copies and the render target and depth-stencil bindings.
#include <algorithm>
#include <cstring>

#include "d3d9/device.h"

namespace winport::d3d9 {
namespace {

// The rectangle, or the whole surface for null; false when it is empty or
// reaches outside the surface.
bool SurfaceRect(const Surface& s, const RECT* rect, raster::Rect* out) {
  const D3DSURFACE_DESC& d = s.Desc();
  if (!rect) {
    *out = raster::Rect{0, 0, int32_t(d.Width), int32_t(d.Height)};
    return true;
  }
  if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
      rect->right > LONG(d.Width) || rect->bottom > LONG(d.Height))
    return false;
  *out = raster::Rect{rect->left, rect->top, rect->right, rect->bottom};
  return true;
}

void CopyRows(const Surface& from, Surface& to, const raster::Rect& r) {
  const int bpp = BytesPerPixel(from.Desc().Format);
  const size_t bytes = size_t(r.right - r.left) * size_t(bpp);
  for (int32_t y = r.top; y < r.bottom; ++y)
    std::memcpy(to.bits() + size_t(y) * to.pitch() + size_t(r.left) * bpp,
                from.bits() + size_t(y) * from.pitch() + size_t(r.left) * bpp, bytes);
}

}  // namespace

HRESULT Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DTexture9** texture, HANDLE* sharedHandle) {
  std::lock_guard lock(mutex_);
  if (CallLogEnabled())
    LogCall("CreateTexture(%u, %u, %u, 0x%x, %u, %u)", width, height, levels, unsigned(usage), unsigned(format),
            unsigned(pool));
  if (!texture) return D3DERR_INVALIDCALL;
  *texture = nullptr;
  if (sharedHandle) return D3DERR_INVALIDCALL;  // shared resources are not served
  Texture* made = nullptr;
  HRESULT hr = Texture::Create(this, width, height, levels, usage, format, pool, &made);
  if (FAILED(hr)) return hr;
  *texture = made;
  return D3D_OK;
}

HRESULT Device::UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* destination) {
  std::lock_guard lock(mutex_);
  if (CallLogEnabled()) LogCall("UpdateTexture()");
  if (!source || !destination || source == destination) return D3DERR_INVALIDCALL;
  // Every base texture of ours is a Texture.
  auto* src = static_cast<Texture*>(static_cast<IDirect3DTexture9*>(source));
  auto* dst = static_cast<Texture*>(static_cast<IDirect3DTexture9*>(destination));
  if (src->device() != this || dst->device() != this) return D3DERR_INVALIDCALL;
  if (src->pool() != D3DPOOL_SYSTEMMEM || dst->pool() != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
  if (src->format() != dst->format() || src->LevelCount() < dst->LevelCount()) return D3DERR_INVALIDCALL;
  const D3DSURFACE_DESC& s0 = src->Level(0)->Desc();
  const D3DSURFACE_DESC& d0 = dst->Level(0)->Desc();
  if (s0.Width != d0.Width || s0.Height != d0.Height) return D3DERR_INVALIDCALL;
  // Only what changed since the last update is copied: the dirty part of
  // the top level, and the lower levels whole.
  const raster::Rect dirty = src->Dirty();
  if (dirty.left < dirty.right && dirty.top < dirty.bottom) {
    TextureWillChange(dst);
    CopyRows(*src->Level(0), *dst->Level(0), dirty);
    for (UINT i = 1; i < dst->LevelCount(); ++i) {
      const D3DSURFACE_DESC& d = dst->Level(i)->Desc();
      CopyRows(*src->Level(i), *dst->Level(i), raster::Rect{0, 0, int32_t(d.Width), int32_t(d.Height)});
    }
  }
  src->MarkClean();
  return D3D_OK;
}

HRESULT Device::StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                            const RECT* destRect, D3DTEXTUREFILTERTYPE filter) {
  std::lock_guard lock(mutex_);
  if (CallLogEnabled()) LogCall("StretchRect(%u)", unsigned(filter));
  if (!source || !dest || source == dest) return D3DERR_INVALIDCALL;
  auto* src = static_cast<Surface*>(source);
  auto* dst = static_cast<Surface*>(dest);
  if (src->device() != this || dst->device() != this) return D3DERR_INVALIDCALL;
  // As in Direct3D: between default-pool surfaces, onto a render target,
  // never with depth surfaces nor with a locked surface.
  if (src->Desc().Pool != D3DPOOL_DEFAULT || dst->Desc().Pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
  if (src->kind() == Surface::Kind::DepthStencil || dst->kind() == Surface::Kind::DepthStencil)
    return D3DERR_INVALIDCALL;
  if (!(dst->Desc().Usage & D3DUSAGE_RENDERTARGET) || src->busy() || dst->busy()) return D3DERR_INVALIDCALL;
  raster::Filter f;
  switch (filter) {
    case D3DTEXF_NONE:
    case D3DTEXF_POINT: f = raster::Filter::Point; break;
    case D3DTEXF_LINEAR: f = raster::Filter::Linear; break;
    default: return D3DERR_INVALIDCALL;
  }
  raster::Rect sr, dr;
  if (!SurfaceRect(*src, sourceRect, &sr) || !SurfaceRect(*dst, destRect, &dr)) return D3DERR_INVALIDCALL;
  SurfaceAccess(src, false);
  SurfaceAccess(dst, true);
  if (!raster::StretchCopy(src->View(), sr, dst->View(), dr, f)) return D3DERR_INVALIDCALL;
  return D3D_OK;
}

void Device::BindRenderTarget(Surface* surface) {
  if (surface) surface->Hold();
  Surface* old = renderTarget_;
  renderTarget_ = surface;
  if (old) old->Unhold();
  ApplyTarget();
}

void Device::BindDepthStencil(Surface* surface) {
  if (surface) surface->Hold();
  Surface* old = depthStencil_;
  depthStencil_ = surface;
  if (old) old->Unhold();
  ApplyTarget();
}

HRESULT Device::SetRenderTarget(DWORD index, IDirect3DSurface9* target) {
  std::lock_guard lock(mutex_);
  if (CallLogEnabled())
    LogCall("SetRenderTarget(%u, %s)", unsigned(index),
            target == backBuffer_ ? "backbuffer" : target ? "surface" : "null");
  // One render target; index 0 cannot be left empty.
  if (index != 0 || !target) return D3DERR_INVALIDCALL;
  auto* s = static_cast<Surface*>(target);
  if (s->device() != this || !(s->Desc().Usage & D3DUSAGE_RENDERTARGET)) return D3DERR_INVALIDCALL;
  BindRenderTarget(s);
  // A new render target resets the viewport to its size.
  D3DVIEWPORT9 vp{0, 0, s->Desc().Width, s->Desc().Height, 0.0f, 1.0f};
  SetViewportLocked(vp);
  return D3D_OK;
}

HRESULT Device::GetRenderTarget(DWORD index, IDirect3DSurface9** target) {
  std::lock_guard lock(mutex_);
  if (CallLogEnabled()) LogCall("GetRenderTarget(%u)", unsigned(index));
  if (!target) return D3DERR_INVALIDCALL;
  *target = nullptr;
  if (index != 0) return D3DERR_INVALIDCALL;
  if (!renderTarget_) return D3DERR_NOTFOUND;
  renderTarget_->AddRef();
  *target = renderTarget_;
  return D3D_OK;
}

HRESULT Device::SetDepthStencilSurface(IDirect3DSurface9* surface) {
  std::lock_guard lock(mutex_);
  if (CallLogEnabled()) LogCall("SetDepthStencilSurface(%s)", surface ? "surface" : "null");
  auto* s = static_cast<Surface*>(surface);
  if (s && (s->device() != this || s->kind() != Surface::Kind::DepthStencil)) return D3DERR_INVALIDCALL;
  BindDepthStencil(s);
  return D3D_OK;
}

HRESULT Device::GetDepthStencilSurface(IDirect3DSurface9** surface) {
  std::lock_guard lock(mutex_);
  if (!surface) return D3DERR_INVALIDCALL;
  *surface = nullptr;
  if (!depthStencil_) return D3DERR_NOTFOUND;
  depthStencil_->AddRef();
  *surface = depthStencil_;
  return D3D_OK;
}

}  // namespace winport::d3d9
