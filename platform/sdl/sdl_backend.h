#pragma once
// The SDL2 backend's parts: the backend itself (sdl_backend.cpp), its
// windows and frames (window.cpp), its keyboard and mouse (input.cpp) and
// the map from SDL's physical keys to virtual keys (keymap.cpp).
//
// SDL's video functions run on one thread, the thread that started SDL (the
// first user of the window manager, normally the main thread): window
// changes, cursor changes and frames requested from other threads are
// queued and carried out by that thread's next event pump (inside
// GetMessageW / PeekMessageW), which a queued request wakes.
#include <SDL.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "backend/backend.h"

namespace winport {

// The virtual key of a physical key (SDL's scancodes name the key's place,
// whatever the layout prints on it): 0 for keys the game never sees.
// Shift, Control and Alt come out with their side (VK_LSHIFT ...);
// `extended` is set for a key that shares its virtual key with a
// non-extended one (the keypad's Enter).
struct MappedKey {
  int vk = 0;
  bool extended = false;
};
MappedKey MapScancode(SDL_Scancode scancode);
// VK_LBUTTON..VK_XBUTTON2 of an SDL button, 0 for others.
int MapButton(Uint8 button);

// The keyboard as Windows sees it: keys held by their place. SDL's own
// repeats are dropped (X11 and SDL do not repeat every key, Shift and
// Control among them, and the game sees a held Control only through its
// repeats): the window manager's keyboard repeats the last key pressed on
// the platform clock (win32/user/key_repeat.h), as for every source of
// keys. AltGr (the right Alt of a layout that has one) is delivered as
// Windows delivers it: a left Control press followed by a right Alt press
// (both WM_KEYDOWN, since Control is down), released in the same order.
class SdlKeyboard {
 public:
  void Key(HWND hwnd, const SDL_KeyboardEvent& ev);
  // The focus left: held keys are released elsewhere.
  void Forget();

 private:
  struct Held {
    HWND hwnd = nullptr;
    MappedKey key;
    bool altGr = false;
  };
  static void Send(const Held& k, bool down, bool repeat);

  std::map<SDL_Scancode, Held> held_;
};

struct SdlWindow {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int textureW = 0, textureH = 0;
  // The last state applied, to skip redundant calls.
  bool shown = false, minimized = false, bordered = true, fullscreen = false, topmost = false;
  int x = INT32_MIN, y = INT32_MIN, w = -1, h = -1;
  std::string title;
  bool hasFrame = false;
};

struct PendingFrame {
  std::vector<uint32_t> pixels;
  int width = 0, height = 0;
  bool dirty = false;
  // The rows changed since the last upload, [dirtyTop, dirtyBottom).
  int dirtyTop = 0, dirtyBottom = 0;
};

class SdlBackend final : public Backend {
 public:
  bool Start(std::string* error);

  const char* Name() const override { return "sdl"; }
  std::string DesktopName() override;
  DisplayModeInfo DesktopMode() override { return desktop_; }
  std::vector<DisplayModeInfo> Modes() override { return modes_; }
  void ApplyDisplayMode(const DisplayModeInfo* mode) override;

  void WindowCreated(HWND hwnd) override;
  void WindowDestroyed(HWND hwnd) override;
  void WindowChanged(HWND hwnd) override;
  void WindowRaised(HWND hwnd) override;

  bool IsEventThread() override { return GetCurrentThreadId() == videoThread_; }
  void PumpEvents() override;
  void WaitEvents(int ms) override;
  void Wake() override;

  void ForgetInput() override;
  void CursorVisible(bool visible) override;
  void CursorMoved(int x, int y) override;
  void CursorClipped(const RECT* clip) override;

  int MessageBox(HWND owner, const std::u16string& text, const std::u16string& caption, UINT type) override;
  void Present(HWND hwnd, const void* pixels, int width, int height, int pitch) override;
  void PresentRows(HWND hwnd, const void* pixels, int width, int height, int pitch, int top, int bottom) override;

 private:
  // Runs `f` on the video thread (now when the caller is that thread).
  void Run(std::function<void()> f);
  void RunQueued();

  // window.cpp
  HWND FindHwnd(Uint32 windowId);
  void Destroy(SdlWindow& w);
  void Apply(HWND hwnd);
  void ShowFrames();
  void ShowFrame(HWND hwnd, bool upload);
  void HandleWindowEvent(const SDL_WindowEvent& ev);

  // input.cpp
  void Handle(const SDL_Event& ev);

  DWORD videoThread_ = 0;
  Uint32 wakeEvent_ = 0;
  std::atomic<bool> wakePending_{false};
  DisplayModeInfo desktop_;
  DisplayModeInfo mode_;
  std::vector<DisplayModeInfo> modes_;
  std::mutex lock_;  // ops_, frames_, mode_
  std::deque<std::function<void()>> ops_;
  std::map<HWND, PendingFrame> frames_;
  std::map<HWND, std::unique_ptr<SdlWindow>> windows_;  // video thread only
  SdlKeyboard keyboard_;                                 // video thread only
};

}  // namespace winport
