#pragma once
// The module's frame: the entry points' bodies, the quit confirmation
// overlay, the mode dispatch and the frame's draw.
#include <velmoria/Layer.h>

#include "core/HostState.h"

constexpr int kQuitButtonWidth = 116;
constexpr int kQuitButtonHeight = 38;

// The entry points' bodies (the exports wrap them).
int HostInitialize(Layer* root);
int HostUpdateFrame();
void HostTerminate();

// Quit overlay: its input (while visible) and its draw.
void QuitOverlayInput();
void DrawQuitOverlay();

// Mode dispatch and the frame's draw (both need both contexts). Every mode
// change is a line on the debugger output; a new run tells its first mode
// again after TellModesAfresh.
void UpdateMode();
void TellModesAfresh();
void DrawFrame();
