#pragma once
// The engine's display state, for the engine's own use: the frame loop,
// the transitions and the debug overlay reach the frame buffer and the
// root layer through these.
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
