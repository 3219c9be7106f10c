// A held key repeats as on Windows: the last key pressed, after the
// keyboard delay, at the keyboard rate, on the virtual clock, one repeat per
// message retrieval of the window's thread; its release, another key's
// press and the focus leaving stop it. The same for a key held by the
// headless input script and by the test API.
#include <gtest/gtest.h>
#include <testsupport/ClientWindow.h>
#include <winport_test.h>

#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<std::string> g_seen;

// Records the key messages: "down 17", "down 17 repeat", "up 17" ("sys"
// before a system key's), with what went wrong with the lParam's repeat
// count or the key state seen while the message is handled.
LRESULT CALLBACK KeyProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  const bool down = msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN;
  const bool up = msg == WM_KEYUP || msg == WM_SYSKEYUP;
  if (!down && !up) return DefWindowProcW(hwnd, msg, wParam, lParam);
  std::string line = (msg == WM_SYSKEYDOWN || msg == WM_SYSKEYUP) ? "sys" : "";
  line += (down ? "down " : "up ") + std::to_string(wParam);
  if (down && ((lParam >> 30) & 1)) line += " repeat";
  if ((lParam & 0xFFFF) != 1) line += " count " + std::to_string(lParam & 0xFFFF);
  if (down && GetKeyState(static_cast<int>(wParam)) >= 0) line += " not held";
  g_seen.push_back(line);
  return 0;
}

enum class Source { Script, TestApi };
void PrintTo(Source s, std::ostream* out) { *out << (s == Source::Script ? "input script" : "test API"); }
enum class Act { None, Down, Up, FocusLost };

struct Key {
  int vk;
  const char* name;  // in an input script
};
const Key kControl{VK_CONTROL, "control"};
const Key kShift{VK_SHIFT, "shift"};
const Key kAlt{VK_MENU, "alt"};
const Key kA{'A', "a"};
const Key kNone{0, ""};

// Moves the clock by `advance`, then does `act`, then lets the window's
// thread retrieve its messages: it sees `seen`, and `held` (when given)
// reads as down. (A script's key fires as the clock reaches its time,
// before that retrieval: a step that presses or releases a key advances
// the clock, so that the retrieval before it sees the clock first.)
struct Step {
  DWORD advance;
  Act act;
  Key key;
  std::vector<std::string> seen;
  Key held;
};

struct Scenario {
  const char* name;
  std::vector<Step> steps;
};

class KeyRepeatTest : public ::testing::TestWithParam<Source> {
 protected:
  void SetUp() override { Fresh(); }
  // A clean state and a window of the test's thread (the thread that
  // retrieves its messages, and the one that moves the clock).
  void Fresh() {
    WinportTestLoadInputScript("");
    WinportTestReset();
    g_seen.clear();
    ASSERT_NE(testsupport::RegisterWindowClass(u"repeat", &KeyProc), 0);
    hwnd_ = testsupport::CreateClientWindow(u"repeat", u"r", WS_VISIBLE | WS_CAPTION, 0, 0, 640, 480);
    ASSERT_NE(hwnd_, nullptr);
    Pump();
  }
  void TearDown() override {
    WinportTestLoadInputScript("");
    WinportTestReset();
  }
  // The window thread's retrieval: what its procedure saw since the last.
  std::vector<std::string> Pump() {
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    std::vector<std::string> seen;
    seen.swap(g_seen);
    return seen;
  }

  // Runs the steps with the keys pressed and released by an input script
  // (at the steps' times) or by the test API (after each step's advance).
  void Run(const Scenario& s) {
    SCOPED_TRACE(s.name);
    if (GetParam() == Source::Script) {
      std::string script;
      DWORD time = 0;
      for (const Step& step : s.steps) {
        time += step.advance;
        if (step.act == Act::Down) script += std::to_string(time) + " keydown " + step.key.name + "\n";
        if (step.act == Act::Up) script += std::to_string(time) + " keyup " + step.key.name + "\n";
      }
      std::string error;
      ASSERT_TRUE(WinportTestLoadInputScript(script.c_str(), &error)) << error;
    } else {
      WinportTestSetVirtualClock(true, 0);
    }
    int index = 0;
    for (const Step& step : s.steps) {
      SCOPED_TRACE(testing::Message() << "step " << index++ << " at " << timeGetTime() + step.advance);
      if (step.advance > 0) WinportTestAdvanceTime(step.advance);
      if (GetParam() == Source::TestApi) {
        if (step.act == Act::Down) WinportTestKeyDown(hwnd_, step.key.vk);
        if (step.act == Act::Up) WinportTestKeyUp(hwnd_, step.key.vk);
      }
      if (step.act == Act::FocusLost) WinportTestSetFocus(hwnd_, false);
      EXPECT_EQ(Pump(), step.seen);
      if (step.held.vk != 0) {
        EXPECT_LT(GetKeyState(step.held.vk), 0) << step.held.name;
      }
    }
  }

  HWND hwnd_ = nullptr;
};

const std::string kCtrlDown = "down 17";
const std::string kCtrlRepeat = "down 17 repeat";

TEST_P(KeyRepeatTest, AHeldKeyRepeatsAfterTheDelayAtTheInterval) {
  const Scenario scenarios[] = {
      {"control",
       {{100, Act::Down, kControl, {kCtrlDown}, kControl},
        {499, Act::None, kNone, {}, kControl},
        {1, Act::None, kNone, {kCtrlRepeat}, kControl},
        {32, Act::None, kNone, {}, kControl},
        {1, Act::None, kNone, {kCtrlRepeat}, kControl},
        {33, Act::None, kNone, {kCtrlRepeat}, kControl},
        {10, Act::Up, kControl, {"up 17"}, kNone},
        {2000, Act::None, kNone, {}, kNone}}},
      {"a letter",
       {{100, Act::Down, kA, {"down 65"}, kA},
        {500, Act::None, kNone, {"down 65 repeat"}, kA},
        {33, Act::None, kNone, {"down 65 repeat"}, kA},
        {1, Act::Up, kA, {"up 65"}, kNone},
        {1000, Act::None, kNone, {}, kNone}}},
      {"alt repeats as a system key",
       {{100, Act::Down, kAlt, {"sysdown 18"}, kAlt},
        {500, Act::None, kNone, {"sysdown 18 repeat"}, kAlt},
        {1, Act::Up, kAlt, {"sysup 18"}, kNone},
        {1000, Act::None, kNone, {}, kNone}}},
  };
  for (const Scenario& s : scenarios) {
    Run(s);
    Fresh();
  }
}

// Only the last key pressed repeats; its release stops the repeat, another
// key's release does not.
TEST_P(KeyRepeatTest, AnotherKeyGoingDownTakesTheRepeatOver) {
  Run({"control then a",
       {{100, Act::Down, kControl, {kCtrlDown}, kControl},
        {600, Act::None, kNone, {kCtrlRepeat}, kControl},
        {1, Act::Down, kA, {"down 65"}, kA},
        {499, Act::None, kNone, {}, kControl},
        {1, Act::None, kNone, {"down 65 repeat"}, kControl},
        {33, Act::None, kNone, {"down 65 repeat"}, kA},
        {1, Act::Up, kA, {"up 65"}, kControl},
        {2000, Act::None, kNone, {}, kControl}}});
}

TEST_P(KeyRepeatTest, AnotherKeysReleaseLeavesTheRepeatAlone) {
  Run({"shift, a, shift released",
       {{100, Act::Down, kShift, {"down 16"}, kShift},
        {100, Act::Down, kA, {"down 65"}, kA},
        {100, Act::Up, kShift, {"up 16"}, kA},
        {400, Act::None, kNone, {"down 65 repeat"}, kA},
        {1, Act::Up, kA, {"up 65"}, kNone},
        {1000, Act::None, kNone, {}, kNone}}});
}

TEST_P(KeyRepeatTest, TheFocusLeavingStopsTheRepeat) {
  Run({"focus lost",
       {{100, Act::Down, kControl, {kCtrlDown}, kControl},
        {500, Act::None, kNone, {kCtrlRepeat}, kControl},
        {10, Act::FocusLost, kNone, {}, kNone},
        {2000, Act::None, kNone, {}, kNone}}});
  EXPECT_GE(GetKeyState(VK_CONTROL), 0);
  EXPECT_GE(GetAsyncKeyState(VK_CONTROL), 0);
}

// A retrieval that comes long after the last gives one repeat, not the
// many it missed; the next comes an interval after it.
TEST_P(KeyRepeatTest, ALateRetrievalGivesOneRepeat) {
  Run({"late",
       {{100, Act::Down, kControl, {kCtrlDown}, kControl},
        {10000, Act::None, kNone, {kCtrlRepeat}, kControl},
        {0, Act::None, kNone, {}, kControl},
        {32, Act::None, kNone, {}, kControl},
        {1, Act::None, kNone, {kCtrlRepeat}, kControl},
        {1, Act::None, kNone, {}, kControl}}});
}

// The repeats are the window's thread's: another thread's retrieval makes
// none, so the window's thread, retrieving late, gets one. (A script's held
// keys repeat as the clock moves instead: see the test after this one.)
TEST_P(KeyRepeatTest, OnlyTheWindowsThreadMakesTheRepeats) {
  if (GetParam() == Source::Script) GTEST_SKIP() << "a script's repeats follow the clock";
  Run({"held", {{100, Act::Down, kControl, {kCtrlDown}, kControl}}});
  WinportTestAdvanceTime(500);
  std::thread other([] {
    MSG msg{};
    for (int i = 0; i < 3; ++i) PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
  });
  other.join();
  WinportTestAdvanceTime(40);
  EXPECT_EQ(Pump(), std::vector<std::string>{kCtrlRepeat});
}

// While a script plays, its held key repeats at each move of the clock that
// makes one due, before the clock moves on: no retrieval is needed, and a
// retrieval between two moves makes none. So a run of the same script
// sees its repeats at the same times whenever its window's thread runs.
TEST_P(KeyRepeatTest, AScriptsHeldKeyRepeatsAsTheClockMoves) {
  if (GetParam() == Source::TestApi) GTEST_SKIP() << "the test API's keys repeat at retrieval";
  ASSERT_TRUE(WinportTestLoadInputScript("100 keydown control\n"));
  WinportTestAdvanceTime(100);
  EXPECT_EQ(Pump(), std::vector<std::string>{kCtrlDown});
  WinportTestAdvanceTime(500);
  WinportTestAdvanceTime(33);
  // Two moves that each made one due: two repeats, queued before this
  // retrieval and none made by it.
  EXPECT_EQ(Pump(), (std::vector<std::string>{kCtrlRepeat, kCtrlRepeat}));
  EXPECT_EQ(Pump(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Sources, KeyRepeatTest, ::testing::Values(Source::Script, Source::TestApi),
                         [](const ::testing::TestParamInfo<Source>& info) {
                           return std::string(info.param == Source::Script ? "InputScript" : "TestApi");
                         });

}  // namespace
