#pragma once
// Calls into the rest of the platform layer (window client size, desktop
// size, last-error value). They are bound weakly so that this family builds
// and works, with neutral answers, whichever other families are present.
#include "winport/types.h"

extern "C" {
void SetLastError(DWORD code) __attribute__((weak));
BOOL GetClientRect(HWND hWnd, RECT* rect) __attribute__((weak));
int GetSystemMetrics(int index) __attribute__((weak));
}

// Windows error codes this family reports.
constexpr DWORD ERROR_INVALID_HANDLE_VALUE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY_VALUE = 8;
constexpr DWORD ERROR_INVALID_PARAMETER_VALUE = 87;
constexpr DWORD ERROR_NOT_LOCKED_VALUE = 158;

inline void winport_SetLastError(DWORD code) {
  if (&SetLastError != nullptr) SetLastError(code);
}
