#pragma once
// The debug overlay as the frame loop sees it: its settings
// (SetDebugInfoLocation, SetDebugInfoSize, SetDebugInfoColor) and the
// drawing of the panel.
#include <cstdint>

#include "layer/LayerRegistry.h"  // VELMORIA_TESTABLE
#include "velmoria/Layer.h"

// The largest width and height SetDebugInfoSize accepts.
constexpr int kMaxOverlaySide = 4096;

int OverlayLeft();
int OverlayTop();
// The size the scripter thread makes the overlay layer with.
VELMORIA_TESTABLE int OverlayWidth();
VELMORIA_TESTABLE int OverlayHeight();
uint32_t OverlayTextColor();
uint32_t OverlayBackColor();

// Writes the panel into the overlay layer and moves the layer to the
// overlay's location; false when the layer is null or the panel is switched
// off (then nothing is drawn onto the root layer).
VELMORIA_TESTABLE bool DrawDebugInfo(Layer* overlay);
