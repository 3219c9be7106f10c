// Window procedures: calling a window's own procedure, the default
// procedure, and painting (which draws nothing here: frames are presented).
#include "win32/user/user_internal.h"

namespace winport {
namespace {

// The window's procedure and thread, read under the lock; false when the
// handle names no window of this process.
bool ProcAndThread(HWND hwnd, WNDPROC* proc, DWORD* thread) {
  std::lock_guard<std::recursive_mutex> lock(UserLock());
  auto w = FindWindowLocked(hwnd);
  if (!w) return false;
  *proc = w->proc;
  *thread = w->thread;
  return true;
}

}  // namespace

LRESULT CallProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WNDPROC proc = nullptr;
  DWORD thread;
  if (!ProcAndThread(hwnd, &proc, &thread)) return 0;
  return proc ? proc(hwnd, msg, wParam, lParam) : DefWindowProcW(hwnd, msg, wParam, lParam);
}

LRESULT NotifyWindow(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WNDPROC proc;
  DWORD thread;
  if (!ProcAndThread(hwnd, &proc, &thread)) return 0;
  if (thread == GetCurrentThreadId()) return CallProc(hwnd, msg, wParam, lParam);
  SendAsync(thread, hwnd, msg, wParam, lParam);
  return 0;
}

}  // namespace winport

using namespace winport;

LRESULT WINAPI DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCCREATE:
      return TRUE;
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SYSKEYDOWN:
      if (wParam == VK_F4 && (lParam & (1 << 29))) SendMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
      return 0;
    case WM_SYSCOMMAND:
      switch (wParam & 0xFFF0) {
        case SC_CLOSE:
          SendMessageW(hwnd, WM_CLOSE, 0, 0);
          break;
        case SC_MINIMIZE:
          ShowWindow(hwnd, SW_MINIMIZE);
          break;
        case SC_RESTORE:
          ShowWindow(hwnd, SW_RESTORE);
          break;
      }
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_GETTEXTLENGTH: {
      auto w = LookupWindow(hwnd);
      return w ? static_cast<LRESULT>(w->title.size()) : 0;
    }
    default:
      return 0;
  }
}

LRESULT WINAPI CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

BOOL WINAPI UpdateWindow(HWND hwnd) { return IsWindow(hwnd); }
