#pragma once
// The back end of buffering mode 1: shows the screen layer in the main
// window with GDI blits (1:1 in a window, stretched into the mapped
// rectangle in full screen) and keeps the desktop's own display mode in
// full screen.
#include "display/FrameBuffer.h"

class VELMORIA_TESTABLE FrameBufferGDI : public FrameBuffer {
 public:
  FrameBufferGDI();
  ~FrameBufferGDI() override;

  bool Create(HWND window, int width, int height) override;
  bool ReleaseScreenLayer() override;
  bool Notify() override;
  bool BeginDraw() override;
  bool EndDraw() override;
  bool Present(Layer* screenLayer) override;
  Layer* GetScreenLayer() override;
  bool LeaveMode() override;
  bool EnterMode() override;

  // Set by the first present that paints the background after full screen
  // was entered, cleared by the second: the background is painted at the
  // first two presents in full screen.
  static uint8_t secondBackgroundPaint;

  // Where the last present put the frame: when the frame moves (another
  // enlarge mode, or full screen from the start), the display around it is
  // painted again, or the bars of a smaller picture would keep what a
  // larger one (or the window before) left there.
  RECT presentedRect{};
};

// The factory of the back-end table.
FrameBuffer* MakeFrameBufferGDI(int bufferingMode);

// The screen layer of the GDI and DirectDraw back ends: a layer of the
// current layer module with the frame's size. Null when it cannot be made.
Layer* MakeFrameSizedScreenLayer(uint32_t width, uint32_t height);

// A layer's device context from its "GetDC" command, given back with
// "DeleteDC" when this goes.
class ScreenLayerDc {
 public:
  explicit ScreenLayerDc(Layer* layer);
  ~ScreenLayerDc();
  ScreenLayerDc(const ScreenLayerDc&) = delete;
  ScreenLayerDc& operator=(const ScreenLayerDc&) = delete;
  HDC get() const { return dc_; }

 private:
  Layer* layer_;
  HDC dc_;
};
