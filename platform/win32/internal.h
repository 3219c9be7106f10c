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

// ---- Windows and messages (win32/user/) ----
void ResetUserState();
void ResetDisplayState();

}  // namespace winport
