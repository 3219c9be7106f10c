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
// A move of the clock is one step: the new time is stored, the listeners
// run, and only then may the waits it made due be let go; moves never
// overlap (ClockMoveBegin / ClockMoveEnd).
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
// The calling thread's rank: the order in which threads began to take part
// (or, for one that does not, first waited on the virtual clock).
uint64_t ClockRank();
// Starts a platform thread that takes part from its first instruction (the
// movie graph's streaming threads). Exported: the movie fuzzer builds the
// graph's sources again outside the platform library.
WINAPI_EXPORT std::thread StartTakingPartThread(std::function<void()> body);

// Whether a wait that must block now parks here: with the clock virtual,
// every timed wait, and every wait of a thread that takes part (never once
// the run has ended, see ClockEndRun).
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
// is `owner`, and has entered it (on either clock, so that a switch to the
// virtual clock finds it blocked).
void ClockLockWaitBegin(const DWORD* owner);
void ClockLockWaitEnd();
// A thread took a critical section: a thread blocked on it that counted as
// running while it was being handed over is blocked again, and the clock's
// thread looks again. Cheap when no thread waits for a section.
void ClockSectionTaken();

// Starts the clock's own thread if it is not running yet (before the clock
// is switched to virtual, with no lock held); false, with the reason told
// to the player (stderr, or the captured debugger output), when the system
// cannot start it.
bool ClockStartThread();
// A move of the clock by the calling thread (a test, a switch). Begin waits
// for a move in progress on another thread to end, then holds the clock's
// thread, which neither moves the clock nor lets a wait go until End; in
// between the caller stores the new time and runs ClockRunListeners. A
// move begun within a move on the same thread (by a listener) is part of
// it: Begin returns false and End does nothing for it.
bool ClockMoveBegin();
void ClockMoveEnd(bool began);
// The virtual clock was switched on (within its move): every parked wait
// and every wait of ClockCondition that began on the real clock looks
// again. Switched off: the parked waits carry on in real time.
void ClockSwitched(bool virtualNow);
// clock.cpp: stores `target` as the virtual time when it is later than the
// current one (the clock's thread, within its own move).
void ClockStoreForward(DWORD target);
// wait.cpp: every kernel wait sleeping on the real clock looks again.
void WakeRealWaits();

// The end of the run on the virtual clock, when the process ends (its main
// thread's end, then exit handlers): the listeners are dropped, the clock's
// thread never moves the clock or lets a wait go again, and waits begun
// afterwards take real time. Waits parked then stay so until signalled.
void ClockEndRun();

// What runs after every change of the virtual clock, by the thread that
// made it and with no lock of the clock held. Within the move, before any
// wait it makes due is let go, in this order: the null audio device
// catching up, then the headless input script firing its events. After the
// move (the waits due may be let go meanwhile): the input script giving
// window threads that do not take part a chance to take those events.
// Null: none.
enum ClockListener { kClockListenerAudio, kClockListenerInput, kClockListenerAfterMove, kClockListenerCount };
void ClockSetChangeListener(ClockListener which, void (*listener)());
void ClockRunListeners();
void ClockRunAfterMoveListeners();

// The test seam of WinportTestSetClockHook: runs the hook, if any, at
// `point` on the calling thread (no lock held).
void ClockRunHook(const char* point);

}  // namespace winport
