// The device: creation and lifetime, the swap chain, Reset and the
// lost-device cycle, Present and the device's descriptive getters.
#include "d3d9/device.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "backend/backend.h"

namespace winport::d3d9 {

HRESULT Device::Create(Direct3D* d3d, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                       D3DPRESENT_PARAMETERS* params, Device** out) {
  HWND window = params->hDeviceWindow ? params->hDeviceWindow : focusWindow;
  if (!window || !IsWindow(window)) return D3DERR_INVALIDCALL;
  auto* device = new (std::nothrow) Device;
  if (!device) return E_OUTOFMEMORY;
  device->d3d_ = d3d;
  d3d->AddRef();
  device->creation_.AdapterOrdinal = 0;
  device->creation_.DeviceType = type;
  device->creation_.hFocusWindow = focusWindow;
  device->creation_.BehaviorFlags = behaviorFlags;
  HRESULT hr;
  {
    std::lock_guard lock(device->mutex_);
    hr = device->CreateSwapChain(params);
    if (SUCCEEDED(hr)) device->ResetStates();
  }
  if (FAILED(hr)) {
    delete device;
    return hr;
  }
  RegisterDevice(device);
  *out = device;
  return D3D_OK;
}

Device::~Device() {
  UnregisterDevice(this);
  DiscardFrame();
  for (Texture*& t : textures_) {
    Texture* held = t;
    t = nullptr;
    if (held) held->Unhold();
  }
  BindRenderTarget(nullptr);
  BindDepthStencil(nullptr);
  ReleaseSwapChain();
  ReleaseKeptPixelMemory();
  if (d3d_) d3d_->Release();
}

HRESULT Device::QueryInterface(REFIID riid, void** object) {
  return QueryInterfaceOf(static_cast<IDirect3DDevice9*>(this), riid, {&IID_IDirect3DDevice9}, object);
}

ULONG Device::AddRef() {
  std::lock_guard lock(mutex_);
  return ++refs_;
}

ULONG Device::Release() {
  ULONG left;
  {
    std::lock_guard lock(mutex_);
    if (refs_ == 0) return 0;  // more releases than references: ignored
    left = --refs_;
  }
  // At 0 no resource is held by the application any more (each would hold
  // the device): nothing else can reach the device.
  if (left == 0) delete this;
  return left;
}

HRESULT Device::CreateSwapChain(D3DPRESENT_PARAMETERS* p) {
  D3DPRESENT_PARAMETERS q = *p;
  HWND window = q.hDeviceWindow ? q.hDeviceWindow : creation_.hFocusWindow;
  if (!window || !IsWindow(window)) return D3DERR_INVALIDCALL;
  // One back buffer is served.
  if (q.BackBufferCount > 1) return D3DERR_INVALIDCALL;
  if (q.BackBufferCount == 0) q.BackBufferCount = 1;
  if (q.SwapEffect < D3DSWAPEFFECT_DISCARD || q.SwapEffect > D3DSWAPEFFECT_COPY) return D3DERR_INVALIDCALL;
  if (q.MultiSampleType != D3DMULTISAMPLE_NONE) return D3DERR_INVALIDCALL;
  if (q.Windowed) {
    // A windowed back buffer of 0 x 0 takes the window's client size.
    RECT client{0, 0, 0, 0};
    GetClientRect(window, &client);
    if (q.BackBufferWidth == 0) q.BackBufferWidth = UINT(std::max<LONG>(1, client.right - client.left));
    if (q.BackBufferHeight == 0) q.BackBufferHeight = UINT(std::max<LONG>(1, client.bottom - client.top));
    if (q.BackBufferFormat == D3DFMT_UNKNOWN) q.BackBufferFormat = CurrentAdapterMode().Format;
  } else if (q.BackBufferWidth == 0 || q.BackBufferHeight == 0) {
    return D3DERR_INVALIDCALL;
  }
  // Full screen does not change the display mode here: the backend shows
  // the back buffer scaled to the window, which the caller makes cover the
  // screen.
  if (!IsBackBufferFormat(q.BackBufferFormat)) return D3DERR_INVALIDCALL;
  if (q.BackBufferWidth > 16384 || q.BackBufferHeight > 16384) return D3DERR_INVALIDCALL;
  if (q.EnableAutoDepthStencil && !IsDepthFormat(q.AutoDepthStencilFormat)) return D3DERR_INVALIDCALL;

  const bool lockable = (q.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0;
  Surface* back = Surface::Create(this, Surface::Kind::BackBuffer, nullptr, q.BackBufferWidth, q.BackBufferHeight,
                                  q.BackBufferFormat, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, lockable);
  if (!back) return D3DERR_OUTOFVIDEOMEMORY;
  Surface* depth = nullptr;
  if (q.EnableAutoDepthStencil) {
    depth = Surface::Create(this, Surface::Kind::DepthStencil, nullptr, q.BackBufferWidth, q.BackBufferHeight,
                            q.AutoDepthStencilFormat, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, false);
    if (!depth) {
      back->Unhold();
      return D3DERR_OUTOFVIDEOMEMORY;
    }
  }
  DiscardFrame();
  ReleaseSwapChain();
  backBuffer_ = back;
  autoDepth_ = depth;
  presented_ = false;
  params_ = q;
  *p = q;
  return D3D_OK;
}

void Device::ReleaseSwapChain() {
  // An implicit surface the application still holds outlives the swap
  // chain; it is freed at its last Release.
  if (backBuffer_) backBuffer_->Unhold();
  if (autoDepth_) autoDepth_->Unhold();
  backBuffer_ = nullptr;
  autoDepth_ = nullptr;
}

HRESULT Device::TestCooperativeLevel() {
  std::lock_guard lock(mutex_);
  if (CallLogEnabled()) LogCall("TestCooperativeLevel()");
  switch (state_) {
    case DeviceState::Lost: return D3DERR_DEVICELOST;
    case DeviceState::NotReset: return D3DERR_DEVICENOTRESET;
    default: return D3D_OK;
  }
}

void Device::SetState(DeviceState state) {
  std::lock_guard lock(mutex_);
  state_ = state;
}

HRESULT Device::Reset(D3DPRESENT_PARAMETERS* params) {
  std::lock_guard lock(mutex_);
  if (CallLogEnabled()) {
    if (params)
      LogCall("Reset(%ux%u, %d)", params->BackBufferWidth, params->BackBufferHeight, int(params->Windowed));
    else
      LogCall("Reset(null)");
  }
  if (state_ == DeviceState::Lost) return D3DERR_DEVICELOST;
  // Every failure leaves the device waiting for a successful Reset.
  HRESULT hr = D3D_OK;
  if (!params) {
    hr = D3DERR_INVALIDCALL;
  } else if (ShouldFailReset()) {
    hr = D3DERR_INVALIDCALL;
  } else if (defaultPoolHeld_ > 0) {
    // Direct3D: every default-pool resource must be released first.
    hr = D3DERR_INVALIDCALL;
  } else {
    inScene_ = false;
    hr = CreateSwapChain(params);
  }
  if (FAILED(hr)) {
    state_ = DeviceState::NotReset;
    return hr;
  }
  ResetStates();
  state_ = DeviceState::Operational;
  ReleaseKeptPixelMemory();
  return D3D_OK;
}

HWND Device::PresentWindow() const { return params_.hDeviceWindow ? params_.hDeviceWindow : creation_.hFocusWindow; }

HRESULT Device::Present(const RECT* sourceRect, const RECT* destRect, HWND destWindow, const RGNDATA* dirtyRegion) {
  std::lock_guard lock(mutex_);
  if (CallLogEnabled()) LogCall("Present()");
  if (state_ != DeviceState::Operational) return D3DERR_DEVICELOST;
  // The whole back buffer goes to the whole window (source and destination
  // rectangles are not served); no vertical sync.
  HWND window = destWindow ? destWindow : PresentWindow();
  DrawRecordedFrame();
  const Surface& back = *backBuffer_;
  const D3DSURFACE_DESC& d = back.Desc();
  // The window shows this very picture already: it keeps it (and shows it
  // again by itself when uncovered or resized) without a new upload; or
  // only some rows changed, and only they go.
  const bool same = presented_ && window == presentedWindow_ && d.Width == presentedWidth_ &&
                    d.Height == presentedHeight_;
  const int32_t top = std::max<int32_t>(changedTop_, 0);
  const int32_t bottom = std::min<int32_t>(changedBottom_, int32_t(d.Height));
  if (same && top >= bottom && WinportPresentUnchanged(window)) return D3D_OK;
  const bool rows = same && top < bottom && (top > 0 || bottom < int32_t(d.Height));
  const void* pixels = back.bits();
  int pitch = back.pitch();
  if (BytesPerPixel(d.Format) != 4) {
    presentScratch_.resize(size_t(d.Width) * d.Height);
    raster::Surface view = back.View();
    for (UINT y = 0; y < d.Height; ++y)
      for (UINT x = 0; x < d.Width; ++x)
        presentScratch_[size_t(y) * d.Width + x] = raster::ReadPixel(view, int32_t(x), int32_t(y));
    pixels = presentScratch_.data();
    pitch = int(d.Width * 4);
  }
  presented_ = (rows ? WinportPresentRows(window, pixels, int(d.Width), int(d.Height), pitch, top, bottom)
                     : WinportPresent(window, pixels, int(d.Width), int(d.Height), pitch)) != FALSE;
  if (!presented_) return D3DERR_INVALIDCALL;
  presentedWindow_ = window;
  presentedWidth_ = d.Width;
  presentedHeight_ = d.Height;
  changedTop_ = INT32_MAX;
  changedBottom_ = INT32_MIN;
  return D3D_OK;
}

HRESULT Device::GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** out) {
  std::lock_guard lock(mutex_);
  if (CallLogEnabled()) LogCall("GetBackBuffer(%u, %u)", swapChain, index);
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  if (swapChain != 0 || index != 0) return D3DERR_INVALIDCALL;
  backBuffer_->AddRef();
  *out = backBuffer_;
  return D3D_OK;
}

HRESULT Device::GetDirect3D(IDirect3D9** d3d) {
  if (!d3d) return D3DERR_INVALIDCALL;
  d3d_->AddRef();
  *d3d = d3d_;
  return D3D_OK;
}

HRESULT Device::GetDeviceCaps(D3DCAPS9* caps) {
  if (!caps) return D3DERR_INVALIDCALL;
  FillCaps(creation_.DeviceType, caps);
  return D3D_OK;
}

HRESULT Device::GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) {
  std::lock_guard lock(mutex_);
  if (swapChain != 0 || !mode) return D3DERR_INVALIDCALL;
  if (params_.Windowed) {
    *mode = CurrentAdapterMode();
  } else {
    mode->Width = params_.BackBufferWidth;
    mode->Height = params_.BackBufferHeight;
    mode->RefreshRate = params_.FullScreen_RefreshRateInHz ? params_.FullScreen_RefreshRateInHz : 60;
    mode->Format = BytesPerPixel(params_.BackBufferFormat) == 4 ? D3DFMT_X8R8G8B8 : D3DFMT_R5G6B5;
  }
  return D3D_OK;
}

HRESULT Device::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* params) {
  if (!params) return D3DERR_INVALIDCALL;
  *params = creation_;
  return D3D_OK;
}

}  // namespace winport::d3d9
