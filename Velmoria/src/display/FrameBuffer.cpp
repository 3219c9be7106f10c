#include "display/FrameBuffer.h"

#include <atomic>
#include <cstdint>

#include "display/DisplayState.h"
#include "display/FrameBufferDirect3D.h"
#include "display/FrameBufferDirectX.h"
#include "display/FrameBufferGDI.h"

namespace {

std::atomic<FrameBufferFactory> TestFactory{nullptr};

int32_t Half(int64_t value) { return static_cast<int32_t>(value / 2); }

}  // namespace

bool FrameBuffer::UpdateFrameRects(bool moveWindow) {
  if (windowMode != kWindowed && windowMode != kFullScreen) return false;

  int x = 0;
  int y = 0;
  int windowWidth = 0;
  int windowHeight = 0;
  if (windowMode == kWindowed) {
    // In a window the frame is always shown at 1:1, centred on the screen.
    RECT outer{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
    AdjustWindowRectEx(&outer, kWindowedStyle, FALSE, 0);
    windowWidth = outer.right - outer.left;
    windowHeight = outer.bottom - outer.top;
    x = (GetSystemMetrics(SM_CXSCREEN) - windowWidth) / 2;
    y = (GetSystemMetrics(SM_CYSCREEN) - windowHeight) / 2;
    displayRect = RECT{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
    mappedRect = displayRect;
  } else {
    // Full screen keeps the desktop's own resolution and depth.
    HDC dc = GetDC(window);
    displayBitsPerPixel = static_cast<uint32_t>(GetDeviceCaps(dc, BITSPIXEL));
    displayWidth = static_cast<uint32_t>(GetDeviceCaps(dc, HORZRES));
    displayHeight = static_cast<uint32_t>(GetDeviceCaps(dc, VERTRES));
    ReleaseDC(window, dc);

    bool found = false;
    for (DWORD index = 0;; ++index) {
      displayMode = DEVMODEW{};
      displayMode.dmSize = sizeof(DEVMODEW);
      if (!EnumDisplaySettingsW(nullptr, index, &displayMode)) break;
      if (displayMode.dmPelsWidth == displayWidth && displayMode.dmPelsHeight == displayHeight &&
          displayMode.dmBitsPerPel == displayBitsPerPixel) {
        found = true;
        break;
      }
    }
    windowWidth = static_cast<int>(width);
    windowHeight = static_cast<int>(height);
    if (found) {
      // Products in 64 bits: the same values as 32-bit arithmetic for every
      // real display, without its overflow for absurd sizes.
      const uint64_t W = displayMode.dmPelsWidth;
      const uint64_t H = displayMode.dmPelsHeight;
      const uint64_t w = width;
      const uint64_t h = height;
      displayRect = RECT{0, 0, static_cast<LONG>(W), static_cast<LONG>(H)};
      windowWidth = static_cast<int>(W);
      windowHeight = static_cast<int>(H);
      switch (enlargeMode) {
        case kEnlargeCentred: {
          const LONG left = Half(static_cast<int64_t>(W) - static_cast<int64_t>(w));
          const LONG top = Half(static_cast<int64_t>(H) - static_cast<int64_t>(h));
          mappedRect = RECT{left, top, left + static_cast<LONG>(w), top + static_cast<LONG>(h)};
          break;
        }
        case kEnlargeFit:
          if (w == 0 || h == 0) break;  // no frame yet: nothing to fit
          if (W * h < H * w) {
            const LONG t = static_cast<LONG>((H - W * h / w) / 2);
            mappedRect = RECT{0, t, static_cast<LONG>(W), static_cast<LONG>(H) - t};
          } else {
            const LONG l = static_cast<LONG>((W - H * w / h) / 2);
            mappedRect = RECT{l, 0, static_cast<LONG>(W) - l, static_cast<LONG>(H)};
          }
          break;
        case kEnlargeFill:
          if (w == 0 || h == 0) break;
          if (W * h < H * w) {
            const LONG d = static_cast<LONG>((H * w / h - W) / 2);
            mappedRect = RECT{-d, 0, static_cast<LONG>(W) + d, static_cast<LONG>(H)};
          } else {
            const LONG d = static_cast<LONG>((W * h / w - H) / 2);
            mappedRect = RECT{0, -d, static_cast<LONG>(W), static_cast<LONG>(H) + d};
          }
          break;
        default:
          break;
      }
    }
  }

  if (moveWindow) {
    SetWindowPos(window, nullptr, x, y, windowWidth, windowHeight,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED | SWP_NOSENDCHANGING);
  }
  return true;
}

bool FrameBuffer::SetWindowStyle(int mode) {
  LONG style = GetWindowLongW(window, GWL_STYLE);
  LONG exStyle = GetWindowLongW(window, GWL_EXSTYLE);
  HWND insertAfter = nullptr;
  if (mode == kWindowed) {
    style = static_cast<LONG>((static_cast<DWORD>(style) & ~static_cast<DWORD>(WS_POPUP)) |
                              kWindowedStyle);
    exStyle = static_cast<LONG>(static_cast<DWORD>(exStyle) & ~static_cast<DWORD>(WS_EX_TOPMOST));
    insertAfter = HWND_NOTOPMOST;
  } else if (mode == kFullScreen) {
    style = static_cast<LONG>((static_cast<DWORD>(style) & ~kWindowedStyle) |
                              static_cast<DWORD>(WS_POPUP));
    exStyle = static_cast<LONG>(static_cast<DWORD>(exStyle) | static_cast<DWORD>(WS_EX_TOPMOST));
    insertAfter = HWND_TOPMOST;
  } else {
    return false;
  }
  SetWindowLongW(window, GWL_STYLE, style);
  SetWindowLongW(window, GWL_EXSTYLE, exStyle);
  SetWindowPos(window, insertAfter, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_FRAMECHANGED);
  return true;
}

bool FrameBuffer::ApplyWindowMode() {
  const int requested = GetRequestedWindowModeInternal();
  if (window == nullptr || requested == -1 || requested == windowMode) return false;
  if (requested != kWindowed && requested != kFullScreen) return false;

  ScopedRecursiveLock guard(&lock);
  const int32_t previous = windowMode;
  if (!LeaveMode()) {
    // Still in the old mode: bring back what leaving may have released.
    EnterMode();
    return false;
  }
  windowMode = requested;
  UpdateFrameRects(true);
  if (EnterMode()) return true;

  // The new mode could not be entered: go back to the one that worked.
  windowMode = previous;
  UpdateFrameRects(true);
  EnterMode();
  return false;
}

void SetFrameBufferFactory(FrameBufferFactory factory) { TestFactory.store(factory); }

namespace {

// The back ends, one per buffering mode.
struct BackEnd {
  int bufferingMode;
  const WCHAR* name;
  FrameBufferFactory make;
};
constexpr BackEnd kBackEnds[] = {
    {kBufferingGDI, u"GDI", &MakeFrameBufferGDI},
    {kBufferingDirectDraw, u"DirectDraw 7", &MakeFrameBufferDirectX},
    {kBufferingDirect3D, u"Direct3D 9", &MakeFrameBufferDirect3D},
};

const BackEnd* FindBackEnd(int bufferingMode) {
  for (const BackEnd& backEnd : kBackEnds) {
    if (backEnd.bufferingMode == bufferingMode) return &backEnd;
  }
  return nullptr;
}

}  // namespace

FrameBuffer* MakeFrameBuffer(int bufferingMode) {
  if (FrameBufferFactory factory = TestFactory.load()) return factory(bufferingMode);
  const BackEnd* backEnd = FindBackEnd(bufferingMode);
  return backEnd != nullptr && backEnd->make != nullptr ? backEnd->make(bufferingMode) : nullptr;
}

const WCHAR* MissingBackEndName(int bufferingMode) {
  if (TestFactory.load() != nullptr) return nullptr;
  const BackEnd* backEnd = FindBackEnd(bufferingMode);
  if (backEnd == nullptr) return u"(none)";
  return backEnd->make == nullptr ? backEnd->name : nullptr;
}
