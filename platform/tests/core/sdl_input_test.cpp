// The SDL backend's keyboard and mouse: SDL events pushed into SDL's queue
// (SDL's dummy video driver, no display needed) are pumped by the window
// thread's message retrieval and come out as the messages Windows sends.
// This program runs with the SDL backend whatever the caller's environment
// says: the backend is chosen once per process, at its first use.
#include <SDL.h>
#include <gtest/gtest.h>
#include <testsupport/ClientWindow.h>
#include <winport_test.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Before main, so before the platform layer chooses its backend.
const bool g_sdlChosen = [] {
  setenv("WINPORT_BACKEND", "sdl", 1);
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  return true;
}();

bool IsKey(UINT m) { return m == WM_KEYDOWN || m == WM_KEYUP || m == WM_SYSKEYDOWN || m == WM_SYSKEYUP; }
int ScanCode(const MSG& m) { return static_cast<int>((m.lParam >> 16) & 0xFF); }
bool Extended(const MSG& m) { return (m.lParam >> 24) & 1; }
bool AltHeld(const MSG& m) { return (m.lParam >> 29) & 1; }
bool Previous(const MSG& m) { return (m.lParam >> 30) & 1; }

class SdlInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(g_sdlChosen);
    WinportTestReset();
    // Held keys repeat on the platform clock: the virtual one keeps them
    // from repeating however slowly the test runs.
    WinportTestSetVirtualClock(true, 1000);
    ASSERT_STREQ(WinportTestBackendName(), "sdl");
    ASSERT_NE(testsupport::RegisterWindowClass(u"sdlinput"), 0);
    hwnd = testsupport::CreateClientWindow(u"sdlinput", u"sdl input", WS_VISIBLE | WS_CAPTION, 100, 50, 640, 480);
    ASSERT_NE(hwnd, nullptr);
    Drain();
    // The SDL window made for it (the only one: the reset destroyed the others).
    for (Uint32 id = 1; id < 100000 && !windowId; ++id) {
      SDL_Window* w = SDL_GetWindowFromID(id);
      if (w && std::strcmp(SDL_GetWindowTitle(w), "sdl input") == 0) windowId = id;
    }
    ASSERT_NE(windowId, 0u);
  }
  void TearDown() override { WinportTestReset(); }

  std::vector<MSG> Drain() { return testsupport::DrainMessages(); }
  std::vector<MSG> Keys() {
    std::vector<MSG> out;
    for (const MSG& m : Drain())
      if (IsKey(m.message)) out.push_back(m);
    return out;
  }
  std::vector<MSG> Moves() {
    std::vector<MSG> out;
    for (const MSG& m : Drain())
      if (m.message == WM_MOUSEMOVE) out.push_back(m);
    return out;
  }

  // `sym` is what the layout prints on the key (SDL's keycode).
  void Key(SDL_Scancode sc, bool down, SDL_Keycode sym = 0, bool sdlRepeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = windowId;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = sdlRepeat ? 1 : 0;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = sym ? sym : SDL_GetKeyFromScancode(sc);
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  void Move(int x, int y, Uint32 buttons) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = windowId;
    e.motion.x = x;
    e.motion.y = y;
    e.motion.state = buttons;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  void Button(Uint8 button, bool down, int x, int y) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = windowId;
    e.button.button = button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  void Focus(bool gained) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = windowId;
    e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }

  HWND hwnd = nullptr;
  Uint32 windowId = 0;
};

TEST_F(SdlInputTest, ADragThatLeavesTheWindowGivesSignedCoordinates) {
  Button(SDL_BUTTON_LEFT, true, 10, 10);
  Drain();
  const struct {
    int x, y;
  } points[] = {{-5, 20}, {30, -7}, {-1, -1}, {700, 20}, {-640, 500}};
  for (auto& p : points) {
    Move(p.x, p.y, SDL_BUTTON_LMASK);
    auto v = Moves();
    SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(GET_X_LPARAM(v[0].lParam), p.x);
    EXPECT_EQ(GET_Y_LPARAM(v[0].lParam), p.y);
    EXPECT_EQ(v[0].wParam, static_cast<WPARAM>(MK_LBUTTON));
  }
  Button(SDL_BUTTON_LEFT, false, -5, 20);
  auto v = Drain();
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].message, static_cast<UINT>(WM_LBUTTONUP));
  EXPECT_EQ(GET_X_LPARAM(v[0].lParam), -5);
  EXPECT_EQ(GET_Y_LPARAM(v[0].lParam), 20);
}

// Both keys of Shift and of Control are tracked by themselves: releasing
// one while the other is held keeps the modifier down.
TEST_F(SdlInputTest, LeftAndRightModifiersAreTrackedPerKey) {
  const struct {
    SDL_Scancode left, right;
    int vk;
    WPARAM mask;
    int leftScan, rightScan;
    bool rightExtended;
  } cases[] = {
      {SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RSHIFT, VK_SHIFT, MK_SHIFT, 0x2A, 0x36, false},
      {SDL_SCANCODE_LCTRL, SDL_SCANCODE_RCTRL, VK_CONTROL, MK_CONTROL, 0x1D, 0x1D, true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "vk " << c.vk);
    for (bool leftFirst : {true, false}) {
      const SDL_Scancode first = leftFirst ? c.left : c.right, second = leftFirst ? c.right : c.left;
      Key(first, true);
      Key(second, true);
      auto v = Keys();
      ASSERT_EQ(v.size(), 2u);
      for (const MSG& m : v) {
        EXPECT_EQ(m.message, static_cast<UINT>(WM_KEYDOWN));
        EXPECT_EQ(m.wParam, static_cast<WPARAM>(c.vk));
        EXPECT_FALSE(Previous(m)) << "a press of the other key is not a repeat";
      }
      EXPECT_EQ(ScanCode(v[1]), leftFirst ? c.rightScan : c.leftScan);
      EXPECT_EQ(Extended(v[1]), leftFirst && c.rightExtended);

      Key(first, false);
      v = Keys();
      ASSERT_EQ(v.size(), 1u);
      EXPECT_EQ(v[0].message, static_cast<UINT>(WM_KEYUP));
      EXPECT_LT(GetKeyState(c.vk), 0) << "the other key is still held";
      EXPECT_LT(GetAsyncKeyState(c.vk), 0);
      EXPECT_LT(GetKeyState(leftFirst ? (c.vk == VK_SHIFT ? VK_RSHIFT : VK_RCONTROL)
                                      : (c.vk == VK_SHIFT ? VK_LSHIFT : VK_LCONTROL)),
                0);
      Move(5, 6, 0);
      auto moves = Moves();
      ASSERT_EQ(moves.size(), 1u);
      EXPECT_EQ(moves[0].wParam, c.mask);

      Key(second, false);
      Keys();
      EXPECT_GE(GetKeyState(c.vk), 0);
      EXPECT_GE(GetAsyncKeyState(c.vk), 0);
      Move(5, 6, 0);
      moves = Moves();
      ASSERT_EQ(moves.size(), 1u);
      EXPECT_EQ(moves[0].wParam, 0u);
    }
  }
}

// A held key repeats its key-down with the previous-state bit after the
// keyboard delay, at the keyboard rate, on the platform clock; SDL's own
// repeats (which X11 gives some keys and not others) are not passed on.
TEST_F(SdlInputTest, HeldKeysRepeatOnThePlatformClock) {
  WinportTestSetVirtualClock(true, 1000);
  const struct {
    SDL_Scancode sc;
    int vk;
    UINT down;
  } cases[] = {
      {SDL_SCANCODE_LCTRL, VK_CONTROL, WM_KEYDOWN},
      {SDL_SCANCODE_RSHIFT, VK_SHIFT, WM_KEYDOWN},
      {SDL_SCANCODE_A, 'A', WM_KEYDOWN},
      {SDL_SCANCODE_LALT, VK_MENU, WM_SYSKEYDOWN},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "vk " << c.vk);
    Key(c.sc, true);
    auto v = Keys();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_FALSE(Previous(v[0]));
    Key(c.sc, true, 0, /*sdlRepeat=*/true);
    WinportTestAdvanceTime(499);
    EXPECT_TRUE(Keys().empty()) << "no repeat before the delay, and SDL's own is dropped";
    for (int i = 0; i < 3; ++i) {
      WinportTestAdvanceTime(i == 0 ? 1 : 33);
      v = Keys();
      ASSERT_EQ(v.size(), 1u) << "repeat " << i;
      EXPECT_EQ(v[0].message, c.down);
      EXPECT_EQ(v[0].wParam, static_cast<WPARAM>(c.vk));
      EXPECT_TRUE(Previous(v[0]));
      EXPECT_EQ(v[0].lParam & 0xFFFF, 1);
      EXPECT_LT(GetKeyState(c.vk), 0);
    }
    WinportTestAdvanceTime(32);
    EXPECT_TRUE(Keys().empty()) << "not before the interval";
    Key(c.sc, false);
    EXPECT_EQ(Keys().size(), 1u);
    WinportTestAdvanceTime(2000);
    EXPECT_TRUE(Keys().empty()) << "a released key does not repeat";
  }
}

// As on Windows, only the last key pressed repeats: Control held and C
// pressed repeats C, and once C is released nothing repeats.
TEST_F(SdlInputTest, OnlyTheLastKeyPressedRepeats) {
  WinportTestSetVirtualClock(true, 1000);
  Key(SDL_SCANCODE_LCTRL, true);
  WinportTestAdvanceTime(600);
  Keys();
  Key(SDL_SCANCODE_C, true);
  EXPECT_EQ(Keys().size(), 1u);
  WinportTestAdvanceTime(500);
  auto v = Keys();
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].wParam, static_cast<WPARAM>('C'));
  Key(SDL_SCANCODE_C, false);
  Keys();
  WinportTestAdvanceTime(2000);
  EXPECT_TRUE(Keys().empty());
  EXPECT_LT(GetKeyState(VK_CONTROL), 0);
}

// Keys are taken by their place: a French or Russian layout still gives
// the game its letters and digits.
TEST_F(SdlInputTest, KeysAreMappedByTheirPlace) {
  const struct {
    SDL_Scancode sc;
    SDL_Keycode sym;  // what the layout prints
    int vk;
    int scan;
    bool extended;
    UINT down;
  } cases[] = {
      {SDL_SCANCODE_Q, SDLK_a, 'Q', 0x10, false, WM_KEYDOWN},            // French
      {SDL_SCANCODE_W, SDLK_z, 'W', 0x11, false, WM_KEYDOWN},            // French
      {SDL_SCANCODE_1, SDLK_AMPERSAND, '1', 0x02, false, WM_KEYDOWN},    // French
      {SDL_SCANCODE_0, 0xE0, '0', 0x0B, false, WM_KEYDOWN},              // French, a grave
      {SDL_SCANCODE_F, 0x0430, 'F', 0x21, false, WM_KEYDOWN},            // Russian, a
      {SDL_SCANCODE_Z, 0x044F, 'Z', 0x2C, false, WM_KEYDOWN},            // Russian, ya
      {SDL_SCANCODE_RETURN, SDLK_RETURN, VK_RETURN, 0x1C, false, WM_KEYDOWN},
      {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, VK_RETURN, 0x1C, true, WM_KEYDOWN},
      {SDL_SCANCODE_LEFT, SDLK_LEFT, VK_LEFT, 0x4B, true, WM_KEYDOWN},
      {SDL_SCANCODE_KP_4, SDLK_KP_4, VK_NUMPAD4, 0x4B, false, WM_KEYDOWN},
      {SDL_SCANCODE_RCTRL, SDLK_RCTRL, VK_CONTROL, 0x1D, true, WM_KEYDOWN},
      {SDL_SCANCODE_RALT, SDLK_RALT, VK_MENU, 0x38, true, WM_SYSKEYDOWN},  // right Alt of a layout without AltGr
      {SDL_SCANCODE_F10, SDLK_F10, VK_F10, 0x44, false, WM_SYSKEYDOWN},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "scancode " << c.sc);
    Key(c.sc, true, c.sym);
    Key(c.sc, false, c.sym);
    auto v = Keys();
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].message, c.down);
    for (const MSG& m : v) {
      EXPECT_EQ(m.wParam, static_cast<WPARAM>(c.vk));
      EXPECT_EQ(ScanCode(m), c.scan);
      EXPECT_EQ(Extended(m), c.extended);
    }
  }
}

// AltGr is Control+Alt as Windows delivers it: a left Control press, then
// a right Alt press, both WM_KEYDOWN (Control is down); the keys typed with
// it are plain key-downs with the Alt bit; the release is no system key.
TEST_F(SdlInputTest, AltGrIsLeftControlThenRightAlt) {
  WinportTestSetVirtualClock(true, 1000);
  Key(SDL_SCANCODE_RALT, true, SDLK_MODE);
  auto v = Keys();
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0].message, static_cast<UINT>(WM_KEYDOWN));
  EXPECT_EQ(v[0].wParam, static_cast<WPARAM>(VK_CONTROL));
  EXPECT_EQ(ScanCode(v[0]), 0x1D);
  EXPECT_FALSE(Extended(v[0]));
  EXPECT_EQ(v[1].message, static_cast<UINT>(WM_KEYDOWN));
  EXPECT_EQ(v[1].wParam, static_cast<WPARAM>(VK_MENU));
  EXPECT_EQ(ScanCode(v[1]), 0x38);
  EXPECT_TRUE(Extended(v[1]));
  EXPECT_TRUE(AltHeld(v[1]));
  EXPECT_LT(GetKeyState(VK_LCONTROL), 0);
  EXPECT_LT(GetKeyState(VK_RMENU), 0);
  EXPECT_GE(GetKeyState(VK_LMENU), 0);
  // Held, it repeats in pairs, with the Alt and previous-state bits.
  WinportTestAdvanceTime(500);
  v = Keys();
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0].message, static_cast<UINT>(WM_KEYDOWN));
  EXPECT_EQ(v[0].lParam, 0x601D0001);
  EXPECT_EQ(v[1].message, static_cast<UINT>(WM_KEYDOWN));
  EXPECT_EQ(v[1].lParam, 0x61380001);

  Key(SDL_SCANCODE_E, true, SDLK_e);
  Key(SDL_SCANCODE_E, false, SDLK_e);
  v = Keys();
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0].message, static_cast<UINT>(WM_KEYDOWN));
  EXPECT_EQ(v[0].wParam, static_cast<WPARAM>('E'));
  EXPECT_TRUE(AltHeld(v[0]));

  Key(SDL_SCANCODE_RALT, false, SDLK_MODE);
  v = Keys();
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0].message, static_cast<UINT>(WM_KEYUP));
  EXPECT_EQ(v[0].wParam, static_cast<WPARAM>(VK_CONTROL));
  EXPECT_EQ(v[1].message, static_cast<UINT>(WM_KEYUP));
  EXPECT_EQ(v[1].wParam, static_cast<WPARAM>(VK_MENU));
  EXPECT_GE(GetKeyState(VK_MENU), 0);
  EXPECT_GE(GetKeyState(VK_CONTROL), 0);
}

TEST_F(SdlInputTest, TextInputIsOffSoNoInputMethodTakesKeys) {
  EXPECT_FALSE(SDL_IsTextInputActive());
  Focus(true);
  Drain();
  EXPECT_FALSE(SDL_IsTextInputActive());
}

// Alt held when the focus leaves (Alt+Tab) is released elsewhere: it never
// turns later keys into system keys, and it stops repeating.
TEST_F(SdlInputTest, LosingTheFocusForgetsHeldKeys) {
  WinportTestSetVirtualClock(true, 1000);
  Key(SDL_SCANCODE_LALT, true);
  auto v = Keys();
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].message, static_cast<UINT>(WM_SYSKEYDOWN));
  Focus(false);
  Drain();
  WinportTestAdvanceTime(2000);
  EXPECT_TRUE(Keys().empty());
  Focus(true);
  Drain();
  EXPECT_GE(GetKeyState(VK_MENU), 0);
  EXPECT_GE(GetAsyncKeyState(VK_MENU), 0);
  Key(SDL_SCANCODE_A, true);
  v = Keys();
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].message, static_cast<UINT>(WM_KEYDOWN));
  EXPECT_FALSE(AltHeld(v[0]));
  EXPECT_FALSE(Previous(v[0]));
}

// The key and message functions leave the error code alone on success.
TEST_F(SdlInputTest, InputQueriesLeaveTheErrorCodeAlone) {
  Key(SDL_SCANCODE_LSHIFT, true);
  MSG m;
  const struct {
    const char* name;
    bool (*call)(MSG*);
  } calls[] = {
      {"PeekMessageW", [](MSG* m) { return PeekMessageW(m, nullptr, 0, 0, PM_REMOVE) == TRUE; }},
      {"GetKeyState", [](MSG*) { return GetKeyState(VK_SHIFT) < 0; }},
      {"GetAsyncKeyState", [](MSG*) { return GetAsyncKeyState(VK_LSHIFT) < 0; }},
      {"GetKeyState side", [](MSG*) { return GetKeyState(VK_LSHIFT) < 0; }},
  };
  for (auto& c : calls) {
    SetLastError(0xdeadbeef);
    EXPECT_TRUE(c.call(&m)) << c.name;
    EXPECT_EQ(GetLastError(), 0xdeadbeefu) << c.name;
  }
}

}  // namespace
