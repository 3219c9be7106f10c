// Physical input (from the backend or the test API) turned into the
// messages Windows sends, with Windows' packing of wParam and lParam.
#include <cstdlib>
#include <atomic>
#include <mutex>

#include "win32/internal.h"
#include "win32/user/key_repeat.h"
#include "win32/user/user_internal.h"
#include "winport/test_core.h"

namespace winport {

MSG MakeMsg(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

namespace {

std::mutex g_inputLock;
bool g_down[256] = {};
bool g_altAlone = false;  // Alt went down and no other key followed yet
KeyRepeat g_repeat;       // the held key's auto-repeat

struct LastClick {
  HWND hwnd = nullptr;
  int button = 0;
  DWORD time = 0;
  POINT pt{};
};
LastClick g_lastClick;

// Set-1 scan codes and the extended flag of the keys the game may see.
struct ScanCode {
  BYTE code;
  bool extended;
};
ScanCode ScanOf(int vk) {
  if (vk >= 'A' && vk <= 'Z') {
    static const BYTE letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                     0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    return {letters[vk - 'A'], false};
  }
  if (vk >= '1' && vk <= '9') return {static_cast<BYTE>(0x02 + (vk - '1')), false};
  if (vk == '0') return {0x0B, false};
  if (vk >= VK_F1 && vk <= VK_F10) return {static_cast<BYTE>(0x3B + (vk - VK_F1)), false};
  switch (vk) {
    case VK_F11: return {0x57, false};
    case VK_F12: return {0x58, false};
    case VK_ESCAPE: return {0x01, false};
    case VK_BACK: return {0x0E, false};
    case VK_TAB: return {0x0F, false};
    case VK_RETURN: return {0x1C, false};
    case VK_LCONTROL: return {0x1D, false};
    case VK_RCONTROL: return {0x1D, true};
    case VK_LSHIFT: return {0x2A, false};
    case VK_RSHIFT: return {0x36, false};
    case VK_LMENU: return {0x38, false};
    case VK_RMENU: return {0x38, true};
    case VK_SPACE: return {0x39, false};
    case VK_CAPITAL: return {0x3A, false};
    case VK_HOME: return {0x47, true};
    case VK_UP: return {0x48, true};
    case VK_PRIOR: return {0x49, true};
    case VK_LEFT: return {0x4B, true};
    case VK_RIGHT: return {0x4D, true};
    case VK_END: return {0x4F, true};
    case VK_DOWN: return {0x50, true};
    case VK_NEXT: return {0x51, true};
    case VK_INSERT: return {0x52, true};
    case VK_DELETE: return {0x53, true};
    case VK_NUMPAD7: return {0x47, false};
    case VK_NUMPAD8: return {0x48, false};
    case VK_NUMPAD9: return {0x49, false};
    case VK_SUBTRACT: return {0x4A, false};
    case VK_NUMPAD4: return {0x4B, false};
    case VK_NUMPAD5: return {0x4C, false};
    case VK_NUMPAD6: return {0x4D, false};
    case VK_ADD: return {0x4E, false};
    case VK_NUMPAD1: return {0x4F, false};
    case VK_NUMPAD2: return {0x50, false};
    case VK_NUMPAD3: return {0x51, false};
    case VK_NUMPAD0: return {0x52, false};
    case VK_DECIMAL: return {0x53, false};
    case VK_MULTIPLY: return {0x37, false};
    case VK_DIVIDE: return {0x35, true};
    case VK_NUMLOCK: return {0x45, false};
    case VK_OEM_1: return {0x27, false};
    case VK_OEM_PLUS: return {0x0D, false};
    case VK_OEM_COMMA: return {0x33, false};
    case VK_OEM_MINUS: return {0x0C, false};
    case VK_OEM_PERIOD: return {0x34, false};
    case VK_OEM_2: return {0x35, false};
    case VK_OEM_3: return {0x29, false};
    case VK_OEM_4: return {0x1A, false};
    case VK_OEM_5: return {0x2B, false};
    case VK_OEM_6: return {0x1B, false};
    case VK_OEM_7: return {0x28, false};
    case VK_OEM_102: return {0x56, false};
    case VK_SCROLL: return {0x46, false};
    case VK_SNAPSHOT: return {0x37, true};
    case VK_LWIN: return {0x5B, true};
    case VK_RWIN: return {0x5C, true};
    case VK_APPS: return {0x5D, true};
  }
  return {0, false};
}

WORD MouseMaskLocked() {
  WORD m = 0;
  if (g_down[VK_LBUTTON]) m |= MK_LBUTTON;
  if (g_down[VK_RBUTTON]) m |= MK_RBUTTON;
  if (g_down[VK_SHIFT]) m |= MK_SHIFT;
  if (g_down[VK_CONTROL]) m |= MK_CONTROL;
  if (g_down[VK_MBUTTON]) m |= MK_MBUTTON;
  if (g_down[VK_XBUTTON1]) m |= MK_XBUTTON1;
  if (g_down[VK_XBUTTON2]) m |= MK_XBUTTON2;
  return m;
}

// The target of injected input: the given window, else the active one,
// else the first visible top-level window.
HWND Target(HWND hwnd) {
  if (hwnd) return IsWindow(hwnd) ? hwnd : nullptr;
  HWND active = GetForegroundWindow();
  return active ? active : FirstTopLevelWindow();
}

void Post(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto w = LookupWindow(hwnd);
  if (!w) return;
  PostToThread(w->thread, MakeMsg(hwnd, msg, wParam, lParam));
}

POINT ToScreen(HWND hwnd, int x, int y) {
  POINT p{x, y};
  ClientToScreen(hwnd, &p);
  return p;
}

// The key a message names: both sides of Shift, Control and Alt are
// VK_SHIFT, VK_CONTROL and VK_MENU in key messages.
int MessageKey(int vk) {
  switch (vk) {
    case VK_LSHIFT:
    case VK_RSHIFT:
      return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL:
      return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU:
      return VK_MENU;
  }
  return vk;
}

// The physical key of a press: a side-less Shift, Control or Alt is the
// left one.
int PhysicalKey(int vk) {
  switch (vk) {
    case VK_SHIFT: return VK_LSHIFT;
    case VK_CONTROL: return VK_LCONTROL;
    case VK_MENU: return VK_LMENU;
  }
  return vk;
}

// A side-less modifier is down while either of its keys is.
void UpdateSidelessLocked(int vk) {
  switch (MessageKey(vk)) {
    case VK_SHIFT: g_down[VK_SHIFT] = g_down[VK_LSHIFT] || g_down[VK_RSHIFT]; break;
    case VK_CONTROL: g_down[VK_CONTROL] = g_down[VK_LCONTROL] || g_down[VK_RCONTROL]; break;
    case VK_MENU: g_down[VK_MENU] = g_down[VK_LMENU] || g_down[VK_RMENU]; break;
  }
}

// Windows packs client coordinates as signed 16-bit values: a point left of
// or above the client area (a drag that leaves the window) is negative.
LPARAM PackPoint(int x, int y) {
  auto clamp = [](int v) { return static_cast<WORD>(static_cast<SHORT>(v < -32768 ? -32768 : v > 32767 ? 32767 : v)); };
  return MAKELPARAM(clamp(x), clamp(y));
}

}  // namespace

void ForgetKeys() {
  std::lock_guard<std::mutex> lock(g_inputLock);
  for (int vk = 0; vk < 256; ++vk) {
    // Mouse buttons stay: a captured drag still ends with its button-up.
    if (vk == VK_LBUTTON || vk == VK_RBUTTON || vk == VK_MBUTTON || vk == VK_XBUTTON1 || vk == VK_XBUTTON2) continue;
    g_down[vk] = false;
  }
  g_altAlone = false;
  g_repeat.Stop();
}

void ResetInputState() {
  std::lock_guard<std::mutex> lock(g_inputLock);
  for (bool& b : g_down) b = false;
  g_altAlone = false;
  g_repeat.Stop();
  g_lastClick = LastClick{};
}

void InputMouseMove(HWND hwnd, int x, int y) {
  hwnd = Target(hwnd);
  if (!hwnd) return;
  SetCursorPositionInternal(ToScreen(hwnd, x, y));
  WORD mask;
  {
    std::lock_guard<std::mutex> lock(g_inputLock);
    mask = MouseMaskLocked();
  }
  Post(hwnd, WM_MOUSEMOVE, mask, PackPoint(x, y));
}

void InputMouseButton(HWND hwnd, int button, bool down, int x, int y) {
  hwnd = Target(hwnd);
  if (!hwnd) return;
  UINT msg;
  WPARAM extra = 0;
  switch (button) {
    case VK_LBUTTON: msg = down ? WM_LBUTTONDOWN : WM_LBUTTONUP; break;
    case VK_RBUTTON: msg = down ? WM_RBUTTONDOWN : WM_RBUTTONUP; break;
    case VK_MBUTTON: msg = down ? WM_MBUTTONDOWN : WM_MBUTTONUP; break;
    case VK_XBUTTON1: msg = down ? WM_XBUTTONDOWN : WM_XBUTTONUP; extra = XBUTTON1; break;
    case VK_XBUTTON2: msg = down ? WM_XBUTTONDOWN : WM_XBUTTONUP; extra = XBUTTON2; break;
    default: return;
  }
  POINT screen = ToScreen(hwnd, x, y);
  SetCursorPositionInternal(screen);
  WORD mask;
  bool dblclk = false;
  {
    std::lock_guard<std::mutex> lock(g_inputLock);
    g_down[button] = down;
    mask = MouseMaskLocked();
    if (down) {
      auto w = LookupWindow(hwnd);
      bool classWants = w && (w->cls->wc.style & CS_DBLCLKS);
      DWORD now = ClockNow();
      if (classWants && g_lastClick.hwnd == hwnd && g_lastClick.button == button &&
          now - g_lastClick.time <= 500 && std::abs(g_lastClick.pt.x - screen.x) <= 2 &&
          std::abs(g_lastClick.pt.y - screen.y) <= 2) {
        dblclk = true;
        g_lastClick = LastClick{};
      } else {
        g_lastClick = LastClick{hwnd, button, now, screen};
      }
    }
  }
  if (dblclk) msg += 2;  // WM_xBUTTONDOWN + 2 is its WM_xBUTTONDBLCLK
  Post(hwnd, msg, MAKEWPARAM(mask, extra), PackPoint(x, y));
}

void InputMouseWheel(HWND hwnd, int delta, int x, int y) {
  hwnd = Target(hwnd);
  if (!hwnd) return;
  POINT screen = ToScreen(hwnd, x, y);
  WORD mask;
  {
    std::lock_guard<std::mutex> lock(g_inputLock);
    mask = MouseMaskLocked();
  }
  Post(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(mask, static_cast<WORD>(static_cast<SHORT>(delta))),
       PackPoint(screen.x, screen.y));
}

namespace {

// The message of a physical key going down or up, with the keyboard state
// updated (under the keyboard's lock).
MSG KeyMessageLocked(HWND hwnd, int physical, bool down, bool autoRepeat, unsigned flags) {
  const int vk = MessageKey(physical);
  // The previous state is the physical key's own: pressing the second
  // Shift while the first is held is a new press, not a repeat.
  const bool wasDown = g_down[physical];
  g_down[physical] = down;
  UpdateSidelessLocked(physical);
  const bool alt = g_down[VK_MENU];
  const bool ctrl = g_down[VK_CONTROL];
  // Alt pressed while Control is held (AltGr is Control+Alt) is not Alt
  // alone: its release is a plain key-up, as any other combination.
  if (down && vk == VK_MENU && !wasDown) g_altAlone = !ctrl;
  else if (down && vk != VK_MENU) g_altAlone = false;
  ScanCode sc = ScanOf(physical);
  if (flags & kKeyExtended) sc.extended = true;
  bool sys;
  bool context;
  if (vk == VK_MENU && !down) {
    // Releasing Alt: a system key-up when Alt was pressed alone.
    sys = g_altAlone;
    context = g_altAlone;
    g_altAlone = false;
  } else {
    sys = ((alt && !ctrl) || vk == VK_F10) && !(flags & kKeyAltGrControl);
    context = alt;
  }
  const bool previous = down ? (autoRepeat || wasDown) : true;
  LPARAM lp = 1 | (static_cast<LPARAM>(sc.code) << 16) | (sc.extended ? (1L << 24) : 0) |
              (context ? (1L << 29) : 0) | (previous ? (1L << 30) : 0) | (down ? 0 : (1L << 31));
  lp &= 0xFFFFFFFF;
  const UINT msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  return MakeMsg(hwnd, msg, static_cast<WPARAM>(vk), lp);
}

}  // namespace

void InputKey(HWND hwnd, int vk, bool down, bool autoRepeat, unsigned flags) {
  hwnd = Target(hwnd);
  if (!hwnd || vk <= 0 || vk > 255) return;
  const int physical = PhysicalKey(vk);
  MSG m;
  {
    std::lock_guard<std::mutex> lock(g_inputLock);
    m = KeyMessageLocked(hwnd, physical, down, autoRepeat, flags);
    if (down) g_repeat.Pressed(hwnd, KeyRepeat::Key{physical, flags}, ClockNow());
    else g_repeat.Released(physical);
  }
  auto w = LookupWindow(hwnd);
  if (w) PostToThread(w->thread, m);
}

namespace {

// Whether the repeats are made by the thread that moves the virtual clock
// (a headless input script) rather than at message retrieval.
std::atomic<bool> g_repeatsFollowClock{false};

// Posts the repeat due now, if any, to the held key's window; gives that
// window (null when nothing was posted). `anyThread` false: only when the
// calling thread owns the window.
HWND PostDueRepeat(bool anyThread) {
  std::lock_guard<std::mutex> lock(g_inputLock);
  if (!g_repeat.Active()) return nullptr;
  const HWND hwnd = g_repeat.Window();
  auto w = LookupWindow(hwnd);
  if (!w) {
    g_repeat.Stop();
    return nullptr;
  }
  if (!anyThread && w->thread != GetCurrentThreadId()) return nullptr;
  KeyRepeat::Key keys[2];
  const int count = g_repeat.Due(ClockNow(), keys);
  // Posted under the keyboard's lock: a release made by another thread
  // meanwhile comes after the repeat, never before it.
  for (int i = 0; i < count; ++i) {
    PostToThread(w->thread, KeyMessageLocked(hwnd, keys[i].vk, true, true, keys[i].flags));
  }
  return count > 0 ? hwnd : nullptr;
}

}  // namespace

void InputRepeatHeldKey() {
  if (g_repeatsFollowClock.load()) return;
  PostDueRepeat(false);
}

void SetKeyRepeatsFollowClock(bool follow) { g_repeatsFollowClock.store(follow); }

HWND InputRepeatHeldKeyOnClock() {
  if (!g_repeatsFollowClock.load()) return nullptr;
  return PostDueRepeat(true);
}

void InputClose(HWND hwnd) {
  hwnd = Target(hwnd);
  if (hwnd) Post(hwnd, WM_CLOSE, 0, 0);
}

void InputFocus(HWND hwnd, bool focused) {
  hwnd = Target(hwnd);
  if (!hwnd) return;
  if (focused) {
    ActivateWindow(hwnd);
    return;
  }
  // Keys held when the focus leaves are released elsewhere: forget them, so
  // that a held Alt (Alt+Tab) never turns later keys into system keys.
  ForgetKeys();
  auto w = LookupWindow(hwnd);
  if (w && w->thread == GetCurrentThreadId()) ResetKeyStates();
  DeactivateWindow(hwnd, IsIconic(hwnd) != FALSE);
}

void InputMinimized(HWND hwnd, bool minimized) {
  if (!IsWindow(hwnd)) return;
  if (minimized == (IsIconic(hwnd) != FALSE)) return;
  ShowWindow(hwnd, minimized ? SW_SHOWMINNOACTIVE : SW_RESTORE);
}

void InputClientMoved(HWND hwnd, int x, int y, int width, int height) {
  auto w = LookupWindow(hwnd);
  if (!w) return;
  RECT outer;
  DWORD style, ex;
  bool menu;
  {
    std::lock_guard<std::recursive_mutex> lock(UserLock());
    style = w->frameStyle;
    ex = w->frameExStyle;
    menu = w->menu != nullptr;
  }
  RECT in = FrameInsets(style, ex, menu);
  outer = RECT{x - in.left, y - in.top, x + width + in.right, y + height + in.bottom};
  RECT current;
  GetWindowRect(hwnd, &current);
  if (EqualRect(&current, &outer)) return;
  SetWindowPos(hwnd, nullptr, outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace winport

using namespace winport;

SHORT WINAPI GetAsyncKeyState(int vk) {
  if (vk < 0 || vk > 255) return 0;
  std::lock_guard<std::mutex> lock(g_inputLock);
  return g_down[vk] ? static_cast<SHORT>(0x8000) : 0;
}

// ---- Test API: input ----
void WinportTestMouseMove(HWND hwnd, int x, int y) { InputMouseMove(hwnd, x, y); }
void WinportTestMouseButton(HWND hwnd, int button, bool down, int x, int y) {
  InputMouseButton(hwnd, button, down, x, y);
}
void WinportTestMouseWheel(HWND hwnd, int delta, int x, int y) { InputMouseWheel(hwnd, delta, x, y); }
void WinportTestKeyDown(HWND hwnd, int vk, bool autoRepeat) { InputKey(hwnd, vk, true, autoRepeat); }
void WinportTestKeyUp(HWND hwnd, int vk) { InputKey(hwnd, vk, false, false); }
void WinportTestCloseWindow(HWND hwnd) { InputClose(hwnd); }
void WinportTestSetFocus(HWND hwnd, bool focused) { InputFocus(hwnd, focused); }
