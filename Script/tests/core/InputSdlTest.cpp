// The script module's input on the SDL backend: SDL events pushed into
// SDL's queue (its dummy video driver, no display needed) come out of the
// window thread's message retrieval as the mouse messages the game's window
// forwards, and the module latches them once a frame. This program runs with
// the SDL backend whatever the caller's environment says: the backend is
// chosen once per process, at its first use.
#include <SDL.h>
#include <gtest/gtest.h>
#include <testsupport/ClientWindow.h>
#include <winport_test.h>

#include <cstdlib>
#include <cstring>

#include <velmoria/Export.h>
#include <velmoria/Layer.h>

#include "FakeEngine.h"
#include "host/Host.h"
#include "core/Input.h"

MODULE_EXPORT int Initialize(int, Layer* root);
MODULE_EXPORT void Terminate();
MODULE_EXPORT int UpdateFrame();
MODULE_EXPORT void OnMouseDown(int buttons, int x, int y);
MODULE_EXPORT void OnMouseUp(int buttons, int x, int y);
MODULE_EXPORT void OnExit();

namespace {

// Before main, so before the platform layer chooses its backend.
const bool g_sdlChosen = [] {
  setenv("WINPORT_BACKEND", "sdl", 1);
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  return true;
}();

// The game window's forwarding of the mouse buttons, as the engine passes
// them on: the message's key mask and its client position.
LRESULT CALLBACK GameWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: OnMouseDown(static_cast<int>(wParam), x, y); return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP: OnMouseUp(static_cast<int>(wParam), x, y); return 0;
    default: return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

class InputSdlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(g_sdlChosen);
    fakeengine::Reset();  // the platform's reset too: windows made before it are gone
    WinportTestSetVirtualClock(true, 1000);
    ASSERT_STREQ(WinportTestBackendName(), "sdl");
    ASSERT_NE(testsupport::RegisterWindowClass(u"sdlgame", &GameWindowProc), 0);
    hwnd = testsupport::CreateClientWindow(u"sdlgame", u"sdl game", WS_VISIBLE | WS_CAPTION, 100, 50, 800, 600);
    ASSERT_NE(hwnd, nullptr);
    Pump();
    for (Uint32 id = 1; id < 100000 && !windowId; ++id) {
      SDL_Window* w = SDL_GetWindowFromID(id);
      if (w && std::strcmp(SDL_GetWindowTitle(w), "sdl game") == 0) windowId = id;
    }
    ASSERT_NE(windowId, 0u);
    fakeengine::PutPicture(u"system/asExit.png", 300, 200);
    fakeengine::PutPicture(u"system/asExit_p.png", 232, 38);
    ASSERT_EQ(Initialize(0, fakeengine::RootLayer()), 1);
    OnMouseUp(0, 0, 0);
    ClearInput();
    LatchInput();
  }
  void TearDown() override {
    Terminate();
    WinportTestReset();
  }

  // The window thread's message loop, until the queue is empty.
  static void Pump() {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  }
  // A button event in SDL's queue, with SDL's time stamp `ms`.
  void Button(Uint8 button, bool down, int x, int y, Uint32 ms) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.timestamp = ms;
    e.button.windowID = windowId;
    e.button.button = button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  // Frames in a row, of `frames`, whose latch sees the left button.
  static int LatchedLeftFrames(int frames) {
    int count = 0;
    for (int i = 0; i < frames; ++i) {
      LatchInput();
      count += Latched().left;
    }
    return count;
  }

  HWND hwnd = nullptr;
  Uint32 windowId = 0;
};

// Pressed and released in the same millisecond, between two frames: the
// game sees it in one frame.
TEST_F(InputSdlTest, ATapBetweenTwoFramesIsLatchedOnce) {
  Button(SDL_BUTTON_LEFT, true, 120, 80, 500);
  Button(SDL_BUTTON_LEFT, false, 120, 80, 500);
  Pump();
  LatchInput();
  EXPECT_EQ(Latched().left, 1);
  EXPECT_EQ(Latched().x, 120);
  EXPECT_EQ(Latched().y, 80);
  EXPECT_EQ(LatchedLeftFrames(3), 0) << "the tap acts once";
}

// A held button stays latched every frame until its release; a consumer's
// ClearInput ends it at once.
TEST_F(InputSdlTest, AHeldButtonStaysLatchedUntilReleasedOrConsumed) {
  Button(SDL_BUTTON_LEFT, true, 10, 10, 600);
  Pump();
  EXPECT_EQ(LatchedLeftFrames(4), 4);
  Button(SDL_BUTTON_LEFT, false, 10, 10, 700);
  Pump();
  EXPECT_EQ(LatchedLeftFrames(2), 0);

  Button(SDL_BUTTON_LEFT, true, 10, 10, 800);
  Button(SDL_BUTTON_LEFT, false, 10, 10, 800);
  Pump();
  LatchInput();
  ASSERT_EQ(Latched().left, 1);
  ClearInput();
  EXPECT_EQ(LatchedLeftFrames(2), 0) << "consumed";
}

// The quit confirmation's no button, tapped: the confirmation closes.
TEST_F(InputSdlTest, ATapOnTheConfirmationsNoButtonCloses) {
  OnExit();
  UpdateFrame();
  Button(SDL_BUTTON_LEFT, true, 480, 320, 900);
  Button(SDL_BUTTON_LEFT, false, 480, 320, 900);
  Pump();
  EXPECT_EQ(UpdateFrame(), 1);
  EXPECT_EQ(Host().quitOverlayVisible.load(), 0);
}

}  // namespace
