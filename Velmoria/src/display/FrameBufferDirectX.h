#pragma once
// The back end of buffering mode 2: shows the screen layer through a
// DirectDraw 7 primary surface. Each present copies the screen layer into
// an off-screen back surface with GDI, then blits that onto the primary
// surface (cut to the main window by a clipper), restoring lost surfaces on
// the spot.
#include <ddraw.h>

#include <cstdint>

#include "display/FrameBuffer.h"

class VELMORIA_TESTABLE FrameBufferDirectX : public FrameBuffer {
 public:
  FrameBufferDirectX();
  ~FrameBufferDirectX() override;

  bool Create(HWND window, int width, int height) override;
  bool ReleaseScreenLayer() override;
  bool Notify() override;
  bool BeginDraw() override;
  bool EndDraw() override;
  bool Present(Layer* screenLayer) override;
  Layer* GetScreenLayer() override;
  bool LeaveMode() override;
  bool EnterMode() override;

  IDirectDraw7* directDraw = nullptr;
  IDirectDrawSurface7* primarySurface = nullptr;
  IDirectDrawSurface7* backSurface = nullptr;
  IDirectDrawClipper* clipper = nullptr;

  // Surface losses since both surfaces were last restored: the loss is
  // reported at the first of a series only.
  static uint32_t surfaceLostCount;

  // Where the last present put the frame: when it moves (another enlarge
  // mode), the display around it is painted again.
  RECT presentedRect{};

  // Bounds of the retries made with the root-layer lock held: a blit the
  // driver keeps calling still drawing, and a vertical blank that never
  // comes (retried every millisecond).
  static constexpr int kStillDrawingRetries = 1000;
  static constexpr int kVerticalBlankRetries = 100;

 private:
  // The primary and back surfaces of the frame's size; a failure is
  // reported.
  bool CreateSurfaces();
  void ReleaseSurfaces();
  // Restores both surfaces after a loss, with the reports of each step.
  // False when a restore failed (the next present tries again).
  bool RestoreSurfaces();
};

// The factory of the back-end table.
FrameBuffer* MakeFrameBufferDirectX(int bufferingMode);
