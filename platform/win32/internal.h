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
// Absolute deadline support for timed waits. A wait computes its deadline
// with ClockNow() + timeout and asks ClockWaitStep how long to block in real
// time before checking again; ClockDeadlinePassed tells whether it expired.
bool ClockDeadlinePassed(DWORD start, DWORD timeout);
// On the virtual clock: moves the clock to start+timeout if it is earlier.
void ClockAdvanceTo(DWORD start, DWORD timeout);
// The real-time limit of a stalled virtual wait, in ms.
DWORD ClockStallMs();
// Any change of the virtual clock wakes waiters through this generation.
uint64_t ClockGeneration();
void ClockNotifyWaiters();  // implemented in wait.cpp
// Called after every change of the virtual clock, by the thread that made it
// and with no lock of the clock held (the headless input script); null: none.
void ClockSetChangeListener(void (*listener)());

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
