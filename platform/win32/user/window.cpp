// Top-level windows: the window table and its checked lookup, creation and
// destruction, state queries, titles and finding windows by class or title.
#include <algorithm>
#include <cstring>

#include "win32/internal.h"
#include "win32/user/user_internal.h"
#include "winport/test_core.h"

namespace winport {
namespace {

// Keeps this process's windows in one table under a recursive lock, and creates, finds, describes
// and destroys them. CreateWindowExW enters a window under the lock, lets the lock go, then tells
// the backend and runs the creation messages. DestroyWindow marks the entry, sends the closing
// messages and only then erases it. Lookups hand out shared pointers, so a record outlives its
// erasure for as long as someone holds it. The table is keyed by handle, while a separate order
// number records age.
struct WindowTable {
  std::map<uintptr_t, std::shared_ptr<Window>> windows;
  uintptr_t nextHandle = 0x20002;
  uint64_t nextOrder = 1;
};

// Allocated once and never freed, so the table stays usable while other statics are being
// destroyed at exit.
WindowTable& Table() {
  static auto* t = new WindowTable;
  return *t;
}

// Whether the window exists and has every bit of `bits` in its style.
bool HasStyle(HWND hwnd, DWORD bits) {
  std::lock_guard<std::recursive_mutex> lock(UserLock());
  auto w = FindWindowLocked(hwnd);
  return w && (w->style & bits) == bits;
}

// This process's window with the class and title (null matches any), the
// oldest first.
HWND FindOwnWindow(LPCWSTR className, LPCWSTR title) {
  std::lock_guard<std::recursive_mutex> lock(UserLock());
  std::shared_ptr<Window> best;
  for (auto& [k, w] : Table().windows) {
    if (w->destroying) continue;
    if (className && !ClassMatches(*w->cls, className)) continue;
    // The title must match exactly, case included.
    if (title && w->title != title) continue;
    if (!best || w->order < best->order) best = w;
  }
  return best ? best->handle : nullptr;
}

}  // namespace

// Recursive because holders call functions that lock again: WinportTestGetWindowState, for one,
// calls GetWindowSnapshot with the lock held.
std::recursive_mutex& UserLock() {
  static auto* m = new std::recursive_mutex;
  return *m;
}

std::shared_ptr<Window> FindWindowLocked(HWND hwnd) {
  auto& t = Table();
  auto it = t.windows.find(reinterpret_cast<uintptr_t>(hwnd));
  if (it == t.windows.end()) return nullptr;
  return it->second;
}

// The lock is gone on return. The pointer keeps the record alive, but other threads may change its
// fields meanwhile.
std::shared_ptr<Window> LookupWindow(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> lock(UserLock());
  return FindWindowLocked(hwnd);
}

// Members are initialised in the order they are declared, lock_ before window_, so the lookup runs
// under the lock.
CheckedWindow::CheckedWindow(HWND hwnd) : lock_(UserLock()), window_(FindWindowLocked(hwnd)) {
  if (window_) return;
  lock_.unlock();
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
}

// Compares the class object itself, not its name. A window being destroyed still counts until it
// is erased from the table.
bool ClassInUseLocked(const WindowClass& cls) {
  for (auto& [k, w] : Table().windows)
    if (w->cls.get() == &cls) return true;
  return false;
}

// All values are copied within one hold of the lock, so they agree with each other. An unknown
// handle gives the snapshot as constructed.
WindowSnapshot GetWindowSnapshot(HWND hwnd) {
  WindowSnapshot snap;
  std::lock_guard<std::recursive_mutex> lock(UserLock());
  auto w = FindWindowLocked(hwnd);
  if (!w) return snap;
  snap.exists = true;
  snap.style = w->style;
  snap.exStyle = w->exStyle;
  snap.window = w->rect;
  snap.client = ClientRectScreen(*w);
  snap.visible = (w->style & WS_VISIBLE) != 0;
  snap.minimized = (w->style & WS_MINIMIZE) != 0;
  snap.topmost = (w->exStyle & WS_EX_TOPMOST) != 0;
  snap.title = w->title;
  snap.thread = w->thread;
  return snap;
}

// The oldest visible window that is not being destroyed. A minimised one qualifies if it is also
// visible.
HWND FirstTopLevelWindow() {
  std::lock_guard<std::recursive_mutex> lock(UserLock());
  std::shared_ptr<Window> best;
  for (auto& [k, w] : Table().windows)
    if ((w->style & WS_VISIBLE) && !w->destroying && (!best || w->order < best->order)) best = w;
  return best ? best->handle : nullptr;
}

// The active window is tried first and hides the others wherever its outer rectangle reaches.
// Elsewhere the lowest handle whose client area holds the point wins.
HWND WindowAtPoint(POINT p) {
  std::lock_guard<std::recursive_mutex> lock(UserLock());
  if (HWND active = ActiveWindow()) {
    auto w = FindWindowLocked(active);
    if (w && (w->style & WS_VISIBLE) && !(w->style & WS_MINIMIZE) && PtInRect(&w->rect, p)) {
      RECT c = ClientRectScreen(*w);
      if (PtInRect(&c, p)) return w->handle;
      // The point is on the active window's frame: no client area is hit, and windows beneath must
      // not get it.
      return nullptr;
    }
  }
  for (auto& [k, w] : Table().windows) {
    if (!(w->style & WS_VISIBLE) || (w->style & WS_MINIMIZE)) continue;
    RECT c = ClientRectScreen(*w);
    if (PtInRect(&c, p)) return w->handle;
  }
  return nullptr;
}

// Drops all windows without sending them WM_DESTROY. The handles are collected first because the
// backend may only be told after the lock is released. The handle and order counters keep running,
// so an old handle does not name a window made later.
void ResetUserState() {
  std::vector<HWND> gone;
  {
    std::lock_guard<std::recursive_mutex> lock(UserLock());
    auto& t = Table();
    for (auto& [k, w] : t.windows) gone.push_back(w->handle);
    t.windows.clear();
    ResetClassesLocked();
    ResetActivationLocked();
  }
  for (HWND h : gone) GetBackend().WindowDestroyed(h);
  PublishWindows();
}

std::vector<HWND> AllWindowsInOrder() {
  std::lock_guard<std::recursive_mutex> lock(UserLock());
  std::vector<std::shared_ptr<Window>> ws;
  for (auto& [k, w] : Table().windows) ws.push_back(w);
  std::sort(ws.begin(), ws.end(), [](auto& a, auto& b) { return a->order < b->order; });
  std::vector<HWND> out;
  for (auto& w : ws) out.push_back(w->handle);
  return out;
}

}  // namespace winport

using namespace winport;

HWND WINAPI CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                            int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  if (ShouldFail("CreateWindowExW")) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // A display was asked for and cannot be opened: say so and refuse, so the
  // program reports its failure and ends instead of running unseen. The
  // code is the one of a device that is not ready (our choice: Windows has
  // no desktop-less case to copy).
  const std::string unavailable = GetBackend().WindowsUnavailable();
  if (!unavailable.empty()) {
    TellPlayer(unavailable);
    SetLastError(ERROR_NOT_READY);
    return nullptr;
  }
  // Done before the window enters the table, since from then on other threads can find it and send
  // to it.
  EnsureThreadQueue();
  auto w = std::make_shared<Window>();
  {
    std::lock_guard<std::recursive_mutex> lock(UserLock());
    auto cls = FindClassLocked(className);
    if (!cls) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    // The parent must be a window of this process. It is checked and passed on in the
    // CREATESTRUCTW, but not stored in the record.
    if (parent && !FindWindowLocked(parent)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    auto& t = Table();
    w->handle = reinterpret_cast<HWND>(t.nextHandle);
    // Handles run 0x20002, 0x20004 and so on.
    t.nextHandle += 2;
    w->order = t.nextOrder++;
    w->cls = cls;
    w->proc = cls->wc.lpfnWndProc;
    w->title = windowName ? windowName : u"";
    // Shown below: visibility starts clear and WS_VISIBLE is applied by the show.
    w->style = style & ~(WS_VISIBLE | WS_MINIMIZE);
    w->exStyle = exStyle & ~WS_EX_TOPMOST;
    if (exStyle & WS_EX_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
    w->frameStyle = w->style;
    w->frameExStyle = w->exStyle;
    w->thread = GetCurrentThreadId();
    w->instance = instance;
    w->menu = menu;
    // Zeroed, so extra bytes that were never written read as 0 through GetWindowLongW.
    w->extra.assign(static_cast<size_t>(cls->wc.cbWndExtra), 0);
    // A default x also replaces y: CW_USEDEFAULT with y 500 gives (32, 32). A default width
    // likewise replaces the height.
    if (x == CW_USEDEFAULT) x = 32, y = 32;
    if (width == CW_USEDEFAULT) width = 640, height = 480;
    if (width < 0) width = 0;
    if (height < 0) height = 0;
    w->rect = RECT{x, y, x + width, y + height};
    t.windows[reinterpret_cast<uintptr_t>(w->handle)] = w;
  }
  HWND h = w->handle;
  GetBackend().WindowCreated(h);
  CREATESTRUCTW cs{};
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = menu;
  cs.hwndParent = parent;
  // Size and position are the adjusted values, but style and dwExStyle are the caller's own, so a
  // handler may see WS_VISIBLE here before the window has it.
  cs.cx = width;
  cs.cy = height;
  cs.x = x;
  cs.y = y;
  cs.style = static_cast<LONG>(style);
  cs.lpszName = windowName;
  cs.lpszClass = className;
  cs.dwExStyle = exStyle;
  // Either message can refuse the window: WM_NCCREATE by returning 0, in which case WM_CREATE is
  // not sent, or WM_CREATE by returning -1. The error is set after DestroyWindow so that nothing
  // done there replaces it.
  if (!CallProc(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) ||
      CallProc(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(h);
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!IsWindow(h)) {  // destroyed by its own WM_CREATE handler
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // Minimised wins when both styles are given.
  if (style & WS_MINIMIZE) ShowWindow(h, SW_SHOWMINIMIZED);
  else if (style & WS_VISIBLE) ShowWindow(h, SW_SHOW);
  return h;
}

// Works only on the thread that created the window. The lock covers just the checks and the
// marking, because the window's handlers and the backend run afterwards.
BOOL WINAPI DestroyWindow(HWND hwnd) {
  {
    CheckedWindow w(hwnd);
    if (!w) return FALSE;
    // Stops a WM_DESTROY handler that calls DestroyWindow again from starting a second round of
    // messages.
    if (w->destroying) {  // already on its way out
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    if (w->thread != GetCurrentThreadId()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    w->destroying = true;
    ForgetActiveWindowLocked(hwnd);
  }
  PublishWindows();  // a destroyed window is no longer found by other processes
  GetBackend().WindowDestroyed(hwnd);
  // The entry must still be in the table here: CallProc finds the procedure by handle and would
  // return 0 without delivering either message.
  CallProc(hwnd, WM_DESTROY, 0, 0);
  CallProc(hwnd, WM_NCDESTROY, 0, 0);
  {
    std::lock_guard<std::recursive_mutex> lock(UserLock());
    Table().windows.erase(reinterpret_cast<uintptr_t>(hwnd));
  }
  return TRUE;
}

// A window being destroyed still counts as one until its entry is erased, so its WM_NCDESTROY
// handler sees TRUE.
BOOL WINAPI IsWindow(HWND hwnd) {
  if (LookupWindow(hwnd)) return TRUE;
  return IsForeignWindowHandle(hwnd) ? ForeignIsWindow(hwnd) : FALSE;
}

BOOL WINAPI IsWindowVisible(HWND hwnd) { return HasStyle(hwnd, WS_VISIBLE) ? TRUE : FALSE; }
BOOL WINAPI IsIconic(HWND hwnd) { return HasStyle(hwnd, WS_MINIMIZE) ? TRUE : FALSE; }
BOOL WINAPI IsZoomed(HWND) { return FALSE; }

DWORD WINAPI GetWindowThreadProcessId(HWND hwnd, LPDWORD pid) {
  auto w = LookupWindow(hwnd);
  if (!w && IsForeignWindowHandle(hwnd)) return ForeignWindowThreadProcessId(hwnd, pid);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // The process id is optional; the thread id is returned either way.
  if (pid) *pid = GetCurrentProcessId();
  return w->thread;
}

BOOL WINAPI SetWindowTextW(HWND hwnd, LPCWSTR text) {
  {
    CheckedWindow w(hwnd);
    if (!w) return FALSE;
    // A null text clears the title. The block ends here to release the lock before the backend is
    // called.
    w->title = text ? text : u"";
  }
  GetBackend().WindowChanged(hwnd);
  PublishWindows();
  return TRUE;
}

int WINAPI GetWindowTextW(HWND hwnd, LPWSTR buffer, int max) {
  // With no room even for the terminator, the buffer is left untouched.
  if (!buffer || max <= 0) return 0;
  CheckedWindow w(hwnd);
  if (!w) {
    buffer[0] = 0;
    return 0;
  }
  // One place is kept for the terminator, which the result does not count: the title "Hello" with
  // max 4 gives "Hel" and returns 3.
  int n = std::min<int>(static_cast<int>(w->title.size()), max - 1);
  std::memcpy(buffer, w->title.data(), n * sizeof(WCHAR));
  buffer[n] = 0;
  return n;
}

// This process's windows first, then those other processes on the same
// desktop publish.
HWND WINAPI FindWindowW(LPCWSTR className, LPCWSTR title) {
  if (HWND own = FindOwnWindow(className, title)) return own;
  return FindForeignWindow(className, title);
}

// ---- Test API: window queries ----
WinportTestWindowState WinportTestGetWindowState(HWND hwnd) {
  WinportTestWindowState st{};
  // Held across the snapshot, the activation check and the class name, so that all of them
  // describe the same moment.
  std::lock_guard<std::recursive_mutex> lock(UserLock());
  auto w = FindWindowLocked(hwnd);
  if (!w) return st;
  const WindowSnapshot snap = GetWindowSnapshot(hwnd);
  st.exists = true;
  st.visible = snap.visible;
  st.minimized = snap.minimized;
  st.topmost = snap.topmost;
  st.active = IsActiveWindow(hwnd);
  st.style = snap.style;
  st.exStyle = snap.exStyle;
  st.windowRect = snap.window;
  st.clientRect = snap.client;
  st.title = snap.title;
  st.className = w->cls->name;
  return st;
}

std::vector<HWND> WinportTestWindows() { return AllWindowsInOrder(); }
