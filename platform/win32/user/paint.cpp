// Painting: the update rectangle of each window, BeginPaint and EndPaint.
#include "win32/internal.h"
#include "win32/user/user_internal.h"

namespace winport {
namespace {

// The client area in client coordinates (under the lock).
RECT ClientArea(const Window& w) {
  RECT c = ClientRectScreen(w);
  return RECT{0, 0, c.right - c.left, c.bottom - c.top};
}

}  // namespace
}  // namespace winport

using namespace winport;

BOOL WINAPI InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  // A null window asks every window to be repainted; nothing here keeps a
  // picture of the desktop that would need it.
  if (!hwnd) return TRUE;
  CheckedWindow w(hwnd);
  if (!w) return FALSE;
  const RECT client = ClientArea(*w);
  RECT added = rect ? *rect : client;
  if (!IntersectRect(&added, &added, &client)) return TRUE;
  UnionRect(&w->update, &w->update, &added);
  if (erase) w->eraseUpdate = true;
  return TRUE;
}

BOOL WINAPI ValidateRect(HWND hwnd, const RECT* rect) {
  if (!hwnd) return TRUE;
  CheckedWindow w(hwnd);
  if (!w) return FALSE;
  // One rectangle stands for the update region: a part validated out of
  // its middle leaves it whole (it is painted again, never lost).
  RECT left{};
  if (rect && !IsRectEmpty(rect)) {
    RECT covered{};
    UnionRect(&covered, rect, &w->update);
    if (!EqualRect(&covered, rect)) return TRUE;
  }
  w->update = left;
  w->eraseUpdate = false;
  return TRUE;
}

BOOL WINAPI GetUpdateRect(HWND hwnd, LPRECT rect, BOOL) {
  CheckedWindow w(hwnd);
  if (!w) return FALSE;
  if (rect) *rect = w->update;
  return !IsRectEmpty(&w->update);
}

HDC WINAPI BeginPaint(HWND hwnd, LPPAINTSTRUCT paint) {
  if (!paint) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  *paint = PAINTSTRUCT{};
  {
    CheckedWindow w(hwnd);
    if (!w) return nullptr;
    paint->rcPaint = w->update;
    paint->fErase = w->eraseUpdate ? TRUE : FALSE;
    w->update = RECT{};
    w->eraseUpdate = false;
  }
  paint->hdc = GetDC(hwnd);
  return paint->hdc;
}

BOOL WINAPI EndPaint(HWND hwnd, const PAINTSTRUCT* paint) {
  // Gives the context back: what was drawn on it is shown.
  if (paint && paint->hdc) ReleaseDC(hwnd, paint->hdc);
  return TRUE;
}
