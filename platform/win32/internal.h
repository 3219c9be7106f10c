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

// ---- Windows and messages (win32/user/) ----
void ResetUserState();
void ResetDisplayState();

}  // namespace winport
