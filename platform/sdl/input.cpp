// The SDL backend's keyboard and mouse: SDL's events turned into the input
// the window manager posts as Windows' messages.
#include "sdl/sdl_backend.h"
#include "win32/internal.h"

namespace winport {

// ---- Keyboard ----

void SdlKeyboard::Send(const Held& k, bool down, bool repeat) {
  if (!k.altGr) {
    InputKey(k.hwnd, k.key.vk, down, repeat, k.key.extended ? static_cast<unsigned>(kKeyExtended) : 0u);
    return;
  }
  // AltGr: left Control first, then right Alt; released in the same order
  // (and repeated in pairs).
  InputKey(k.hwnd, VK_LCONTROL, down, repeat, kKeyAltGrControl);
  InputKey(k.hwnd, VK_RMENU, down, repeat);
}

void SdlKeyboard::Key(HWND hwnd, const SDL_KeyboardEvent& ev) {
  if (ev.repeat) return;  // repeats are made on the platform clock (win32/user/key_repeat.h)
  const SDL_Scancode sc = ev.keysym.scancode;
  const bool down = ev.type == SDL_KEYDOWN;
  Held k;
  k.hwnd = hwnd;
  // A layout with AltGr gives its right Alt the mode-switch key.
  k.altGr = sc == SDL_SCANCODE_MODE || (sc == SDL_SCANCODE_RALT && ev.keysym.sym == SDLK_MODE);
  if (!k.altGr) {
    k.key = MapScancode(sc);
    if (!k.key.vk) return;
  }
  auto it = held_.find(sc);
  if (down) {
    // A second press without a release (a missed release, or the keys SDL
    // reports held when the focus comes back) is a repeat.
    const bool again = it != held_.end();
    if (again) k = it->second;
    Send(k, true, again);
    held_[sc] = k;
    return;
  }
  if (it != held_.end()) {
    k = it->second;
    held_.erase(it);
  }
  Send(k, false, false);
}

void SdlKeyboard::Forget() {
  held_.clear();
}

// ---- Events ----

void SdlBackend::Handle(const SDL_Event& ev) {
  switch (ev.type) {
    case SDL_WINDOWEVENT:
      HandleWindowEvent(ev.window);
      break;
    case SDL_MOUSEMOTION: {
      // While a button is held SDL keeps the mouse (auto-capture): a drag
      // that leaves the window goes on with coordinates outside the client
      // area, negative left of or above it, as Windows reports a captured
      // mouse.
      if (HWND h = FindHwnd(ev.motion.windowID)) InputMouseMove(h, ev.motion.x, ev.motion.y);
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      HWND h = FindHwnd(ev.button.windowID);
      int b = MapButton(ev.button.button);
      if (h && b) InputMouseButton(h, b, ev.type == SDL_MOUSEBUTTONDOWN, ev.button.x, ev.button.y);
      break;
    }
    case SDL_MOUSEWHEEL: {
      HWND h = FindHwnd(ev.wheel.windowID);
      if (!h) break;
      int notches = ev.wheel.y;
      if (ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
      if (notches == 0) break;
      InputMouseWheel(h, notches * WHEEL_DELTA, ev.wheel.mouseX, ev.wheel.mouseY);
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      if (HWND h = FindHwnd(ev.key.windowID)) keyboard_.Key(h, ev.key);
      break;
    }
    default:
      break;  // SDL_QUIT is not a window message: closing is WM_CLOSE's business
  }
}

}  // namespace winport
