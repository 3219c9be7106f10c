// Window classes and windows: the last error every call leaves behind. A
// sentinel goes in first; a failure must replace it with its own code, a
// success must leave it alone.
#include <gtest/gtest.h>
#include <winport_test.h>

#include <functional>
#include <thread>
#include <vector>

namespace {

constexpr DWORD kSentinel = 0xdeadbeef;
const WCHAR kClassName[] = u"windowκ";
constexpr int kExtraBytes = 8;

LRESULT CALLBACK RefusingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CREATE) return -1;
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

WNDCLASSEXW ClassNamed(LPCWSTR name, WNDPROC proc = DefWindowProcW) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = proc;
  wc.cbWndExtra = kExtraBytes;
  wc.lpszClassName = name;
  return wc;
}

HWND MakeWindow(LPCWSTR className, DWORD style = WS_VISIBLE | WS_CAPTION, HWND parent = nullptr) {
  return CreateWindowExW(0, className, u"title", style, 10, 20, 300, 200, parent, nullptr, nullptr, nullptr);
}

class WindowErrorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WinportTestReset();
    WNDCLASSEXW wc = ClassNamed(kClassName);
    atom = RegisterClassExW(&wc);
    ASSERT_NE(atom, 0);
    window = MakeWindow(kClassName);
    ASSERT_NE(window, nullptr);
  }
  void TearDown() override { WinportTestReset(); }
  // A handle that named a window of this process and names none now.
  HWND DestroyedWindow() {
    HWND h = MakeWindow(kClassName, WS_CAPTION);
    EXPECT_TRUE(DestroyWindow(h));
    return h;
  }

  ATOM atom = 0;
  HWND window = nullptr;
};

// Each case answers whether the call reported failure by its result.
struct FailureCase {
  const char* call;
  std::function<bool(HWND)> fails;
};

TEST_F(WindowErrorTest, EveryCallTakingAWindowRefusesAHandleOfNoWindow) {
  const std::vector<FailureCase> cases = {
      {"DestroyWindow", [](HWND h) { return !DestroyWindow(h); }},
      {"ShowWindow", [](HWND h) { return !ShowWindow(h, SW_SHOW); }},
      {"SetWindowPos", [](HWND h) { return !SetWindowPos(h, nullptr, 0, 0, 10, 10, SWP_NOZORDER); }},
      {"MoveWindow", [](HWND h) { return !MoveWindow(h, 0, 0, 10, 10, TRUE); }},
      {"GetClientRect",
       [](HWND h) {
         RECT r;
         return !GetClientRect(h, &r);
       }},
      {"GetWindowRect",
       [](HWND h) {
         RECT r;
         return !GetWindowRect(h, &r);
       }},
      {"ClientToScreen",
       [](HWND h) {
         POINT p{1, 2};
         return !ClientToScreen(h, &p) && p.x == 1 && p.y == 2;
       }},
      {"ScreenToClient",
       [](HWND h) {
         POINT p{1, 2};
         return !ScreenToClient(h, &p) && p.x == 1 && p.y == 2;
       }},
      {"SetWindowTextW", [](HWND h) { return !SetWindowTextW(h, u"new"); }},
      {"GetWindowTextW",
       [](HWND h) {
         WCHAR text[8] = {u'x'};
         return GetWindowTextW(h, text, 8) == 0 && text[0] == 0;
       }},
      {"GetWindowLongW", [](HWND h) { return GetWindowLongW(h, GWL_STYLE) == 0; }},
      {"SetWindowLongW", [](HWND h) { return SetWindowLongW(h, GWL_STYLE, WS_POPUP) == 0; }},
      {"GetWindowLongPtrW", [](HWND h) { return GetWindowLongPtrW(h, GWLP_USERDATA) == 0; }},
      {"SetWindowLongPtrW", [](HWND h) { return SetWindowLongPtrW(h, GWLP_USERDATA, 5) == 0; }},
      {"GetWindowThreadProcessId",
       [](HWND h) {
         DWORD pid = 0;
         return GetWindowThreadProcessId(h, &pid) == 0 && pid == 0;
       }},
      {"SetForegroundWindow", [](HWND h) { return !SetForegroundWindow(h); }},
      {"CreateWindowExW (parent)", [](HWND h) { return MakeWindow(kClassName, WS_CAPTION, h) == nullptr; }},
  };
  const HWND destroyed = DestroyedWindow();
  for (HWND bad : {destroyed, reinterpret_cast<HWND>(0x1235)}) {
    for (const auto& c : cases) {
      SetLastError(kSentinel);
      EXPECT_TRUE(c.fails(bad)) << c.call << " on " << bad;
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE)) << c.call << " on " << bad;
    }
  }
  // None of them touched the live window.
  auto st = WinportTestGetWindowState(window);
  EXPECT_TRUE(st.exists);
  EXPECT_EQ(st.title, u"title");
}

struct CodeCase {
  const char* call;
  std::function<bool()> fails;
  DWORD code;
};

TEST_F(WindowErrorTest, ClassCallsFailWithTheirOwnCodes) {
  const std::vector<CodeCase> cases = {
      {"RegisterClassExW(null)", [] { return RegisterClassExW(nullptr) == 0; }, ERROR_INVALID_PARAMETER},
      {"RegisterClassExW(cbSize)",
       [] {
         WNDCLASSEXW wc = ClassNamed(u"sized");
         wc.cbSize = sizeof wc - 1;
         return RegisterClassExW(&wc) == 0;
       },
       ERROR_INVALID_PARAMETER},
      {"RegisterClassExW(no name)",
       [] {
         WNDCLASSEXW wc = ClassNamed(nullptr);
         return RegisterClassExW(&wc) == 0;
       },
       ERROR_INVALID_PARAMETER},
      {"RegisterClassExW(empty name)",
       [] {
         WNDCLASSEXW wc = ClassNamed(u"");
         return RegisterClassExW(&wc) == 0;
       },
       ERROR_INVALID_PARAMETER},
      {"RegisterClassExW(atom as name)",
       [] {
         WNDCLASSEXW wc = ClassNamed(MAKEINTATOM(0xC123));
         return RegisterClassExW(&wc) == 0;
       },
       ERROR_INVALID_PARAMETER},
      {"RegisterClassExW(cbWndExtra 41)",
       [] {
         WNDCLASSEXW wc = ClassNamed(u"roomy");
         wc.cbWndExtra = 41;
         return RegisterClassExW(&wc) == 0;
       },
       ERROR_INVALID_PARAMETER},
      {"RegisterClassExW(cbWndExtra -1)",
       [] {
         WNDCLASSEXW wc = ClassNamed(u"negative");
         wc.cbWndExtra = -1;
         return RegisterClassExW(&wc) == 0;
       },
       ERROR_INVALID_PARAMETER},
      {"RegisterClassExW(cbClsExtra -1)",
       [] {
         WNDCLASSEXW wc = ClassNamed(u"negative");
         wc.cbClsExtra = -1;
         return RegisterClassExW(&wc) == 0;
       },
       ERROR_INVALID_PARAMETER},
      {"RegisterClassExW(taken, other case)",
       [] {
         WNDCLASSEXW wc = ClassNamed(u"WINDOWκ");
         return RegisterClassExW(&wc) == 0;
       },
       ERROR_CLASS_ALREADY_EXISTS},
      {"RegisterClassW(null)", [] { return RegisterClassW(nullptr) == 0; }, ERROR_INVALID_PARAMETER},
      {"RegisterClassW(taken)",
       [] {
         WNDCLASSW wc{};
         wc.lpfnWndProc = DefWindowProcW;
         wc.lpszClassName = kClassName;
         return RegisterClassW(&wc) == 0;
       },
       ERROR_CLASS_ALREADY_EXISTS},
      {"UnregisterClassW(missing)", [] { return !UnregisterClassW(u"missing", nullptr); },
       ERROR_CLASS_DOES_NOT_EXIST},
      {"UnregisterClassW(null)", [] { return !UnregisterClassW(nullptr, nullptr); }, ERROR_CLASS_DOES_NOT_EXIST},
      {"UnregisterClassW(unknown atom)", [] { return !UnregisterClassW(MAKEINTATOM(0xBEEF), nullptr); },
       ERROR_CLASS_DOES_NOT_EXIST},
      {"UnregisterClassW(has windows)", [] { return !UnregisterClassW(kClassName, nullptr); },
       ERROR_ACCESS_DENIED},
      {"CreateWindowExW(missing class)", [] { return MakeWindow(u"missing") == nullptr; },
       ERROR_CANNOT_FIND_WND_CLASS},
      {"CreateWindowExW(unknown atom)", [] { return MakeWindow(MAKEINTATOM(0xBEEF)) == nullptr; },
       ERROR_CANNOT_FIND_WND_CLASS},
      {"CreateWindowExW(null class)", [] { return MakeWindow(nullptr) == nullptr; }, ERROR_CANNOT_FIND_WND_CLASS},
  };
  for (const auto& c : cases) {
    SetLastError(kSentinel);
    EXPECT_TRUE(c.fails()) << c.call;
    EXPECT_EQ(GetLastError(), c.code) << c.call;
  }
  // The class that refused to go is still there.
  EXPECT_NE(MakeWindow(kClassName), nullptr);
}

TEST_F(WindowErrorTest, WindowCallsFailWithTheirOwnCodes) {
  WNDCLASSEXW refusing = ClassNamed(u"refusing", RefusingProc);
  ASSERT_NE(RegisterClassExW(&refusing), 0);
  HWND h = window;
  const std::vector<CodeCase> cases = {
      {"CreateWindowExW(WM_CREATE -1)", [] { return MakeWindow(u"refusing") == nullptr; }, ERROR_INVALID_PARAMETER},
      {"ShowWindow(unknown command)", [h] { return !ShowWindow(h, 99); }, ERROR_INVALID_PARAMETER},
      {"GetClientRect(null)", [h] { return !GetClientRect(h, nullptr); }, ERROR_INVALID_PARAMETER},
      {"GetWindowRect(null)", [h] { return !GetWindowRect(h, nullptr); }, ERROR_INVALID_PARAMETER},
      {"AdjustWindowRectEx(null)", [] { return !AdjustWindowRectEx(nullptr, WS_CAPTION, FALSE, 0); },
       ERROR_INVALID_PARAMETER},
      {"AdjustWindowRect(null)", [] { return !AdjustWindowRect(nullptr, WS_CAPTION, FALSE); },
       ERROR_INVALID_PARAMETER},
      // The extra bytes hold two LONGs or one LONG_PTR.
      {"GetWindowLongW(past the extra bytes)", [h] { return GetWindowLongW(h, kExtraBytes) == 0; },
       ERROR_INVALID_INDEX},
      {"GetWindowLongW(unknown negative)", [h] { return GetWindowLongW(h, -100) == 0; }, ERROR_INVALID_INDEX},
      {"GetWindowLongPtrW(straddling the end)", [h] { return GetWindowLongPtrW(h, 4) == 0; }, ERROR_INVALID_INDEX},
      {"SetWindowLongW(past the extra bytes)", [h] { return SetWindowLongW(h, kExtraBytes, 1) == 0; },
       ERROR_INVALID_INDEX},
      {"SetWindowLongPtrW(straddling the end)", [h] { return SetWindowLongPtrW(h, 1, 1) == 0; },
       ERROR_INVALID_INDEX},
      {"DestroyWindow(another thread's)",
       [h] {
         BOOL destroyed = TRUE;
         DWORD code = 0;
         std::thread other([&] {
           SetLastError(kSentinel);
           destroyed = DestroyWindow(h);
           code = GetLastError();
         });
         other.join();
         SetLastError(code);  // the last error is per thread: bring it here
         return !destroyed;
       },
       ERROR_ACCESS_DENIED},
  };
  for (const auto& c : cases) {
    SetLastError(kSentinel);
    EXPECT_TRUE(c.fails()) << c.call;
    EXPECT_EQ(GetLastError(), c.code) << c.call;
  }
  EXPECT_TRUE(IsWindow(h));
  EXPECT_EQ(FindWindowW(u"refusing", nullptr), nullptr);
}

struct SuccessCase {
  const char* call;
  std::function<bool(HWND)> succeeds;
};

TEST_F(WindowErrorTest, SuccessesLeaveTheLastErrorAlone) {
  const std::vector<SuccessCase> cases = {
      {"RegisterClassExW",
       [](HWND) {
         WNDCLASSEXW wc = ClassNamed(u"second");
         return RegisterClassExW(&wc) != 0;
       }},
      {"RegisterClassW",
       [](HWND) {
         WNDCLASSW wc{};
         wc.lpfnWndProc = DefWindowProcW;
         wc.lpszClassName = u"third";
         return RegisterClassW(&wc) != 0;
       }},
      {"UnregisterClassW(name)", [](HWND) { return UnregisterClassW(u"SECOND", nullptr) != FALSE; }},
      {"CreateWindowExW(visible)", [](HWND) { return MakeWindow(kClassName) != nullptr; }},
      {"CreateWindowExW(atom)",
       [this](HWND) { return MakeWindow(MAKEINTATOM(atom), WS_CAPTION) != nullptr; }},
      {"IsWindow", [](HWND h) { return IsWindow(h) != FALSE; }},
      {"IsWindowVisible", [](HWND h) { return IsWindowVisible(h) != FALSE; }},
      {"ShowWindow(hide)", [](HWND h) { return ShowWindow(h, SW_HIDE) != FALSE; }},
      {"ShowWindow(show)", [](HWND h) { return ShowWindow(h, SW_SHOW) == FALSE && IsWindowVisible(h); }},
      {"ShowWindow(minimise)", [](HWND h) { return ShowWindow(h, SW_MINIMIZE) != FALSE && IsIconic(h); }},
      {"ShowWindow(restore)", [](HWND h) { return ShowWindow(h, SW_RESTORE) != FALSE && !IsIconic(h); }},
      {"SetWindowPos", [](HWND h) { return SetWindowPos(h, HWND_TOPMOST, 5, 6, 400, 300, 0) != FALSE; }},
      {"MoveWindow", [](HWND h) { return MoveWindow(h, 7, 8, 320, 240, TRUE) != FALSE; }},
      {"GetClientRect",
       [](HWND h) {
         RECT r;
         return GetClientRect(h, &r) && r.right > 0;
       }},
      {"GetWindowRect",
       [](HWND h) {
         RECT r;
         return GetWindowRect(h, &r) && r.left == 7;
       }},
      {"AdjustWindowRectEx",
       [](HWND) {
         RECT r{0, 0, 10, 10};
         return AdjustWindowRectEx(&r, WS_CAPTION, FALSE, 0) && r.top < 0;
       }},
      {"ClientToScreen",
       [](HWND h) {
         POINT p{0, 0};
         return ClientToScreen(h, &p) && p.x > 7;
       }},
      {"ScreenToClient",
       [](HWND h) {
         POINT p{0, 0};
         return ScreenToClient(h, &p) && p.x < 0;
       }},
      {"SetWindowTextW", [](HWND h) { return SetWindowTextW(h, u"renamed") != FALSE; }},
      {"GetWindowTextW",
       [](HWND h) {
         WCHAR text[16];
         return GetWindowTextW(h, text, 16) == 7;
       }},
      {"GetWindowLongW(style)", [](HWND h) { return (GetWindowLongW(h, GWL_STYLE) & WS_CAPTION) == WS_CAPTION; }},
      {"GetWindowLongW(extra, zero)", [](HWND h) { return GetWindowLongW(h, 4) == 0; }},
      {"GetWindowLongPtrW(extra, zero)", [](HWND h) { return GetWindowLongPtrW(h, 0) == 0; }},
      // A previous value of 0 is told from a failure by an error code the
      // caller cleared first: success leaves it as it was.
      {"SetWindowLongPtrW(extra, was zero)", [](HWND h) { return SetWindowLongPtrW(h, 0, 9) == 0; }},
      {"SetWindowLongW(style)",
       [](HWND h) { return SetWindowLongW(h, GWL_STYLE, GetWindowLongW(h, GWL_STYLE)) != 0; }},
      {"GetWindowThreadProcessId",
       [](HWND h) {
         DWORD pid = 0;
         return GetWindowThreadProcessId(h, &pid) == GetCurrentThreadId() && pid == GetCurrentProcessId();
       }},
      {"SetForegroundWindow", [](HWND h) { return SetForegroundWindow(h) != FALSE; }},
      {"FindWindowW", [](HWND h) { return FindWindowW(kClassName, u"renamed") == h; }},
      {"FindWindowW(none)", [](HWND) { return FindWindowW(u"missing", nullptr) == nullptr; }},
      {"DestroyWindow", [](HWND h) { return DestroyWindow(h) != FALSE; }},
      {"UnregisterClassW(atom)", [this](HWND) {
         for (HWND other : WinportTestWindows()) DestroyWindow(other);
         return UnregisterClassW(MAKEINTATOM(atom), nullptr) != FALSE;
       }},
  };
  for (const auto& c : cases) {
    SetLastError(kSentinel);
    EXPECT_TRUE(c.succeeds(window)) << c.call;
    EXPECT_EQ(GetLastError(), kSentinel) << c.call;
  }
}

}  // namespace
