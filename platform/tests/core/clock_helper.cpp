// The virtual clock at the edges of a process, for virtual_clock_test.cpp.
//   clock_helper exit       the main thread takes part and ends while a
//                           thread of the run sleeps and an input-script
//                           event is due before it wakes; a static object
//                           then waits for that sleeper while the process's
//                           objects are destroyed
//   clock_helper nothread   the clock's thread cannot start once, then can
// Each prints what it saw, one line at a time.
#include <windows.h>
#include <winport_test.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

HANDLE g_sleeper = nullptr;

void Say(const char* format, unsigned long value) {
  std::printf(format, value);
  std::fflush(stdout);
}

// Destroyed with the program's other objects, after the main thread's end
// and the exit handlers registered while it ran.
struct AtExit {
  ~AtExit() {
    if (g_sleeper == nullptr) return;
    const DWORD r = WaitForSingleObject(g_sleeper, 200);
    std::printf("at exit: the sleeper %s, the clock at %lu\n", r == WAIT_TIMEOUT ? "still sleeps" : "ended",
                static_cast<unsigned long>(timeGetTime()));
    std::fflush(stdout);
  }
} g_atExit;

DWORD WINAPI SleepLong(LPVOID) {
  Sleep(1000);
  Say("the sleeper woke at %lu\n", timeGetTime());
  return 0;
}

DWORD WINAPI SleepShort(LPVOID) {
  Sleep(10);
  Say("slept until %lu\n", timeGetTime());
  return 0;
}

// Polls until `threadId` is blocked on the clock; a bound that only catches
// a hang.
bool UntilBlocked(DWORD threadId) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!WinportTestClockBlocked(threadId)) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

int Exit() {
  if (!WinportTestLoadInputScript("500 png /nonexistent-folder/frame.png\n")) return 2;
  WinportTestClockTakePart(true);  // the clock stays where it is while this thread runs
  DWORD id = 0;
  g_sleeper = CreateThread(nullptr, 0, &SleepLong, nullptr, 0, &id);
  if (g_sleeper == nullptr || !UntilBlocked(id)) return 3;
  Say("main ends at %lu\n", timeGetTime());
  return 0;
}

int NoThread() {
  WinportTestFailNext("ClockThread");
  WinportTestSetVirtualClock(true, 0);
  Say("virtual after a failed start: %lu\n", WinportTestIsVirtualClock());
  WinportTestSetVirtualClock(true, 0);
  Say("virtual after a second start: %lu\n", WinportTestIsVirtualClock());
  HANDLE sleeper = CreateThread(nullptr, 0, &SleepShort, nullptr, 0, nullptr);
  if (sleeper == nullptr) return 3;
  WaitForSingleObject(sleeper, INFINITE);
  CloseHandle(sleeper);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "exit") == 0) return Exit();
  if (argc == 2 && std::strcmp(argv[1], "nothread") == 0) return NoThread();
  std::fprintf(stderr, "usage: clock_helper exit|nothread\n");
  return 2;
}
