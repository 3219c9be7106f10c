#pragma once
// Shared internals of the platform layer's core (not part of its interface).
#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace winport {

// ---- Clock (clock.cpp) ----
// Milliseconds on the platform clock (real or virtual).
DWORD ClockNow();
bool ClockIsVirtual();
// The virtual clock's scheduler: win32/kernel/clock_schedule.h.

// ---- Test capture ----
bool CaptureEnabled();
void CaptureDebugOutput(const std::u16string& text);
bool ShouldFail(const char* function);

// ---- Debugger output and the player's terminal ----
// Whether OutputDebugString goes to standard error (WINPORT_DEBUG_OUTPUT=1).
bool DebugOutputToStderr();
// A line a player must see (no display, a module that cannot be loaded, no
// sound): standard error whatever WINPORT_DEBUG_OUTPUT says; captured with
// the debugger output under the test API.
void TellPlayer(const std::string& line);

// ---- Windows and messages (win32/user/) ----
void ResetUserState();
void ResetDisplayState();

}  // namespace winport
