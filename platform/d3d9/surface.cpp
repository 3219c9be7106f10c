// Surfaces: the back buffer, the automatic depth-stencil surface and the
// levels of textures. Locks, descriptions and GDI device contexts over
// their pixels.
#include <windows.h>

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "winport/sanitizer.h"
#if WINPORT_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

#include "d3d9/device.h"
#include "gdi/gdi_internal.h"

namespace winport::d3d9 {

namespace {

#if WINPORT_ADDRESS_SANITIZER
// The sanitizer sees every block come from the heap, and a kept block is
// out of bounds until handed out again.
constexpr bool kOwnPages = false;
void Hide(void* p, size_t n) { __asan_poison_memory_region(p, n); }
void Show(void* p, size_t n) { __asan_unpoison_memory_region(p, n); }
#else
constexpr bool kOwnPages = true;
void Hide(void*, size_t) {}
void Show(void*, size_t) {}
#endif

// Blocks this large or larger are kept, and get pages of their own (they
// start zero without being written).
constexpr size_t kKeepFrom = 256 * 1024;
constexpr size_t kKeepBlocks = 8;
constexpr size_t kKeepBytes = 64 * 1024 * 1024;

struct KeptBlock {
  void* bits;
  size_t size;
  bool mapped;
};

struct Kept {
  std::mutex lock;
  std::vector<KeptBlock> blocks;  // oldest first
  size_t bytes = 0;
};

Kept& TheKept() {
  static Kept* kept = new Kept;  // kept to the end of the process
  return *kept;
}

void GiveBack(const KeptBlock& b) {
  if (b.mapped)
    munmap(b.bits, b.size);
  else
    std::free(b.bits);
}

}  // namespace

bool PixelMemory::Allocate(UINT width, UINT height, int bytesPerPixel) {
  if (bytesPerPixel <= 0 || width == 0 || height == 0) return false;
  const size_t pitchBytes = (size_t(width) * size_t(bytesPerPixel) + 15) & ~size_t(15);
  if (pitchBytes > 0x7FFFFFF0) return false;
  if (height > (SIZE_MAX - 63) / pitchBytes) return false;
  const size_t bytes = (pitchBytes * height + 63) & ~size_t(63);
  void* p = nullptr;
  bool ownPages = false;
  if (bytes >= kKeepFrom) {
    Kept& k = TheKept();
    std::lock_guard l(k.lock);
    for (size_t i = k.blocks.size(); i-- > 0;) {
      if (k.blocks[i].size != bytes) continue;
      p = k.blocks[i].bits;
      ownPages = k.blocks[i].mapped;
      k.bytes -= bytes;
      k.blocks.erase(k.blocks.begin() + ptrdiff_t(i));
      break;
    }
  }
  if (p) {
    // Another surface's pixels: cleared.
    Show(p, bytes);
    std::memset(p, 0, bytes);
  } else if (kOwnPages && bytes >= kKeepFrom) {
    p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return false;
    ownPages = true;
  } else {
    p = std::aligned_alloc(64, bytes);
    if (!p) return false;
    std::memset(p, 0, bytes);
  }
  bits = static_cast<uint8_t*>(p);
  pitch = int32_t(pitchBytes);
  size = bytes;
  mapped = ownPages;
  return true;
}

void PixelMemory::Free() {
  if (bits && size >= kKeepFrom && size <= kKeepBytes) {
    std::vector<KeptBlock> out;
    {
      Kept& k = TheKept();
      std::lock_guard l(k.lock);
      Hide(bits, size);
      k.blocks.push_back({bits, size, mapped});
      k.bytes += size;
      // The oldest go first.
      size_t drop = 0;
      while (k.blocks.size() - drop > kKeepBlocks || k.bytes > kKeepBytes) {
        k.bytes -= k.blocks[drop].size;
        out.push_back(k.blocks[drop++]);
      }
      k.blocks.erase(k.blocks.begin(), k.blocks.begin() + ptrdiff_t(drop));
    }
    for (const KeptBlock& o : out) {
      Show(o.bits, o.size);
      GiveBack(o);
    }
  } else if (bits) {
    GiveBack({bits, size, mapped});
  }
  bits = nullptr;
  pitch = 0;
  size = 0;
  mapped = false;
}

void ReleaseKeptPixelMemory() {
  std::vector<KeptBlock> out;
  {
    Kept& k = TheKept();
    std::lock_guard l(k.lock);
    out.swap(k.blocks);
    k.bytes = 0;
  }
  for (const KeptBlock& o : out) {
    Show(o.bits, o.size);
    GiveBack(o);
  }
}

Surface* Surface::Create(Device* device, Kind kind, Texture* container, UINT width, UINT height, D3DFORMAT format,
                         DWORD usage, D3DPOOL pool, bool lockable) {
  auto* s = new (std::nothrow) Surface;
  if (!s) return nullptr;
  s->device_ = device;
  s->kind_ = kind;
  s->container_ = container;
  s->desc_.Format = format;
  s->desc_.Type = D3DRTYPE_SURFACE;
  s->desc_.Usage = usage;
  s->desc_.Pool = pool;
  s->desc_.MultiSampleType = D3DMULTISAMPLE_NONE;
  s->desc_.MultiSampleQuality = 0;
  s->desc_.Width = width;
  s->desc_.Height = height;
  s->lockable_ = lockable;
  // A depth-stencil surface keeps its stencil bytes as a plane of its own
  // after the depth words, a quarter of their pitch apart: a quarter as
  // many rows again.
  const UINT rows = kind == Kind::DepthStencil ? height + (height + 3) / 4 : height;
  if (rows < height || !s->memory_.Allocate(width, rows, BytesPerPixel(format))) {
    delete s;
    return nullptr;
  }
  if (kind == Kind::DepthStencil) {
    s->depth_.bits = reinterpret_cast<uint32_t*>(s->memory_.bits);
    s->depth_.pitch = s->memory_.pitch;
    s->depth_.width = int32_t(width);
    s->depth_.height = int32_t(height);
    s->depth_.stencil = s->memory_.bits + size_t(s->memory_.pitch) * height;
    s->depth_.stencilPitch = s->memory_.pitch / 4;
  }
  // An implicit surface starts owned by its device.
  if (kind != Kind::TextureLevel) s->holds_ = 1;
  return s;
}

Surface::~Surface() {
  EndDc();
  memory_.Free();
}

raster::Surface Surface::View() const {
  raster::Surface v;
  v.bits = memory_.bits;
  v.pitch = memory_.pitch;
  v.width = int32_t(desc_.Width);
  v.height = int32_t(desc_.Height);
  v.format = static_cast<raster::Format>(desc_.Format);
  return v;
}

HRESULT Surface::QueryInterface(REFIID riid, void** object) {
  return QueryInterfaceOf(static_cast<IDirect3DSurface9*>(this), riid, {&IID_IDirect3DResource9, &IID_IDirect3DSurface9}, object);
}

ULONG Surface::AddRef() {
  if (container_) return container_->AddRef();
  std::lock_guard lock(device_->mutex());
  if (++refs_ == 1) device_->AddRef();
  return refs_;
}

ULONG Surface::Release() {
  if (container_) return container_->Release();
  Device* device = device_;
  ULONG left;
  {
    std::lock_guard lock(device->mutex());
    if (refs_ == 0) return 0;  // more releases than references: ignored
    left = --refs_;
    if (left == 0) FreeIfUnused();
  }
  if (left == 0) device->Release();
  return left;
}

void Surface::Hold() {
  if (container_) {
    container_->Hold();
    return;
  }
  ++holds_;
}

void Surface::Unhold() {
  if (container_) {
    container_->Unhold();
    return;
  }
  --holds_;
  FreeIfUnused();
}

void Surface::FreeIfUnused() {
  if (refs_ == 0 && holds_ == 0) delete this;
}

HRESULT Surface::GetDevice(IDirect3DDevice9** device) {
  if (!device) return D3DERR_INVALIDCALL;
  device_->AddRef();
  *device = device_;
  return D3D_OK;
}

HRESULT Surface::GetContainer(REFIID riid, void** container) {
  if (!container) return D3DERR_INVALIDCALL;
  // A texture level's container is its texture; the implicit surfaces
  // answer for their device.
  if (container_) return container_->QueryInterface(riid, container);
  return device_->QueryInterface(riid, container);
}

HRESULT Surface::GetDesc(D3DSURFACE_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  *desc = desc_;
  return D3D_OK;
}

HRESULT Surface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
  std::lock_guard lock(device_->mutex());
  return LockLocked(locked, rect, flags);
}

HRESULT Surface::UnlockRect() {
  std::lock_guard lock(device_->mutex());
  return UnlockLocked();
}

HRESULT Surface::LockLocked(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
  if (!locked) return D3DERR_INVALIDCALL;
  // Default-pool surfaces that are not dynamic (render targets, a back
  // buffer made without D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) and depth
  // surfaces cannot be locked; nor can a locked surface or one whose DC is
  // out.
  if (!lockable_ || busy()) return D3DERR_INVALIDCALL;
  RECT r{0, 0, LONG(desc_.Width), LONG(desc_.Height)};
  if (rect) {
    if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
        rect->right > LONG(desc_.Width) || rect->bottom > LONG(desc_.Height))
      return D3DERR_INVALIDCALL;
    r = *rect;
  }
  // Every lock may change the pixels (a read-only one of the back buffer
  // only needs them drawn).
  lockWrites_ = !(kind_ == Kind::BackBuffer && (flags & D3DLOCK_READONLY));
  device_->SurfaceAccess(this, lockWrites_);
  const int bpp = BytesPerPixel(desc_.Format);
  locked->pBits = memory_.bits + size_t(r.top) * size_t(memory_.pitch) + size_t(r.left) * size_t(bpp);
  locked->Pitch = memory_.pitch;
  locked_ = true;
  if (container_ && !(flags & (D3DLOCK_READONLY | D3DLOCK_NO_DIRTY_UPDATE)))
    container_->MarkDirty(container_->Level(0) == this ? rect : nullptr);
  return D3D_OK;
}

HRESULT Surface::UnlockLocked() {
  if (!locked_) return D3DERR_INVALIDCALL;
  locked_ = false;
  // What was written under the lock is new content again (a draw recorded
  // meanwhile must not be taken for the one before).
  if (lockWrites_) device_->SurfaceAccess(this, true);
  return D3D_OK;
}

HRESULT Surface::GetDC(HDC* hdc) {
  std::lock_guard lock(device_->mutex());
  if (!hdc) return D3DERR_INVALIDCALL;
  *hdc = nullptr;
  if (CallLogEnabled()) LogCall("Surface::GetDC()");
  // GDI draws on X8R8G8B8, A8R8G8B8, R5G6B5 and X1R5G5B5 surfaces that can
  // be locked or rendered to; the surface counts as locked until ReleaseDC.
  if (kind_ == Kind::DepthStencil || !IsDcFormat(desc_.Format)) return D3DERR_INVALIDCALL;
  if (!lockable_ && !(desc_.Usage & D3DUSAGE_RENDERTARGET)) return D3DERR_INVALIDCALL;
  if (busy()) return D3DERR_INVALIDCALL;
  device_->SurfaceAccess(this, true);
  const int w = int(desc_.Width), h = int(desc_.Height);
  void* top = memory_.bits;
  ptrdiff_t stride = memory_.pitch;
  if (BytesPerPixel(desc_.Format) != 4) {
    // GDI draws on 32-bit pixels: a copy, converted back at ReleaseDC.
    try {
      dcShadow_.resize(size_t(w) * size_t(h));
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
    const raster::Surface view = View();
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) dcShadow_[size_t(y) * w + x] = raster::ReadPixel(view, x, y);
    top = dcShadow_.data();
    stride = ptrdiff_t(w) * 4;
  }
  dcBitmap_ = gdi::CreateBitmapOnMemory(top, w, h, stride);
  HDC dc = dcBitmap_ ? CreateCompatibleDC(nullptr) : nullptr;
  if (!dc) {
    if (dcBitmap_) DeleteObject(dcBitmap_);
    dcBitmap_ = nullptr;
    dcShadow_ = {};
    return E_OUTOFMEMORY;
  }
  dcOld_ = SelectObject(dc, dcBitmap_);
  dc_ = dc;
  if (container_) container_->MarkDirty(nullptr);
  *hdc = dc;
  return D3D_OK;
}

HRESULT Surface::ReleaseDC(HDC hdc) {
  std::lock_guard lock(device_->mutex());
  if (CallLogEnabled()) LogCall("Surface::ReleaseDC()");
  if (!dc_ || hdc != dc_) return D3DERR_INVALIDCALL;
  device_->SurfaceAccess(this, true);
  if (!dcShadow_.empty()) {
    const raster::Surface view = View();
    const int w = int(desc_.Width), h = int(desc_.Height);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) raster::WritePixel(view, x, y, dcShadow_[size_t(y) * w + x]);
  }
  EndDc();
  return D3D_OK;
}

void Surface::EndDc() {
  if (!dc_) return;
  SelectObject(dc_, dcOld_);
  DeleteDC(dc_);
  DeleteObject(dcBitmap_);
  dc_ = nullptr;
  dcBitmap_ = nullptr;
  dcOld_ = nullptr;
  dcShadow_ = {};
}

}  // namespace winport::d3d9
