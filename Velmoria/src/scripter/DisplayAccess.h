#pragma once
// What the scripter reads of the display state: the root layer and the main
// window. The display area declares both in its own header; until that
// header is there, they are declared here with the same signatures.
#include <windows.h>

#include "velmoria/Layer.h"

#if __has_include("display/DisplayState.h")
#include "display/DisplayState.h"
#else
Layer* GetRootLayerInternal();
HWND GetMainWindowInternal();
#endif
