// The platform clock: real monotonic milliseconds, or the test API's virtual
// clock (see winport/test_core.h for its rules).
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#include "win32/internal.h"
#include "win32/kernel/clock_schedule.h"
#include "win32/kernel/handles.h"
#include "winport/test_core.h"

namespace winport {
namespace {

std::atomic<bool> g_virtual{false};
std::atomic<uint32_t> g_virtualNow{0};
std::mutex g_periodLock;
int g_periodCount = 0;

uint64_t RealMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

// One move of the clock by the calling thread: `change` stores the new
// time (and kind), what follows the clock catches up, and only then does
// the scheduler look at the waits that may now be due (ClockMoveBegin).
template <typename Change>
void Move(Change change) {
  const bool began = ClockMoveBegin();
  change();
  ClockRunHook("move");
  ClockRunListeners();
  ClockMoveEnd(began);
  ClockRunAfterMoveListeners();
}

}  // namespace

DWORD ClockNow() {
  if (g_virtual.load(std::memory_order_acquire)) return g_virtualNow.load();
  return static_cast<DWORD>(RealMs());
}
bool ClockIsVirtual() { return g_virtual.load(); }
void ClockStoreForward(DWORD target) {
  uint32_t cur = g_virtualNow.load();
  // Forward only, compared as a difference so that the 32-bit wrap is
  // harmless.
  while (static_cast<int32_t>(target - cur) > 0) {
    if (g_virtualNow.compare_exchange_weak(cur, target)) break;
  }
}

}  // namespace winport

using namespace winport;

DWORD WINAPI timeGetTime(void) { return ClockNow(); }
DWORD WINAPI GetTickCount(void) { return ClockNow(); }
ULONGLONG WINAPI GetTickCount64(void) {
  if (ClockIsVirtual()) return g_virtualNow.load();
  return RealMs();
}

MMRESULT WINAPI timeBeginPeriod(UINT uPeriod) {
  if (uPeriod == 0) return TIMERR_NOCANDO;
  std::lock_guard<std::mutex> lock(g_periodLock);
  ++g_periodCount;
  return TIMERR_NOERROR;
}
MMRESULT WINAPI timeEndPeriod(UINT uPeriod) {
  if (uPeriod == 0) return TIMERR_NOCANDO;
  std::lock_guard<std::mutex> lock(g_periodLock);
  if (g_periodCount == 0) return TIMERR_NOCANDO;
  --g_periodCount;
  return TIMERR_NOERROR;
}
MMRESULT WINAPI timeGetDevCaps(LPTIMECAPS ptc, UINT cbtc) {
  if (!ptc || cbtc < sizeof(TIMECAPS)) return TIMERR_STRUCT;
  ptc->wPeriodMin = 1;
  ptc->wPeriodMax = 1000000;
  return TIMERR_NOERROR;
}

BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* c) {
  if (!c) return FALSE;
  if (ClockIsVirtual()) {
    c->QuadPart = static_cast<LONGLONG>(g_virtualNow.load()) * 1000000;
  } else {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    c->QuadPart = static_cast<LONGLONG>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
  }
  return TRUE;
}
BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* f) {
  if (!f) return FALSE;
  f->QuadPart = 1000000000;
  return TRUE;
}

void WINAPI Sleep(DWORD ms) {
  if (ms == 0) {
    sched_yield();
    return;
  }
  // A timed wait on nothing, on either clock (a switch to the virtual clock
  // reaches it): on the virtual clock it ends when the scheduler lets it go
  // at its deadline (a thread sleeping forever stays blocked).
  WaitForObjects({}, false, ms);
}

// Fills `st` from the wall clock, broken down by localtime_r or gmtime_r.
static void WallClockTime(LPSYSTEMTIME st, tm* (*breakDown)(const time_t*, tm*)) {
  if (!st) return;
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  tm t{};
  breakDown(&ts.tv_sec, &t);
  st->wYear = static_cast<WORD>(t.tm_year + 1900);
  st->wMonth = static_cast<WORD>(t.tm_mon + 1);
  st->wDayOfWeek = static_cast<WORD>(t.tm_wday);
  st->wDay = static_cast<WORD>(t.tm_mday);
  st->wHour = static_cast<WORD>(t.tm_hour);
  st->wMinute = static_cast<WORD>(t.tm_min);
  st->wSecond = static_cast<WORD>(t.tm_sec);
  st->wMilliseconds = static_cast<WORD>(ts.tv_nsec / 1000000);
}
void WINAPI GetLocalTime(LPSYSTEMTIME st) { WallClockTime(st, localtime_r); }
void WINAPI GetSystemTime(LPSYSTEMTIME st) { WallClockTime(st, gmtime_r); }

// ---- Test API: clock ----
void WinportTestSetVirtualClock(bool enabled, DWORD startMs) {
  // Started here, with no lock held, never by a wait: a thread that cannot
  // start leaves the clock real (ClockStartThread says why).
  if (enabled && !ClockStartThread()) return;
  Move([&] {
    g_virtualNow.store(startMs);
    const bool was = g_virtual.exchange(enabled, std::memory_order_acq_rel);
    // Waits begun on the real clock park now, before anything is let go.
    if (enabled && !was) ClockSwitched(true);
  });
  if (!enabled) ClockSwitched(false);
}
bool WinportTestIsVirtualClock() { return g_virtual.load(); }
void WinportTestSetTime(DWORD ms) {
  Move([&] { g_virtualNow.store(ms); });
}
void WinportTestAdvanceTime(DWORD ms) {
  Move([&] { g_virtualNow.fetch_add(ms); });
}
void WinportTestSetWaitStall(DWORD) {}
