#include "display/FrameBufferDirectX.h"

#include <velmoria/DebugInfo.h>
#include <velmoria/Layers.h>

#include "display/FrameBufferGDI.h"

namespace {

constexpr const WCHAR* kErrorSource = u"Velmoria.Velmoria.FrameBufferDirectX";

template <typename T>
void ReleaseAndClear(T*& object) {
  if (object == nullptr) return;
  object->Release();
  object = nullptr;
}

uint32_t Code(HRESULT hr) { return static_cast<uint32_t>(hr); }

}  // namespace

uint32_t FrameBufferDirectX::surfaceLostCount = 0;

FrameBufferDirectX::FrameBufferDirectX() {
  bufferingMode = kBufferingDirectDraw;
  surfaceLostCount = 0;
}

FrameBufferDirectX::~FrameBufferDirectX() {
  ReleaseSurfaces();
  ReleaseAndClear(clipper);
  ReleaseAndClear(directDraw);
  // As the GDI back end: the screen layer goes with its frame buffer.
  if (screenLayer != nullptr) {
    DestroyLayer(screenLayer);
    screenLayer = nullptr;
  }
}

void FrameBufferDirectX::ReleaseSurfaces() {
  ReleaseAndClear(backSurface);
  ReleaseAndClear(primarySurface);
}

bool FrameBufferDirectX::Create(HWND newWindow, int newWidth, int newHeight) {
  window = newWindow;
  width = static_cast<uint32_t>(newWidth);
  height = static_cast<uint32_t>(newHeight);
  displayRect = mappedRect = frameRect = RECT{0, 0, newWidth, newHeight};

  void* made = nullptr;
  HRESULT hr = DirectDrawCreateEx(nullptr, &made, IID_IDirectDraw7, nullptr);
  if (FAILED(hr) || made == nullptr) {
    ThrowErrorMessage(kErrorSource, u"DirectDrawCreateEx hr=%08x", Code(hr));
    return false;
  }
  directDraw = static_cast<IDirectDraw7*>(made);

  UpdateFrameRects(true);
  if (!EnterMode()) return false;

  hr = directDraw->CreateClipper(0, &clipper, nullptr);
  if (FAILED(hr)) {
    ThrowErrorMessage(kErrorSource, u"CreateClipper hr=%08x", Code(hr));
    return false;
  }
  clipper->SetHWnd(0, window);
  directDraw->FlipToGDISurface();
  primarySurface->SetClipper(clipper);
  backSurface->SetClipper(clipper);

  if (screenLayer == nullptr) screenLayer = MakeFrameSizedScreenLayer(width, height);
  return screenLayer != nullptr;
}

bool FrameBufferDirectX::CreateSurfaces() {
  // Whatever an earlier attempt left is made anew.
  ReleaseSurfaces();
  DDSURFACEDESC2 desc{};
  desc.dwSize = sizeof(desc);
  desc.dwFlags = DDSD_CAPS;
  desc.dwBackBufferCount = 1;  // not enabled by the flags
  desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  HRESULT hr = directDraw->CreateSurface(&desc, &primarySurface, nullptr);
  if (FAILED(hr)) {
    primarySurface = nullptr;
    ThrowErrorMessage(kErrorSource, u"プライマリサーフェース作成失敗 hr=%08x", Code(hr));
    return false;
  }

  desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
  desc.dwHeight = height;
  desc.dwWidth = width;
  desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY;
  hr = directDraw->CreateSurface(&desc, &backSurface, nullptr);
  if (FAILED(hr)) {
    backSurface = nullptr;
    ThrowErrorMessage(kErrorSource, u"バックバッファ作成失敗 hr=%08x", Code(hr));
    return false;
  }
  // Surfaces made again after a mode switch keep showing through the
  // window.
  if (clipper != nullptr) {
    primarySurface->SetClipper(clipper);
    backSurface->SetClipper(clipper);
  }
  return true;
}

bool FrameBufferDirectX::ReleaseScreenLayer() {
  if (screenLayer != nullptr) DestroyLayer(screenLayer);
  screenLayer = nullptr;
  return false;
}

bool FrameBufferDirectX::Notify() {
  if (directDraw == nullptr) return false;
  // A present failed for want of a surface (a mode could not be entered):
  // the current mode is entered again, which makes them anew.
  if (primarySurface == nullptr || backSurface == nullptr) {
    ScopedRecursiveLock guard(&lock);
    LeaveMode();
    EnterMode();
  }
  // The window thread waits here with the root-layer lock held: a device
  // that never reports a vertical blank is given up on after a bounded
  // number of one-millisecond retries (the frame then simply is not paced).
  for (int attempt = 0; attempt < kVerticalBlankRetries; ++attempt) {
    if (SUCCEEDED(directDraw->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr))) return true;
    Sleep(1);
  }
  return true;
}

bool FrameBufferDirectX::BeginDraw() { return true; }
bool FrameBufferDirectX::EndDraw() { return true; }

bool FrameBufferDirectX::RestoreSurfaces() {
  if (surfaceLostCount == 0) {
    ThrowErrorMessage(kErrorSource, u"プライマリサーフェースロスト hr=%08x %s", Code(DDERR_SURFACELOST),
                      GetLastErrorMessage());
  }
  ++surfaceLostCount;
  if (FAILED(primarySurface->Restore())) return false;
  ThrowErrorMessage(kErrorSource, u"プライマリサーフェースレストア hr=%08x %s", 0u, GetLastErrorMessage());
  if (FAILED(backSurface->Restore())) return false;
  ThrowErrorMessage(kErrorSource, u"バックサーフェースレストア hr=%08x %s", 0u, GetLastErrorMessage());
  surfaceLostCount = 0;
  return true;
}

bool FrameBufferDirectX::Present(Layer* layer) {
  if (directDraw == nullptr || primarySurface == nullptr || backSurface == nullptr) return false;

  {
    ScreenLayerDc source(layer);
    HDC surfaceDc = nullptr;
    if (source.get() != nullptr && SUCCEEDED(backSurface->GetDC(&surfaceDc))) {
      BitBlt(surfaceDc, 0, 0, static_cast<int>(width), static_cast<int>(height), source.get(), 0, 0, SRCCOPY);
      backSurface->ReleaseDC(surfaceDc);
    }
  }

  RECT from = frameRect;
  RECT to = mappedRect;
  if (windowMode == kWindowed) {
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    OffsetRect(&to, origin.x, origin.y);
    // Cut to the screen, moving the source edge by the same amount so that
    // the visible part stays in place.
    const LONG screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const LONG screenHeight = GetSystemMetrics(SM_CYSCREEN);
    if (to.left < 0) {
      from.left -= to.left;
      to.left = 0;
    }
    if (to.top < 0) {
      from.top -= to.top;
      to.top = 0;
    }
    if (to.right > screenWidth) {
      from.right -= to.right - screenWidth;
      to.right = screenWidth;
    }
    if (to.bottom > screenHeight) {
      from.bottom -= to.bottom - screenHeight;
      to.bottom = screenHeight;
    }
    // Wholly off the screen: nothing to show, and nothing wrong.
    if (to.right <= to.left || to.bottom <= to.top) return true;
  }

  if (windowMode == kFullScreen && !EqualRect(&presentedRect, &mappedRect)) repaintBackground = 1;
  presentedRect = mappedRect;
  if (repaintBackground != 0) {
    HDC dc = nullptr;
    if (SUCCEEDED(primarySurface->GetDC(&dc))) {
      FillRect(dc, &displayRect, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
      repaintBackground = 0;
      primarySurface->ReleaseDC(dc);
    }
  }

  // The root-layer lock is held: a driver that keeps answering "still
  // drawing" is given up on after a bound, and the present fails so that
  // the caller posts its recovery.
  for (int attempt = 0; attempt < kStillDrawingRetries; ++attempt) {
    primarySurface->SetClipper(clipper);
    const HRESULT hr = primarySurface->Blt(&to, backSurface, &from, DDBLT_WAIT, nullptr);
    if (hr == DDERR_WASSTILLDRAWING) continue;
    // A lost surface is restored on the spot; a failed restore fails the
    // present, and the next one tries again.
    if (hr == DDERR_SURFACELOST) return RestoreSurfaces();
    return SUCCEEDED(hr);
  }
  return false;
}

Layer* FrameBufferDirectX::GetScreenLayer() { return screenLayer; }

bool FrameBufferDirectX::LeaveMode() {
  ReleaseSurfaces();
  return true;
}

bool FrameBufferDirectX::EnterMode() {
  if (directDraw == nullptr) return false;
  if (windowMode == kFullScreen || windowMode == kWindowed) {
    const bool fullScreen = windowMode == kFullScreen;
    if (fullScreen) SetWindowStyle(kFullScreen);
    const DWORD level = fullScreen ? DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE | DDSCL_ALLOWREBOOT : DDSCL_NORMAL;
    const HRESULT hr = directDraw->SetCooperativeLevel(window, level);
    if (FAILED(hr)) {
      ThrowErrorMessage(kErrorSource, u"協調レベル設定失敗 hr=%08x %s", Code(hr), GetLastErrorMessage());
      return false;
    }
    // Full screen keeps the desktop's resolution: no display mode is set.
    if (fullScreen) {
      repaintBackground = 1;
    } else {
      SetWindowStyle(kWindowed);
    }
  }
  return CreateSurfaces();
}

FrameBuffer* MakeFrameBufferDirectX(int) { return new FrameBufferDirectX(); }
