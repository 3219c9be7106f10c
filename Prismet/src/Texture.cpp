// d3d9::Texture: creation, power-of-two sizing, locks, uploads, device
// resets, DCs and StretchRect. Image decoding is in TextureLoad.cpp, fills in
// TextureFill.cpp.
#include "Texture.h"

#include <new>

#include <velmoria/DebugInfo.h>

namespace d3d9 {

namespace {

constexpr WCHAR kSuccessText[] = u"SIZE [ %d x %d ] FORMAT [ %s ] : Success!\n";

}  // namespace

Texture::Texture(ID3d9Manager* manager) : manager_(manager) {}

void Texture::Destroy() {
  ReleaseAll();
  delete this;
}

IDirect3DDevice9* Texture::Device() const { return manager_ != nullptr ? manager_->GetDevice() : nullptr; }

void Texture::ReleaseMain() {
  if (main_ != nullptr) main_->Release();
  main_ = nullptr;
}

void Texture::ReleaseAll() {
  // A texture given up while locked is unlocked first.
  if (locked_) {
    lockCount_ = 1;
    UnlockRect();
  }
  if (system_ != nullptr) system_->Release();
  system_ = nullptr;
  ReleaseMain();
}

bool Texture::SizeTextureFor(UINT width, UINT height) {
  textureWidth_ = 0;
  textureHeight_ = 0;
  if (width == 0 || height == 0 || width > kMaxImageSize || height > kMaxImageSize) return false;
  UINT tw = 1, th = 1;
  while (tw < width) tw *= 2;
  while (th < height) th *= 2;
  DeviceInfo caps{};
  if (manager_ != nullptr && manager_->CopyDeviceInfo(&caps)) {
    // A maximum of 0 (no digest) leaves the size to the device to refuse.
    if (caps.maxTextureWidth != 0)
      while (tw > caps.maxTextureWidth && tw > 1) tw /= 2;
    if (caps.maxTextureHeight != 0)
      while (th > caps.maxTextureHeight && th > 1) th /= 2;
  }
  textureWidth_ = tw;
  textureHeight_ = th;
  return true;
}

bool Texture::Create(unsigned width, unsigned height, int formatClass) {
  ReleaseAll();
  const D3DFORMAT format = manager_ != nullptr ? manager_->ChooseFormat(formatClass, D3DFMT_UNKNOWN) : D3DFMT_UNKNOWN;
  info_ = D3DXIMAGE_INFO{};
  info_.Width = width;
  info_.Height = height;
  info_.Format = format;
  format_ = format;
  surfaceType_ = SurfaceTexture;
  pool_ = D3DPOOL_MANAGED;
  IDirect3DDevice9* device = Device();
  HRESULT hr = D3DERR_INVALIDCALL;
  // Negative sizes arrive here as huge unsigned values and are refused with
  // the other sizes no texture can hold.
  if (SizeTextureFor(width, height) && device != nullptr)
    hr = D3DXCreateTexture(device, textureWidth_, textureHeight_, 1, 0, format, D3DPOOL_MANAGED, &main_);
  if (FAILED(hr)) {
    main_ = nullptr;
    ThrowErrorMessage(u"Texture::Create", u"テクスチャの生成に失敗しました [ %d x %d ] [ %08x ]\n", int(textureWidth_),
                      int(textureHeight_), unsigned(hr));
    return false;
  }
  // D3DX fits a format the device does not serve to one it does: the
  // texture's own format is what locks and fills must follow.
  D3DSURFACE_DESC desc{};
  if (SUCCEEDED(main_->GetLevelDesc(0, &desc))) format_ = desc.Format;
  ThrowErrorMessage(u"Texture::Create", kSuccessText, int(textureWidth_), int(textureHeight_),
                    manager_->GetFormatName(format_));
  return true;
}

// The system-memory copy and the render-target main texture of the current
// texture size and format, for CreateRenderTarget and CreateFromBackBuffer
// (whose failure texts differ: the former carries a "FORMAT" label).
bool Texture::MakeTargetPair(const WCHAR* source, bool sizedFormat) {
  IDirect3DDevice9* device = Device();
  HRESULT hr = D3DERR_INVALIDCALL;
  if (device != nullptr && textureWidth_ != 0)
    hr = device->CreateTexture(textureWidth_, textureHeight_, 1, 0, format_, D3DPOOL_SYSTEMMEM, &system_, nullptr);
  if (FAILED(hr)) {
    system_ = nullptr;
    ThrowErrorMessage(source,
                      sizedFormat ? u"ベーステクスチャの生成に失敗しました [ %d x %d ] FORMAT [ %08x ] : Success!\n"
                                  : u"ベーステクスチャの生成に失敗しました [ %d x %d ] [ %08x ]\n",
                      int(textureWidth_), int(textureHeight_), unsigned(hr));
    return false;
  }
  hr = device->CreateTexture(textureWidth_, textureHeight_, 1, D3DUSAGE_RENDERTARGET, format_, D3DPOOL_DEFAULT,
                             &main_, nullptr);
  if (FAILED(hr)) {
    main_ = nullptr;
    ThrowErrorMessage(source,
                      sizedFormat ? u"テクスチャの生成に失敗しました [ %d x %d ] FORMAT [ %08x ] : Success!\n"
                                  : u"テクスチャの生成に失敗しました [ %d x %d ] [ %08x ]\n",
                      int(textureWidth_), int(textureHeight_), unsigned(hr));
    return false;
  }
  return true;
}

bool Texture::CreateRenderTarget(int width, int height, int formatClass) {
  ReleaseAll();
  const D3DFORMAT format = manager_ != nullptr ? manager_->ChooseFormat(formatClass, D3DFMT_UNKNOWN) : D3DFMT_UNKNOWN;
  info_ = D3DXIMAGE_INFO{};
  info_.Width = UINT(width);
  info_.Height = UINT(height);
  info_.Format = format;
  format_ = format;
  surfaceType_ = SurfaceRenderTarget;
  pool_ = D3DPOOL_DEFAULT;
  if (width <= 0 || height <= 0) SizeTextureFor(0, 0);
  else SizeTextureFor(UINT(width), UINT(height));
  if (!MakeTargetPair(u"Texture::CreateRenderTarget", true)) return false;
  ThrowErrorMessage(u"Texture::CreateRenderTarget", kSuccessText, int(textureWidth_), int(textureHeight_),
                    manager_->GetFormatName(format_));
  return true;
}

bool Texture::CreateFromBackBuffer() {
  ReleaseAll();
  IDirect3DDevice9* device = Device();
  IDirect3DSurface9* backBuffer = nullptr;
  HRESULT hr = device != nullptr ? device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer)
                                 : D3DERR_INVALIDCALL;
  if (FAILED(hr)) {
    ThrowErrorMessage(u"Texture::CreateFromBackBuffer", u"バックバッファの取得に失敗しました [ %08x ]\n", unsigned(hr));
    return false;
  }
  D3DSURFACE_DESC desc{};
  hr = backBuffer->GetDesc(&desc);
  if (FAILED(hr)) {
    ThrowErrorMessage(u"Texture::CreateFromBackBuffer", u"サーフェイス情報の取得に失敗しました [ %08x ]\n",
                      unsigned(hr));
    backBuffer->Release();
    return false;
  }
  const D3DFORMAT format = manager_->ChooseFormat(kFormatDisplay, D3DFMT_UNKNOWN);
  info_ = D3DXIMAGE_INFO{};
  info_.Width = desc.Width;
  info_.Height = desc.Height;
  info_.Format = format;
  format_ = format;
  surfaceType_ = SurfaceRenderTarget;
  pool_ = D3DPOOL_DEFAULT;
  SizeTextureFor(desc.Width, desc.Height);
  if (!MakeTargetPair(u"Texture::CreateFromBackBuffer", false)) {
    backBuffer->Release();
    return false;
  }
  IDirect3DSurface9* copy = nullptr;
  if (SUCCEEDED(system_->GetSurfaceLevel(0, &copy))) {
    HDC to = nullptr, from = nullptr;
    if (SUCCEEDED(copy->GetDC(&to))) {
      if (SUCCEEDED(backBuffer->GetDC(&from))) {
        BitBlt(to, 0, 0, int(desc.Width), int(desc.Height), from, 0, 0, SRCCOPY);
        backBuffer->ReleaseDC(from);
      }
      copy->ReleaseDC(to);
    }
    copy->Release();
  }
  backBuffer->Release();
  UpdateTexture();
  ThrowErrorMessage(u"Texture::CreateFromBackBuffer", kSuccessText, int(textureWidth_), int(textureHeight_),
                    manager_->GetFormatName(format_));
  return true;
}

bool Texture::LockRect(const RECT* rect, void** bits, int* pitch, int* width, int* height, D3DFORMAT* format) {
  if (main_ == nullptr) return false;
  if (locked_) {
    ThrowErrorMessage(u"Texture::LockRect", u"テクスチャは既にロックされています\n");
    // A nested lock shares the first one: it gets the same values (never
    // what happened to be in the caller's variables) and is counted, so
    // that the first unlock does not end the other holder's lock.
    ++lockCount_;
  } else {
    IDirect3DTexture9* target = pool_ == D3DPOOL_DEFAULT ? system_ : main_;
    D3DLOCKED_RECT locked{};
    const HRESULT hr = target != nullptr ? target->LockRect(0, &locked, rect, 0) : D3DERR_INVALIDCALL;
    if (FAILED(hr)) {
      ThrowErrorMessage(u"Texture::LockRect", u"テクスチャのロックに失敗しました [ %08x ]\n", unsigned(hr));
      return false;
    }
    locked_ = 1;
    lockCount_ = 1;
    lockBits_ = locked.pBits;
    lockPitch_ = locked.Pitch;
    lockWidth_ = rect != nullptr ? int(rect->right - rect->left) : int(textureWidth_);
    lockHeight_ = rect != nullptr ? int(rect->bottom - rect->top) : int(textureHeight_);
  }
  if (format != nullptr) *format = format_;
  if (width != nullptr) *width = lockWidth_;
  if (height != nullptr) *height = lockHeight_;
  if (bits != nullptr) *bits = lockBits_;
  if (pitch != nullptr) *pitch = lockPitch_;
  return true;
}

void Texture::UnlockRect() {
  if (!locked_) return;
  if (--lockCount_ > 0) return;
  IDirect3DTexture9* target = pool_ == D3DPOOL_DEFAULT ? system_ : main_;
  if (target != nullptr) target->UnlockRect(0);
  locked_ = 0;
  lockCount_ = 0;
  lockBits_ = nullptr;
  lockPitch_ = lockWidth_ = lockHeight_ = 0;
}

void Texture::UpdateTexture() {
  if (main_ == nullptr || system_ == nullptr) return;
  IDirect3DDevice9* device = Device();
  if (device == nullptr) return;
  main_->AddDirtyRect(nullptr);
  system_->AddDirtyRect(nullptr);
  const HRESULT hr = device->UpdateTexture(system_, main_);
  if (FAILED(hr)) ThrowErrorMessage(u"Texture::UpdateTexture", u"テクスチャの生成に失敗しました [ %08x ]\n", unsigned(hr));
}

void Texture::Reset() {
  if (pool_ == D3DPOOL_DEFAULT) ReleaseMain();
}

void Texture::Restore() {
  if (pool_ != D3DPOOL_DEFAULT) return;
  if (surfaceType_ != SurfaceRenderTarget && surfaceType_ != SurfaceTexture) return;
  IDirect3DDevice9* device = Device();
  if (main_ == nullptr && device != nullptr && textureWidth_ != 0 && system_ != nullptr) {
    const DWORD usage = surfaceType_ == SurfaceRenderTarget ? D3DUSAGE_RENDERTARGET : 0;
    const HRESULT hr =
        device->CreateTexture(textureWidth_, textureHeight_, 1, usage, format_, D3DPOOL_DEFAULT, &main_, nullptr);
    if (FAILED(hr)) {
      main_ = nullptr;
      ThrowErrorMessage(u"Texture::Restore", u"テクスチャの生成に失敗しました [ %08x ]\n", unsigned(hr));
    }
  }
  UpdateTexture();
}

void Texture::GetSurface(IDirect3DSurface9** surface) {
  if (surface == nullptr) return;
  *surface = nullptr;
  if (main_ != nullptr && FAILED(main_->GetSurfaceLevel(0, surface))) *surface = nullptr;
}

void Texture::GetLockableSurface(IDirect3DSurface9** surface) {
  if (surface == nullptr) return;
  *surface = nullptr;
  if (system_ != nullptr) {
    if (FAILED(system_->GetSurfaceLevel(0, surface))) *surface = nullptr;
  } else if (pool_ == D3DPOOL_MANAGED) {
    GetSurface(surface);
  }
}

bool Texture::GetDC(HDC* dc) {
  if (dc == nullptr) return false;
  *dc = nullptr;
  IDirect3DSurface9* surface = nullptr;
  GetLockableSurface(&surface);
  if (surface == nullptr) return false;
  const HRESULT hr = surface->GetDC(dc);
  surface->Release();
  if (FAILED(hr)) *dc = nullptr;
  return SUCCEEDED(hr);
}

void Texture::ReleaseDC(HDC dc) {
  IDirect3DSurface9* surface = nullptr;
  GetLockableSurface(&surface);
  if (surface == nullptr) return;
  surface->ReleaseDC(dc);
  surface->Release();
}

bool Texture::SetRenderTarget() {
  IDirect3DDevice9* device = Device();
  if (device == nullptr) return false;
  IDirect3DSurface9* surface = nullptr;
  GetSurface(&surface);
  if (surface == nullptr) return false;
  const HRESULT hr = device->SetRenderTarget(0, surface);
  surface->Release();
  return SUCCEEDED(hr);
}

bool Texture::StretchRect(const RECT* destRect, Texture* source, const RECT* sourceRect, bool scale) {
  IDirect3DDevice9* device = Device();
  IDirect3DSurface9* to = nullptr;
  IDirect3DSurface9* from = nullptr;
  GetSurface(&to);
  if (source != nullptr) source->GetSurface(&from);
  // Without both textures (or a device) there is nothing to copy.
  if (device == nullptr || to == nullptr || from == nullptr) {
    if (to != nullptr) to->Release();
    if (from != nullptr) from->Release();
    return false;
  }
  RECT dr{}, sr{};
  const RECT* dp = destRect;
  const RECT* sp = sourceRect;
  auto toTexels = [](const RECT& r, Texture* t) {
    const int64_t iw = t->GetImageWidth() != 0 ? t->GetImageWidth() : 1;
    const int64_t ih = t->GetImageHeight() != 0 ? t->GetImageHeight() : 1;
    return RECT{LONG(r.left * int64_t(t->GetTextureWidth()) / iw), LONG(r.top * int64_t(t->GetTextureHeight()) / ih),
                LONG(r.right * int64_t(t->GetTextureWidth()) / iw),
                LONG(r.bottom * int64_t(t->GetTextureHeight()) / ih)};
  };
  if (scale) {
    if (destRect != nullptr) {
      dr = toTexels(*destRect, this);
      dp = &dr;
    }
    if (sourceRect != nullptr) {
      sr = toTexels(*sourceRect, source);
      sp = &sr;
    }
  }
  bool done = SUCCEEDED(device->StretchRect(from, sp, to, dp, D3DTEXF_LINEAR)) ||
              SUCCEEDED(device->StretchRect(from, sp, to, dp, D3DTEXF_POINT)) ||
              SUCCEEDED(device->StretchRect(from, sp, to, dp, D3DTEXF_NONE));
  if (!done) {
    HDC fromDC = nullptr, toDC = nullptr;
    HRESULT hr = from->GetDC(&fromDC);
    if (FAILED(hr)) {
      fromDC = nullptr;
      ThrowErrorMessage(u"Texture::StretchRect", u"ソースデバイスコンテキストの取得に失敗しました  [ %08x ] : Failed!\n",
                        unsigned(hr));
    }
    hr = to->GetDC(&toDC);
    if (FAILED(hr)) {
      toDC = nullptr;
      ThrowErrorMessage(u"Texture::StretchRect", u"デストデバイスコンテキストの取得に失敗しました  [ %08x ] : Failed!\n",
                        unsigned(hr));
    }
    if (fromDC != nullptr && toDC != nullptr) {
      D3DSURFACE_DESC fd{}, td{};
      from->GetDesc(&fd);
      to->GetDesc(&td);
      const RECT s = sp != nullptr ? *sp : RECT{0, 0, LONG(fd.Width), LONG(fd.Height)};
      const RECT d = dp != nullptr ? *dp : RECT{0, 0, LONG(td.Width), LONG(td.Height)};
      const int sw = s.right - s.left, sh = s.bottom - s.top, dw = d.right - d.left, dh = d.bottom - d.top;
      done = (sw == dw && sh == dh) ? BitBlt(toDC, d.left, d.top, dw, dh, fromDC, s.left, s.top, SRCCOPY) != FALSE
                                    : StretchBlt(toDC, d.left, d.top, dw, dh, fromDC, s.left, s.top, sw, sh, SRCCOPY) !=
                                          FALSE;
    }
    if (toDC != nullptr) to->ReleaseDC(toDC);
    if (fromDC != nullptr) from->ReleaseDC(fromDC);
  }
  to->Release();
  from->Release();
  return done;
}

bool Texture::Reserved15() { return false; }
UINT Texture::GetImageWidth() { return info_.Width; }
UINT Texture::GetImageHeight() { return info_.Height; }
UINT Texture::GetTextureWidth() { return textureWidth_; }
UINT Texture::GetTextureHeight() { return textureHeight_; }
D3DFORMAT Texture::GetFormat() { return format_; }
int Texture::GetSurfaceType() { return surfaceType_; }

}  // namespace d3d9
