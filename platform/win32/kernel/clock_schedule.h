#pragma once
// The virtual clock's scheduler (clock_schedule.cpp): which threads take
// part in a run, which of them are blocked, and the clock's own thread that
// moves the clock once all of them are (the rules are in winport/test_core.h,
// VIRTUAL CLOCK).
//
// Every wait of the platform that blocks while the clock is virtual parks
// here (ClockPark), with the lock that guards its condition held; whatever
// may end such a wait changes the condition under that lock and then names
// the waiting thread to ClockWake before it goes on (ClockCondition does
// both for a plain condition variable). That way a thread counts as running
// again from the moment it was woken, not from the moment the system gets
// round to scheduling it, and the clock never moves in between.
//
// Lock order: a wait's own lock (the kernel lock, a queue lock, ...) before
// the scheduler's lock; the scheduler calls nothing while it holds its lock.
#include <windows.h>

#include <functional>
#include <mutex>
#include <thread>

#include "winport/clock_condition.h"

namespace winport {

// Whether the calling thread / thread `threadId` takes part in the run.
bool ClockTakesPart();
bool ClockThreadTakesPart(DWORD threadId);
// Whether the calling thread is the clock's own, the one that moves the
// virtual clock once every thread taking part is blocked.
bool ClockIsOwnThread();
// The calling thread takes part from now on, or no longer.
void ClockSetTakesPart(bool takesPart);
// Thread `threadId` takes part from now until it ends (CreateThread, before
// the thread runs; the main thread of a scripted headless run). The rank
// that orders it among threads woken at the same time is given here.
void ClockAdoptThread(DWORD threadId);
// Binds the calling thread to its record, so that the record goes when the
// thread ends (the first thing a thread made by CreateThread does).
void ClockBindThread();
// Starts a platform thread that takes part from its first instruction (the
// movie graph's streaming threads). Exported: the movie fuzzer builds the
// graph's sources again outside the platform library.
WINAPI_EXPORT std::thread StartTakingPartThread(std::function<void()> body);

// Whether a wait that must block now parks here: with the clock virtual,
// every timed wait, and every wait of a thread that takes part.
bool ClockParks(bool timed);
// Parks the calling thread. `lock` is held on entry and on return and free
// while parked. Ends when ClockWake names the thread (or spuriously: the
// caller looks at its condition again), when the virtual clock is switched
// off, or, for a timed park, when the clock's thread releases it at its
// deadline start + timeout: then the result is true.
bool ClockPark(std::unique_lock<std::mutex>& lock, bool timed, DWORD start = 0, DWORD timeout = 0);
// The parked thread `threadId` runs again (nothing when it is not parked).
void ClockWake(DWORD threadId);
// A thread that takes part blocks on a critical section whose owner field
// is `owner`, and has entered it.
void ClockLockWaitBegin(const DWORD* owner);
void ClockLockWaitEnd();

// The clock was moved or switched (clock.cpp): the scheduler looks again.
void ClockScheduleChanged(bool virtualNow);
// clock.cpp: moves the virtual clock forward to `target` (never back) and
// runs the listeners.
void ClockMoveForwardTo(DWORD target);

// What runs after every change of the virtual clock, in this order, by the
// thread that made it and with no lock of the clock held: the null audio
// device catching up, then the headless input script. Null: none.
enum ClockListener { kClockListenerAudio, kClockListenerInput, kClockListenerCount };
void ClockSetChangeListener(ClockListener which, void (*listener)());
void ClockRunListeners();

}  // namespace winport
