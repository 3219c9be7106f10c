// The virtual clock's scheduling: it moves only when every thread that
// takes part is blocked, to the earliest deadline, and lets the waits due
// go in a fixed order, so the same program gives the same times however
// fast the machine runs it.
#include <gtest/gtest.h>
#include <sched.h>
#include <testsupport/ChildProcess.h>
#include <testsupport/ClientWindow.h>
#include <winport/clock_condition.h>
#include <winport_test.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "win32/kernel/clock_schedule.h"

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

// Threads of CreateThread (they take part in the run), one per body. The
// making thread takes part while it makes them, so that the clock cannot
// move before the last one is there.
class Threads {
 public:
  explicit Threads(std::vector<std::function<void()>> bodies) : bodies_(std::move(bodies)) {
    WinportTestClockTakePart(true);
    for (auto& body : bodies_) {
      DWORD id = 0;
      handles_.push_back(CreateThread(nullptr, 0, &Proc, &body, 0, &id));
      ids_.push_back(id);
    }
    WinportTestClockTakePart(false);
  }
  ~Threads() {
    if (!joined_) Join();
  }
  DWORD Id(size_t i) const { return ids_[i]; }
  // Waits for all of them to end: a wait that has not ended within 20 s of
  // real time (a clock that stopped) fails the test.
  bool Join() {
    joined_ = true;
    // Joined from a thread that does not take part, with an INFINITE wait
    // (which never moves the clock) bounded in real time from here.
    auto joined = std::async(std::launch::async, [&] {
      return WaitForMultipleObjects(DWORD(handles_.size()), handles_.data(), TRUE, INFINITE);
    });
    const bool ended = joined.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    EXPECT_TRUE(ended) << "the threads did not end: the clock stopped";
    if (!ended) std::abort();  // the threads still use the bodies
    for (HANDLE h : handles_) CloseHandle(h);
    return ended;
  }

 private:
  static DWORD WINAPI Proc(LPVOID body) {
    (*static_cast<std::function<void()>*>(body))();
    return 0;
  }
  std::vector<std::function<void()>> bodies_;
  std::vector<HANDLE> handles_;
  std::vector<DWORD> ids_;
  bool joined_ = false;
};

// Runs each body on a thread of CreateThread and waits for all of them.
bool RunThreads(std::vector<std::function<void()>> bodies) { return Threads(std::move(bodies)).Join(); }

// Polls `done` until it holds; false when it has not within 20 s of real
// time, a bound that only catches a hang.
bool Eventually(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

// Waits for `handle` from a thread that does not take part (an INFINITE
// wait, which never moves the clock), bounded in real time: false when it
// was not signalled within 20 s.
bool WaitBounded(HANDLE handle) {
  auto result = std::make_shared<std::promise<DWORD>>();
  auto waited = result->get_future();
  std::thread([handle, result] { result->set_value(WaitForSingleObject(handle, INFINITE)); }).detach();
  return waited.wait_for(std::chrono::seconds(20)) == std::future_status::ready && waited.get() == WAIT_OBJECT_0;
}

bool Is(const char* point, const char* name) { return std::string(point) == name; }

// The clock's hook (WinportTestSetClockHook) for the test's lifetime.
class ClockHook {
 public:
  explicit ClockHook(std::function<void(const char*)> body) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      body_ = std::move(body);
    }
    WinportTestSetClockHook(&Run);
  }
  ~ClockHook() {
    WinportTestSetClockHook(nullptr);
    std::lock_guard<std::mutex> hold(lock_);
    body_ = nullptr;
  }

 private:
  static void Run(const char* point) {
    std::function<void(const char*)> body;
    {
      std::lock_guard<std::mutex> hold(lock_);
      body = body_;
    }
    if (body) body(point);
  }
  static inline std::mutex lock_;
  static inline std::function<void(const char*)> body_;
};

// Holds the thread that arrives (in a hook) until the test opens it; the
// bound of 20 s only catches a hang.
class Gate {
 public:
  void Arrive() {
    std::unique_lock<std::mutex> hold(lock_);
    reached_ = true;
    changed_.notify_all();
    changed_.wait_for(hold, std::chrono::seconds(20), [&] { return open_; });
  }
  bool WaitReached() {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::seconds(20), [&] { return reached_; });
  }
  void Open() {
    std::lock_guard<std::mutex> hold(lock_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool reached_ = false;
  bool open_ = false;
};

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
// give counts as blocked, and one that ended no longer counts: the clock
// moves on to the sleeper's deadline.
TEST_F(VirtualClock, BlockedOrEndedThreadsLetTheClockReachTheSleepers) {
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
      {"a thread busy outside the platform that then ends",
       [&](Log& log) {
         Sleep(10);
         log.Add(At("S"));
       },
       [&](Log& log) {
         std::this_thread::sleep_for(std::chrono::milliseconds(30));
         log.Add(At("W"));
       },
       {"W0", "S10"}},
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

// A critical section left by a thread that then sleeps goes to the thread
// blocked on it: between the two that thread counts as running, so the
// clock cannot move on to the sleeper's deadline first, however late the
// host runs the waiter. The hook holds the waiter before it takes the
// section until the sleeper is parked and the clock's thread has looked.
TEST_F(VirtualClock, ASectionLeftGoesToItsWaiterBeforeTheClockMoves) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  std::atomic<DWORD> sleeper{0}, waiter{0};
  std::atomic<bool> left{false}, sleeperDone{false};
  ClockHook hook([&](const char* point) {
    if (!Is(point, "section") || GetCurrentThreadId() != waiter.load()) return;
    EXPECT_TRUE(Eventually([&] {
      return sleeperDone.load() ||
             (left.load() && WinportTestClockBlocked(sleeper.load()) && WinportTestClockIdle());
    }));
  });
  Log log;
  RunThreads({[&] {
                sleeper = GetCurrentThreadId();
                EnterCriticalSection(&cs);
                Sleep(50);
                LeaveCriticalSection(&cs);
                left = true;
                Sleep(10);
                log.Add(At("S"));
                sleeperDone = true;
              },
              [&] {
                waiter = GetCurrentThreadId();
                Sleep(1);
                EnterCriticalSection(&cs);
                log.Add(At("W"));
                LeaveCriticalSection(&cs);
              }});
  EXPECT_EQ(log.Entries(), (std::vector<std::string>{"W50", "S60"}));
  DeleteCriticalSection(&cs);
}

// A thread that does not take part takes a critical section while it is
// being handed over to one that does: that waiter is blocked again, and
// the clock's thread must hear of it, or the thread that left the section
// and went to sleep is never let go. The hook holds the waiter before it
// takes the section, so that this thread takes it first.
TEST_F(VirtualClock, ASectionTakenByAThreadOutsideTheRunLetsTheClockMoveOn) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  HANDLE has = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE leave = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE slept = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<DWORD> owner{0}, waiter{0};
  std::atomic<bool> left{false};
  Gate gate;
  ClockHook hook([&](const char* point) {
    if (Is(point, "section") && GetCurrentThreadId() == waiter.load()) gate.Arrive();
  });
  Log log;
  Threads threads({[&] {
                     owner = GetCurrentThreadId();
                     EnterCriticalSection(&cs);
                     SetEvent(has);
                     WaitForSingleObject(leave, INFINITE);
                     LeaveCriticalSection(&cs);
                     left = true;
                     Sleep(10);
                     log.Add(At("O"));
                     SetEvent(slept);
                   },
                   [&] {
                     waiter = GetCurrentThreadId();
                     WaitForSingleObject(has, INFINITE);
                     EnterCriticalSection(&cs);
                     log.Add(At("W"));
                     LeaveCriticalSection(&cs);
                   }});
  ASSERT_TRUE(gate.WaitReached());
  SetEvent(leave);
  ASSERT_TRUE(Eventually([&] { return left.load() && WinportTestClockBlocked(owner.load()); }));
  EnterCriticalSection(&cs);  // free: its waiter is held in the hook
  gate.Open();
  EXPECT_TRUE(WaitBounded(slept)) << "the thread that left the section was never let go";
  LeaveCriticalSection(&cs);
  threads.Join();
  EXPECT_EQ(log.Entries(), (std::vector<std::string>{"O10", "W10"}));
  for (HANDLE h : {has, leave, slept}) CloseHandle(h);
  DeleteCriticalSection(&cs);
}

// With the clock held only the test moves it: the waits a move makes due
// are let go one at a time, by deadline and then by rank, and a wait not
// yet due stays.
TEST_F(VirtualClock, AHeldClockLetsTheDueWaitsGoInOrder) {
  WinportTestHoldClock(true);
  HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  Log log;
  Threads threads({[&] {
                     Sleep(30);
                     log.Add(At("A"));
                   },
                   [&] {
                     WaitForSingleObject(never, 10);
                     log.Add(At("B"));
                   },
                   [&] {
                     Sleep(10);
                     log.Add(At("C"));
                   }});
  auto blocked = [&](size_t i) { return WinportTestClockBlocked(threads.Id(i)); };
  ASSERT_TRUE(Eventually([&] { return blocked(0) && blocked(1) && blocked(2) && WinportTestClockIdle(); }));
  EXPECT_EQ(timeGetTime(), 0u);
  WinportTestAdvanceTime(20);
  ASSERT_TRUE(Eventually([&] { return log.Entries().size() == 2 && blocked(0) && WinportTestClockIdle(); }));
  EXPECT_EQ(timeGetTime(), 20u);
  WinportTestAdvanceTime(20);
  threads.Join();
  EXPECT_EQ(log.Entries(), (std::vector<std::string>{"B20", "C20", "A40"}));
  CloseHandle(never);
}

// A test's move stores the time, the input script fires that time's events,
// and only then are the waits the move made due let go, even when a thread
// of the run blocks meanwhile (which has the clock's thread look). The
// hook, run by the move before its listeners, wakes such a thread and
// waits until the clock's thread has looked.
TEST_F(VirtualClock, AMovesListenersRunBeforeTheWaitsItMadeDueGo) {
  ASSERT_TRUE(WinportTestLoadInputScript("100 key a\n"));
  WinportTestHoldClock(true);
  HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE end = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  Log log;
  Threads threads({[&] {
                     testsupport::RegisterWindowClass(u"clock");
                     HWND hwnd = testsupport::CreateClientWindow(u"clock", u"c", WS_VISIBLE, 0, 0, 100, 100);
                     const DWORD r = WaitForSingleObject(never, 100);
                     bool key = false;
                     for (const MSG& msg : testsupport::DrainMessages())
                       if (msg.message == WM_KEYDOWN && msg.wParam == 'A') key = true;
                     log.Add(At("S", r != WAIT_TIMEOUT ? " failed" : key ? " key" : " no key"));
                     DestroyWindow(hwnd);
                   },
                   [&] {
                     WaitForSingleObject(wake, INFINITE);
                     WaitForSingleObject(end, INFINITE);
                   }});
  const DWORD sleeper = threads.Id(0), other = threads.Id(1), mover = GetCurrentThreadId();
  ASSERT_TRUE(Eventually([&] { return WinportTestClockBlocked(sleeper) && WinportTestClockBlocked(other); }));
  std::atomic<bool> hooked{false}, sleeperBlocked{false};
  {
    ClockHook hook([&](const char* point) {
      if (!Is(point, "move") || GetCurrentThreadId() != mover || hooked.exchange(true)) return;
      SetEvent(wake);
      EXPECT_TRUE(Eventually([&] { return WinportTestClockBlocked(other) && WinportTestClockIdle(); }));
      sleeperBlocked = WinportTestClockBlocked(sleeper);
    });
    WinportTestAdvanceTime(100);
  }
  EXPECT_TRUE(hooked.load());
  EXPECT_TRUE(sleeperBlocked.load()) << "a wait the move made due was let go before its listeners ran";
  SetEvent(end);
  threads.Join();
  EXPECT_EQ(log.Entries(), (std::vector<std::string>{"S100 key"}));
  for (HANDLE h : {never, wake, end}) CloseHandle(h);
}

// A thread of the run already waiting when the test switches the clock to
// virtual counts as blocked from the switch, whatever it waits in: the
// sleeper made after the switch is let go at its deadline, and the waiter
// runs when the sleeper lets it.
TEST_F(VirtualClock, WaitsBegunOnTheRealClockBlockFromTheSwitch) {
  HANDLE ev = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::mutex lock;
  winport::ClockCondition condition;
  bool flag = false, inWait = false;
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  std::atomic<bool> inSection{false};
  ClockHook hook([&](const char* point) {
    if (Is(point, "section")) inSection = true;
  });
  struct Case {
    const char* what;
    std::function<void()> before;   // on this thread, before the waiter starts
    std::function<void()> wait;     // the waiter's
    std::function<bool()> waiting;  // the waiter is in its wait
    std::function<void()> signal;   // the sleeper's, after its sleep
    std::function<void()> after;    // on this thread, once the sleeper ended
  };
  auto nothing = [] {};
  auto waitingOnEvent = [&] { return WinportTestWaiterCount(ev) == 1; };
  auto setEvent = [&] { SetEvent(ev); };
  const Case cases[] = {
      {"an INFINITE wait", nothing, [&] { WaitForSingleObject(ev, INFINITE); }, waitingOnEvent, setEvent, nothing},
      {"a timed wait", nothing, [&] { WaitForSingleObject(ev, 600000); }, waitingOnEvent, setEvent, nothing},
      {"a wait on a clock condition", nothing,
       [&] {
         std::unique_lock<std::mutex> hold(lock);
         inWait = true;
         condition.Wait(hold, [&] { return flag; });
       },
       [&] {
         std::lock_guard<std::mutex> hold(lock);
         return inWait;
       },
       [&] {
         std::lock_guard<std::mutex> hold(lock);
         flag = true;
         condition.NotifyAll();
       },
       nothing},
      {"a critical section this thread holds", [&] { EnterCriticalSection(&cs); },
       [&] {
         EnterCriticalSection(&cs);
         LeaveCriticalSection(&cs);
       },
       [&] { return inSection.load(); }, nothing, [&] { LeaveCriticalSection(&cs); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WinportTestSetVirtualClock(false);
    ResetEvent(ev);
    flag = inWait = false;
    inSection = false;
    Log log;
    c.before();
    Threads waiter({[&] {
      c.wait();
      log.Add(At("W"));
    }});
    ASSERT_TRUE(Eventually(c.waiting));
    // Still until the sleeper is there (its maker stops taking part then).
    WinportTestClockTakePart(true);
    WinportTestSetVirtualClock(true, 0);
    RunThreads({[&] {
      Sleep(10);
      log.Add(At("S"));
      c.signal();
    }});
    c.after();
    waiter.Join();
    EXPECT_EQ(log.Entries(), (std::vector<std::string>{"S10", "W10"}));
  }
  DeleteCriticalSection(&cs);
  CloseHandle(ev);
}

// A platform thread that takes part from its start holds the clock until it
// runs: however late the host runs it, its first reading of the clock is
// the time it was started at, on every run. The hook holds it before it
// runs anything until the clock's thread has looked.
TEST_F(VirtualClock, AStartedPlatformThreadHoldsTheClockUntilItRuns) {
  std::atomic<DWORD> sleeper{0};
  std::atomic<bool> sleeperDone{false};
  ClockHook hook([&](const char* point) {
    if (!Is(point, "start")) return;
    EXPECT_TRUE(Eventually([&] {
      return sleeperDone.load() || (WinportTestClockBlocked(sleeper.load()) && WinportTestClockIdle());
    }));
  });
  for (int run = 0; run < 10; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    WinportTestSetTime(0);
    sleeperDone = false;
    Log log;
    WinportTestClockTakePart(true);
    DWORD id = 0;
    HANDLE sleeping = CreateThread(
        nullptr, 0,
        [](LPVOID done) -> DWORD {
          Sleep(10);
          static_cast<std::atomic<bool>*>(done)->store(true);
          return 0;
        },
        &sleeperDone, 0, &id);
    sleeper = id;
    std::thread started = winport::StartTakingPartThread([&] { log.Add(At("T")); });
    WinportTestClockTakePart(false);
    started.join();
    EXPECT_TRUE(WaitBounded(sleeping));
    CloseHandle(sleeping);
    EXPECT_EQ(log.Entries(), (std::vector<std::string>{"T0"}));
    EXPECT_EQ(timeGetTime(), 10u);
  }
}

// A thread outside the run counts while it is parked in a timed wait; once
// woken it stops counting as it leaves the wait, and the clock's thread
// must hear of it, or the thread of the run that went to sleep meanwhile is
// never let go. The hook holds this thread between its wake-up and its
// leaving the wait until that sleeper is parked.
TEST_F(VirtualClock, AThreadOutsideTheRunLeavingATimedWaitLetsTheClockMoveOn) {
  HANDLE ev = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  const DWORD me = GetCurrentThreadId();
  std::atomic<DWORD> sleeper{0};
  std::atomic<bool> set{false};
  Log log;
  std::unique_ptr<ClockHook> hook = std::make_unique<ClockHook>([&](const char* point) {
    if (!Is(point, "unpark") || GetCurrentThreadId() != me) return;
    EXPECT_TRUE(Eventually(
        [&] { return set.load() && WinportTestClockBlocked(sleeper.load()) && WinportTestClockIdle(); }));
  });
  Threads threads({[&] {
    sleeper = GetCurrentThreadId();
    // Running, this thread holds the clock until the test's wait is parked.
    EXPECT_TRUE(Eventually([&] { return WinportTestClockBlocked(me); }));
    Sleep(5);
    SetEvent(ev);
    set = true;
    Sleep(10);
    log.Add(At("S"));
  }});
  EXPECT_EQ(WaitForSingleObject(ev, 100), WAIT_OBJECT_0);
  hook.reset();
  threads.Join();
  EXPECT_EQ(log.Entries(), (std::vector<std::string>{"S15"}));
  CloseHandle(ev);
}

// Threads woken at one instant reach their next wait in whatever order the
// host runs them; an object that can satisfy only one wait goes to the
// thread of lowest rank among those that began to wait at that instant.
// The thread of higher rank is made to arrive first.
TEST_F(VirtualClock, WaitsBegunAtOneInstantAreSatisfiedInRankOrder) {
  struct Case {
    const char* what;
    bool mutex;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"an auto-reset event set twice", false, {"A20", "B30"}},
      {"a mutex", true, {"A20", "B20"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WinportTestSetTime(0);
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE object = c.mutex ? CreateMutexW(nullptr, FALSE, nullptr) : CreateEventW(nullptr, FALSE, FALSE, nullptr);
    Log log;
    auto take = [&](const char* who) {
      if (WaitForSingleObject(object, INFINITE) != WAIT_OBJECT_0) return log.Add(std::string(who) + " failed");
      log.Add(At(who));
      if (c.mutex) ReleaseMutex(object);
    };
    RunThreads({[&] {
                  WaitForSingleObject(go, INFINITE);
                  // Running, this thread holds the clock while B reaches its wait.
                  EXPECT_TRUE(Eventually([&] { return WinportTestWaiterCount(object) == 1; }));
                  take("A");
                },
                [&] {
                  WaitForSingleObject(go, INFINITE);
                  take("B");
                },
                [&] {
                  if (c.mutex) WaitForSingleObject(object, INFINITE);
                  Sleep(10);
                  SetEvent(go);
                  Sleep(10);
                  if (c.mutex) {
                    ReleaseMutex(object);
                  } else {
                    SetEvent(object);
                    Sleep(10);
                    SetEvent(object);
                  }
                }});
    EXPECT_EQ(log.Entries(), c.expected);
    CloseHandle(object);
    CloseHandle(go);
  }
}

// A thread-local object destroyed after its thread's record went (one made
// before the thread first used the clock) may still wait on the clock: the
// wait counts for itself, and ends at its deadline.
struct LateSleeper {
  std::shared_ptr<std::promise<DWORD>> slept;
  ~LateSleeper() {
    if (!slept) return;
    const DWORD start = timeGetTime();
    Sleep(5);
    slept->set_value(timeGetTime() - start);
  }
};
thread_local LateSleeper t_lateSleeper;

TEST_F(VirtualClock, AWaitInAThreadsLastDestructorsEndsAtItsDeadline) {
  auto slept = std::make_shared<std::promise<DWORD>>();
  auto result = slept->get_future();
  std::thread thread([slept] {
    t_lateSleeper.slept = slept;  // made before the clock's record: destroyed after it
    WinportTestClockTakePart(true);
    WinportTestClockTakePart(false);
  });
  if (result.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "the wait in the destructor never ended";
    thread.detach();
    return;
  }
  thread.join();
  EXPECT_EQ(result.get(), 5u);
}

}  // namespace

namespace {

// The run on the virtual clock at the edges of a process (clock_helper.cpp).
std::string RunClockHelper(const char* mode) {
  testsupport::ChildOptions options;
  options.args = {mode};
  options.env = {{"WINPORT_BACKEND", "headless"}, {"WINPORT_HEADLESS_SCRIPT", std::nullopt}};
  testsupport::ChildProcess helper(WINPORT_TEST_CLOCK_HELPER, options);
  const std::string output = helper.ReadAll(30000);
  const std::optional<int> status = helper.Wait(30000);
  EXPECT_EQ(status, std::optional<int>(0)) << output;
  return output;
}

// The end of the process ends the run: once its main thread (which took
// part) is gone, the clock's thread neither moves the clock (no input
// script event fires, as their objects are being destroyed), nor lets the
// sleeper go, and a wait made while the objects are destroyed takes real
// time.
TEST(VirtualClockProcess, TheRunEndsWithTheProcess) {
  EXPECT_EQ(RunClockHelper("exit"), "main ends at 0\nat exit: the sleeper still sleeps, the clock at 0\n");
}

// A clock's thread that cannot start leaves the clock real, says so, and
// the next switch starts it.
TEST(VirtualClockProcess, AClockThreadThatCannotStartLeavesTheClockReal) {
  const std::string output = RunClockHelper("nothread");
  const std::string said = "winport: the virtual clock's thread cannot start (";
  ASSERT_EQ(output.compare(0, said.size(), said), 0) << output;
  EXPECT_NE(output.find("); the clock stays real\n"
                        "virtual after a failed start: 0\n"
                        "virtual after a second start: 1\n"
                        "slept until 10\n"),
            std::string::npos)
      << output;
}

}  // namespace
