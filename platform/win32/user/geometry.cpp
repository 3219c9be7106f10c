// Window geometry: the frame metrics, system metrics, window and client
// rectangles, mapping points, moving and sizing windows.
#include <algorithm>

#include "win32/internal.h"
#include "win32/user/user_internal.h"

namespace winport {
namespace {

// Non-client metrics, as winport/user.h describes them.
constexpr int kCaption = 23;
constexpr int kFixedFrame = 3;
constexpr int kSizingFrame = 8;
constexpr int kBorder = 1;
constexpr int kClientEdge = 2;
constexpr int kMenu = 19;

// A missing result pointer fails with ERROR_INVALID_PARAMETER.
bool MissingResult(const void* out) {
  if (out) return false;
  SetLastError(ERROR_INVALID_PARAMETER);
  return true;
}

// Moves a point between client and screen coordinates of the window.
BOOL MapClientPoint(HWND hwnd, LPPOINT p, bool toScreen) {
  // Fails without setting an error code here, unlike the functions that use MissingResult.
  if (!p) return FALSE;
  CheckedWindow w(hwnd);
  if (!w) return FALSE;
  RECT c = ClientRectScreen(*w);
  if (toScreen) {
    p->x += c.left;
    p->y += c.top;
  } else {
    p->x -= c.left;
    p->y -= c.top;
  }
  return TRUE;
}

}  // namespace

// Only the strongest frame style counts; caption, client edge and menu are added to it. A sizing
// frame with caption and menu gives 8 on the left, right and bottom, and 8 + 23 + 19 = 50 on top.
RECT FrameInsets(DWORD style, DWORD exStyle, bool menu) {
  int b = 0;
  if (style & WS_THICKFRAME) b = kSizingFrame;
  else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME)) b = kFixedFrame;
  else if (style & WS_BORDER) b = kBorder;
  RECT r{b, b, b, b};
  // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME, so both must be set; a plain border must
  // not count as a caption.
  if ((style & WS_CAPTION) == WS_CAPTION) r.top += kCaption;
  if (exStyle & WS_EX_CLIENTEDGE) {
    r.left += kClientEdge;
    r.top += kClientEdge;
    r.right += kClientEdge;
    r.bottom += kClientEdge;
  }
  if (menu) r.top += kMenu;
  return r;
}

RECT ClientRectScreen(const Window& w) {
  // Uses the stored frame styles, not the current ones: a style change moves the client area only
  // once SetWindowPos gets SWP_FRAMECHANGED.
  RECT in = FrameInsets(w.frameStyle, w.frameExStyle, w.menu != nullptr);
  RECT c{w.rect.left + in.left, w.rect.top + in.top, w.rect.right - in.right, w.rect.bottom - in.bottom};
  // A window smaller than its frame gets an empty client area, never a negative one: 10 wide with
  // 8 on each side gives width 0.
  if (c.right < c.left) c.right = c.left;
  if (c.bottom < c.top) c.bottom = c.top;
  return c;
}

// Width in the low word and height in the high word, 16 bits each, as WM_SIZE carries them.
LPARAM ClientSizeParam(const Window& w) {
  RECT c = ClientRectScreen(w);
  return MAKELPARAM(c.right - c.left, c.bottom - c.top);
}

// Each coordinate is cut to 16 bits, so -5 travels as 0xFFFB and the receiver must read the words
// as signed.
LPARAM ClientPosParam(const Window& w) {
  RECT c = ClientRectScreen(w);
  return MAKELPARAM(c.left, c.top);
}

}  // namespace winport

using namespace winport;

int WINAPI GetSystemMetrics(int index) {
  DisplayModeInfo mode = CurrentDisplayMode();
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXVIRTUALSCREEN:
    case SM_CXFULLSCREEN:
      return mode.width;
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN:
      return mode.height;
    case SM_CYFULLSCREEN:
      // The height left below a caption: 1057 on a screen 1080 high.
      return mode.height - kCaption;
    case SM_XVIRTUALSCREEN:
    case SM_YVIRTUALSCREEN:
      return 0;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
      return 17;
    case SM_CYCAPTION:
      return kCaption;
    case SM_CXBORDER:
    case SM_CYBORDER:
      return kBorder;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
      return kFixedFrame;
    case SM_CXFRAME:
    case SM_CYFRAME:
      return kSizingFrame;
    case SM_CYMENU:
      return kMenu;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
      return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
      return 16;
    case SM_MOUSEPRESENT:
    case SM_CMONITORS:
      return 1;
    case SM_CMOUSEBUTTONS:
      return 5;
    default:
      // An unknown index sets no error, so callers cannot tell it from a metric that is really 0.
      return 0;
  }
}

BOOL WINAPI GetClientRect(HWND hwnd, LPRECT r) {
  if (MissingResult(r)) return FALSE;
  CheckedWindow w(hwnd);
  if (!w) return FALSE;
  // A minimised window succeeds with an empty area, although its stored rectangle may still have a
  // size.
  if (w->style & WS_MINIMIZE) {
    *r = RECT{0, 0, 0, 0};
    return TRUE;
  }
  RECT c = ClientRectScreen(*w);
  *r = RECT{0, 0, c.right - c.left, c.bottom - c.top};
  return TRUE;
}

BOOL WINAPI GetWindowRect(HWND hwnd, LPRECT r) {
  if (MissingResult(r)) return FALSE;
  CheckedWindow w(hwnd);
  if (!w) return FALSE;
  *r = w->rect;
  return TRUE;
}

// The reverse of ClientRectScreen, without its clamping. A client area of 0, 0, 640, 480 with
// sizing frame and caption becomes -8, -31, 648, 488.
BOOL WINAPI AdjustWindowRectEx(LPRECT r, DWORD style, BOOL menu, DWORD exStyle) {
  if (MissingResult(r)) return FALSE;
  RECT in = FrameInsets(style, exStyle, menu != FALSE);
  r->left -= in.left;
  r->top -= in.top;
  r->right += in.right;
  r->bottom += in.bottom;
  return TRUE;
}
BOOL WINAPI AdjustWindowRect(LPRECT r, DWORD style, BOOL menu) { return AdjustWindowRectEx(r, style, menu, 0); }

BOOL WINAPI ClientToScreen(HWND hwnd, LPPOINT p) { return MapClientPoint(hwnd, p, true); }
BOOL WINAPI ScreenToClient(HWND hwnd, LPPOINT p) { return MapClientPoint(hwnd, p, false); }

// Changes the window inside the inner block and keeps what follows in locals. The backend and the
// messages come after the block, when the new state is complete.
BOOL WINAPI SetWindowPos(HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags) {
  if (ShouldFail("SetWindowPos")) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  RECT oldClient, newClient;
  bool show = false, hide = false, activate = false, raise = false;
  LPARAM sizeParam = 0, posParam = 0;
  {
    CheckedWindow w(hwnd);
    if (!w) return FALSE;
    oldClient = ClientRectScreen(*w);
    if (!(flags & SWP_NOZORDER)) {
      if (after == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
      else if (after == HWND_NOTOPMOST) w->exStyle &= ~WS_EX_TOPMOST;
      raise = after != HWND_BOTTOM && after != HWND_NOTOPMOST;
    }
    // Comes before newClient is computed, so a changed frame shows up below as a moved or resized
    // client area.
    if (flags & SWP_FRAMECHANGED) {
      w->frameStyle = w->style;
      w->frameExStyle = w->exStyle;
    }
    // Moves first with the size kept, then sizes from the new corner: 10, 10, 110, 60 sent to 50,
    // 20 at 200 by 100 ends as 50, 20, 250, 120.
    if (!(flags & SWP_NOMOVE)) OffsetRect(&w->rect, x - w->rect.left, y - w->rect.top);
    if (!(flags & SWP_NOSIZE)) {
      w->rect.right = w->rect.left + std::max(cx, 0);
      w->rect.bottom = w->rect.top + std::max(cy, 0);
    }
    newClient = ClientRectScreen(*w);
    // Both are decided from the old visibility, so at most one is true, and asking for the state
    // the window already has sends no WM_SHOWWINDOW.
    show = (flags & SWP_SHOWWINDOW) && !(w->style & WS_VISIBLE);
    hide = (flags & SWP_HIDEWINDOW) && (w->style & WS_VISIBLE);
    if (show) w->style |= WS_VISIBLE;
    if (hide) w->style &= ~WS_VISIBLE;
    // Read after the visible bit is updated: a window just shown can be activated, one just hidden
    // cannot.
    activate = !(flags & SWP_NOACTIVATE) && (w->style & WS_VISIBLE);
    sizeParam = ClientSizeParam(*w);
    posParam = ClientPosParam(*w);
  }
  GetBackend().WindowChanged(hwnd);
  if (show) NotifyWindow(hwnd, WM_SHOWWINDOW, TRUE, 0);
  if (hide) {
    NotifyWindow(hwnd, WM_SHOWWINDOW, FALSE, 0);
    DeactivateWindow(hwnd, false);
  }
  // Compares client corners, not window corners, so a new frame alone can cause WM_MOVE.
  if (oldClient.left != newClient.left || oldClient.top != newClient.top) NotifyWindow(hwnd, WM_MOVE, 0, posParam);
  if ((oldClient.right - oldClient.left) != (newClient.right - newClient.left) ||
      (oldClient.bottom - oldClient.top) != (newClient.bottom - newClient.top))
    NotifyWindow(hwnd, WM_SIZE, SIZE_RESTORED, sizeParam);
  // Published lists hold handles, classes and titles but no positions, so a mere move or resize
  // needs no new list.
  if (show || hide) PublishWindows();
  if (activate) ActivateWindow(hwnd);
  if (raise) GetBackend().WindowRaised(hwnd);
  return TRUE;
}

BOOL WINAPI MoveWindow(HWND hwnd, int x, int y, int w, int h, BOOL) {
  // SWP_NOZORDER makes the null handle meaningless; without it, null would raise the window. The
  // repaint argument is ignored.
  return SetWindowPos(hwnd, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
}
