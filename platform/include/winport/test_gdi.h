#pragma once
// Access to the pixels GDI keeps for a window: what a window's device
// context draws into. The backends present it; tests read it.
#include "winport/gdi.h"

typedef struct WINPORT_WINDOW_SURFACE {
  const uint32_t* bits;  // top row first, 0xAARRGGBB pixels; null when none yet
  int width;             // the client size when the window's DC was last taken
  int height;
  int pitch;             // bytes per row
} WINPORT_WINDOW_SURFACE;

// Fills *surface for hWnd; FALSE when no device context was ever taken for it.
// The pointer stays valid until the window's client size changes or
// WinportReleaseWindowSurface is called.
WINBASEAPI BOOL WINAPI WinportGetWindowSurface(HWND hWnd, WINPORT_WINDOW_SURFACE* surface);
// Frees the pixels kept for hWnd (the window backend calls it when the
// window is destroyed).
WINBASEAPI void WINAPI WinportReleaseWindowSurface(HWND hWnd);
