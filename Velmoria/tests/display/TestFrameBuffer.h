#pragma once
// A frame buffer for tests: GDI-like, with a screen layer of the test layer
// module, counting its calls and failing on request.
#include <velmoria/Layers.h>

#include "display/FrameBuffer.h"

class TestFrameBuffer : public FrameBuffer {
 public:
  explicit TestFrameBuffer(int kind) { bufferingMode = kind; }
  ~TestFrameBuffer() override {
    if (screenLayer != nullptr) DestroyLayer(screenLayer);
    if (destroyed != nullptr) *destroyed = true;
  }

  bool Create(HWND newWindow, int newWidth, int newHeight) override {
    window = newWindow;
    width = static_cast<uint32_t>(newWidth);
    height = static_cast<uint32_t>(newHeight);
    displayRect = mappedRect = frameRect = RECT{0, 0, newWidth, newHeight};
    UpdateFrameRects(true);
    SetWindowStyle(windowMode);
    if (makeScreenLayer) screenLayer = CreateLayer(u"TestLayer", 0, 0, newWidth, newHeight);
    return false;  // as the GDI back end: the result means nothing
  }
  bool ReleaseScreenLayer() override { return false; }
  bool Notify() override {
    ++notifies;
    return true;
  }
  bool BeginDraw() override { return true; }
  bool EndDraw() override {
    ++endDraws;
    return true;
  }
  bool Present(Layer*) override {
    ++presents;
    return presentResult;
  }
  Layer* GetScreenLayer() override { return screenLayer; }
  bool LeaveMode() override {
    ++leaves;
    return true;
  }
  bool EnterMode() override {
    ++enters;
    if (failEnter) return false;
    SetWindowStyle(windowMode);
    return true;
  }

  bool makeScreenLayer = true;
  bool presentResult = true;
  bool failEnter = false;
  bool* destroyed = nullptr;
  int notifies = 0;
  int endDraws = 0;
  int presents = 0;
  int leaves = 0;
  int enters = 0;
};
