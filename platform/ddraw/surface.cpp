// Surfaces: copies between them with Blt, their device contexts, loss and
// restoring, and the clipper of the primary surface.
//
// Choices where DirectDraw leaves things open:
// - Blt stretches as GDI's COLORONCOLOR mode does (the nearest source
//   pixel); a source rectangle must lie inside the source surface.
// - Reading the primary surface (a Blt from it) is not supported.
// - A lost surface refuses Blt and GetDC with DDERR_SURFACELOST; Restore
//   clears an off-screen surface's pixels (their contents were lost).
#include <algorithm>
#include <new>

#include "ddraw/objects.h"
#include "gdi/gdi_internal.h"
#include "winport/user.h"

namespace winport::ddraw {
namespace {

bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

bool Inside(const RECT& r, int width, int height) {
  return r.left >= 0 && r.top >= 0 && r.right <= width && r.bottom <= height;
}

}  // namespace

Surface* Surface::Make(std::shared_ptr<DisplayState> display, bool primary, DWORD caps, int width, int height) {
  auto* surface = new (std::nothrow) Surface(std::move(display), primary, caps, width, height);
  if (!surface) return nullptr;
  if (!primary) {
    try {
      surface->pixels_.assign(size_t(width) * size_t(height), 0);
    } catch (const std::bad_alloc&) {
      surface->Release();
      return nullptr;
    }
  }
  RegisterSurface(surface);
  return surface;
}

Surface::Surface(std::shared_ptr<DisplayState> display, bool primary, DWORD caps, int width, int height)
    : display_(std::move(display)), primary_(primary), caps_(caps), width_(width), height_(height) {}

Surface::~Surface() {
  UnregisterSurface(this);
  if (dc_) ReleaseDC(dc_);
  if (clipper_) clipper_->Release();
  if (primary_) {
    std::lock_guard lock(display_->mutex);
    display_->primaryAlive = false;
  }
}

HRESULT Surface::QueryInterface(REFIID riid, void** object) {
  return AnswerInterface(static_cast<IDirectDrawSurface7*>(this), riid, IID_IDirectDrawSurface7, object);
}

HWND Surface::ShownWindow() {
  HWND window = nullptr;
  {
    std::lock_guard lock(mutex_);
    if (clipper_) window = clipper_->Window();
  }
  if (window) return window;
  std::lock_guard lock(display_->mutex);
  return display_->window;
}

bool Surface::MakeMemoryDc(HDC* dc, HBITMAP* bitmap) {
  *bitmap = gdi::CreateBitmapOnMemory(pixels_.data(), width_, height_, ptrdiff_t(width_) * 4);
  *dc = *bitmap ? CreateCompatibleDC(nullptr) : nullptr;
  if (!*dc) {
    if (*bitmap) DeleteObject(*bitmap);
    return false;
  }
  SelectObject(*dc, *bitmap);
  return true;
}

HRESULT Surface::Blt(LPRECT destRect, LPDIRECTDRAWSURFACE7 sourceInterface, LPRECT sourceRect, DWORD,
                     LPDDBLTFX effects) {
  const HRESULT injected = CallResult("Blt");
  if (FAILED(injected)) return injected;
  // Only copies from a surface: colour fills and effects are not part of
  // this subset. Every surface of the process is one of ours.
  if (!sourceInterface || effects) return DDERR_UNSUPPORTED;
  auto* source = static_cast<Surface*>(sourceInterface);
  if (lost_.load() || source->lost_.load()) return DDERR_SURFACELOST;
  if (source->primary_) return DDERR_UNSUPPORTED;

  const RECT from = sourceRect ? *sourceRect : RECT{0, 0, source->width_, source->height_};
  if (Empty(from) || !Inside(from, source->width_, source->height_)) return DDERR_INVALIDRECT;

  HDC target = nullptr;
  HWND window = nullptr;
  HBITMAP targetBitmap = nullptr;
  RECT to{};
  if (primary_) {
    // Screen coordinates, carried into the client area of the window the
    // surface shows through and cut to it.
    to = destRect ? *destRect : RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (Empty(to)) return DDERR_INVALIDRECT;
    window = ShownWindow();
    if (!window) return DD_OK;  // the desktop itself has no pixels here
    POINT origin{0, 0};
    if (!ClientToScreen(window, &origin)) return DDERR_INVALIDOBJECT;
    OffsetRect(&to, -origin.x, -origin.y);
    target = ::GetDC(window);
    if (!target) return DDERR_INVALIDOBJECT;
  } else {
    to = destRect ? *destRect : RECT{0, 0, width_, height_};
    if (Empty(to) || !Inside(to, width_, height_)) return DDERR_INVALIDRECT;
    if (!MakeMemoryDc(&target, &targetBitmap)) return DDERR_OUTOFMEMORY;
  }

  HDC sourceDc = nullptr;
  HBITMAP sourceBitmap = nullptr;
  HRESULT hr = DD_OK;
  if (!source->MakeMemoryDc(&sourceDc, &sourceBitmap)) {
    hr = DDERR_OUTOFMEMORY;
  } else {
    SetStretchBltMode(target, COLORONCOLOR);
    if (!StretchBlt(target, to.left, to.top, to.right - to.left, to.bottom - to.top, sourceDc, from.left, from.top,
                    from.right - from.left, from.bottom - from.top, SRCCOPY))
      hr = DDERR_GENERIC;
    DeleteDC(sourceDc);
    DeleteObject(sourceBitmap);
  }
  if (primary_) {
    ::ReleaseDC(window, target);  // shows what was drawn
  } else {
    DeleteDC(target);
    DeleteObject(targetBitmap);
  }
  return hr;
}

HRESULT Surface::GetDC(HDC* dc) {
  const HRESULT injected = CallResult("GetDC");
  if (FAILED(injected)) return injected;
  if (!dc) return DDERR_INVALIDPARAMS;
  *dc = nullptr;
  if (lost_.load()) return DDERR_SURFACELOST;
  HWND window = primary_ ? ShownWindow() : nullptr;
  std::lock_guard lock(mutex_);
  if (dc_) return DDERR_DCALREADYCREATED;
  if (primary_) {
    // The primary surface's context draws on the window it shows through
    // (the screen's own context, which draws nothing, without one).
    dc_ = ::GetDC(window);
    dcWindow_ = window;
  } else if (!MakeMemoryDc(&dc_, &dcBitmap_)) {
    dc_ = nullptr;
    return DDERR_OUTOFMEMORY;
  }
  if (!dc_) return DDERR_GENERIC;
  *dc = dc_;
  return DD_OK;
}

HRESULT Surface::ReleaseDC(HDC dc) {
  std::lock_guard lock(mutex_);
  if (!dc_ || dc != dc_) return DDERR_INVALIDPARAMS;
  if (primary_) {
    ::ReleaseDC(dcWindow_, dc_);
  } else {
    DeleteDC(dc_);
    DeleteObject(dcBitmap_);
  }
  dc_ = nullptr;
  dcBitmap_ = nullptr;
  dcWindow_ = nullptr;
  return DD_OK;
}

HRESULT Surface::GetSurfaceDesc(LPDDSURFACEDESC2 desc) {
  if (!desc || desc->dwSize != sizeof(DDSURFACEDESC2)) return DDERR_INVALIDPARAMS;
  *desc = DDSURFACEDESC2{};
  desc->dwSize = sizeof(DDSURFACEDESC2);
  desc->dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
  desc->dwWidth = DWORD(primary_ ? GetSystemMetrics(SM_CXSCREEN) : width_);
  desc->dwHeight = DWORD(primary_ ? GetSystemMetrics(SM_CYSCREEN) : height_);
  desc->ddsCaps.dwCaps = caps_;
  desc->ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
  desc->ddpfPixelFormat.dwFlags = 0x40;  // DDPF_RGB
  desc->ddpfPixelFormat.dwRGBBitCount = 32;
  desc->ddpfPixelFormat.dwRBitMask = 0x00FF0000;
  desc->ddpfPixelFormat.dwGBitMask = 0x0000FF00;
  desc->ddpfPixelFormat.dwBBitMask = 0x000000FF;
  return DD_OK;
}

HRESULT Surface::IsLost() { return lost_.load() ? DDERR_SURFACELOST : DD_OK; }

HRESULT Surface::Restore() {
  const HRESULT injected = CallResult("Restore");
  if (FAILED(injected)) return injected;
  std::lock_guard lock(mutex_);
  if (lost_.exchange(false)) std::fill(pixels_.begin(), pixels_.end(), 0u);
  return DD_OK;
}

HRESULT Surface::SetClipper(LPDIRECTDRAWCLIPPER clipperInterface) {
  auto* clipper = static_cast<Clipper*>(clipperInterface);
  std::lock_guard lock(mutex_);
  if (clipper == clipper_) return DD_OK;
  if (clipper) clipper->AddRef();
  if (clipper_) clipper_->Release();
  clipper_ = clipper;
  return DD_OK;
}

}  // namespace winport::ddraw
