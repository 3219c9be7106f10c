#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <locale>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <testsupport/TempFolder.h>
#include <winport_test.h>

#include "FakeEngine.h"
#include "Shell.h"

namespace {

using Calls = std::vector<std::string>;

const Calls kStartUp = {
    "SetScripterModule Script.dll", "SetSoundModule Sound.dll", "InitializeStream",
    "InitializeDesplay 3",          "SetEnlargeMode 1",         "SetWindowMode 0",
    "InitializeScripter 0",         "SetMaxFPS 240",
};
const Calls kShutDown = {"TerminateScripter", "TerminateDesplay", "TerminateStream"};

Calls Concat(std::initializer_list<Calls> parts) {
  Calls all;
  for (const Calls& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The single-instance mutex is a lock file under XDG_RUNTIME_DIR: keep
    // it away from other tests and from a running game.
    runtimeDir_ = std::make_unique<testsupport::TempFolder>("dawnlace-shell");
    setenv("XDG_RUNTIME_DIR", runtimeDir_->path().c_str(), 1);
    WinportTestReset();
    ResetFakeEngine();
    SetScripterRunning(false);
  }
  void TearDown() override { runtimeDir_.reset(); }

  // The main window without going through wWinMain.
  HWND MakeWindow() {
    if (RegisterMainWindowClass() == 0) return nullptr;
    return CreateMainWindow();
  }

  std::unique_ptr<testsupport::TempFolder> runtimeDir_;
};

void CloseAfterStartUp(HWND window) { WinportTestCloseWindow(window); }

TEST_F(ShellTest, StartsAndShutsDownTheEngineInOrder) {
  FakeEngine().afterStartUp = &CloseAfterStartUp;
  EXPECT_EQ(wWinMain(nullptr, nullptr, nullptr, 0), 0);
  EXPECT_EQ(FakeEngine().calls, Concat({kStartUp, {"Exit"}, kShutDown}));

  // The window: centred, 800x600 client, its class and title.
  HWND window = FakeEngine().displayWindow;
  ASSERT_NE(window, nullptr);
  const WinportTestWindowState state = WinportTestGetWindowState(window);
  EXPECT_EQ(state.title, u"DAWN LACE");
  EXPECT_EQ(state.className, u"systemω");
  EXPECT_EQ(state.clientRect.right - state.clientRect.left, 800);
  EXPECT_EQ(state.clientRect.bottom - state.clientRect.top, 600);
  const DWORD style = WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  EXPECT_EQ(state.style & style, style);
  EXPECT_EQ(state.style & (WS_THICKFRAME | WS_MAXIMIZEBOX), 0u);
}

TEST_F(ShellTest, WindowIsCentredRoundingTowardZero) {
  // The outer window of an 800x600 client is 806x629. On a screen smaller
  // than that with an odd difference the half is negative and not whole:
  // (641 - 806) / 2 = -82.5 and (480 - 629) / 2 = -74.5 go toward zero
  // (flooring would give -83 and -75).
  struct Case {
    int screenWidth, screenHeight;
    LONG x, y;
  } cases[] = {{1921, 1081, 557, 226}, {641, 480, -82, -74}, {1920, 1080, 557, 225}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.screenWidth << "x" << c.screenHeight);
    WinportTestReset();
    WinportTestSetDesktop(c.screenWidth, c.screenHeight, 32);
    HWND window = MakeWindow();
    ASSERT_NE(window, nullptr);
    const WinportTestWindowState state = WinportTestGetWindowState(window);
    ASSERT_EQ(state.windowRect.right - state.windowRect.left, 806);
    ASSERT_EQ(state.windowRect.bottom - state.windowRect.top, 629);
    EXPECT_EQ(state.windowRect.left, c.x);
    EXPECT_EQ(state.windowRect.top, c.y);
  }
}

TEST_F(ShellTest, CloseEndsTheProgramWhenTheScripterDidNotStart) {
  FakeEngine().initializeScripterResult = 0;
  FakeEngine().afterStartUp = &CloseAfterStartUp;
  EXPECT_EQ(wWinMain(nullptr, nullptr, nullptr, 0), 0);
  // No script to ask: the window went at once and the engine was shut down.
  EXPECT_EQ(FakeEngine().calls, Concat({kStartUp, kShutDown}));
  EXPECT_FALSE(IsWindow(FakeEngine().displayWindow));
}

TEST_F(ShellTest, CloseEndsTheProgramWhenTheScriptCannotHearIt) {
  FakeEngine().exitResult = 0;  // the script module has no OnExit
  FakeEngine().afterStartUp = &CloseAfterStartUp;
  EXPECT_EQ(wWinMain(nullptr, nullptr, nullptr, 0), 0);
  EXPECT_EQ(FakeEngine().calls, Concat({kStartUp, {"Exit"}, kShutDown}));
}

TEST_F(ShellTest, WindowFailuresAreShownAndEndWithMinusOne) {
  struct Case {
    const char* failing;
    std::u16string text;
  } cases[] = {
      {"RegisterClassExW", u"ウィンドウクラスの登録に失敗しました。"},
      {"CreateWindowExW", u"ウィンドウの生成に失敗しました。"},
  };
  for (const Case& c : cases) {
    WinportTestReset();
    ResetFakeEngine();
    WinportTestFailNext(c.failing);
    EXPECT_EQ(wWinMain(nullptr, nullptr, nullptr, 0), -1) << c.failing;
    const auto boxes = WinportTestMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u) << c.failing;
    EXPECT_EQ(boxes[0].text, c.text);
    EXPECT_EQ(boxes[0].owner, nullptr);
    EXPECT_EQ(boxes[0].type & MB_ICONWARNING, static_cast<UINT>(MB_ICONWARNING));
    EXPECT_TRUE(FakeEngine().calls.empty()) << "the engine is never loaded";
  }
}

TEST_F(ShellTest, AMissingEngineIsShownAndEndsNonZero) {
  FakeEngine().loadFailed = true;
  EXPECT_EQ(wWinMain(nullptr, nullptr, nullptr, 0), -1);
  const auto boxes = WinportTestMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"engine missing");
  EXPECT_EQ(FakeEngine().calls, Calls{"SetScripterModule Script.dll"});
}

TEST_F(ShellTest, ASecondCopyBringsTheFirstForwardAndEnds) {
  HANDLE first = CreateMutexW(nullptr, TRUE, u"systemω");
  ASSERT_NE(first, nullptr);
  HWND running = MakeWindow();
  ASSERT_NE(running, nullptr);
  HWND other = CreateWindowExW(0, u"systemω", u"other", WS_VISIBLE | WS_CAPTION, 0, 0, 100, 100,
                               nullptr, nullptr, nullptr, nullptr);
  SetForegroundWindow(other);
  const size_t windows = WinportTestWindows().size();

  EXPECT_EQ(wWinMain(nullptr, nullptr, nullptr, 0), 0);
  EXPECT_TRUE(FakeEngine().calls.empty());
  EXPECT_EQ(WinportTestWindows().size(), windows) << "no new window";
  EXPECT_EQ(GetForegroundWindow(), running);
  CloseHandle(first);
}

// ---------------------------------------------------------------------------
// Window procedure

class WindowProcTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    window_ = MakeWindow();
    ASSERT_NE(window_, nullptr);
    SetScripterRunning(true);
  }
  LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) {
    return MainWindowProc(window_, message, wParam, lParam);
  }
  HWND window_ = nullptr;
};

constexpr LPARAM kRepeatBit = 1 << 30;

TEST_F(WindowProcTest, AltEnterTogglesOncePerPress) {
  EXPECT_EQ(Send(WM_SYSKEYDOWN, VK_RETURN, 0x201C0001), 0);
  EXPECT_EQ(Send(WM_SYSKEYDOWN, VK_RETURN, 0x201C0001 | kRepeatBit), 0);
  EXPECT_EQ(Send(WM_SYSKEYDOWN, VK_RETURN, 0x201C0001 | kRepeatBit), 0);
  EXPECT_EQ(Send(WM_SYSKEYDOWN, VK_RETURN, 0x201C0001), 0);
  EXPECT_EQ(FakeEngine().calls, (Calls{"ChangeWindowMode 1", "ChangeWindowMode 0"}));
}

TEST_F(WindowProcTest, AltEnterThroughTheQueueWithAutoRepeat) {
  WinportTestKeyDown(window_, VK_MENU);
  WinportTestKeyDown(window_, VK_RETURN);
  WinportTestKeyDown(window_, VK_RETURN, true);
  WinportTestKeyDown(window_, VK_RETURN, true);
  WinportTestKeyUp(window_, VK_RETURN);
  WinportTestKeyUp(window_, VK_MENU);
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  Calls toggles;
  for (const std::string& call : FakeEngine().calls) {
    if (call.rfind("ChangeWindowMode", 0) == 0) toggles.push_back(call);
  }
  EXPECT_EQ(toggles, (Calls{"ChangeWindowMode 1"}));
}

TEST_F(WindowProcTest, CloseAndAltF4AskTheScript) {
  FakeEngine().exitResult = 1;
  EXPECT_EQ(Send(WM_CLOSE, 0, 0), 0);
  EXPECT_EQ(Send(WM_SYSKEYDOWN, VK_F4, 0x203E0001), 0);
  EXPECT_EQ(FakeEngine().calls, (Calls{"Exit", "Exit"}));
  EXPECT_TRUE(IsWindow(window_)) << "the script decides when the window goes";
}

TEST_F(WindowProcTest, ForwardsMouseAndKeys) {
  Send(WM_MOUSEMOVE, MK_SHIFT, MAKELPARAM(1023, 2));
  Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 20));
  Send(WM_LBUTTONUP, 0, MAKELPARAM(10, 20));
  Send(WM_RBUTTONDOWN, MK_RBUTTON | MK_CONTROL, MAKELPARAM(1, 2));
  Send(WM_MBUTTONUP, 0, MAKELPARAM(3, 4));
  Send(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(10, 20));  // default processing only
  Send(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), MAKELPARAM(5, 5));
  Send(WM_MOUSEWHEEL, MAKEWPARAM(0, 240), MAKELPARAM(5, 5));
  Send(WM_KEYDOWN, 'A', 0x001E0001);
  Send(WM_KEYDOWN, 'A', 0x001E0001 | kRepeatBit);  // auto-repeat is forwarded
  Send(WM_KEYUP, 'A', 0xC01E0001);
  Send(WM_USER, 0, 0);
  EXPECT_EQ(FakeEngine().calls, (Calls{"MouseMove 1023 2", "MouseDown 1 10 20", "MouseUp 0 10 20",
                                       "MouseDown 10 1 2", "MouseUp 0 3 4", "MouseWheel -120",
                                       "MouseWheel 240", "KeyDown 65", "KeyDown 65", "KeyUp 65",
                                       "NotifyFrameBuffer"}));
}

TEST_F(WindowProcTest, ADragOutOfTheWindowGivesSignedCoordinates) {
  // Windows packs each coordinate as a signed 16-bit value: left of or above
  // the client area they are negative, never 65531.
  Send(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(static_cast<WORD>(-5), 20));
  Send(WM_LBUTTONUP, 0, MAKELPARAM(static_cast<WORD>(-40), static_cast<WORD>(-3)));
  Send(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(810, static_cast<WORD>(-1)));
  EXPECT_EQ(FakeEngine().calls,
            (Calls{"MouseMove -5 20", "MouseUp 0 -40 -3", "MouseDown 2 810 -1"}));
}

TEST_F(WindowProcTest, DeactivationMinimisesOnlyGdiFullScreen) {
  struct Case {
    int windowMode;
    int bufferingMode;
    bool minimised;
  } cases[] = {{1, 1, true}, {1, 3, false}, {0, 1, false}};
  for (const Case& c : cases) {
    ShowWindow(window_, SW_RESTORE);
    FakeEngine().windowMode = c.windowMode;
    FakeEngine().bufferingMode = c.bufferingMode;
    Send(WM_ACTIVATE, WA_INACTIVE, 0);
    EXPECT_EQ(WinportTestGetWindowState(window_).minimized, c.minimised)
        << c.windowMode << "/" << c.bufferingMode;
    ShowWindow(window_, SW_RESTORE);
    Send(WM_ACTIVATEAPP, 0, 0);
    EXPECT_EQ(WinportTestGetWindowState(window_).minimized, c.minimised);
    ShowWindow(window_, SW_RESTORE);
    Send(WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_FALSE(WinportTestGetWindowState(window_).minimized);
  }
}

// ---------------------------------------------------------------------------
// Message loop

int FailingCalls = 0;
BOOL WINAPI FailingGetMessage(LPMSG, HWND, UINT, UINT) {
  ++FailingCalls;
  return -1;
}

TEST(MessageLoop, StopsWhenGetMessageFails) {
  FailingCalls = 0;
  EXPECT_EQ(RunMessageLoop(&FailingGetMessage), -1);
  EXPECT_EQ(FailingCalls, 1);
}

TEST(MessageLoop, ReturnsTheQuitCode) {
  WinportTestReset();
  PostQuitMessage(3);
  EXPECT_EQ(RunMessageLoop(), 3);
}

// A locale whose numbers are written the German way, and whose money is
// yen: what a system locale with its own numeric punctuation looks like.
class CommaNumbers : public std::numpunct<char> {
 protected:
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  std::string do_grouping() const override { return "\3"; }
};
class YenMoney : public std::moneypunct<char> {
 protected:
  string_type do_curr_symbol() const override { return "YEN"; }
};

std::string Formatted(double value) {
  std::ostringstream out;  // takes the global locale
  out << std::fixed << std::setprecision(1) << value;
  return out.str();
}

TEST(Locale, SettingItNeverFailsAndKeepsClassicNumbers) {
  const std::locale before;
  // No such locale on any system: nothing is thrown and nothing changes.
  EXPECT_FALSE(SetGameLocaleFrom({"xx_NO.SUCH-LOCALE", "no such locale either"}));
  EXPECT_EQ(std::locale(), before);
  SetGameLocale();  // whatever this system has

  // A locale with its own numeric punctuation keeps every other category,
  // but numbers are written as in the classic locale.
  const std::locale named(std::locale(std::locale::classic(), new CommaNumbers), new YenMoney);
  std::locale::global(named);
  ASSERT_EQ(Formatted(1234567.5), "1.234.567,5") << "the test locale itself";
  ApplyGameLocale(named);
  EXPECT_EQ(Formatted(1234567.5), "1234567.5");
  EXPECT_EQ(std::use_facet<std::moneypunct<char>>(std::locale()).curr_symbol(), "YEN");
  std::locale::global(std::locale::classic());
}

}  // namespace
