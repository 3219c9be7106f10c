#pragma once
// What this family uses from the rest of the platform layer: the window
// client size, the desktop size and the last-error value.
#include "winport/errors.h"
#include "winport/types.h"
#include "winport/user.h"

inline void winport_SetLastError(DWORD code) { SetLastError(code); }

constexpr DWORD ERROR_INVALID_HANDLE_VALUE = ERROR_INVALID_HANDLE;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY_VALUE = ERROR_NOT_ENOUGH_MEMORY;
constexpr DWORD ERROR_INVALID_PARAMETER_VALUE = ERROR_INVALID_PARAMETER;
constexpr DWORD ERROR_NOT_LOCKED_VALUE = 158;  // ERROR_NOT_LOCKED
