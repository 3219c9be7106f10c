#pragma once
// The display back end: the base every frame buffer (GDI, DirectDraw,
// Direct3D) derives from, with the rectangles of the frame on the display,
// the window styles of the two window modes and the switch between them.
#include <cstdint>

#include <windows.h>

#include <velmoria/Display.h>
#include <velmoria/Layer.h>
#include <velmoria/Services.h>

#include "layer/LayerRegistry.h"  // VELMORIA_TESTABLE

// Style bits of the windowed mode.
constexpr DWORD kWindowedStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

class VELMORIA_TESTABLE FrameBuffer {
 public:
  FrameBuffer() = default;
  FrameBuffer(const FrameBuffer&) = delete;
  FrameBuffer& operator=(const FrameBuffer&) = delete;

  // The ten operations, in slot order.
  virtual ~FrameBuffer() = default;
  virtual bool Create(HWND window, int width, int height) = 0;
  virtual bool ReleaseScreenLayer() = 0;
  virtual bool Notify() = 0;
  virtual bool BeginDraw() = 0;
  virtual bool EndDraw() = 0;
  virtual bool Present(Layer* screenLayer) = 0;
  virtual Layer* GetScreenLayer() = 0;
  virtual bool LeaveMode() = 0;
  virtual bool EnterMode() = 0;

  // Computes displayRect and mappedRect for windowMode and enlargeMode and,
  // with moveWindow, places and sizes the window. False for a window mode
  // other than 0 or 1.
  bool UpdateFrameRects(bool moveWindow);
  // Gives the window the style of a window mode. False for other modes.
  bool SetWindowStyle(int mode);
  // Switches to the requested window mode (window thread, root-layer lock
  // held). True when the switch was made; false when there was nothing to do
  // or it failed, in which case the previous mode is back in force.
  bool ApplyWindowMode();

  HWND window = nullptr;
  int32_t windowMode = -1;
  int32_t bufferingMode = -1;
  int32_t enlargeMode = -1;
  RECT displayRect{};  // the client area in display pixels
  RECT mappedRect{};   // where the frame is shown in it
  RECT frameRect{};    // (0, 0, width, height)
  uint8_t repaintBackground = 0;
  RecursiveLock lock;  // taken after the root-layer lock, never before
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t displayBitsPerPixel = 0;
  uint32_t displayWidth = 0;
  uint32_t displayHeight = 0;
  DEVMODEW displayMode{};
  Layer* screenLayer = nullptr;
};

// Makes the back end of a buffering mode from the table of back ends, or
// null when there is none. Tests install a factory of their own with
// SetFrameBufferFactory, used instead of the table.
typedef FrameBuffer* (*FrameBufferFactory)(int bufferingMode);
FrameBuffer* MakeFrameBuffer(int bufferingMode);
// The name of a buffering mode's back end when this build has none for it
// (and no test factory is installed), else null.
const WCHAR* MissingBackEndName(int bufferingMode);
// Installs a factory used instead of the table (null restores the table).
// For tests.
VELMORIA_TESTABLE void SetFrameBufferFactory(FrameBufferFactory factory);
