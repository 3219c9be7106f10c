#pragma once
// The platform clock and the multimedia timer functions.
//
// timeGetTime and GetTickCount read one millisecond clock. Normally it is
// the real monotonic clock (milliseconds since an arbitrary start, wrapping
// at 2^32). When the test API turns the virtual clock on
// (WinportTestSetVirtualClock, winport_test.h), both read the virtual
// clock instead, and Sleep and every timed wait follow it.
#include "winport/types.h"

typedef UINT MMRESULT;
#define TIMERR_NOERROR 0
#define TIMERR_BASE 96
#define TIMERR_NOCANDO (TIMERR_BASE + 1)
#define TIMERR_STRUCT (TIMERR_BASE + 33)

typedef struct timecaps_tag {
  UINT wPeriodMin;
  UINT wPeriodMax;
} TIMECAPS, *PTIMECAPS, *LPTIMECAPS;

WINBASEAPI DWORD WINAPI timeGetTime(void);
// The resolution is always 1 ms here; the periods are counted and must be
// balanced. uPeriod 0 gives TIMERR_NOCANDO; timeEndPeriod without a matching
// timeBeginPeriod gives TIMERR_NOCANDO.
WINBASEAPI MMRESULT WINAPI timeBeginPeriod(UINT uPeriod);
WINBASEAPI MMRESULT WINAPI timeEndPeriod(UINT uPeriod);
WINBASEAPI MMRESULT WINAPI timeGetDevCaps(LPTIMECAPS ptc, UINT cbtc);

// High-resolution counter (real time; ticks are nanoseconds). On the
// virtual clock it follows the virtual milliseconds.
WINBASEAPI BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount);
WINBASEAPI BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency);

// Local wall-clock time.
typedef struct _SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
} SYSTEMTIME, *PSYSTEMTIME, *LPSYSTEMTIME;
WINBASEAPI void WINAPI GetLocalTime(LPSYSTEMTIME lpSystemTime);
WINBASEAPI void WINAPI GetSystemTime(LPSYSTEMTIME lpSystemTime);
