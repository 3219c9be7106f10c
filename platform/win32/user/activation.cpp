// Showing, hiding and minimising windows; the active window, focus and
// the foreground.
#include <optional>

#include "win32/internal.h"
#include "win32/user/user_internal.h"

namespace winport {
namespace {

// Keeps one process-wide record of which window is active and whether the application is, and
// turns changes to it into window messages. ShowWindow, SetForegroundWindow, SetActiveWindow and
// SetFocus lead to ActivateWindow, while hiding or minimising leads to DeactivateWindow. Both
// change the record under UserLock first and send messages after releasing it, so a handler that
// asks for the active window sees the new state. Foreground, active and focused window are one and
// the same value here.
struct Activation {
  HWND active = nullptr;
  bool appActive = false;
};

Activation& Active() {
  static auto* a = new Activation;
  return *a;
}

}  // namespace

HWND ActiveWindow() {
  std::lock_guard<std::recursive_mutex> lock(UserLock());
  return Active().active;
}

bool IsActiveWindow(HWND hwnd) { return hwnd && ActiveWindow() == hwnd; }

// Does nothing for an unknown window or the one already active, so repeated calls send no second
// set of messages.
void ActivateWindow(HWND hwnd) {
  HWND previous;
  bool wasAppActive;
  {
    std::lock_guard<std::recursive_mutex> lock(UserLock());
    auto& a = Active();
    auto w = FindWindowLocked(hwnd);
    if (!w || a.active == hwnd) return;
    previous = a.active;
    wasAppActive = a.appActive;
    a.active = hwnd;
    a.appActive = true;
  }
  // The old window hears of its loss before the new one hears of its gain, and each message
  // carries the other window's handle.
  if (previous) {
    NotifyWindow(previous, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(hwnd));
    NotifyWindow(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  }
  // Sent only when no window was active before; moving between two windows of the application
  // skips it.
  if (!wasAppActive) NotifyWindow(hwnd, WM_ACTIVATEAPP, TRUE, 0);
  NotifyWindow(hwnd, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(previous));
  NotifyWindow(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
}

void DeactivateWindow(HWND hwnd, bool minimized) {
  {
    std::lock_guard<std::recursive_mutex> lock(UserLock());
    auto& a = Active();
    // With nothing active the record holds null, so a null handle would match it; the second test
    // stops that.
    if (a.active != hwnd || !hwnd) return;
    ResetActivationLocked();
  }
  // The high word of wParam tells whether the window was minimised: MAKEWPARAM(WA_INACTIVE, 1) is
  // 0x10000.
  NotifyWindow(hwnd, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, minimized ? 1 : 0), 0);
  NotifyWindow(hwnd, WM_ACTIVATEAPP, FALSE, 0);
  NotifyWindow(hwnd, WM_KILLFOCUS, 0, 0);
}

// Clears the record without sending messages. The caller must hold UserLock.
void ForgetActiveWindowLocked(HWND hwnd) {
  if (Active().active == hwnd) ResetActivationLocked();
}

void ResetActivationLocked() {
  auto& a = Active();
  a.active = nullptr;
  a.appActive = false;
}

}  // namespace winport

using namespace winport;

BOOL WINAPI ShowWindow(HWND hwnd, int cmd) {
  bool wasVisible, wasMinimized, nowVisible, nowMinimized, activate = false;
  LPARAM sizeParam;
  {
    CheckedWindow w(hwnd);
    if (!w) return FALSE;
    wasVisible = (w->style & WS_VISIBLE) != 0;
    wasMinimized = (w->style & WS_MINIMIZE) != 0;
    nowVisible = wasVisible;
    nowMinimized = wasMinimized;
    switch (cmd) {
      case SW_HIDE:
        nowVisible = false;
        break;
      case SW_SHOWNORMAL:
      case SW_RESTORE:
      case SW_SHOWMAXIMIZED:
        nowVisible = true;
        nowMinimized = false;
        activate = true;
        break;
      case SW_SHOW:
      case SW_SHOWDEFAULT:
        nowVisible = true;
        // SW_SHOW leaves a minimised window minimised, and such a window is not activated.
        activate = !wasMinimized;
        break;
      case SW_SHOWNA:
      case SW_SHOWNOACTIVATE:
        nowVisible = true;
        break;
      case SW_MINIMIZE:
      case SW_SHOWMINIMIZED:
      case SW_SHOWMINNOACTIVE:
        // A minimised window still counts as visible, so minimising a hidden one sends
        // WM_SHOWWINDOW as well as WM_SIZE.
        nowVisible = true;
        nowMinimized = true;
        break;
      default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    w->style = (w->style & ~(WS_VISIBLE | WS_MINIMIZE)) | (nowVisible ? WS_VISIBLE : 0) |
               (nowMinimized ? WS_MINIMIZE : 0);
    sizeParam = ClientSizeParam(*w);
  }
  if (wasVisible != nowVisible || wasMinimized != nowMinimized) GetBackend().WindowChanged(hwnd);
  if (wasVisible != nowVisible) PublishWindows();
  if (!wasVisible && nowVisible) NotifyWindow(hwnd, WM_SHOWWINDOW, TRUE, 0);
  if (wasVisible && !nowVisible) {
    NotifyWindow(hwnd, WM_SHOWWINDOW, FALSE, 0);
    DeactivateWindow(hwnd, false);
  }
  if (!wasMinimized && nowMinimized) {
    NotifyWindow(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
    DeactivateWindow(hwnd, true);
  }
  // Restoring a minimised window or showing a hidden one both end here; a window that was already
  // open gets no size or move message.
  if (nowVisible && !nowMinimized && (wasMinimized || !wasVisible)) {
    NotifyWindow(hwnd, WM_SIZE, SIZE_RESTORED, sizeParam);
    // Where the client area is once the procedure has seen the new size.
    std::optional<LPARAM> posParam;
    {
      // Looked up again because a handler may have destroyed the window; posParam then stays empty
      // and WM_MOVE is skipped.
      std::lock_guard<std::recursive_mutex> lock(UserLock());
      if (auto w = FindWindowLocked(hwnd)) posParam = ClientPosParam(*w);
    }
    if (posParam) NotifyWindow(hwnd, WM_MOVE, 0, *posParam);
  }
  if (activate && nowVisible) ActivateWindow(hwnd);
  // The result is the earlier visibility, not success.
  return wasVisible ? TRUE : FALSE;
}

BOOL WINAPI SetForegroundWindow(HWND hwnd) {
  if (!LookupWindow(hwnd)) {
    // A window of another process: its owner is asked to bring it forward.
    if (IsForeignWindowHandle(hwnd)) return ForeignSetForegroundWindow(hwnd);
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // A hidden window is not activated, yet it is still raised and the call succeeds.
  if (IsWindowVisible(hwnd)) ActivateWindow(hwnd);
  GetBackend().WindowRaised(hwnd);
  return TRUE;
}

HWND WINAPI GetForegroundWindow(void) { return ActiveWindow(); }
HWND WINAPI GetActiveWindow(void) { return ActiveWindow(); }
HWND WINAPI SetActiveWindow(HWND hwnd) {
  // Must be read before ActivateWindow overwrites it.
  HWND previous = ActiveWindow();
  if (!IsWindow(hwnd)) return nullptr;
  ActivateWindow(hwnd);
  return previous;
}
HWND WINAPI SetFocus(HWND hwnd) { return SetActiveWindow(hwnd); }
HWND WINAPI GetFocus(void) { return ActiveWindow(); }
