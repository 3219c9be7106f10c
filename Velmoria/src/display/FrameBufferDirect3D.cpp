#include "display/FrameBufferDirect3D.h"

#include <velmoria/DebugInfo.h>
#include <velmoria/Display.h>
#include <velmoria/Layers.h>

#include "layer/LayerRegistry.h"

namespace {

constexpr const WCHAR* kErrorSource = u"Velmoria.Velmoria.FrameBufferDirect3D";
// The screen layer is a render target of this size (the texture plug-in
// makes it so on "SetSurfaceType" 1).
constexpr int kScreenLayerSize = 2048;
constexpr D3DCOLOR kClearColor = 0xFF000000;

// The device kinds tried, best first.
struct DeviceKind {
  D3DDEVTYPE type;
  DWORD behavior;
};
constexpr DeviceKind kDeviceKinds[] = {
    {D3DDEVTYPE_HAL, D3DCREATE_HARDWARE_VERTEXPROCESSING},
    {D3DDEVTYPE_HAL, D3DCREATE_SOFTWARE_VERTEXPROCESSING},
    {D3DDEVTYPE_REF, D3DCREATE_HARDWARE_VERTEXPROCESSING},
    {D3DDEVTYPE_REF, D3DCREATE_SOFTWARE_VERTEXPROCESSING},
};

// The members both window modes share.
D3DPRESENT_PARAMETERS CommonParams(D3DFORMAT format) {
  D3DPRESENT_PARAMETERS params{};
  params.BackBufferFormat = format;
  params.BackBufferCount = 1;
  params.MultiSampleType = D3DMULTISAMPLE_NONE;
  params.MultiSampleQuality = 0;
  params.SwapEffect = D3DSWAPEFFECT_DISCARD;
  params.EnableAutoDepthStencil = TRUE;
  params.AutoDepthStencilFormat = D3DFMT_D24S8;
  params.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
  params.FullScreen_RefreshRateInHz = 0;
  // The platform decides whether presenting waits for the vertical blank.
  params.PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
  return params;
}

template <typename T>
void ReleaseAndClear(T*& object) {
  if (object == nullptr) return;
  object->Release();
  object = nullptr;
}

}  // namespace

FrameBufferDirect3D::FrameBufferDirect3D() {
  bufferingMode = kBufferingDirect3D;
  // Every layer plug-in loaded while this frame buffer exists (the texture
  // plug-in by the screen layer, the font and movie plug-ins later) is
  // initialised with this manager.
  SetLayerModuleManager(Manager());
}

FrameBufferDirect3D::~FrameBufferDirect3D() {
  if (device != nullptr && backBuffer != nullptr) device->SetRenderTarget(0, backBuffer);
  if (screenLayer != nullptr) {
    DestroyLayer(screenLayer);
    screenLayer = nullptr;
  }
  ReleaseDirect3D();
  if (GetLayerModuleManager() == Manager()) SetLayerModuleManager(nullptr);
}

void FrameBufferDirect3D::ReleaseDirect3D() {
  ReleaseAndClear(backBuffer);
  ReleaseAndClear(device);
  ReleaseAndClear(direct3D);
  deviceCreated = 0;
}

bool FrameBufferDirect3D::Create(HWND newWindow, int newWidth, int newHeight) {
  window = newWindow;
  width = static_cast<uint32_t>(newWidth);
  height = static_cast<uint32_t>(newHeight);
  displayRect = mappedRect = frameRect = RECT{0, 0, newWidth, newHeight};

  if (!CreateDevice()) {
    ReleaseDirect3D();
    return false;
  }
  if (!CreateRenderTargets()) {
    // Without a screen layer there is nothing to draw into: nothing made
    // here is kept.
    ReleaseDirect3D();
    return false;
  }
  // One reset right away, with the parameters of the starting window mode.
  LeaveMode();
  UpdateFrameRects(true);
  EnterMode();
  return true;
}

bool FrameBufferDirect3D::CreateDevice() {
  if (deviceCreated != 0) return false;
  if (direct3D == nullptr) direct3D = Direct3DCreate9(D3D_SDK_VERSION);
  if (direct3D == nullptr) return false;
  if (FAILED(direct3D->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &adapterDisplayMode))) return false;

  const D3DFORMAT format = adapterDisplayMode.Format;
  fullScreenParams = CommonParams(format);
  fullScreenParams.BackBufferWidth = adapterDisplayMode.Width;
  fullScreenParams.BackBufferHeight = adapterDisplayMode.Height;
  fullScreenParams.hDeviceWindow = window;
  fullScreenParams.Windowed = FALSE;
  windowedParams = CommonParams(format);
  windowedParams.BackBufferWidth = 0;  // the window's client size
  windowedParams.BackBufferHeight = 0;
  windowedParams.hDeviceWindow = nullptr;  // the focus window
  windowedParams.Windowed = TRUE;
  currentParams = &windowedParams;

  for (const DeviceKind& kind : kDeviceKinds) {
    IDirect3DDevice9* made = nullptr;
    const HRESULT hr = direct3D->CreateDevice(D3DADAPTER_DEFAULT, kind.type, window,
                                              kind.behavior | D3DCREATE_MULTITHREADED, currentParams,
                                              &made);
    if (SUCCEEDED(hr) && made != nullptr) {
      device = made;
      deviceType = kind.type;
      behaviorFlags = kind.behavior;
      break;
    }
  }
  if (device == nullptr) {
    ThrowErrorMessage(kErrorSource, u"デバイスが対応していません");
    return false;
  }

  EnumerateDisplayFormats();
  if (!GetDeviceInfo()) {
    ThrowErrorMessage(kErrorSource, u"デバイス能力の取得に失敗しました");
    return false;
  }
  deviceCreated = 1;
  displayFormat = adapterDisplayMode.Format;
  return true;
}

bool FrameBufferDirect3D::CreateRenderTargets() {
  if (screenLayer == nullptr) {
    // The first layer the engine makes: it loads the current layer module
    // (the texture plug-in), whose Initialize receives this manager.
    screenLayer = CreateLayer(nullptr, 0, 0, kScreenLayerSize, kScreenLayerSize);
    if (screenLayer == nullptr) return false;
    if (screenLayer->Invoke != nullptr) {
      screenLayer->Invoke(screenLayer, u"SetSurfaceType", SurfaceRenderTarget, 0);
    }
  }
  if (backBuffer == nullptr && device != nullptr) device->GetRenderTarget(0, &backBuffer);
  return true;
}

bool FrameBufferDirect3D::ReleaseDeviceResources() {
  if (device != nullptr && backBuffer != nullptr) device->SetRenderTarget(0, backBuffer);
  // Told before each attempt, once: a layer made or given a new surface
  // since the last attempt lets go of it too.
  resetPending = 1;
  if (layersReleased == 0) {
    layersReleased = 1;
    GetLayerRegistry().ResetAllLayers();
  }
  ReleaseAndClear(backBuffer);
  return true;
}

bool FrameBufferDirect3D::RestoreDeviceResources() {
  resetPending = 0;
  layersReleased = 0;
  GetLayerRegistry().RestoreAllLayers();
  if (backBuffer == nullptr && device != nullptr) device->GetRenderTarget(0, &backBuffer);
  return true;
}

bool FrameBufferDirect3D::ResetDevice() {
  if (device == nullptr || currentParams == nullptr) return false;
  ReleaseDeviceResources();
  const HRESULT hr = device->Reset(currentParams);
  if (FAILED(hr)) {
    // Reported once per attempt; the next Notify (after the next failed
    // present) tells the layers again and tries again.
    layersReleased = 0;
    ThrowErrorMessage(kErrorSource, u"デバイスリセット失敗 hr=%08x %s", static_cast<uint32_t>(hr),
                      GetLastErrorMessage());
    return false;
  }
  return RestoreDeviceResources();
}

bool FrameBufferDirect3D::ReleaseScreenLayer() { return true; }

bool FrameBufferDirect3D::Notify() {
  if (device == nullptr) return false;
  ScopedRecursiveLock guard(&lock);
  const HRESULT hr = device->TestCooperativeLevel();
  // Still lost: nothing to do until the device can be reset. The next
  // failed present posts WM_USER again and brings us back here.
  if (hr == D3DERR_DEVICELOST) {
    if (resetPending != 0) layersReleased = 0;
    return false;
  }
  if (hr == D3DERR_DEVICENOTRESET || resetPending != 0) return ResetDevice();
  return true;
}

bool FrameBufferDirect3D::BeginDraw() {
  // Frame coordinates to back-buffer pixels: scaled onto the mapped
  // rectangle in full screen, 1:1 in a window, and moved by half a pixel so
  // that texel centres fall on pixel centres.
  D3DXVECTOR2 scale(1.0f, 1.0f);
  const LONG frameWidth = frameRect.right - frameRect.left;
  const LONG frameHeight = frameRect.bottom - frameRect.top;
  if (windowMode == kFullScreen && frameWidth != 0 && frameHeight != 0) {
    scale.x = static_cast<float>(mappedRect.right - mappedRect.left) / static_cast<float>(frameWidth);
    scale.y = static_cast<float>(mappedRect.bottom - mappedRect.top) / static_cast<float>(frameHeight);
  }
  const D3DXVECTOR2 translation(static_cast<float>(mappedRect.left) - 0.5f,
                                static_cast<float>(mappedRect.top) - 0.5f);
  D3DXMatrixTransformation2D(&screenTransform, nullptr, 0.0f, &scale, nullptr, 0.0f, &translation);

  if (device == nullptr) return false;
  device->Clear(0, nullptr, D3DCLEAR_TARGET, kClearColor, 1.0f, 0);
  device->BeginScene();
  device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
  device->SetRenderState(D3DRS_LIGHTING, FALSE);
  device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
  return true;
}

bool FrameBufferDirect3D::EndDraw() {
  if (device == nullptr) return false;
  device->EndScene();
  if (backBuffer != nullptr) device->SetRenderTarget(0, backBuffer);
  return true;
}

bool FrameBufferDirect3D::Present(Layer*) {
  ScopedRecursiveLock guard(&lock);
  if (device == nullptr) return false;
  // A reset still to be made: the caller posts WM_USER and Notify retries.
  if (resetPending != 0) return false;
  if (FAILED(device->TestCooperativeLevel())) return false;
  return device->Present(nullptr, nullptr, nullptr, nullptr) == D3D_OK;
}

Layer* FrameBufferDirect3D::GetScreenLayer() { return screenLayer; }

bool FrameBufferDirect3D::LeaveMode() {
  ScopedRecursiveLock guard(&lock);
  return ReleaseDeviceResources();
}

bool FrameBufferDirect3D::EnterMode() {
  ScopedRecursiveLock guard(&lock);
  if (windowMode == kWindowed) {
    currentParams = &windowedParams;
  } else if (windowMode == kFullScreen) {
    currentParams = &fullScreenParams;
  }
  if (device == nullptr || currentParams == nullptr) return RestoreDeviceResources();

  // The mode is entered now; the device follows as soon as it can. A lost
  // device cannot be reset yet, and a failed reset has been reported: both
  // are left to Notify, which the next failed present brings about, instead
  // of waiting here with the window thread stopped.
  if (device->TestCooperativeLevel() == D3DERR_DEVICELOST) {
    ReleaseDeviceResources();
  } else {
    ResetDevice();
  }
  SetWindowStyle(windowMode);
  return true;
}

FrameBuffer* MakeFrameBufferDirect3D(int) { return new FrameBufferDirect3D(); }
