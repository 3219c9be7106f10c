#pragma once
// Test API of the platform layer's DirectDraw 7: lost surfaces, injected
// failures of chosen calls and a count of calls. For tests only; the game
// never calls it.
#include <ddraw.h>

// Back to the start: nothing injected, the call counts at 0. Live objects
// stay as they are (and stop being lost).
WINAPI_EXPORT void WinportTestDDrawReset();

// Every live surface is lost, as when another program takes the display:
// Blt, GetDC and IsLost give DDERR_SURFACELOST until the surface is
// restored.
WINAPI_EXPORT void WinportTestDDrawLoseSurfaces();

// After `skip` more calls that go through, the next `count` calls of
// `method` fail with `hr` (count < 0: every call until the next reset).
// Methods: "DirectDrawCreateEx", "SetCooperativeLevel", "CreateSurface",
// "CreateClipper", "Blt", "GetDC", "Restore", "WaitForVerticalBlank".
WINAPI_EXPORT void WinportTestDDrawFail(const char* method, HRESULT hr, int count, int skip = 0);

// Calls of `method` (a name of the list above) since the last reset,
// failed ones included.
WINAPI_EXPORT int WinportTestDDrawCalls(const char* method);

// Live DirectDraw objects, surfaces and clippers together.
WINAPI_EXPORT int WinportTestDDrawLiveObjects();
