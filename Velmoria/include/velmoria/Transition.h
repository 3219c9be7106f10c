/*
 * Free functions that take no handle: a caller passes at most a type number or a duration.
 */
#pragma once
// Screen transitions and frame-image capture.
#include "velmoria/Export.h"

VELMORIA_API void SetTransitionType(int type);
VELMORIA_API int GetTransitionPhase();
VELMORIA_API void BeginTransition(int durationMs);
VELMORIA_API void EndTransition();
VELMORIA_API int WaitTransition();
VELMORIA_API void GetFrameImage();
