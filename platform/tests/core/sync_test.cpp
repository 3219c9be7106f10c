// Critical sections, threads, events, mutexes (also across processes),
// waits and the clock (real and virtual).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <testsupport/ChildProcess.h>
#include <winport_test.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr DWORD kDidNotReturn = 0xBAD0BAD0;

// Runs a wait on a thread of its own and gives its result. A wait that has
// not returned within 20 s fails the test at once (a broken time-out is
// caught here, not by the runner's limit); the thread is then left behind.
DWORD Bounded(std::function<DWORD()> wait) {
  auto result = std::make_shared<std::promise<DWORD>>();
  std::future<DWORD> done = result->get_future();
  std::thread([result, wait = std::move(wait)] { result->set_value(wait()); }).detach();
  if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "the wait did not return within 20 s";
    return kDidNotReturn;
  }
  return done.get();
}

// Waits (up to a generous 20 s that only catches hangs) until `ready` holds.
bool WaitUntil(const std::function<bool()>& ready) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!ready()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class SyncTest : public ::testing::Test {
 protected:
  void SetUp() override { WinportTestReset(); }
  void TearDown() override { WinportTestReset(); }
};

TEST_F(SyncTest, CriticalSectionIsRecursiveAndExclusive) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EXPECT_EQ(cs.RecursionCount, 2);
  std::atomic<int> otherGot{-1};
  auto tryOther = [&] {
    std::thread([&] {
      BOOL ok = TryEnterCriticalSection(&cs);
      otherGot = ok;
      if (ok) LeaveCriticalSection(&cs);
    }).join();
  };
  tryOther();
  EXPECT_EQ(otherGot, FALSE);
  LeaveCriticalSection(&cs);
  tryOther();
  EXPECT_EQ(otherGot, FALSE);  // still held once
  LeaveCriticalSection(&cs);
  EXPECT_EQ(cs.OwningThread, 0u);
  tryOther();
  EXPECT_EQ(otherGot, TRUE);
  DeleteCriticalSection(&cs);
}

DWORD WINAPI ReturnParam(LPVOID p) { return static_cast<DWORD>(reinterpret_cast<uintptr_t>(p)); }

TEST_F(SyncTest, ThreadHandleSignalsAndKeepsExitCode) {
  DWORD tid = 0;
  HANDLE h = CreateThread(nullptr, 0, ReturnParam, reinterpret_cast<LPVOID>(uintptr_t{77}), 0, &tid);
  ASSERT_NE(h, nullptr);
  EXPECT_NE(tid, 0u);
  EXPECT_NE(tid, GetCurrentThreadId());
  EXPECT_EQ(WaitForSingleObject(h, INFINITE), static_cast<DWORD>(WAIT_OBJECT_0));
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(h, &code));
  EXPECT_EQ(code, 77u);
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_FALSE(CloseHandle(h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_FAILED);
  WinportTestFailNext("CreateThread");
  EXPECT_EQ(CreateThread(nullptr, 0, ReturnParam, nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
}

TEST_F(SyncTest, EventsManualAndAutoReset) {
  HANDLE manual = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE autoEv = CreateEventW(nullptr, FALSE, TRUE, nullptr);
  EXPECT_EQ(WaitForSingleObject(manual, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  SetEvent(manual);
  EXPECT_EQ(WaitForSingleObject(manual, 0), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_EQ(WaitForSingleObject(manual, 0), static_cast<DWORD>(WAIT_OBJECT_0));  // stays set
  ResetEvent(manual);
  EXPECT_EQ(WaitForSingleObject(manual, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(WaitForSingleObject(autoEv, 0), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_EQ(WaitForSingleObject(autoEv, 0), static_cast<DWORD>(WAIT_TIMEOUT));  // reset by the wait
  HANDLE both[2] = {manual, autoEv};
  SetEvent(autoEv);
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), static_cast<DWORD>(WAIT_OBJECT_0 + 1));
  SetEvent(autoEv);
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(WaitForSingleObject(autoEv, 0), static_cast<DWORD>(WAIT_OBJECT_0));  // not taken by the failed wait-all
  SetEvent(manual);
  SetEvent(autoEv);
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), static_cast<DWORD>(WAIT_OBJECT_0));
  // Another thread wakes an infinite wait.
  ResetEvent(manual);
  std::thread setter([&] {
    Sleep(20);
    SetEvent(manual);
  });
  EXPECT_EQ(Bounded([=] { return WaitForSingleObject(manual, INFINITE); }), static_cast<DWORD>(WAIT_OBJECT_0));
  setter.join();
  CloseHandle(manual);
  CloseHandle(autoEv);
}

TEST_F(SyncTest, RealTimeoutWaits) {
  HANDLE ev = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(Bounded([=] { return WaitForSingleObject(ev, 30); }), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(29));
  CloseHandle(ev);
}

TEST_F(SyncTest, LocalMutexOwnership) {
  HANDLE m = CreateMutexW(nullptr, TRUE, nullptr);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(WaitForSingleObject(m, 0), static_cast<DWORD>(WAIT_OBJECT_0));  // recursive for the owner
  DWORD otherResult = 0;
  std::thread([&] { otherResult = WaitForSingleObject(m, 0); }).join();
  EXPECT_EQ(otherResult, static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_FALSE(ReleaseMutex(m));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
  std::thread([&] {
    otherResult = WaitForSingleObject(m, 0);
    ReleaseMutex(m);
  }).join();
  EXPECT_EQ(otherResult, static_cast<DWORD>(WAIT_OBJECT_0));
  CloseHandle(m);
}

// Threads waiting on one object or several: a change wakes exactly the
// waits it completes (counted by the platform), in order of arrival, and
// the others sleep on.
TEST_F(SyncTest, AChangeWakesOnlyTheWaitsItCompletes) {
  HANDLE autoEv = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE f = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE g = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<int> autoDone{0}, fDone{0};
  std::atomic<DWORD> anyResult{kDidNotReturn}, allResult{kDidNotReturn};
  std::vector<std::thread> threads;
  for (int i = 0; i < 3; ++i)
    threads.emplace_back([&] {
      if (WaitForSingleObject(autoEv, INFINITE) == WAIT_OBJECT_0) ++autoDone;
    });
  threads.emplace_back([&] {
    if (WaitForSingleObject(f, INFINITE) == WAIT_OBJECT_0) ++fDone;
  });
  threads.emplace_back([&] {
    HANDLE pair[2] = {g, f};
    anyResult = WaitForMultipleObjects(2, pair, FALSE, INFINITE);
  });
  threads.emplace_back([&] {
    HANDLE pair[2] = {f, g};
    allResult = WaitForMultipleObjects(2, pair, TRUE, INFINITE);
  });
  ASSERT_TRUE(WaitUntil([&] {
    return WinportTestWaiterCount(autoEv) == 3 && WinportTestWaiterCount(f) == 3 && WinportTestWaiterCount(g) == 2;
  }));
  const uint64_t base = WinportTestObjectWakeups();

  // One auto-reset signal: one waiter of three, and the event is taken.
  EXPECT_TRUE(SetEvent(autoEv));
  EXPECT_EQ(WinportTestObjectWakeups() - base, 1u);
  ASSERT_TRUE(WaitUntil([&] { return autoDone == 1 && WinportTestWaiterCount(autoEv) == 2; }));
  EXPECT_EQ(WaitForSingleObject(autoEv, 0), static_cast<DWORD>(WAIT_TIMEOUT));

  // g completes the wait-any (index 0) but not the wait-all.
  EXPECT_TRUE(SetEvent(g));
  EXPECT_EQ(WinportTestObjectWakeups() - base, 2u);
  ASSERT_TRUE(WaitUntil([&] { return anyResult != kDidNotReturn; }));
  EXPECT_EQ(anyResult, static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_EQ(allResult, kDidNotReturn);
  EXPECT_EQ(fDone, 0);

  // f completes the single wait and the wait-all.
  EXPECT_TRUE(SetEvent(f));
  EXPECT_EQ(WinportTestObjectWakeups() - base, 4u);
  ASSERT_TRUE(WaitUntil([&] { return fDone == 1 && allResult != kDidNotReturn; }));
  EXPECT_EQ(allResult, static_cast<DWORD>(WAIT_OBJECT_0));

  // Two signals in a row each hand the event to one waiter: none is lost.
  EXPECT_TRUE(SetEvent(autoEv));
  EXPECT_TRUE(SetEvent(autoEv));
  EXPECT_EQ(WinportTestObjectWakeups() - base, 6u);
  ASSERT_TRUE(WaitUntil([&] { return autoDone == 3; }));
  for (auto& t : threads) t.join();
  EXPECT_EQ(WinportTestWaiterCount(autoEv), 0);
  EXPECT_EQ(WinportTestWaiterCount(f), 0);
  EXPECT_EQ(WaitForSingleObject(autoEv, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  for (HANDLE h : {autoEv, f, g}) CloseHandle(h);
}

// A wait for all objects takes none of them until it can take every one.
TEST_F(SyncTest, WaitAllTakesEveryObjectAtOnce) {
  HANDLE autoEv = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE m = CreateMutexW(nullptr, FALSE, nullptr);
  HANDLE held = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::thread owner([&] {
    EXPECT_EQ(WaitForSingleObject(m, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    SetEvent(held);
    EXPECT_EQ(WaitForSingleObject(release, INFINITE), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_TRUE(ReleaseMutex(m));
  });
  ASSERT_EQ(Bounded([=] { return WaitForSingleObject(held, INFINITE); }), static_cast<DWORD>(WAIT_OBJECT_0));
  std::atomic<DWORD> result{kDidNotReturn};
  std::atomic<BOOL> ownedAfter{FALSE};
  std::thread waiter([&] {
    HANDLE both[2] = {autoEv, m};
    result = WaitForMultipleObjects(2, both, TRUE, INFINITE);
    ownedAfter = ReleaseMutex(m);
  });
  ASSERT_TRUE(WaitUntil([&] {
    return WinportTestWaiterCount(m) == 1 && WinportTestWaiterCount(autoEv) == 1 &&
           WinportTestWaiterCount(release) == 1;
  }));
  const uint64_t base = WinportTestObjectWakeups();
  EXPECT_TRUE(SetEvent(autoEv));  // the mutex is still held elsewhere
  EXPECT_EQ(WinportTestObjectWakeups(), base);
  EXPECT_EQ(result, kDidNotReturn);
  EXPECT_TRUE(SetEvent(release));
  ASSERT_TRUE(WaitUntil([&] { return result != kDidNotReturn; }));
  waiter.join();
  owner.join();
  EXPECT_EQ(result, static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_TRUE(ownedAfter);  // the wait took the mutex ...
  EXPECT_EQ(WaitForSingleObject(autoEv, 0), static_cast<DWORD>(WAIT_TIMEOUT));  // ... and the event
  EXPECT_EQ(WinportTestObjectWakeups() - base, 2u);  // the owner, then the wait-all
  for (HANDLE h : {autoEv, m, held, release}) CloseHandle(h);
}

// Failures set the right code; successes leave the thread's code alone.
TEST_F(SyncTest, ErrorCodesOfTheObjectFunctions) {
  HANDLE ev = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE m = CreateMutexW(nullptr, FALSE, nullptr);
  HANDLE closed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_TRUE(CloseHandle(closed));
  HANDLE bogus = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x7777));
  HANDLE none[1] = {ev};
  DWORD code = 0;
  struct Case {
    const char* what;
    std::function<bool()> call;  // true when the call reported success
    DWORD error;                 // 0xdeadbeef: the sentinel is kept
  };
  const Case cases[] = {
      {"SetEvent", [&] { return SetEvent(ev) != FALSE; }, 0xdeadbeef},
      {"ResetEvent", [&] { return ResetEvent(ev) != FALSE; }, 0xdeadbeef},
      {"SetEvent closed", [&] { return SetEvent(closed) != FALSE; }, ERROR_INVALID_HANDLE},
      {"ResetEvent bogus", [&] { return ResetEvent(bogus) != FALSE; }, ERROR_INVALID_HANDLE},
      {"SetEvent on a mutex", [&] { return SetEvent(m) != FALSE; }, ERROR_INVALID_HANDLE},
      {"ReleaseMutex not owned", [&] { return ReleaseMutex(m) != FALSE; }, ERROR_NOT_OWNER},
      {"ReleaseMutex on an event", [&] { return ReleaseMutex(ev) != FALSE; }, ERROR_INVALID_HANDLE},
      {"wait taking the mutex", [&] { return WaitForSingleObject(m, 0) == WAIT_OBJECT_0; }, 0xdeadbeef},
      {"ReleaseMutex owned", [&] { return ReleaseMutex(m) != FALSE; }, 0xdeadbeef},
      {"wait timing out", [&] { return WaitForSingleObject(ev, 0) != WAIT_FAILED; }, 0xdeadbeef},
      {"wait on a closed handle", [&] { return WaitForSingleObject(closed, 0) != WAIT_FAILED; }, ERROR_INVALID_HANDLE},
      {"wait on no handles", [&] { return WaitForMultipleObjects(0, none, FALSE, 0) != WAIT_FAILED; },
       ERROR_INVALID_PARAMETER},
      {"wait on too many", [&] { return WaitForMultipleObjects(65, none, FALSE, 0) != WAIT_FAILED; },
       ERROR_INVALID_PARAMETER},
      {"wait on null", [&] { return WaitForMultipleObjects(1, nullptr, FALSE, 0) != WAIT_FAILED; },
       ERROR_INVALID_PARAMETER},
      {"ResumeThread bogus", [&] { return ResumeThread(bogus) != static_cast<DWORD>(-1); }, ERROR_INVALID_HANDLE},
      {"GetExitCodeThread on an event", [&] { return GetExitCodeThread(ev, &code) != FALSE; }, ERROR_INVALID_HANDLE},
      {"CreateThread without a routine",
       [&] { return CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr) != nullptr; }, ERROR_INVALID_PARAMETER},
      {"CloseHandle bogus", [&] { return CloseHandle(bogus) != FALSE; }, ERROR_INVALID_HANDLE},
      {"CloseHandle pseudo", [&] { return CloseHandle(GetCurrentThread()) != FALSE; }, 0xdeadbeef},
  };
  for (const Case& c : cases) {
    SetLastError(0xdeadbeef);
    const bool ok = c.call();
    EXPECT_EQ(ok, c.error == 0xdeadbeef) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
  CloseHandle(ev);
  CloseHandle(m);
}

TEST_F(SyncTest, VirtualClockSleepAndTimedWaits) {
  WinportTestSetVirtualClock(true, 1000);
  EXPECT_EQ(timeGetTime(), 1000u);
  EXPECT_EQ(GetTickCount(), 1000u);
  auto t0 = std::chrono::steady_clock::now();
  Sleep(5000);  // no real wait
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1000));
  EXPECT_EQ(timeGetTime(), 6000u);
  Sleep(0);
  EXPECT_EQ(timeGetTime(), 6000u);
  WinportTestAdvanceTime(33);
  EXPECT_EQ(timeGetTime(), 6033u);

  // A timed wait nobody satisfies consumes exactly its time-out.
  HANDLE ev = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  EXPECT_EQ(Bounded([=] { return WaitForSingleObject(ev, 250); }), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(timeGetTime(), 6283u);
  EXPECT_EQ(WaitForSingleObject(ev, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(timeGetTime(), 6283u);

  // A wait satisfied by a thread that takes part in the run does not move
  // the clock, however long that thread runs in real time.
  std::promise<void> joined;
  std::thread setter([&] {
    WinportTestClockTakePart(true);
    joined.set_value();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    SetEvent(ev);
    WinportTestClockTakePart(false);
  });
  joined.get_future().wait();
  EXPECT_EQ(Bounded([=] { return WaitForSingleObject(ev, 100000); }), static_cast<DWORD>(WAIT_OBJECT_0));
  setter.join();
  EXPECT_EQ(timeGetTime(), 6283u);

  // Another thread moving the clock past the deadline ends the wait.
  ResetEvent(ev);
  std::promise<void> moverJoined;
  std::thread mover([&] {
    WinportTestClockTakePart(true);
    moverJoined.set_value();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    WinportTestAdvanceTime(40);
    WinportTestClockTakePart(false);
  });
  moverJoined.get_future().wait();
  EXPECT_EQ(Bounded([=] { return WaitForSingleObject(ev, 30); }), static_cast<DWORD>(WAIT_TIMEOUT));
  mover.join();
  EXPECT_EQ(timeGetTime(), 6323u);
  CloseHandle(ev);

  WinportTestSetVirtualClock(false);
  EXPECT_FALSE(WinportTestIsVirtualClock());
}

TEST_F(SyncTest, VirtualClockPacesFrames) {
  // The frame pacer's pattern: compute the remaining time, Sleep it.
  WinportTestSetVirtualClock(true, 0);
  DWORD base = timeGetTime();
  const DWORD period = 65536000 / 240;
  DWORD acc = 0;
  std::vector<DWORD> lengths;
  for (int i = 0; i < 12; ++i) {
    WinportTestAdvanceTime(1);  // the cost of drawing a frame
    DWORD now = timeGetTime();
    acc = (acc & 0xFFFF) + period;
    DWORD whole = acc >> 16;
    DWORD elapsed = now - base;
    if (elapsed < whole) {
      Sleep(whole - elapsed);
      base += whole;
    }
    lengths.push_back(timeGetTime() - now + 1);
  }
  EXPECT_EQ(lengths, (std::vector<DWORD>{4, 4, 4, 4, 4, 4, 5, 4, 4, 4, 4, 4}));
}

TEST_F(SyncTest, MultimediaTimerPeriods) {
  EXPECT_EQ(timeBeginPeriod(1), static_cast<MMRESULT>(TIMERR_NOERROR));
  EXPECT_EQ(timeEndPeriod(1), static_cast<MMRESULT>(TIMERR_NOERROR));
  EXPECT_EQ(timeEndPeriod(1), static_cast<MMRESULT>(TIMERR_NOCANDO));
  EXPECT_EQ(timeBeginPeriod(0), static_cast<MMRESULT>(TIMERR_NOCANDO));
}

// Runs the helper holding `name`; keeps its first output line and keeps it
// running until `Release` closes its stdin.
struct Helper {
  testsupport::ChildProcess process;
  std::string line;
  explicit Helper(const std::string& name) : process(WINPORT_TEST_HELPER, Options(name)) {
    EXPECT_TRUE(process.started());
    line = process.ReadLine().value_or("");
  }
  void Release() {
    process.CloseInput();
    process.Wait();
  }
  ~Helper() { Release(); }

 private:
  static testsupport::ChildOptions Options(const std::string& name) {
    testsupport::ChildOptions options;
    options.args = {name};
    options.errorToOutput = false;  // its one line goes to stdout
    return options;
  }
};

TEST_F(SyncTest, NamedMutexAcrossProcesses) {
  std::string name = "winport-test-" + std::to_string(getpid()) + "-systemω";
  std::u16string wname = winport::ToUtf16(name);
  {
    Helper first(name);
    ASSERT_EQ(first.line, "created");
    // This process sees the name held.
    HANDLE m = CreateMutexW(nullptr, TRUE, wname.c_str());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    CloseHandle(m);
    Helper second(name);
    EXPECT_EQ(second.line, "exists");
    first.Release();
    second.Release();
  }
  // Released when the holder ended: this process takes it.
  HANDLE mine = CreateMutexW(nullptr, TRUE, wname.c_str());
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  {
    Helper other(name);
    EXPECT_EQ(other.line, "exists");
  }
  // A second handle in this process names the same mutex.
  HANDLE again = CreateMutexW(nullptr, FALSE, wname.c_str());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  CloseHandle(again);
  CloseHandle(mine);
  // Closing the last handle frees the name.
  Helper after(name);
  EXPECT_EQ(after.line, "created");
}

}  // namespace
