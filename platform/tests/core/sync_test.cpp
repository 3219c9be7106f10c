// Critical sections, threads, events, mutexes (also across processes),
// waits and the clock (real and virtual).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <winport_test.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

extern char** environ;

namespace {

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
  EXPECT_EQ(WaitForSingleObject(manual, INFINITE), static_cast<DWORD>(WAIT_OBJECT_0));
  setter.join();
  CloseHandle(manual);
  CloseHandle(autoEv);
}

TEST_F(SyncTest, RealTimeoutWaits) {
  HANDLE ev = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitForSingleObject(ev, 30), static_cast<DWORD>(WAIT_TIMEOUT));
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
  WinportTestSetWaitStall(5);
  HANDLE ev = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  EXPECT_EQ(WaitForSingleObject(ev, 250), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(timeGetTime(), 6283u);
  EXPECT_EQ(WaitForSingleObject(ev, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(timeGetTime(), 6283u);

  // A wait satisfied in time does not move the clock.
  WinportTestSetWaitStall(10000);
  std::thread setter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    SetEvent(ev);
  });
  EXPECT_EQ(WaitForSingleObject(ev, 100000), static_cast<DWORD>(WAIT_OBJECT_0));
  setter.join();
  EXPECT_EQ(timeGetTime(), 6283u);

  // Another thread moving the clock past the deadline ends the wait.
  ResetEvent(ev);
  std::thread mover([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    WinportTestAdvanceTime(40);
  });
  EXPECT_EQ(WaitForSingleObject(ev, 30), static_cast<DWORD>(WAIT_TIMEOUT));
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

// Runs the helper holding `name`; returns its first output line and keeps
// it running until `release` closes its stdin.
struct Helper {
  pid_t pid = -1;
  int toChild = -1;
  std::string line;
  explicit Helper(const std::string& name) {
    int in[2], out[2];
    // Close-on-exec, so that no other helper keeps this one's stdin open.
    EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    const char* argv[] = {WINPORT_TEST_HELPER, name.c_str(), nullptr};
    EXPECT_EQ(posix_spawn(&pid, WINPORT_TEST_HELPER, &fa, nullptr, const_cast<char**>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    close(in[0]);
    close(out[1]);
    toChild = in[1];
    FILE* f = fdopen(out[0], "r");
    char buf[64] = {};
    if (f && std::fgets(buf, sizeof buf, f)) line = buf;
    if (f) std::fclose(f);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  }
  void Release() {
    if (toChild >= 0) close(toChild);
    toChild = -1;
    int status = 0;
    if (pid > 0) waitpid(pid, &status, 0);
    pid = -1;
  }
  ~Helper() { Release(); }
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
