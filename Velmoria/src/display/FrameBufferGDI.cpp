#include "display/FrameBufferGDI.h"

#include <velmoria/Layers.h>

uint8_t FrameBufferGDI::secondBackgroundPaint = 0;

Layer* MakeFrameSizedScreenLayer(uint32_t width, uint32_t height) {
  return CreateLayer(nullptr, 0, 0, static_cast<int>(width), static_cast<int>(height));
}

ScreenLayerDc::ScreenLayerDc(Layer* layer)
    : layer_(layer),
      dc_(layer != nullptr && layer->Invoke != nullptr
              ? reinterpret_cast<HDC>(layer->Invoke(layer, u"GetDC", 0, 0))
              : nullptr) {}

ScreenLayerDc::~ScreenLayerDc() {
  if (dc_ != nullptr) layer_->Invoke(layer_, u"DeleteDC", reinterpret_cast<intptr_t>(dc_), 0);
}

FrameBufferGDI::FrameBufferGDI() {
  bufferingMode = kBufferingGDI;
  // A new frame buffer starts with no background paint pending.
  secondBackgroundPaint = 0;
}

FrameBufferGDI::~FrameBufferGDI() {
  // The screen layer goes with the frame buffer that made it, so that a
  // frame buffer made again later (another buffering mode) leaves nothing
  // behind.
  if (screenLayer != nullptr) {
    DestroyLayer(screenLayer);
    screenLayer = nullptr;
  }
}

bool FrameBufferGDI::Create(HWND newWindow, int newWidth, int newHeight) {
  window = newWindow;
  width = static_cast<uint32_t>(newWidth);
  height = static_cast<uint32_t>(newHeight);
  displayRect = mappedRect = frameRect = RECT{0, 0, newWidth, newHeight};
  UpdateFrameRects(true);
  SetWindowStyle(windowMode);
  if (screenLayer == nullptr) screenLayer = MakeFrameSizedScreenLayer(width, height);
  // True when there is a screen layer to draw on (the caller checks that
  // itself).
  return screenLayer != nullptr;
}

bool FrameBufferGDI::ReleaseScreenLayer() {
  if (screenLayer != nullptr) DestroyLayer(screenLayer);
  screenLayer = nullptr;
  return false;
}

bool FrameBufferGDI::Notify() { return false; }
bool FrameBufferGDI::BeginDraw() { return true; }
bool FrameBufferGDI::EndDraw() { return true; }

bool FrameBufferGDI::Present(Layer* layer) {
  ScreenLayerDc source(layer);
  InvalidateRect(window, &mappedRect, FALSE);
  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(window, &paint);
  bool ok = dc != nullptr && source.get() != nullptr;
  if (ok) {
    const int mappedWidth = mappedRect.right - mappedRect.left;
    const int mappedHeight = mappedRect.bottom - mappedRect.top;
    if (windowMode != kFullScreen) {
      ok = BitBlt(dc, mappedRect.left, mappedRect.top, mappedWidth, mappedHeight, source.get(), frameRect.left,
                  frameRect.top, SRCCOPY) != FALSE;
    } else {
      if (!EqualRect(&presentedRect, &mappedRect)) repaintBackground = 1;
      presentedRect = mappedRect;
      if (repaintBackground != 0 || secondBackgroundPaint != 0) {
        FillRect(dc, &displayRect, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        FillRect(dc, &displayRect, static_cast<HBRUSH>(GetStockObject(DKGRAY_BRUSH)));
        secondBackgroundPaint = secondBackgroundPaint != 0 ? 0 : 1;
        repaintBackground = 0;
      }
      SetStretchBltMode(dc, COLORONCOLOR);
      ok = StretchBlt(dc, mappedRect.left, mappedRect.top, mappedWidth, mappedHeight, source.get(),
                      frameRect.left, frameRect.top, frameRect.right - frameRect.left,
                      frameRect.bottom - frameRect.top, SRCCOPY) != FALSE;
    }
  }
  if (dc != nullptr) EndPaint(window, &paint);
  // A frame that could not be shown makes the caller post its recovery.
  return ok;
}

Layer* FrameBufferGDI::GetScreenLayer() { return screenLayer; }

bool FrameBufferGDI::LeaveMode() {
  // The window takes the style of the mode being entered before the
  // rectangles are computed for it.
  if (windowMode == kFullScreen) return SetWindowStyle(kWindowed);
  if (windowMode == kWindowed) return SetWindowStyle(kFullScreen);
  return false;
}

bool FrameBufferGDI::EnterMode() {
  if (windowMode == kFullScreen) {
    // displayMode is the desktop's own mode when UpdateFrameRects found it
    // in the mode list; without a match it holds nothing usable, and the
    // display is left as it is rather than set to an arbitrary mode.
    const bool matched = displayMode.dmPelsWidth == displayWidth && displayMode.dmPelsHeight == displayHeight &&
                         displayMode.dmBitsPerPel == displayBitsPerPixel && displayWidth != 0 &&
                         displayHeight != 0;
    if (matched) ChangeDisplaySettingsW(&displayMode, CDS_FULLSCREEN);
    repaintBackground = 1;
    return true;
  }
  if (windowMode == kWindowed) {
    ChangeDisplaySettingsW(nullptr, 0);
    return true;
  }
  return false;
}

FrameBuffer* MakeFrameBufferGDI(int) { return new FrameBufferGDI(); }
