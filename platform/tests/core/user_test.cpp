// Window manager and message queue.
#include <gtest/gtest.h>
#include <winport_test.h>

#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Checks windows and message queues through the Win32 calls themselves: creation, posting and
// sending between threads, filters, last errors, styles and rectangles. The fixture registers one
// window class whose procedure notes incoming messages through a thread-local pointer, and the
// tests make windows of that class, then read the notes, the queue or the window's state. The
// pointer is set on the test's own thread alone, so windows owned by helper threads run the same
// procedure without recording. The helpers for thread state, CPU time and bounded waiting serve
// the tests that watch another thread block. The last two tests need no window and cover the
// rectangle functions.
struct Seen {
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};
// Null on helper threads, whose windows share RecordingProc. The vector is therefore touched by
// one thread only and needs no lock.
thread_local std::vector<Seen>* t_seen = nullptr;
std::atomic<int> g_closeCount{0};

LRESULT CALLBACK RecordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (t_seen) t_seen->push_back({msg, wParam, lParam});
  // Replies with twice wParam, so 21 gives 42 and 8 gives 16. A sender can tell such a reply from
  // the 0 of a send that nobody handled.
  if (msg == WM_USER + 1) return static_cast<LRESULT>(wParam * 2 + GetCurrentThreadId() * 0);
  // Names the thread that runs the procedure, which lets a sender on another thread prove that the
  // window's owner did the work.
  if (msg == WM_USER + 2) return static_cast<LRESULT>(GetCurrentThreadId());
  // Returning here keeps WM_CLOSE from DefWindowProcW, which would destroy the window. A test that
  // wants the default calls DefWindowProcW itself.
  if (msg == WM_CLOSE) {
    ++g_closeCount;
    return 0;  // the game's own handling: the window stays
  }
  if (msg == WM_DESTROY) {
    // The 7 comes back as wParam of WM_QUIT. Any WM_DESTROY handled here, posted ones included,
    // asks the handling thread's message loop to end.
    PostQuitMessage(7);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class UserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes before RegisterClassExW: the tests all register the same class name, and registering a
    // name that is still known returns 0.
    WinportTestReset();
    t_seen = &seen;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = u"systemω";
    ASSERT_NE(RegisterClassExW(&wc), 0);
  }
  void TearDown() override {
    // Cleared before the reset, so that nothing handled from here on is written to a record that
    // goes away with the fixture.
    t_seen = nullptr;
    WinportTestReset();
  }
  // Makes a window with an 800x600 client area, centred on the screen. The calling thread becomes
  // its owner, so helper threads call this to get a window with a queue of their own.
  HWND MakeWindow(DWORD style = WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX) {
    RECT r{0, 0, 800, 600};
    // Grows the client rectangle to the outer one. The default style turns (0, 0, 800, 600) into
    // (-3, -26, 803, 603), hence w = 806 and h = 629.
    AdjustWindowRectEx(&r, style & ~WS_VISIBLE, FALSE, 0);
    int w = r.right - r.left, h = r.bottom - r.top;
    // Integer division drops the half pixel: (1080 - 629) / 2 is 225.5 and gives 225.
    int x = (GetSystemMetrics(SM_CXSCREEN) - w) / 2, y = (GetSystemMetrics(SM_CYSCREEN) - h) / 2;
    return CreateWindowExW(0, u"systemω", u"DAWN LACE", style, x, y, w, h, nullptr, nullptr, nullptr, nullptr);
  }
  // Tells only that the message came at least once since the record was last cleared, not how
  // often or in what order.
  bool SawMessage(UINT msg) const {
    for (auto& s : seen)
      if (s.msg == msg) return true;
    return false;
  }
  std::vector<Seen> seen;
};

TEST_F(UserTest, CreatesCentredWindowWithExactClientArea) {
  HWND h = MakeWindow();
  ASSERT_NE(h, nullptr);
  RECT client;
  ASSERT_TRUE(GetClientRect(h, &client));
  EXPECT_EQ(client.right, 800);
  EXPECT_EQ(client.bottom, 600);
  RECT win;
  GetWindowRect(h, &win);
  // 1920x1080 desktop, 806x629 outer: (1920-806)/2 = 557, (1080-629)/2 = 225.
  EXPECT_EQ(win.left, 557);
  EXPECT_EQ(win.top, 225);
  EXPECT_EQ(win.right - win.left, 806);
  EXPECT_EQ(win.bottom - win.top, 629);
  POINT origin{0, 0};
  ClientToScreen(h, &origin);
  // The client area starts inside the frame: 557 + 3 = 560 across, and 225 + 26 = 251 down.
  EXPECT_EQ(origin.x, 560);
  EXPECT_EQ(origin.y, 251);
  EXPECT_TRUE(SawMessage(WM_CREATE));
  EXPECT_TRUE(SawMessage(WM_ACTIVATE));
  auto st = WinportTestGetWindowState(h);
  EXPECT_TRUE(st.visible);
  EXPECT_TRUE(st.active);
  EXPECT_EQ(FindWindowW(u"systemω", u"DAWN LACE"), h);
  // A null title matches any title; the next check shows that a given title has to match as well.
  EXPECT_EQ(FindWindowW(u"SYSTEMω", nullptr), h);  // class names ignore case
  EXPECT_EQ(FindWindowW(u"systemω", u"other"), nullptr);
}

TEST_F(UserTest, GetMessageEndsWithQuitCode) {
  HWND h = MakeWindow();
  ASSERT_TRUE(PostMessageW(h, WM_USER, 1, 2));
  ASSERT_TRUE(PostMessageW(h, WM_DESTROY, 0, 0));
  MSG msg;
  std::vector<UINT> got;
  BOOL r;
  // Compares with > 0 because GetMessageW returns -1 on failure, which a plain truth test would
  // take for a message. r is kept to tell the quit (0) from a failure.
  while ((r = GetMessageW(&msg, nullptr, 0, 0)) > 0) {
    got.push_back(msg.message);
    // Handling the posted WM_DESTROY calls PostQuitMessage(7), and that is what ends this loop.
    DispatchMessageW(&msg);
  }
  EXPECT_EQ(r, 0);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 7u);
  // WM_QUIT is missing from the list because the loop ends before recording it.
  EXPECT_EQ(got, (std::vector<UINT>{WM_USER, WM_DESTROY}));
}

TEST_F(UserTest, GetMessageRejectsForeignWindowFilter) {
  MSG msg;
  EXPECT_EQ(GetMessageW(&msg, reinterpret_cast<HWND>(0x1234), 0, 0), -1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(UserTest, SendMessageFromAnotherThreadBlocksUntilHandled) {
  HWND h = MakeWindow();
  std::atomic<LRESULT> result{-1};
  // Set by the second send, after the first has returned. A thread id is not 0, so a nonzero value
  // tells the pump below that both sends are over.
  std::atomic<LRESULT> handlerThread{0};
  std::thread sender([&] {
    result = SendMessageW(h, WM_USER + 1, 21, 0);
    handlerThread = SendMessageW(h, WM_USER + 2, 0, 0);
  });
  MSG msg;
  // Pump until the sender is done; sent messages are handled inside Peek.
  for (int i = 0; i < 2000 && handlerThread == 0; ++i) {
    // Nothing is dispatched here: a sent message goes straight to the window procedure and never
    // shows up in msg.
    PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
    Sleep(1);
  }
  sender.join();
  EXPECT_EQ(result.load(), 42);
  EXPECT_EQ(static_cast<DWORD>(handlerThread.load()), GetCurrentThreadId());
}

TEST_F(UserTest, PostsFromManyThreadsArriveOnceAndInOrderPerThread) {
  HWND h = MakeWindow();
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
  constexpr int kThreads = 4, kEach = 500;
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t)
    posters.emplace_back([=] {
      // wParam carries the poster and lParam its running number, so the receiver can check the
      // order within each thread while the threads interleave freely.
      for (int i = 0; i < kEach; ++i) PostMessageW(h, WM_APP, static_cast<WPARAM>(t), i);
    });
  std::vector<int> next(kThreads, 0);
  int received = 0;
  while (received < kThreads * kEach) {
    ASSERT_GT(GetMessageW(&msg, nullptr, 0, 0), 0);
    if (msg.message != WM_APP) continue;
    // Fatal on failure, because wParam is used as an index into next just below.
    ASSERT_LT(msg.wParam, static_cast<WPARAM>(kThreads));
    EXPECT_EQ(msg.lParam, next[msg.wParam]);
    // Continues from the number received rather than the one expected. If 7 comes where 5 was due,
    // the next expected is 8, so one gap gives one failure instead of one for each later message.
    next[msg.wParam] = static_cast<int>(msg.lParam) + 1;
    ++received;
  }
  for (auto& p : posters) p.join();
  // All 2000 messages have been taken, so a WM_APP still queued would be a duplicate.
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_APP, WM_APP, PM_REMOVE));
}

TEST_F(UserTest, PeekFiltersAndLeavesOtherMessages) {
  HWND h = MakeWindow();
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
  PostMessageW(h, WM_USER, 1, 0);
  PostMessageW(nullptr, WM_APP, 2, 0);  // a thread message
  // PM_NOREMOVE leaves the message queued, and the next peek has to find the same one.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_APP, WM_APP, PM_NOREMOVE));
  EXPECT_EQ(msg.wParam, 2u);
  ASSERT_TRUE(PeekMessageW(&msg, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE));  // thread messages only
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_APP));
  EXPECT_EQ(msg.hwnd, nullptr);
  ASSERT_TRUE(PeekMessageW(&msg, h, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER));
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  // WM_QUIT comes after the posted messages.
  PostQuitMessage(3);
  // Posted after the quit request but delivered first, with wParam 9; only then does GetMessageW
  // return 0 with the exit code 3.
  PostMessageW(h, WM_USER, 9, 0);
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), 1);
  EXPECT_EQ(msg.wParam, 9u);
  EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), 0);
  EXPECT_EQ(msg.wParam, 3u);
}

// A thread's scheduler state from /proc: 'S' while it sleeps in a wait,
// 'R' while it runs or is ready to.
char ThreadState(pid_t tid) {
  std::ifstream f("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // The thread's name stands in parentheses and may itself hold a ')', so the last one is searched
  // for. In "12 (a) b) S 1" the state is two characters after it: 'S'. A thread that has gone
  // gives no text, and the result is '?'.
  size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : '?';
}

// Reads the CPU time behind a clock id, which may belong to another thread: 1 s and 500000000 ns
// give 1.5.
double ThreadCpuSeconds(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Waits up to 30 s (a bound that only catches hangs) for the condition.
template <typename F>
bool WaitFor(F done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The condition is tried before the deadline is looked at, so one that already holds returns at
  // once without sleeping.
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// In each case a waiter thread queues a message its filter excludes (wParam 1) and then waits. The
// test checks that it sleeps and uses little CPU, posts a matching message (wParam 5), and checks
// that 5 was returned while 1 stayed queued.
TEST_F(UserTest, FilteredGetMessageSleepsWhileOnlyOtherMessagesAreQueued) {
  enum class Filter { Range, Window, ThreadOnly, PeekThenWaitMessage };
  struct Case {
    const char* what;
    Filter filter;
  } cases[] = {
      // A window message outside the range waits; WM_APP in the range comes.
      {"message range", Filter::Range},
      // A thread message waits; a message to the window comes.
      {"window filter", Filter::Window},
      // A window message waits; a thread message comes.
      {"thread messages only", Filter::ThreadOnly},
      // PeekMessageW with a range, WaitMessage while it finds nothing.
      {"PeekMessageW and WaitMessage", Filter::PeekThenWaitMessage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The atomics report progress while the waiter runs. The plain fields are written before done
    // is set and read only after the test has seen done and joined the thread.
    struct Shared {
      std::atomic<HWND> window{nullptr};
      std::atomic<pid_t> tid{0};
      std::atomic<DWORD> threadId{0};
      std::atomic<bool> waiting{false};
      std::atomic<bool> done{false};
      // Neither the 1 the test expects nor the -1 of a failed call, so a result that was never
      // stored stands out.
      BOOL result = -2;
      MSG got{};
      MSG left{};
      BOOL leftFound = FALSE;
    };
    // Shared ownership, because a waiter that hangs is detached and may go on using this after the
    // test has returned.
    auto shared = std::make_shared<Shared>();
    std::thread waiter([this, shared, filter = c.filter] {
      // Made on the waiter itself, since GetMessageW refuses a filter window that belongs to
      // another thread.
      HWND h = MakeWindow(WS_CAPTION);
      MSG m;
      // Clears whatever creating the window queued, so that the excluded message is the only one
      // there when the wait begins.
      while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      }
      // The message the filter passes over.
      if (filter == Filter::Window) PostMessageW(nullptr, WM_APP, 1, 0);
      else PostMessageW(h, filter == Filter::ThreadOnly ? WM_APP : WM_USER, 1, 0);
      shared->window = h;
      shared->tid = static_cast<pid_t>(gettid());
      shared->threadId = GetCurrentThreadId();
      // Stored last: once the test sees it, window, tid and threadId are filled in.
      shared->waiting = true;
      switch (filter) {
        case Filter::Range: shared->result = GetMessageW(&shared->got, nullptr, WM_APP, WM_APP); break;
        case Filter::Window: shared->result = GetMessageW(&shared->got, h, 0, 0); break;
        case Filter::ThreadOnly:
          shared->result = GetMessageW(&shared->got, reinterpret_cast<HWND>(-1), 0, 0);
          break;
        // The peek has already looked at the excluded message, so WaitMessage has to sleep until
        // something new arrives. If it returned for the old message, this loop would spin.
        case Filter::PeekThenWaitMessage:
          while (!PeekMessageW(&shared->got, nullptr, WM_APP, WM_APP, PM_REMOVE)) WaitMessage();
          // Stands in for GetMessageW's return value, so that the check at the end is the same for
          // all four cases.
          shared->result = 1;
          break;
      }
      // Without a filter, this must find the message that was passed over.
      shared->leftFound = PeekMessageW(&shared->left, nullptr, 0, 0, PM_REMOVE);
      shared->done = true;
    });
    clockid_t clock{};
    // This clock counts the waiter alone, so load from other threads does not enter the
    // measurement.
    ASSERT_EQ(pthread_getcpuclockid(waiter.native_handle(), &clock), 0);
    if (!WaitFor([&] { return shared->waiting.load(); })) {
      // Destroying a std::thread that is still joinable ends the process, so the waiter is let go
      // before the test fails.
      waiter.detach();
      FAIL() << "the waiter never started";
    }
    // Asleep in the wait, not spinning over the queued message.
    EXPECT_TRUE(WaitFor([&] { return ThreadState(shared->tid) == 'S'; })) << "the waiter never slept";
    // Read once the waiter has been seen asleep, which keeps its start-up work out of the figure.
    const double cpu0 = ThreadCpuSeconds(clock);
    const auto wall0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const double cpu1 = ThreadCpuSeconds(clock);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    // A spinning waiter would use nearly all of the 200 ms and a sleeping one almost none. The
    // limit of half, about 100 ms, leaves room on both sides.
    EXPECT_LT(cpu1 - cpu0, wall / 2) << "the waiter used " << (cpu1 - cpu0) << " s of CPU in " << wall << " s";
    EXPECT_FALSE(shared->done) << "returned a message the filter excludes";

    // A message posted to a thread has no window, which is what the filter of -1 accepts.
    if (c.filter == Filter::ThreadOnly) ASSERT_TRUE(PostThreadMessageW(shared->threadId, WM_USER, 5, 0));
    else ASSERT_TRUE(PostMessageW(shared->window, c.filter == Filter::Window ? WM_USER : WM_APP, 5, 0));
    if (!WaitFor([&] { return shared->done.load(); })) {
      waiter.detach();
      FAIL() << "the matching message did not end the wait";
    }
    waiter.join();
    EXPECT_EQ(shared->result, 1);
    EXPECT_EQ(shared->got.wParam, 5u);
    const bool range = c.filter == Filter::Range || c.filter == Filter::PeekThenWaitMessage;
    EXPECT_EQ(shared->got.message, static_cast<UINT>(range ? WM_APP : WM_USER));
    // The message passed over is still queued.
    ASSERT_TRUE(shared->leftFound);
    EXPECT_EQ(shared->left.wParam, 1u);
  }
}

// Sets a marker as the last error before each call and compares it afterwards: a failure must
// replace it with its own code, while a success must leave it as it was.
TEST_F(UserTest, QueueCallsSetTheLastErrorOnlyWhenTheyFail) {
  HWND h = MakeWindow();
  ASSERT_NE(h, nullptr);
  // A window of another thread, which runs a message loop until the
  // checks are done.
  std::atomic<HWND> other{nullptr};
  std::atomic<DWORD> ownerId{0};
  std::thread owner([&] {
    HWND w = MakeWindow(WS_CAPTION);
    // Stored before other, because the test waits for other and uses ownerId after that.
    ownerId = GetCurrentThreadId();
    other = w;
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  });
  ASSERT_TRUE(WaitFor([&] { return other.load() != nullptr; }));
  const HWND bogus = reinterpret_cast<HWND>(0x1234);
  MSG m{};
  // The case of the empty queue relies on nothing being left here.
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
  }
  // DispatchMessageW works on any filled-in MSG, so a target window can be tried without a message
  // having gone through the queue.
  auto posted = [](HWND hwnd, UINT message) {
    MSG msg{};
    msg.hwnd = hwnd;
    msg.message = message;
    return msg;
  };

  // Differs from the error codes in the table and from 0, so a call that merely clears the last
  // error is caught too.
  constexpr DWORD kSentinel = 0xdeadbeef;
  constexpr DWORD kUnchanged = kSentinel;
  // The cases share one queue and depend on their order: the 3 posted by one is removed by the
  // PeekMessageW case after it, and the 4 posted to the thread by the GetMessageW case.
  struct Case {
    const char* call;
    // long long holds both the BOOL and the LRESULT results, including GetMessageW's -1.
    std::function<long long()> run;
    long long result;
    DWORD error;
  } cases[] = {
      {"PostMessageW to no window", [&] { return PostMessageW(bogus, WM_USER, 0, 0); }, FALSE,
       ERROR_INVALID_WINDOW_HANDLE},
      {"PostThreadMessageW to no thread", [&] { return PostThreadMessageW(0xfffffff0u, WM_USER, 0, 0); }, FALSE,
       ERROR_INVALID_THREAD_ID},
      {"SendMessageW to no window", [&] { return SendMessageW(bogus, WM_USER + 1, 21, 0); }, 0,
       ERROR_INVALID_WINDOW_HANDLE},
      {"GetMessageW without a MSG", [&] { return GetMessageW(nullptr, nullptr, 0, 0); }, -1,
       ERROR_INVALID_PARAMETER},
      {"GetMessageW for no window", [&] { return GetMessageW(&m, bogus, 0, 0); }, -1, ERROR_INVALID_WINDOW_HANDLE},
      {"GetMessageW for another thread's window", [&] { return GetMessageW(&m, other.load(), 0, 0); }, -1,
       ERROR_INVALID_WINDOW_HANDLE},
      {"PeekMessageW without a MSG", [&] { return PeekMessageW(nullptr, nullptr, 0, 0, PM_REMOVE); }, FALSE,
       ERROR_INVALID_PARAMETER},
      {"PeekMessageW for no window", [&] { return PeekMessageW(&m, bogus, 0, 0, PM_REMOVE); }, FALSE,
       ERROR_INVALID_WINDOW_HANDLE},
      {"DispatchMessageW to no window",
       [&] {
         MSG msg = posted(bogus, WM_USER + 1);
         return DispatchMessageW(&msg);
       },
       0, ERROR_INVALID_WINDOW_HANDLE},
      {"DispatchMessageW to another thread's window",
       [&] {
         MSG msg = posted(other.load(), WM_USER + 1);
         return DispatchMessageW(&msg);
       },
       0, ERROR_ACCESS_DENIED},

      // Successes, and an empty queue (not a failure), leave it alone.
      {"PeekMessageW on an empty queue", [&] { return PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE); }, FALSE,
       kUnchanged},
      {"PostMessageW", [&] { return PostMessageW(h, WM_USER, 3, 0); }, TRUE, kUnchanged},
      {"PeekMessageW", [&] { return PeekMessageW(&m, h, WM_USER, WM_USER, PM_REMOVE) && m.wParam == 3; }, TRUE,
       kUnchanged},
      {"PostThreadMessageW", [&] { return PostThreadMessageW(GetCurrentThreadId(), WM_APP, 4, 0); }, TRUE,
       kUnchanged},
      {"GetMessageW", [&] { return GetMessageW(&m, nullptr, WM_APP, WM_APP) == 1 && m.wParam == 4; }, TRUE,
       kUnchanged},
      {"SendMessageW", [&] { return SendMessageW(h, WM_USER + 1, 21, 0); }, 42, kUnchanged},
      {"SendMessageW to another thread's window",
       [&] { return SendMessageW(other.load(), WM_USER + 1, 8, 0); }, 16, kUnchanged},
      {"DispatchMessageW",
       [&] {
         MSG msg = posted(h, WM_USER + 1);
         msg.wParam = 5;
         return DispatchMessageW(&msg);
       },
       10, kUnchanged},
      {"TranslateMessage",
       [&] {
         MSG msg = posted(h, WM_KEYDOWN);
         // With no Shift held, the key 'A' becomes the character 'a', which TranslateMessage posts
         // as WM_CHAR; the peek then takes it off the queue.
         msg.wParam = 'A';
         return TranslateMessage(&msg) && PeekMessageW(&m, h, WM_CHAR, WM_CHAR, PM_REMOVE) && m.wParam == u'a';
       },
       TRUE, kUnchanged},
  };
  for (const auto& c : cases) {
    // Set afresh for each case, as the failing ones overwrite it.
    SetLastError(kSentinel);
    EXPECT_EQ(c.run(), c.result) << c.call;
    EXPECT_EQ(GetLastError(), c.error) << c.call;
  }
  // PostQuitMessage acts only on the calling thread, so the owner's loop is ended by posting
  // WM_QUIT to it. Without this the join below would wait forever.
  ASSERT_TRUE(PostThreadMessageW(ownerId, WM_QUIT, 0, 0));
  owner.join();
}

TEST_F(UserTest, SendMessageReturnsWhenWindowThreadEnds) {
  std::atomic<HWND> h{nullptr};
  std::atomic<bool> stop{false};
  std::thread owner([&] {
    h = MakeWindow(WS_CAPTION);
    while (!stop) Sleep(1);  // never pumps
  });
  while (!h) Sleep(1);
  // A thread of its own, because the test's thread is blocked in SendMessageW when the owner has
  // to be told to stop. The 50 ms give the send time to begin.
  std::thread killer([&] {
    Sleep(50);
    stop = true;
  });
  // The owner thread never handles it; when it ends, the send returns 0.
  LRESULT r = SendMessageW(h, WM_USER + 1, 5, 0);
  // A handled message would have returned 10, so 0 shows that the procedure never ran.
  EXPECT_EQ(r, 0);
  killer.join();
  owner.join();
}

TEST_F(UserTest, DefWindowProcAltF4SendsClose) {
  HWND h = MakeWindow();
  // Bit 29 marks Alt as held down; the second half of the test leaves out just that bit.
  LPARAM altF4 = 1 | (0x3E << 16) | (1 << 29);
  // DefWindowProcW answers with WM_SYSCOMMAND. RecordingProc notes it and passes it back to
  // DefWindowProcW, which then sends WM_CLOSE, so both end up in the record.
  DefWindowProcW(h, WM_SYSKEYDOWN, VK_F4, altF4);
  EXPECT_TRUE(SawMessage(WM_SYSCOMMAND));
  EXPECT_TRUE(SawMessage(WM_CLOSE));
  EXPECT_TRUE(IsWindow(h));  // the procedure kept its window
  // F4 without Alt does nothing.
  seen.clear();
  DefWindowProcW(h, WM_SYSKEYDOWN, VK_F4, 1 | (0x3E << 16));
  EXPECT_FALSE(SawMessage(WM_CLOSE));
}

TEST_F(UserTest, DefWindowProcCloseDestroys) {
  HWND h = MakeWindow();
  // Called directly, because RecordingProc would swallow the WM_CLOSE and keep the window.
  DefWindowProcW(h, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(h));
  EXPECT_TRUE(SawMessage(WM_DESTROY));
}

TEST_F(UserTest, StylesAndSetWindowPosSwitchToFullScreenAndBack) {
  HWND h = MakeWindow();
  LONG style = GetWindowLongW(h, GWL_STYLE);
  EXPECT_TRUE(style & WS_VISIBLE);
  // WS_CAPTION is made of more than one bit, so the whole mask is compared; a truth test would
  // pass with only one of them set.
  EXPECT_EQ(style & WS_CAPTION, WS_CAPTION);
  SetWindowLongW(h, GWL_STYLE, (style & ~(WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX)) | WS_POPUP);
  // The frame follows the style only with SWP_FRAMECHANGED.
  RECT c;
  GetClientRect(h, &c);
  EXPECT_EQ(c.right, 800);
  // The zero position and size are ignored because of SWP_NOMOVE and SWP_NOSIZE. Only the z-order
  // and the frame change.
  ASSERT_TRUE(SetWindowPos(h, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_FRAMECHANGED));
  auto st = WinportTestGetWindowState(h);
  EXPECT_TRUE(st.topmost);
  EXPECT_TRUE(GetWindowLongW(h, GWL_EXSTYLE) & WS_EX_TOPMOST);
  GetClientRect(h, &c);
  EXPECT_EQ(c.right, 806);  // no frame: the client is the whole window
  seen.clear();
  ASSERT_TRUE(SetWindowPos(h, nullptr, 0, 0, 1920, 1080,
                           SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED | SWP_NOSENDCHANGING));
  GetClientRect(h, &c);
  EXPECT_EQ(c.right, 1920);
  EXPECT_EQ(c.bottom, 1080);
  EXPECT_TRUE(SawMessage(WM_SIZE));
  EXPECT_TRUE(SawMessage(WM_MOVE));
  // Back to the window style.
  SetWindowLongW(h, GWL_STYLE, (GetWindowLongW(h, GWL_STYLE) & ~WS_POPUP) | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX);
  SetWindowPos(h, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_FRAMECHANGED);
  EXPECT_FALSE(WinportTestGetWindowState(h).topmost);
  GetClientRect(h, &c);
  // The outer size stays 1920x1080, and the frame takes 3 + 3 across and 26 + 3 down.
  EXPECT_EQ(c.right, 1920 - 6);
  EXPECT_EQ(c.bottom, 1080 - 29);
}

TEST_F(UserTest, MinimiseAndRestore) {
  HWND h = MakeWindow();
  seen.clear();
  EXPECT_TRUE(ShowWindow(h, SW_MINIMIZE));  // was visible
  EXPECT_TRUE(IsIconic(h));
  EXPECT_TRUE(SawMessage(WM_SIZE));
  bool sawInactive = false;
  // SawMessage is not enough here: WM_ACTIVATE reports both gaining and losing activation, and
  // only the low word of wParam tells which.
  for (auto& s : seen)
    if (s.msg == WM_ACTIVATE && LOWORD(s.wParam) == WA_INACTIVE) sawInactive = true;
  EXPECT_TRUE(sawInactive);
  RECT c;
  GetClientRect(h, &c);
  EXPECT_TRUE(IsRectEmpty(&c));
  ShowWindow(h, SW_MINIMIZE);  // again: nothing changes
  ShowWindow(h, SW_RESTORE);
  EXPECT_FALSE(IsIconic(h));
  GetClientRect(h, &c);
  EXPECT_EQ(c.right, 800);
  EXPECT_TRUE(WinportTestGetWindowState(h).active);
}

TEST_F(UserTest, UserDataAndFailures) {
  HWND h = MakeWindow();
  // Wider than 32 bits, so a value cut to a LONG on the way would not compare equal.
  SetWindowLongPtrW(h, GWLP_USERDATA, 0x123456789LL);
  EXPECT_EQ(GetWindowLongPtrW(h, GWLP_USERDATA), 0x123456789LL);
  // Makes only the next call of that name fail: the first MakeWindow returns null and the one
  // after it succeeds.
  WinportTestFailNext("CreateWindowExW");
  EXPECT_EQ(MakeWindow(), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  EXPECT_NE(MakeWindow(), nullptr);
  WinportTestFailNext("SetWindowPos");
  EXPECT_FALSE(SetWindowPos(h, nullptr, 0, 0, 10, 10, SWP_NOZORDER));
  EXPECT_TRUE(SetWindowPos(h, nullptr, 0, 0, 10, 10, SWP_NOZORDER));
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"other";
  WinportTestFailNext("RegisterClassExW");
  EXPECT_EQ(RegisterClassExW(&wc), 0);
  // Succeeds only if the forced failure above registered nothing, since a second registration of
  // the name is refused.
  EXPECT_NE(RegisterClassExW(&wc), 0);
  EXPECT_EQ(RegisterClassExW(&wc), 0);  // already registered
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
  EXPECT_EQ(CreateWindowExW(0, u"missing", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
}

TEST(AdjustWindowRectEx, FrameMetricsTable) {
  // Read against the first row, the entries show what each part adds: WS_EX_CLIENTEDGE 2 on every
  // side (-3 to -5, -26 to -28), and a menu 19 at the top (-26 to -45).
  struct Case {
    DWORD style;
    DWORD ex;
    BOOL menu;
    RECT expected;  // for (0, 0, 800, 600)
  } cases[] = {
      {WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 0, FALSE, {-3, -26, 803, 603}},
      {WS_OVERLAPPEDWINDOW, 0, FALSE, {-8, -31, 808, 608}},
      {WS_POPUP, 0, FALSE, {0, 0, 800, 600}},
      {WS_POPUP | WS_BORDER, 0, FALSE, {-1, -1, 801, 601}},
      {WS_CAPTION, WS_EX_CLIENTEDGE, FALSE, {-5, -28, 805, 605}},
      {WS_CAPTION | WS_SYSMENU, 0, TRUE, {-3, -45, 803, 603}},
  };
  for (auto& c : cases) {
    // Made anew for each case, because AdjustWindowRectEx changes the rectangle in place.
    RECT r{0, 0, 800, 600};
    ASSERT_TRUE(AdjustWindowRectEx(&r, c.style, c.menu, c.ex));
    EXPECT_TRUE(EqualRect(&r, &c.expected)) << std::hex << c.style << " -> " << std::dec << r.left << "," << r.top
                                            << "," << r.right << "," << r.bottom;
  }
  EXPECT_FALSE(AdjustWindowRectEx(nullptr, 0, FALSE, 0));
}

// Left and top belong to the rectangle, right and bottom do not: for (10, 20, 30, 40), x runs from
// 10 to 29 and y from 20 to 39.
TEST(Rects, PtInRectExcludesRightAndBottom) {
  RECT r;
  SetRect(&r, 10, 20, 30, 40);
  EXPECT_TRUE(PtInRect(&r, POINT{10, 20}));
  EXPECT_TRUE(PtInRect(&r, POINT{29, 39}));
  EXPECT_FALSE(PtInRect(&r, POINT{30, 39}));
  EXPECT_FALSE(PtInRect(&r, POINT{29, 40}));
  EXPECT_FALSE(PtInRect(&r, POINT{9, 20}));
}

}  // namespace
