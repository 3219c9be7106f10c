// The virtual clock's scheduling: it moves only when every thread that
// takes part is blocked, to the earliest deadline, and lets the waits due
// go in a fixed order, so the same program gives the same times however
// fast the machine runs it.
#include <gtest/gtest.h>
#include <sched.h>
#include <winport_test.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

class VirtualClock : public ::testing::Test {
 protected:
  void SetUp() override {
    WinportTestReset();
    WinportTestSetVirtualClock(true, 0);
  }
  void TearDown() override { WinportTestReset(); }
};

// What the threads of a run saw, in the order they saw it.
class Log {
 public:
  void Add(const std::string& entry) {
    std::lock_guard<std::mutex> hold(lock_);
    entries_.push_back(entry);
  }
  std::vector<std::string> Entries() {
    std::lock_guard<std::mutex> hold(lock_);
    return entries_;
  }

 private:
  std::mutex lock_;
  std::vector<std::string> entries_;
};

std::string At(const char* who, const char* what = "") { return who + std::to_string(timeGetTime()) + what; }

// Runs each body on a thread of CreateThread (they take part in the run)
// and waits for all of them to end: a wait that has not ended within 20 s
// of real time (a clock that stopped) fails the test. This thread takes
// part while it makes them, so that the clock cannot move before the last
// one is there.
bool RunThreads(std::vector<std::function<void()>> bodies) {
  struct Start {
    static DWORD WINAPI Proc(LPVOID body) {
      (*static_cast<std::function<void()>*>(body))();
      return 0;
    }
  };
  std::vector<HANDLE> threads;
  WinportTestClockTakePart(true);
  for (auto& body : bodies) threads.push_back(CreateThread(nullptr, 0, &Start::Proc, &body, 0, nullptr));
  WinportTestClockTakePart(false);
  // Joined from a thread that does not take part, with an INFINITE wait
  // (which never moves the clock) bounded in real time from here.
  auto joined = std::async(std::launch::async, [&] {
    return WaitForMultipleObjects(DWORD(threads.size()), threads.data(), TRUE, INFINITE);
  });
  const bool ended = joined.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  EXPECT_TRUE(ended) << "the threads did not end: the clock stopped";
  if (!ended) std::abort();  // the threads still use `bodies`
  for (HANDLE h : threads) CloseHandle(h);
  return ended;
}

// Two threads that wait and sleep on the clock, one of them woken by the
// other now and then, share one core with a thread that never stops
// running: they see the same times in the same order on every run. Ties
// (both due at the same time) go to the thread that began first, and the
// other waits until that one is blocked again.
TEST_F(VirtualClock, SameWakeUpTimesWhateverTheLoad) {
  cpu_set_t saved;
  ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
  int core = -1;
  for (int c = 0; c < CPU_SETSIZE && core < 0; ++c)
    if (CPU_ISSET(c, &saved)) core = c;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(core, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);  // threads made from here inherit it
  std::atomic<bool> stop{false};
  std::thread hog([&] {
    while (!stop.load(std::memory_order_relaxed)) {
    }
  });

  const std::vector<std::string> expected = {
      "B5",  "A10T", "B10", "B15", "A20T", "B20", "A20S", "B25", "A30T", "B30",
      "B35", "A40T", "B40", "A40S", "B45", "A50T", "B50", "B55", "A60T", "B60"};
  for (int run = 0; run < 5; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    WinportTestSetTime(0);
    HANDLE ev = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    Log log;
    RunThreads({[&] {
                  for (int i = 0; i < 8; ++i) {
                    const DWORD r = WaitForSingleObject(ev, 10);
                    log.Add(At("A", r == WAIT_OBJECT_0 ? "S" : "T"));
                  }
                },
                [&] {
                  for (int i = 0; i < 12; ++i) {
                    Sleep(5);
                    log.Add(At("B"));
                    if (i % 4 == 3) SetEvent(ev);
                  }
                }});
    EXPECT_EQ(log.Entries(), expected);
    CloseHandle(ev);
  }

  stop.store(true);
  hog.join();
  sched_setaffinity(0, sizeof saved, &saved);
}

// A thread blocked in the platform on something only a sleeping thread can
// give counts as blocked: the clock moves on to the sleeper's deadline.
TEST_F(VirtualClock, BlockedThreadsLetTheClockReachTheSleepers) {
  struct Case {
    const char* what;
    std::function<void(Log&)> sleeper;
    std::function<void(Log&)> waiter;
    std::vector<std::string> expected;
  };
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  HANDLE ev = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  std::atomic<DWORD> waiterThread{0};
  const Case cases[] = {
      {"a critical section held by a sleeping thread",
       [&](Log& log) {
         EnterCriticalSection(&cs);
         Sleep(50);
         log.Add(At("S"));
         LeaveCriticalSection(&cs);
       },
       [&](Log& log) {
         Sleep(1);
         EnterCriticalSection(&cs);
         log.Add(At("W"));
         LeaveCriticalSection(&cs);
       },
       {"S50", "W50"}},
      {"an event only a sleeping thread sets",
       [&](Log& log) {
         Sleep(30);
         log.Add(At("S"));
         SetEvent(ev);
       },
       [&](Log& log) {
         log.Add(At("W", WaitForSingleObject(ev, INFINITE) == WAIT_OBJECT_0 ? "" : " failed"));
       },
       {"S30", "W30"}},
      {"a message only a sleeping thread posts",
       [&](Log& log) {
         Sleep(20);
         log.Add(At("S"));
         PostThreadMessageW(waiterThread.load(), WM_USER, 0, 0);
       },
       [&](Log& log) {
         MSG msg;
         PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the queue exists from here
         waiterThread.store(GetCurrentThreadId());
         GetMessageW(&msg, nullptr, 0, 0);
         log.Add(At("W", msg.message == WM_USER ? "" : " other"));
       },
       {"S20", "W20"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WinportTestSetTime(0);
    Log log;
    RunThreads({[&] { c.sleeper(log); }, [&] { c.waiter(log); }});
    EXPECT_EQ(log.Entries(), c.expected);
  }
  CloseHandle(ev);
  DeleteCriticalSection(&cs);
}

// A thread that takes part holds the clock still while it runs, however
// long it takes in real time; one that stood aside does not.
TEST_F(VirtualClock, ARunningThreadHoldsTheClock) {
  HANDLE ev = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  Log log;
  RunThreads({[&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(30));  // outside the platform
                log.Add(At("R"));
                SetEvent(ev);
              },
              [&] { log.Add(At("W", WaitForSingleObject(ev, 10) == WAIT_OBJECT_0 ? "S" : "T")); }});
  EXPECT_EQ(log.Entries(), (std::vector<std::string>{"R0", "W0S"}));

  ResetEvent(ev);
  Log aside;
  RunThreads({[&] {
                WinportTestClockTakePart(false);
                WaitForSingleObject(ev, INFINITE);  // set once the other wait has run out
                aside.Add(At("R"));
              },
              [&] {
                aside.Add(At("W", WaitForSingleObject(ev, 10) == WAIT_OBJECT_0 ? "S" : "T"));
                SetEvent(ev);
              }});
  EXPECT_EQ(aside.Entries(), (std::vector<std::string>{"W10T", "R10"}));
  CloseHandle(ev);
}

}  // namespace
