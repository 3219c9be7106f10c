// Injected input produces the messages Windows sends, with Windows'
// packing of wParam and lParam, and GetKeyState follows the messages.
#include <gtest/gtest.h>
#include <testsupport/ClientWindow.h>
#include <winport_test.h>

#include <vector>

namespace {

// Feeds made-up mouse, key, wheel, close and focus input to a real window and checks the messages
// that come out of the queue. Each test starts from a reset platform, a virtual clock and a fresh
// window whose creation messages are already drained. A test injects, retrieves with Drain or One,
// then compares message, wParam and lParam. GetKeyState moves only as messages are retrieved, so a
// check of it must come after a drain. Held buttons and keys carry over from one step to the next
// within a test, so the order of table rows matters.
class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WinportTestReset();
    // Held keys repeat on the platform clock: the virtual one keeps them
    // from repeating however slowly the test runs.
    WinportTestSetVirtualClock(true, 1000);
    // A fatal failure in SetUp skips the test body, while TearDown still runs.
    ASSERT_NE(testsupport::RegisterWindowClass(u"input"), 0);
    hwnd = testsupport::CreateClientWindow(u"input", u"t", WS_VISIBLE | WS_CAPTION, 100, 50, 800, 600);
    ASSERT_NE(hwnd, nullptr);
    // Discards what creating the window queued; otherwise the first One() of a test would count
    // those messages too.
    Drain();
  }
  void TearDown() override { WinportTestReset(); }
  std::vector<MSG> Drain() { return testsupport::DrainMessages(); }
  // Expects exactly one waiting message. An empty queue is reported and gives a zeroed MSG, so the
  // caller's checks fail instead of indexing an empty vector.
  MSG One() {
    auto v = Drain();
    EXPECT_EQ(v.size(), 1u);
    return v.empty() ? MSG{} : v[0];
  }
  HWND hwnd = nullptr;
};

// The rows are one continuous sequence. A press counts its own button in the mask and a release no
// longer does: letting go of left while right is held gives MK_RBUTTON alone. For the X buttons
// the low word is that mask and the high word names the button that changed, so releasing the
// first with the second held gives MK_XBUTTON2 low and XBUTTON1 high.
TEST_F(InputTest, MouseButtonMasksReflectTheStateAfterTheEvent) {
  struct Step {
    int button;
    bool down;
    UINT message;
    WPARAM mask;
  } steps[] = {
      {VK_LBUTTON, true, WM_LBUTTONDOWN, MK_LBUTTON},
      {VK_RBUTTON, true, WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON},
      {VK_LBUTTON, false, WM_LBUTTONUP, MK_RBUTTON},
      {VK_MBUTTON, true, WM_MBUTTONDOWN, MK_RBUTTON | MK_MBUTTON},
      {VK_RBUTTON, false, WM_RBUTTONUP, MK_MBUTTON},
      {VK_MBUTTON, false, WM_MBUTTONUP, 0},
      {VK_XBUTTON1, true, WM_XBUTTONDOWN, MAKEWPARAM(MK_XBUTTON1, XBUTTON1)},
      {VK_XBUTTON2, true, WM_XBUTTONDOWN, MAKEWPARAM(MK_XBUTTON1 | MK_XBUTTON2, XBUTTON2)},
      {VK_XBUTTON1, false, WM_XBUTTONUP, MAKEWPARAM(MK_XBUTTON2, XBUTTON1)},
      {VK_XBUTTON2, false, WM_XBUTTONUP, MAKEWPARAM(0, XBUTTON2)},
  };
  for (auto& s : steps) {
    WinportTestMouseButton(hwnd, s.button, s.down, 10, 20);
    MSG m = One();
    EXPECT_EQ(m.message, s.message);
    EXPECT_EQ(m.wParam, s.mask) << "message " << std::hex << s.message;
    EXPECT_EQ(m.lParam, MAKELPARAM(10, 20));
    EXPECT_EQ(m.hwnd, hwnd);
  }
}

TEST_F(InputTest, ModifierKeysInMouseMasksAndKeyState) {
  WinportTestKeyDown(hwnd, VK_SHIFT);
  WinportTestKeyDown(hwnd, VK_CONTROL);
  WinportTestMouseMove(hwnd, 799, 599);
  // The two key presses come first in the queue, so the move is v[2].
  auto v = Drain();
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[2].message, static_cast<UINT>(WM_MOUSEMOVE));
  EXPECT_EQ(v[2].wParam, static_cast<WPARAM>(MK_SHIFT | MK_CONTROL));
  EXPECT_EQ(LOWORD(v[2].lParam), 799);
  EXPECT_EQ(HIWORD(v[2].lParam), 599);
  EXPECT_TRUE(GetKeyState(VK_SHIFT) & 0x8000);
  // The down bit 0x8000 is the sign bit of the returned SHORT, so "less than 0" asks the same as
  // the mask above.
  EXPECT_LT(GetKeyState(VK_CONTROL), 0);
  WinportTestKeyUp(hwnd, VK_SHIFT);
  Drain();
  EXPECT_FALSE(GetKeyState(VK_SHIFT) & 0x8000);
  // The cursor position follows, in screen coordinates.
  POINT p;
  GetCursorPos(&p);
  POINT c{799, 599};
  ClientToScreen(hwnd, &c);
  EXPECT_EQ(p.x, c.x);
  EXPECT_EQ(p.y, c.y);
}

// The asynchronous state changes at injection, the thread's own state at retrieval; the drain
// between the checks is what separates them.
TEST_F(InputTest, KeyStateChangesOnlyWhenTheMessageIsRetrieved) {
  WinportTestMouseButton(hwnd, VK_LBUTTON, true, 1, 1);
  EXPECT_FALSE(GetKeyState(VK_LBUTTON) & 0x8000);
  EXPECT_TRUE(GetAsyncKeyState(VK_LBUTTON) & 0x8000);
  Drain();
  EXPECT_TRUE(GetKeyState(VK_LBUTTON) & 0x8000);
}

TEST_F(InputTest, WheelCarriesSignedDeltaAndScreenCoordinates) {
  WinportTestMouseButton(hwnd, VK_LBUTTON, true, 5, 5);
  Drain();
  WinportTestMouseWheel(hwnd, -120, 30, 40);
  MSG m = One();
  EXPECT_EQ(m.message, static_cast<UINT>(WM_MOUSEWHEEL));
  // The high word reads as unsigned: -120 is stored as 0xFF88, and the cast to short brings the
  // sign back.
  EXPECT_EQ(static_cast<short>(HIWORD(m.wParam)), -120);
  EXPECT_EQ(LOWORD(m.wParam), MK_LBUTTON);
  // The wheel is injected at a client position, but its lParam holds screen coordinates, unlike
  // the other mouse messages here.
  POINT s{30, 40};
  ClientToScreen(hwnd, &s);
  EXPECT_EQ(GET_X_LPARAM(m.lParam), s.x);
  EXPECT_EQ(GET_Y_LPARAM(m.lParam), s.y);
  WinportTestMouseWheel(hwnd, 240, 0, 0);
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(One().wParam), 240);
}

// The rows share one key state. Alt goes down in the fourth row and stays held until after F4 is
// released, which turns Enter and F4 into system keys with bit 29 set. F10 is a system key without
// Alt, so its bit 29 stays clear.
TEST_F(InputTest, KeyMessagesAndLparamBits) {
  struct Step {
    int vk;
    bool down;
    bool repeat;
    UINT message;
    WPARAM wParam;
    bool context;   // bit 29
    bool previous;  // bit 30
    bool up;        // bit 31
  } steps[] = {
      {'A', true, false, WM_KEYDOWN, 'A', false, false, false},
      {'A', true, true, WM_KEYDOWN, 'A', false, true, false},  // auto-repeat
      {'A', false, false, WM_KEYUP, 'A', false, true, true},
      {VK_MENU, true, false, WM_SYSKEYDOWN, VK_MENU, true, false, false},
      {VK_RETURN, true, false, WM_SYSKEYDOWN, VK_RETURN, true, false, false},  // Alt+Enter
      {VK_RETURN, true, true, WM_SYSKEYDOWN, VK_RETURN, true, true, false},    // repeated
      {VK_RETURN, false, false, WM_SYSKEYUP, VK_RETURN, true, true, true},
      {VK_F4, true, false, WM_SYSKEYDOWN, VK_F4, true, false, false},  // Alt+F4
      {VK_F4, false, false, WM_SYSKEYUP, VK_F4, true, true, true},
      {VK_MENU, false, false, WM_KEYUP, VK_MENU, false, true, true},  // Alt released after a combination
      {VK_F10, true, false, WM_SYSKEYDOWN, VK_F10, false, false, false},
      {VK_F10, false, false, WM_SYSKEYUP, VK_F10, false, true, true},
      {VK_LSHIFT, true, false, WM_KEYDOWN, VK_SHIFT, false, false, false},  // sides fold into VK_SHIFT
      {VK_LSHIFT, false, false, WM_KEYUP, VK_SHIFT, false, true, true},
      {VK_MENU, true, false, WM_SYSKEYDOWN, VK_MENU, true, false, false},
      {VK_MENU, false, false, WM_SYSKEYUP, VK_MENU, true, true, true},  // Alt alone
  };
  for (auto& s : steps) {
    if (s.down) WinportTestKeyDown(hwnd, s.vk, s.repeat);
    else WinportTestKeyUp(hwnd, s.vk);
    MSG m = One();
    SCOPED_TRACE(testing::Message() << "vk " << s.vk << (s.down ? " down" : " up"));
    EXPECT_EQ(m.message, s.message);
    EXPECT_EQ(m.wParam, s.wParam);
    EXPECT_EQ(m.lParam & 0xFFFF, 1);
    // Masking with 1 after each shift keeps a single bit, whatever a signed shift brings in from
    // above.
    EXPECT_EQ(((m.lParam >> 29) & 1) != 0, s.context);
    EXPECT_EQ(((m.lParam >> 30) & 1) != 0, s.previous);
    EXPECT_EQ(((m.lParam >> 31) & 1) != 0, s.up);
  }
  WinportTestKeyDown(hwnd, VK_LEFT);
  MSG m = One();
  // Bits 16 to 23 hold the scan code. The left arrow shares 0x4B with the numeric keypad's 4, and
  // only the extended bit tells them apart.
  EXPECT_EQ((m.lParam >> 16) & 0xFF, 0x4B);
  EXPECT_EQ((m.lParam >> 24) & 1, 1);  // extended key
  WinportTestKeyDown(hwnd, 'Q');
  EXPECT_EQ((One().lParam >> 16) & 0xFF, 0x10);
}

// With Control held as well, Alt no longer makes a system key, yet bit 29 still reports that Alt
// is down.
TEST_F(InputTest, CtrlAltKeysAreNotSystemKeys) {
  WinportTestKeyDown(hwnd, VK_CONTROL);
  WinportTestKeyDown(hwnd, VK_MENU);
  WinportTestKeyDown(hwnd, 'X');
  auto v = Drain();
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[2].message, static_cast<UINT>(WM_KEYDOWN));
  EXPECT_TRUE((v[2].lParam >> 29) & 1);
}

// All four key events are queued before the first is retrieved, so Shift is already up by then.
// 'A' still gives a capital because translation uses the key state as of the retrieved message.
// Each WM_CHAR must also come out ahead of the input already waiting, such as the Shift release.
TEST_F(InputTest, TranslateMessagePostsCharacters) {
  WinportTestKeyDown(hwnd, VK_SHIFT);
  WinportTestKeyDown(hwnd, 'A');
  WinportTestKeyUp(hwnd, VK_SHIFT);
  WinportTestKeyDown(hwnd, 'B');
  std::vector<std::pair<UINT, WPARAM>> got;
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    got.push_back({m.message, m.wParam});
    TranslateMessage(&m);
  }
  std::vector<std::pair<UINT, WPARAM>> want = {{WM_KEYDOWN, VK_SHIFT}, {WM_KEYDOWN, 'A'}, {WM_CHAR, 'A'},
                                               {WM_KEYUP, VK_SHIFT},   {WM_KEYDOWN, 'B'}, {WM_CHAR, 'b'}};
  EXPECT_EQ(got, want);
}

TEST_F(InputTest, DoubleClicksOnlyForClassesThatAskForThem) {
  // The clock stands still, so both clicks share one time and one place, and only the class style
  // decides whether they pair.
  WinportTestSetVirtualClock(true, 100);
  for (int i = 0; i < 2; ++i) {
    WinportTestMouseButton(hwnd, VK_LBUTTON, true, 3, 3);
    WinportTestMouseButton(hwnd, VK_LBUTTON, false, 3, 3);
  }
  auto v = Drain();
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v[2].message, static_cast<UINT>(WM_LBUTTONDOWN));

  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"dbl";
  RegisterClassExW(&wc);
  HWND d = CreateWindowExW(0, u"dbl", u"", WS_VISIBLE | WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  Drain();
  for (int i = 0; i < 2; ++i) {
    WinportTestMouseButton(d, VK_LBUTTON, true, 3, 3);
    WinportTestMouseButton(d, VK_LBUTTON, false, 3, 3);
  }
  v = Drain();
  ASSERT_EQ(v.size(), 4u);
  // The double click replaces the second press rather than adding to it, so there are still four
  // messages.
  EXPECT_EQ(v[2].message, static_cast<UINT>(WM_LBUTTONDBLCLK));
}

TEST_F(InputTest, CloseBoxAndFocus) {
  WinportTestCloseWindow(hwnd);
  MSG m = One();
  EXPECT_EQ(m.message, static_cast<UINT>(WM_CLOSE));
  DispatchMessageW(&m);  // DefWindowProc destroys it
  EXPECT_FALSE(IsWindow(hwnd));
}

// Client coordinates are signed 16-bit values: a captured drag left of or
// above the window gives negative ones, and each half stays its own.
TEST_F(InputTest, MousePositionsLeftOfOrAboveTheWindowAreSigned) {
  // Each half is cut to 16 bits before packing: -5 becomes 0xFFFB and 20 becomes 0x0014, giving
  // 0x0014FFFB. The casts start from unsigned values, so a wider LPARAM has zeros above bit 31.
  const struct {
    int x, y;
    LPARAM packed;
  } cases[] = {{-5, 20, 0x0014FFFB}, {30, -7, static_cast<LPARAM>(0xFFF9001Eu)}, {-1, -1, static_cast<LPARAM>(0xFFFFFFFFu)},
               {799, 599, 0x0257031F}};
  WinportTestMouseButton(hwnd, VK_LBUTTON, true, 1, 1);
  Drain();
  for (auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    WinportTestMouseMove(hwnd, c.x, c.y);
    MSG m = One();
    EXPECT_EQ(m.message, static_cast<UINT>(WM_MOUSEMOVE));
    EXPECT_EQ(m.lParam, c.packed);
    EXPECT_EQ(GET_X_LPARAM(m.lParam), c.x);
    EXPECT_EQ(GET_Y_LPARAM(m.lParam), c.y);
    WinportTestMouseButton(hwnd, VK_LBUTTON, false, c.x, c.y);
    m = One();
    EXPECT_EQ(m.message, static_cast<UINT>(WM_LBUTTONUP));
    EXPECT_EQ(m.lParam, c.packed);
    // Presses again inside the window, so that the next case is a drag too.
    WinportTestMouseButton(hwnd, VK_LBUTTON, true, 1, 1);
    Drain();
  }
}

// Both Shift keys and both Control keys are held by themselves.
TEST_F(InputTest, LeftAndRightModifiersAreHeldPerKey) {
  // Right Shift has a scan code of its own, 0x36, and is not extended; right Control shares 0x1D
  // with the left one and differs by the extended bit.
  const struct {
    int left, right, vk;
    WPARAM mask;
    int rightScan;
    bool rightExtended;
  } cases[] = {{VK_LSHIFT, VK_RSHIFT, VK_SHIFT, MK_SHIFT, 0x36, false},
               {VK_LCONTROL, VK_RCONTROL, VK_CONTROL, MK_CONTROL, 0x1D, true}};
  for (auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "vk " << c.vk);
    WinportTestKeyDown(hwnd, c.left);
    WinportTestKeyDown(hwnd, c.right);
    auto v = Drain();
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[1].wParam, static_cast<WPARAM>(c.vk));
    EXPECT_FALSE((v[1].lParam >> 30) & 1) << "the other key's press is not a repeat";
    EXPECT_EQ((v[1].lParam >> 16) & 0xFF, c.rightScan);
    EXPECT_EQ(((v[1].lParam >> 24) & 1) != 0, c.rightExtended);
    WinportTestKeyUp(hwnd, c.left);
    // The move serves as a probe: its wParam shows which modifiers still count as held after the
    // release.
    WinportTestMouseMove(hwnd, 3, 4);
    v = Drain();
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[1].wParam, c.mask);
    // The shared code stays down while either side is held; the side codes below tell which one it
    // is.
    EXPECT_LT(GetKeyState(c.vk), 0);
    EXPECT_LT(GetAsyncKeyState(c.vk), 0);
    EXPECT_GE(GetKeyState(c.left), 0);
    EXPECT_LT(GetKeyState(c.right), 0);
    WinportTestKeyUp(hwnd, c.right);
    WinportTestMouseMove(hwnd, 3, 4);
    v = Drain();
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[1].wParam, 0u);
    EXPECT_GE(GetKeyState(c.vk), 0);
    EXPECT_GE(GetAsyncKeyState(c.vk), 0);
  }
}

// Alt held when the focus leaves (Alt+Tab) is released elsewhere: later
// keys are no system keys.
TEST_F(InputTest, LosingTheFocusForgetsHeldKeys) {
  WinportTestKeyDown(hwnd, VK_MENU);
  WinportTestKeyDown(hwnd, VK_SHIFT);
  Drain();
  // Makes sure Alt really was held, since the checks after the focus change would otherwise prove
  // nothing.
  ASSERT_LT(GetKeyState(VK_MENU), 0);
  // No key release is injected, so the focus change alone has to clear the state.
  WinportTestSetFocus(hwnd, false);
  WinportTestSetFocus(hwnd, true);
  Drain();
  EXPECT_GE(GetKeyState(VK_MENU), 0);
  EXPECT_GE(GetAsyncKeyState(VK_MENU), 0);
  EXPECT_GE(GetKeyState(VK_SHIFT), 0);
  // Were Alt still remembered, this press would arrive as WM_SYSKEYDOWN with bit 29 set.
  WinportTestKeyDown(hwnd, 'A');
  MSG m = One();
  EXPECT_EQ(m.message, static_cast<UINT>(WM_KEYDOWN));
  EXPECT_FALSE((m.lParam >> 29) & 1);
}

}  // namespace
