// The headless input script: events fire as the virtual clock passes their
// times, in order; a bad script is refused with its line.
#include <gtest/gtest.h>
#include <testsupport/ChildProcess.h>
#include <testsupport/ClientWindow.h>
#include <testsupport/TempFolder.h>
#include <winport_test.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// The present hook of the backends (not part of the test API header).
extern "C" BOOL WinportPresent(HWND hwnd, const void* pixels, int width, int height, int pitch);

namespace {

std::mutex g_seenLock;
std::vector<std::string> g_seen;

LRESULT CALLBACK RecordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  std::string line;
  switch (msg) {
    case WM_MOUSEMOVE: line = "move"; break;
    case WM_LBUTTONDOWN: line = "ldown"; break;
    case WM_LBUTTONUP: line = "lup"; break;
    case WM_RBUTTONDOWN: line = "rdown"; break;
    case WM_MOUSEWHEEL: line = "wheel " + std::to_string(GET_WHEEL_DELTA_WPARAM(wParam)); break;
    case WM_KEYDOWN: line = "keydown " + std::to_string(wParam); break;
    case WM_KEYUP: line = "keyup " + std::to_string(wParam); break;
    case WM_CLOSE: line = "close"; break;
    default: return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
  if (msg == WM_MOUSEMOVE || msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP || msg == WM_RBUTTONDOWN) {
    line += " " + std::to_string(GET_X_LPARAM(lParam)) + " " + std::to_string(GET_Y_LPARAM(lParam));
  }
  std::lock_guard<std::mutex> hold(g_seenLock);
  g_seen.push_back(line);
  return 0;
}

// A window of the test's thread: the events fire on this thread (it moves
// the clock), and the test dispatches what they posted.
class InputScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WinportTestReset();
    MakeWindow();
  }
  void MakeWindow() {
    {
      std::lock_guard<std::mutex> hold(g_seenLock);
      g_seen.clear();
    }
    ASSERT_NE(testsupport::RegisterWindowClass(u"script", &RecordingProc), 0);
    hwnd_ = testsupport::CreateClientWindow(u"script", u"s", WS_VISIBLE | WS_CAPTION, 0, 0, 800, 600);
    ASSERT_NE(hwnd_, nullptr);
    Seen();
  }
  void TearDown() override {
    WinportTestLoadInputScript("");
    WinportTestReset();
  }
  // Dispatches the messages waiting for this thread, then what the window saw.
  std::vector<std::string> Seen() {
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    std::lock_guard<std::mutex> hold(g_seenLock);
    return g_seen;
  }
  HWND hwnd_ = nullptr;
};

TEST_F(InputScriptTest, EventsFireWhenTheClockPassesTheirTimes) {
  const char* script =
      "# a comment line\n"
      "100 move 10 20\n"
      "200 click left 30 40   # trailing comment\n"
      "200 key enter\n"
      "150 wheel -120 5 5\n"
      "400 close\n";
  std::string error;
  ASSERT_TRUE(WinportTestLoadInputScript(script, &error)) << error;
  EXPECT_TRUE(WinportTestIsVirtualClock());
  EXPECT_EQ(timeGetTime(), 0u);

  WinportTestAdvanceTime(99);
  EXPECT_TRUE(Seen().empty());
  WinportTestAdvanceTime(1);
  EXPECT_EQ(Seen(), (std::vector<std::string>{"move 10 20"}));
  // A sleep of any thread moves the clock past 150 and 200. The clock's own
  // thread fires those events while this thread, which owns the window but
  // does not take part, is asleep: it must not wait for this thread to take
  // them (a wait bounded at ten seconds a message made this sleep last
  // three minutes). The bound below is thousands of times what it takes.
  const auto before = std::chrono::steady_clock::now();
  Sleep(120);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(30));
  EXPECT_EQ(Seen(), (std::vector<std::string>{"move 10 20", "wheel -120", "ldown 30 40", "lup 30 40", "keydown 13",
                                              "keyup 13"}));
  WinportTestAdvanceTime(1000);
  EXPECT_EQ(Seen().back(), "close");
  EXPECT_EQ(Seen().size(), 7u);
}

TEST_F(InputScriptTest, APngEventWritesTheLastFrame) {
  testsupport::TempFolder folder("input-script");
  std::vector<uint32_t> pixels(4 * 3, 0xFF336699);
  ASSERT_TRUE(WinportPresent(hwnd_, pixels.data(), 4, 3, 16));
  const std::string png = folder.Path("frame one.png");
  const std::string script = "50 png " + png + "\n";
  ASSERT_TRUE(WinportTestLoadInputScript(script.c_str()));
  EXPECT_FALSE(folder.Exists("frame one.png"));
  WinportTestAdvanceTime(50);
  const std::vector<uint8_t> bytes = folder.Read("frame one.png");
  ASSERT_GE(bytes.size(), 8u);
  EXPECT_EQ(bytes[1], 'P');
  EXPECT_EQ(bytes[2], 'N');
  EXPECT_EQ(bytes[3], 'G');
}

TEST_F(InputScriptTest, BadScriptsAreRefusedWithTheirLine) {
  struct Case {
    const char* script;
    const char* error;
  };
  const Case cases[] = {
      {"10 move 1\n", "line 1: move takes x y"},
      {"\n10 jump 1 2\n", "line 2: unknown event \"jump\""},
      {"x move 1 2\n", "line 1: bad time \"x\""},
      {"-5 close\n", "line 1: bad time \"-5\""},
      {"10 click up 1 2\n", "line 1: click takes left|right|middle x y"},
      {"10 key nosuchkey\n", "line 1: key takes a key"},
      {"10 png   \n", "line 1: png takes a file name"},
      {"10\n", "line 1: no event"},
      {"10 move 1 99999\n", "line 1: move takes x y"},
  };
  ASSERT_TRUE(WinportTestLoadInputScript("5 move 1 1\n"));
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(WinportTestLoadInputScript(c.script, &error)) << c.script;
    EXPECT_EQ(error, c.error) << c.script;
  }
  // The script armed before a refused one stays armed.
  WinportTestAdvanceTime(5);
  EXPECT_EQ(Seen(), (std::vector<std::string>{"move 1 1"}));
}

// WinportTestReset disarms the script loaded before: its events never
// reach the windows of a later test on the virtual clock.
TEST_F(InputScriptTest, AResetDisarmsTheScript) {
  ASSERT_TRUE(WinportTestLoadInputScript("100 move 1 2\n200 key a\n"));
  WinportTestReset();
  MakeWindow();
  WinportTestSetVirtualClock(true, 0);
  WinportTestAdvanceTime(300);
  EXPECT_TRUE(Seen().empty());
}

// A window thread that does not take part and, when an event fires for its
// window, is blocked on the thread that moved the clock: the move gives it
// a bounded chance to take the event, then returns, and the event is
// still there for the thread when it comes back to its messages.
TEST(InputScriptSettle, AWindowThreadBlockedOnTheMoverDoesNotHoldTheMove) {
  WinportTestReset();
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(ready, nullptr);
  ASSERT_NE(release, nullptr);
  {
    std::lock_guard<std::mutex> hold(g_seenLock);
    g_seen.clear();
  }
  std::thread windowThread([&] {
    ASSERT_NE(testsupport::RegisterWindowClass(u"settle", &RecordingProc), 0);
    HWND hwnd = testsupport::CreateClientWindow(u"settle", u"s", WS_VISIBLE | WS_CAPTION, 0, 0, 800, 600);
    SetEvent(ready);
    ASSERT_NE(hwnd, nullptr);
    WaitForSingleObject(release, INFINITE);
    MSG msg{};
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      DispatchMessageW(&msg);
      if (msg.message == WM_KEYUP) break;
    }
    DestroyWindow(hwnd);
  });
  ASSERT_EQ(WaitForSingleObject(ready, 60000), WAIT_OBJECT_0);
  ASSERT_TRUE(WinportTestLoadInputScript("100 key a\n"));
  // Without a bound this move waits for a thread that waits for it.
  WinportTestAdvanceTime(100);
  EXPECT_EQ(timeGetTime(), 100u);
  SetEvent(release);
  windowThread.join();
  {
    std::lock_guard<std::mutex> hold(g_seenLock);
    EXPECT_EQ(g_seen, (std::vector<std::string>{"keydown 65", "keyup 65"}));
  }
  CloseHandle(ready);
  CloseHandle(release);
  WinportTestLoadInputScript("");
  WinportTestReset();
}

}  // namespace

namespace {

// A program started with WINPORT_HEADLESS_SCRIPT runs on the virtual clock
// and gets the script's events as its own sleeps pass their times; a bad
// script is named on stderr and the program runs without it.
TEST(HeadlessScriptRun, TheEnvironmentNamesTheScript) {
  testsupport::TempFolder folder("input-script-run");
  struct Case {
    std::string script;
    std::string output;
    int status;
  };
  const Case cases[] = {
      {"500 move 3 4\n600 key a\n1000 close\n", "move 3 4 at 512\nkey 65 at 608\nclose at 1008\n", 0},
      // A held key repeats as the program's own loop retrieves its
      // messages: after 500 ms, then every 33 ms (at the first frame after).
      {"600 keydown a\n1300 keyup a\n1400 close\n",
       "key 65 at 608\nkey 65 at 1120\nkey 65 at 1152\nkey 65 at 1184\nkey 65 at 1216\nkey 65 at 1248\n"
       "key 65 at 1280\nclose at 1408\n",
       0},
      {"500 jump\n", "[headless script] SCRIPT: line 1: unknown event \"jump\"; no scripted input\n", -1},
  };
  for (const Case& c : cases) {
    const std::string file = folder.Write("events.txt", c.script);
    testsupport::ChildOptions options;
    options.env = {{"WINPORT_BACKEND", "headless"},
                   {"WINPORT_HEADLESS_SECONDS", std::nullopt},
                   {"WINPORT_HEADLESS_SCRIPT", file}};
    testsupport::ChildProcess helper(WINPORT_TEST_PACED_HELPER, options);
    if (c.status < 0) {
      // Without the script nothing closes the window: the first line is all.
      const std::optional<std::string> line = helper.ReadLine(30000);
      ASSERT_TRUE(line.has_value());
      std::string expected = c.output;
      expected.replace(expected.find("SCRIPT"), 6, file);
      EXPECT_EQ(*line + "\n", expected);
      helper.Kill();
      continue;
    }
    EXPECT_EQ(helper.ReadAll(30000), c.output);
    const std::optional<int> status = helper.Wait(30000);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, c.status);
  }
}

}  // namespace
