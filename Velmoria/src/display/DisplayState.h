#pragma once
// The engine's display state, for the engine's own use: the frame loop,
// the transitions and the debug overlay reach the frame buffer and the
// root layer through these.
#include <cstdint>

#include <windows.h>

#include <velmoria/Layer.h>

#include "display/FrameBuffer.h"

// The frame buffer's screen layer, null without a frame buffer.
VELMORIA_TESTABLE Layer* GetRootLayerInternal();
// The window the frame is shown in.
VELMORIA_TESTABLE HWND GetMainWindowInternal();
// The one frame buffer, null when none exists.
VELMORIA_TESTABLE FrameBuffer* GetActiveFrameBufferInternal();
// The black layer stretched over the bars around the frame.
VELMORIA_TESTABLE Layer* GetMarginLayerInternal();
// The window mode callers asked for, -1 before any request.
int GetRequestedWindowModeInternal();

// A position as one value, x in the low and y in the high 32 bits (the
// layout of GetPosFrameBuffer's result), so both change together.
inline uint64_t PackPosition(int x, int y) {
  return static_cast<uint64_t>(static_cast<uint32_t>(x)) |
         (static_cast<uint64_t>(static_cast<uint32_t>(y)) << 32);
}
inline void UnpackPosition(uint64_t packed, int* x, int* y) {
  *x = static_cast<int32_t>(static_cast<uint32_t>(packed));
  *y = static_cast<int32_t>(static_cast<uint32_t>(packed >> 32));
}
