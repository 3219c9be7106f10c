#pragma once
// The debug overlay as the frame loop sees it: its size and background
// colour (SetDebugInfoSize, SetDebugInfoColor) and the drawing of the panel.
#include <cstdint>

#include "velmoria/Layer.h"

int OverlayWidth();
int OverlayHeight();
uint32_t OverlayBackColor();

// Writes the panel into the overlay layer; false when the layer is null or
// the panel is switched off (then nothing is drawn onto the root layer).
bool DrawDebugInfo(Layer* overlay);
