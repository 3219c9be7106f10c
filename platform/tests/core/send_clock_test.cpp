// SendMessageW to another thread's window on the virtual clock: the sender
// is blocked until its answer comes and handles meanwhile what is sent to
// it; the clock moves only by what the threads do, so answers come at the
// same virtual times on every run; a send never gives up in time while the
// clock is virtual, whoever sends and whoever answers; a message sent to
// the sender just as it decides to block is handled, not left queued beside
// it; a send whose window thread ends unanswered says so.
#include <gtest/gtest.h>
#include <testsupport/ClientWindow.h>
#include <winport/test_send.h>
#include <winport_test.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr UINT kDouble = WM_APP + 1;           // answers wParam * 2
constexpr UINT kAskBack = WM_APP + 2;          // sends kDouble(wParam) to the window lParam; answers that + 1
constexpr UINT kSleepDouble = WM_APP + 3;      // sleeps lParam ms on the platform clock; answers wParam * 2
constexpr UINT kAskBackOnceHeld = WM_APP + 4;  // kAskBack once the seam holds the sender up
constexpr DWORD kSentinel = 0xdeadbeef;

// What the threads of a run did, in the order they did it, with the
// virtual time.
std::mutex g_logLock;
std::vector<std::string> g_log;
thread_local const char* t_name = "?";

// Set by the test seam once it holds the sender up (see the test below).
std::atomic<bool> g_holding{false};

void Note(const std::string& what) {
  std::lock_guard<std::mutex> hold(g_logLock);
  g_log.push_back(std::string(t_name) + " " + what + " at " + std::to_string(timeGetTime()));
}

// Spins (on the calling thread, which counts as running) until `done`, for
// at most 20 s of real time; false when it never held.
bool SpinUntil(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::yield();
  }
  return true;
}

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case kDouble:
      Note("doubles " + std::to_string(wParam));
      return static_cast<LRESULT>(wParam * 2);
    case kAskBack:
      return SendMessageW(reinterpret_cast<HWND>(lParam), kDouble, wParam, 0) + 1;
    case kAskBackOnceHeld:
      SpinUntil([] { return g_holding.load(); });
      return SendMessageW(reinterpret_cast<HWND>(lParam), kDouble, wParam, 0) + 1;
    case kSleepDouble:
      Note("sleeps");
      Sleep(static_cast<DWORD>(lParam));
      return static_cast<LRESULT>(wParam * 2);
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

HWND MakeWindow() { return testsupport::CreateClientWindow(u"send", u"s", WS_CAPTION, 0, 0, 64, 64); }

// The thread of a window that answers: its window and its id, handed out
// once the window exists (`ready` is then set).
struct Answerer {
  Answerer() : ready(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~Answerer() { CloseHandle(ready); }
  void Make(const char* name) {
    t_name = name;
    hwnd = MakeWindow();
    id = GetCurrentThreadId();
    SetEvent(ready);
  }
  // Blocks (a platform wait) until the window exists.
  HWND Window() const {
    WaitForSingleObject(ready, INFINITE);
    return hwnd.load();
  }
  // Whether a message sent to this thread waits in its queue.
  bool HasSent() const { return WinportTestSentMessagesWaiting(id.load()) > 0; }
  void Quit() const { PostThreadMessageW(id.load(), WM_QUIT, 0, 0); }
  HANDLE ready;
  std::atomic<HWND> hwnd{nullptr};
  std::atomic<DWORD> id{0};
};

// The threads of one run, made by CreateThread: each takes part in the run
// unless its body is marked otherwise (it then leaves the run before its
// body starts). The test's thread takes part while it makes them, so the
// clock cannot move before the last one is there.
class Threads {
 public:
  struct Body {
    bool takesPart;
    std::function<void()> run;
  };
  explicit Threads(std::list<Body> bodies) : bodies_(std::move(bodies)) {
    WinportTestClockTakePart(true);
    for (Body& body : bodies_) threads_.push_back(CreateThread(nullptr, 0, &Proc, &body, 0, nullptr));
    WinportTestClockTakePart(false);
  }
  ~Threads() {
    if (!Ended()) std::abort();  // the threads still use the bodies
    for (HANDLE h : threads_) CloseHandle(h);
  }
  // Whether every thread has ended, waiting at most 20 s of real time from
  // a thread outside the run whose INFINITE wait never moves the clock.
  bool Ended() {
    if (!joined_.valid()) {
      joined_ = std::async(std::launch::async, [this] {
        WaitForMultipleObjects(static_cast<DWORD>(threads_.size()), threads_.data(), TRUE, INFINITE);
      });
    }
    return joined_.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  }

 private:
  static DWORD WINAPI Proc(LPVOID param) {
    Body& body = *static_cast<Body*>(param);
    if (!body.takesPart) WinportTestClockTakePart(false);
    body.run();
    return 0;
  }
  std::list<Body> bodies_;
  std::vector<HANDLE> threads_;
  std::future<void> joined_;
};

class SendOnTheVirtualClock : public ::testing::Test {
 protected:
  void SetUp() override { Fresh(); }
  void TearDown() override { WinportTestReset(); }
  // A clean state (the real clock, no seams) with the windows' class.
  static void Fresh() {
    WinportTestReset();
    {
      std::lock_guard<std::mutex> hold(g_logLock);
      g_log.clear();
    }
    ASSERT_NE(testsupport::RegisterWindowClass(u"send", &Proc), 0);
  }
  static std::vector<std::string> Log() {
    std::lock_guard<std::mutex> hold(g_logLock);
    return g_log;
  }
};

// Thread A sends to thread B's window; B answers by sending to A's window
// first (A handles it inside its own wait), then, for A's second message,
// sleeps on the clock before answering. Only B's sleeps move the clock: the
// answers come at the same virtual times on every run, whether B takes part
// or not (a sleep of a thread that does not take part still counts while
// it lasts).
TEST_F(SendOnTheVirtualClock, AnswersComeAtTheTimesTheThreadsMake) {
  for (bool answererTakesPart : {true, false}) {
    SCOPED_TRACE(answererTakesPart ? "B takes part" : "B does not take part");
    Fresh();
    WinportTestSetVirtualClock(true, 0);
    Answerer b;
    {
      Threads run({{true,
                    [&] {
                      t_name = "A";
                      HWND mine = MakeWindow();
                      HWND theirs = b.Window();
                      Note("sends");
                      const LRESULT first = SendMessageW(theirs, kAskBack, 21, reinterpret_cast<LPARAM>(mine));
                      Note("got " + std::to_string(first));
                      const LRESULT second = SendMessageW(theirs, kSleepDouble, 5, 100);
                      Note("got " + std::to_string(second));
                      b.Quit();
                      DestroyWindow(mine);
                    }},
                   {answererTakesPart, [&] {
                      b.Make("B");
                      Sleep(250);
                      Note("takes its messages");
                      testsupport::RunMessageLoop();
                      DestroyWindow(b.hwnd);
                    }}});
      ASSERT_TRUE(run.Ended()) << "the run stopped";
    }
    EXPECT_EQ(Log(), (std::vector<std::string>{"A sends at 0", "B takes its messages at 250", "A doubles 21 at 250",
                                               "A got 43 at 250", "B sleeps at 250", "A got 10 at 350"}));
    EXPECT_EQ(timeGetTime(), 350u);
  }
}

// The test seam holds the sender up at the end of its first look, and only
// then does B, handling the sender's message, send to the sender; the seam
// lets the sender go once that message is queued. It must end the sender's
// wait (it is handled, and B's answer follows), not be left queued while
// the sender blocks. Left queued, both would block for good: the watchdog,
// a third thread asleep for a minute of virtual time, would then be let go
// with the sender still waiting.
std::atomic<DWORD> g_heldThread{0};
std::atomic<bool> g_holdArmed{false};
std::atomic<bool> g_heldUntilQueued{false};

void HoldUntilSomethingIsSentToMe() {
  if (GetCurrentThreadId() != g_heldThread.load() || !g_holdArmed.exchange(false)) return;
  g_holding = true;
  g_heldUntilQueued = SpinUntil([] { return WinportTestSentMessagesWaiting(GetCurrentThreadId()) > 0; });
}

TEST_F(SendOnTheVirtualClock, AMessageSentToTheSenderAsItDecidesToBlockEndsItsWait) {
  WinportTestSetVirtualClock(true, 0);
  Answerer b;
  std::atomic<DWORD> sender{0};
  std::atomic<bool> answered{false};
  std::atomic<LRESULT> answer{0};
  std::atomic<bool> stalled{false};
  {
    Threads run({{true,
                  [&] {
                    t_name = "A";
                    HWND mine = MakeWindow();
                    HWND theirs = b.Window();
                    sender = GetCurrentThreadId();
                    g_heldThread = GetCurrentThreadId();
                    g_holding = false;
                    g_heldUntilQueued = false;
                    g_holdArmed = true;
                    WinportTestSetSendWaitHook(&HoldUntilSomethingIsSentToMe);
                    answer = SendMessageW(theirs, kAskBackOnceHeld, 21, reinterpret_cast<LPARAM>(mine));
                    answered = true;
                    WinportTestSetSendWaitHook(nullptr);
                    b.Quit();
                    DestroyWindow(mine);
                  }},
                 {true,
                  [&] {
                    b.Make("B");
                    testsupport::RunMessageLoop();
                    DestroyWindow(b.hwnd);
                  }},
                 {true, [&] {
                    Sleep(60000);
                    if (answered) return;
                    stalled = true;
                    PostThreadMessageW(sender, WM_NULL, 0, 0);  // wakes the sender: the run can end
                  }}});
    ASSERT_TRUE(run.Ended()) << "the run stopped";
  }
  EXPECT_TRUE(g_heldUntilQueued) << "the seam never saw B's message queued for the sender";
  EXPECT_FALSE(stalled) << "the sender blocked with B's message to it queued";
  EXPECT_EQ(answer.load(), 43);
  EXPECT_EQ(Log(), (std::vector<std::string>{"A doubles 21 at 0"}));
}

// On the virtual clock a send waits for its answer however long the answer
// takes in real time, whether the sender and the window's thread take part
// or not: here the answer comes ten times the bound (made 20 ms) after the
// message was queued, as on a slow machine. On the real clock the send
// gives up after the bound with ERROR_TIMEOUT (the window's thread takes
// its messages only after that).
TEST_F(SendOnTheVirtualClock, ASendGivesUpInTimeOnlyOnTheRealClock) {
  struct Case {
    const char* what;
    bool virtualClock;
    bool senderTakesPart;
    bool answererTakesPart;
    LRESULT result;
    DWORD error;
  };
  const Case cases[] = {
      {"virtual clock, both take part", true, true, true, 42, kSentinel},
      {"virtual clock, the window's thread does not take part", true, true, false, 42, kSentinel},
      {"virtual clock, the sender does not take part", true, false, true, 42, kSentinel},
      {"virtual clock, neither takes part", true, false, false, 42, kSentinel},
      {"real clock", false, false, false, 0, ERROR_TIMEOUT},
      {"real clock, threads that would take part", false, true, true, 0, ERROR_TIMEOUT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    WinportTestSetSendBound(20);
    if (c.virtualClock) WinportTestSetVirtualClock(true, 0);
    Answerer b;
    std::atomic<bool> returned{false};
    std::atomic<LRESULT> result{-1};
    std::atomic<DWORD> error{0};
    std::atomic<bool> sawQueued{false};
    {
      Threads run({{c.senderTakesPart,
                    [&] {
                      HWND theirs = b.Window();
                      SetLastError(kSentinel);
                      result = SendMessageW(theirs, kDouble, 21, 0);
                      error = GetLastError();
                      returned = true;
                      b.Quit();
                    }},
                   {c.answererTakesPart, [&] {
                      b.Make("B");
                      sawQueued = SpinUntil([&] { return b.HasSent(); });
                      if (c.virtualClock) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(200));
                      } else {
                        SpinUntil([&] { return returned.load(); });
                      }
                      testsupport::RunMessageLoop();
                      DestroyWindow(b.hwnd);
                    }}});
      ASSERT_TRUE(run.Ended()) << "the run stopped";
    }
    EXPECT_TRUE(sawQueued);
    EXPECT_EQ(result.load(), c.result);
    EXPECT_EQ(error.load(), c.error);
    if (c.virtualClock) {
      EXPECT_EQ(timeGetTime(), 0u) << "a send takes no virtual time";
    }
  }
}

// A send whose window's thread ends before taking it returns 0 with
// ERROR_INVALID_WINDOW_HANDLE, on either clock.
TEST_F(SendOnTheVirtualClock, ASendToAThreadThatEndsUnansweredFails) {
  for (bool virtualClock : {true, false}) {
    SCOPED_TRACE(virtualClock ? "virtual clock" : "real clock");
    Fresh();
    if (virtualClock) WinportTestSetVirtualClock(true, 0);
    Answerer b;
    std::atomic<LRESULT> result{-1};
    std::atomic<DWORD> error{0};
    std::atomic<bool> sawQueued{false};
    {
      Threads run({{true,
                    [&] {
                      HWND theirs = b.Window();
                      SetLastError(kSentinel);
                      result = SendMessageW(theirs, kDouble, 21, 0);
                      error = GetLastError();
                    }},
                   {true, [&] {
                      b.Make("B");
                      sawQueued = SpinUntil([&] { return b.HasSent(); });
                    }}});
      ASSERT_TRUE(run.Ended()) << "the run stopped";
    }
    EXPECT_TRUE(sawQueued);
    EXPECT_EQ(result.load(), 0);
    EXPECT_EQ(error.load(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  }
}

}  // namespace
