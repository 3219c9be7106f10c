#pragma once
// What the scripter reads of the display state: the root layer and the main
// window (GetRootLayerInternal, GetMainWindowInternal).
#include "display/DisplayState.h"
