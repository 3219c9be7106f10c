// Window classes and top-level windows: creation, styles, positions,
// visibility, activation, metrics and rectangles.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "win32/internal.h"
#include "win32/user/user_internal.h"
#include "winport/test_core.h"

namespace winport {
namespace {

constexpr int kCaption = 23;
constexpr int kFixedFrame = 3;
constexpr int kSizingFrame = 8;
constexpr int kBorder = 1;
constexpr int kClientEdge = 2;
constexpr int kMenu = 19;

struct UserState {
  std::map<uintptr_t, std::shared_ptr<Window>> windows;
  std::vector<std::shared_ptr<WindowClass>> classes;
  ATOM nextAtom = 0xC000;
  uintptr_t nextHandle = 0x20002;
  uint64_t nextOrder = 1;
  HWND active = nullptr;
  bool appActive = false;
};

UserState& State() {
  static auto* s = new UserState;
  return *s;
}

bool SameName(const std::u16string& a, LPCWSTR b) { return lstrcmpiW(a.c_str(), b) == 0; }

std::shared_ptr<WindowClass> FindClassLocked(LPCWSTR name) {
  auto& s = State();
  if (!name) return nullptr;
  if (IS_INTRESOURCE(name)) {
    ATOM atom = static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
    for (auto& c : s.classes)
      if (c->atom == atom) return c;
    return nullptr;
  }
  for (auto& c : s.classes)
    if (SameName(c->name, name)) return c;
  return nullptr;
}

void SetRectFromSize(RECT& r, int x, int y, int w, int h) {
  r.left = x;
  r.top = y;
  r.right = x + w;
  r.bottom = y + h;
}

LPARAM ClientSizeParam(const Window& w) {
  RECT c = ClientRectScreen(w);
  return MAKELPARAM(c.right - c.left, c.bottom - c.top);
}

LPARAM ClientPosParam(const Window& w) {
  RECT c = ClientRectScreen(w);
  return MAKELPARAM(c.left, c.top);
}

}  // namespace

std::recursive_mutex& UserLock() {
  static auto* m = new std::recursive_mutex;
  return *m;
}

RECT FrameInsets(DWORD style, DWORD exStyle, bool menu) {
  int b = 0;
  if (style & WS_THICKFRAME) b = kSizingFrame;
  else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME)) b = kFixedFrame;
  else if (style & WS_BORDER) b = kBorder;
  RECT r{b, b, b, b};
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
  RECT in = FrameInsets(w.frameStyle, w.frameExStyle, w.menu != nullptr);
  RECT c{w.rect.left + in.left, w.rect.top + in.top, w.rect.right - in.right, w.rect.bottom - in.bottom};
  if (c.right < c.left) c.right = c.left;
  if (c.bottom < c.top) c.bottom = c.top;
  return c;
}

std::shared_ptr<Window> FindWindowLocked(HWND hwnd) {
  auto& s = State();
  auto it = s.windows.find(reinterpret_cast<uintptr_t>(hwnd));
  if (it == s.windows.end()) return nullptr;
  return it->second;
}

std::shared_ptr<Window> LookupWindow(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> lock(UserLock());
  return FindWindowLocked(hwnd);
}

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

LRESULT CallProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WNDPROC proc = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(UserLock());
    auto w = FindWindowLocked(hwnd);
    if (!w) return 0;
    proc = w->proc;
  }
  return proc ? proc(hwnd, msg, wParam, lParam) : DefWindowProcW(hwnd, msg, wParam, lParam);
}

LRESULT NotifyWindow(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  DWORD thread;
  {
    std::lock_guard<std::recursive_mutex> lock(UserLock());
    auto w = FindWindowLocked(hwnd);
    if (!w) return 0;
    thread = w->thread;
  }
  if (thread == GetCurrentThreadId()) return CallProc(hwnd, msg, wParam, lParam);
  SendAsync(thread, hwnd, msg, wParam, lParam);
  return 0;
}

void ActivateWindow(HWND hwnd) {
  HWND previous;
  bool wasAppActive;
  {
    std::lock_guard<std::recursive_mutex> lock(UserLock());
    auto& s = State();
    auto w = FindWindowLocked(hwnd);
    if (!w || s.active == hwnd) return;
    previous = s.active;
    wasAppActive = s.appActive;
    s.active = hwnd;
    s.appActive = true;
  }
  if (previous) {
    NotifyWindow(previous, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(hwnd));
    NotifyWindow(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  }
  if (!wasAppActive) NotifyWindow(hwnd, WM_ACTIVATEAPP, TRUE, 0);
  NotifyWindow(hwnd, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(previous));
  NotifyWindow(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
}

void DeactivateWindow(HWND hwnd, bool minimized) {
  {
    std::lock_guard<std::recursive_mutex> lock(UserLock());
    auto& s = State();
    if (s.active != hwnd || !hwnd) return;
    s.active = nullptr;
    s.appActive = false;
  }
  NotifyWindow(hwnd, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, minimized ? 1 : 0), 0);
  NotifyWindow(hwnd, WM_ACTIVATEAPP, FALSE, 0);
  NotifyWindow(hwnd, WM_KILLFOCUS, 0, 0);
}

HWND FirstTopLevelWindow() {
  std::lock_guard<std::recursive_mutex> lock(UserLock());
  auto& s = State();
  std::shared_ptr<Window> best;
  for (auto& [k, w] : s.windows)
    if ((w->style & WS_VISIBLE) && !w->destroying && (!best || w->order < best->order)) best = w;
  return best ? best->handle : nullptr;
}

HWND WindowAtPoint(POINT p) {
  std::lock_guard<std::recursive_mutex> lock(UserLock());
  auto& s = State();
  if (s.active) {
    auto w = FindWindowLocked(s.active);
    if (w && (w->style & WS_VISIBLE) && !(w->style & WS_MINIMIZE) && PtInRect(&w->rect, p)) {
      RECT c = ClientRectScreen(*w);
      if (PtInRect(&c, p)) return w->handle;
      return nullptr;
    }
  }
  for (auto& [k, w] : s.windows) {
    if (!(w->style & WS_VISIBLE) || (w->style & WS_MINIMIZE)) continue;
    RECT c = ClientRectScreen(*w);
    if (PtInRect(&c, p)) return w->handle;
  }
  return nullptr;
}

void ResetUserState() {
  std::vector<HWND> gone;
  {
    std::lock_guard<std::recursive_mutex> lock(UserLock());
    auto& s = State();
    for (auto& [k, w] : s.windows) gone.push_back(w->handle);
    s.windows.clear();
    s.classes.clear();
    s.active = nullptr;
    s.appActive = false;
  }
  for (HWND h : gone) GetBackend().WindowDestroyed(h);
  PublishWindows();
}

std::vector<HWND> AllWindowsInOrder() {
  std::lock_guard<std::recursive_mutex> lock(UserLock());
  std::vector<std::shared_ptr<Window>> ws;
  for (auto& [k, w] : State().windows) ws.push_back(w);
  std::sort(ws.begin(), ws.end(), [](auto& a, auto& b) { return a->order < b->order; });
  std::vector<HWND> out;
  for (auto& w : ws) out.push_back(w->handle);
  return out;
}

bool IsActiveWindow(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> lock(UserLock());
  return State().active == hwnd && hwnd;
}

}  // namespace winport

using namespace winport;

// ---- Classes ----
ATOM WINAPI RegisterClassExW(const WNDCLASSEXW* wc) {
  if (!wc || wc->cbSize != sizeof(WNDCLASSEXW) || !wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName) ||
      !*wc->lpszClassName || wc->cbWndExtra < 0 || wc->cbWndExtra > 40 || wc->cbClsExtra < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (ShouldFail("RegisterClassExW")) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  std::lock_guard<std::recursive_mutex> lock(UserLock());
  if (FindClassLocked(wc->lpszClassName)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  auto& s = State();
  auto cls = std::make_shared<WindowClass>();
  cls->name = wc->lpszClassName;
  cls->atom = s.nextAtom++;
  if (s.nextAtom == 0) s.nextAtom = 0xC000;
  cls->wc = *wc;
  cls->wc.lpszClassName = nullptr;  // the copy in `name` is what counts
  cls->wc.lpszMenuName = nullptr;
  s.classes.push_back(cls);
  return cls->atom;
}

ATOM WINAPI RegisterClassW(const WNDCLASSW* wc) {
  if (!wc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  WNDCLASSEXW ex{};
  ex.cbSize = sizeof ex;
  ex.style = wc->style;
  ex.lpfnWndProc = wc->lpfnWndProc;
  ex.cbClsExtra = wc->cbClsExtra;
  ex.cbWndExtra = wc->cbWndExtra;
  ex.hInstance = wc->hInstance;
  ex.hIcon = wc->hIcon;
  ex.hCursor = wc->hCursor;
  ex.hbrBackground = wc->hbrBackground;
  ex.lpszMenuName = wc->lpszMenuName;
  ex.lpszClassName = wc->lpszClassName;
  return RegisterClassExW(&ex);
}

BOOL WINAPI UnregisterClassW(LPCWSTR name, HINSTANCE) {
  std::lock_guard<std::recursive_mutex> lock(UserLock());
  auto cls = FindClassLocked(name);
  if (!cls) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  for (auto& [k, w] : State().windows)
    if (w->cls == cls) {
      SetLastError(ERROR_ACCESS_DENIED);  // the class still has windows
      return FALSE;
    }
  auto& v = State().classes;
  v.erase(std::remove(v.begin(), v.end(), cls), v.end());
  return TRUE;
}

// ---- Windows ----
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
    OutputDebugStringA(unavailable.c_str());
    SetLastError(ERROR_NOT_READY);
    return nullptr;
  }
  EnsureThreadQueue();
  auto w = std::make_shared<Window>();
  {
    std::lock_guard<std::recursive_mutex> lock(UserLock());
    auto cls = FindClassLocked(className);
    if (!cls) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    if (parent && !FindWindowLocked(parent)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    auto& s = State();
    w->handle = reinterpret_cast<HWND>(s.nextHandle);
    s.nextHandle += 2;
    w->order = s.nextOrder++;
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
    w->extra.assign(static_cast<size_t>(cls->wc.cbWndExtra), 0);
    if (x == CW_USEDEFAULT) x = 32, y = 32;
    if (width == CW_USEDEFAULT) width = 640, height = 480;
    if (width < 0) width = 0;
    if (height < 0) height = 0;
    SetRectFromSize(w->rect, x, y, width, height);
    s.windows[reinterpret_cast<uintptr_t>(w->handle)] = w;
  }
  HWND h = w->handle;
  GetBackend().WindowCreated(h);
  CREATESTRUCTW cs{};
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = menu;
  cs.hwndParent = parent;
  cs.cx = width;
  cs.cy = height;
  cs.x = x;
  cs.y = y;
  cs.style = static_cast<LONG>(style);
  cs.lpszName = windowName;
  cs.lpszClass = className;
  cs.dwExStyle = exStyle;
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
  if (style & WS_MINIMIZE) ShowWindow(h, SW_SHOWMINIMIZED);
  else if (style & WS_VISIBLE) ShowWindow(h, SW_SHOW);
  return h;
}

BOOL WINAPI DestroyWindow(HWND hwnd) {
  {
    std::lock_guard<std::recursive_mutex> lock(UserLock());
    auto w = FindWindowLocked(hwnd);
    if (!w || w->destroying) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    if (w->thread != GetCurrentThreadId()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    w->destroying = true;
    auto& s = State();
    if (s.active == hwnd) {
      s.active = nullptr;
      s.appActive = false;
    }
  }
  PublishWindows();  // a destroyed window is no longer found by other processes
  GetBackend().WindowDestroyed(hwnd);
  CallProc(hwnd, WM_DESTROY, 0, 0);
  CallProc(hwnd, WM_NCDESTROY, 0, 0);
  {
    std::lock_guard<std::recursive_mutex> lock(UserLock());
    State().windows.erase(reinterpret_cast<uintptr_t>(hwnd));
  }
  return TRUE;
}

BOOL WINAPI IsWindow(HWND hwnd) {
  if (LookupWindow(hwnd)) return TRUE;
  return IsForeignWindowHandle(hwnd) ? ForeignIsWindow(hwnd) : FALSE;
}

BOOL WINAPI IsWindowVisible(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> lock(UserLock());
  auto w = FindWindowLocked(hwnd);
  return w && (w->style & WS_VISIBLE) ? TRUE : FALSE;
}

BOOL WINAPI IsIconic(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> lock(UserLock());
  auto w = FindWindowLocked(hwnd);
  return w && (w->style & WS_MINIMIZE) ? TRUE : FALSE;
}

BOOL WINAPI IsZoomed(HWND) { return FALSE; }

DWORD WINAPI GetWindowThreadProcessId(HWND hwnd, LPDWORD pid) {
  auto w = LookupWindow(hwnd);
  if (!w && IsForeignWindowHandle(hwnd)) return ForeignWindowThreadProcessId(hwnd, pid);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (pid) *pid = GetCurrentProcessId();
  return w->thread;
}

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

BOOL WINAPI GetClientRect(HWND hwnd, LPRECT r) {
  if (!r) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::recursive_mutex> lock(UserLock());
  auto w = FindWindowLocked(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (w->style & WS_MINIMIZE) {
    *r = RECT{0, 0, 0, 0};
    return TRUE;
  }
  RECT c = ClientRectScreen(*w);
  *r = RECT{0, 0, c.right - c.left, c.bottom - c.top};
  return TRUE;
}

BOOL WINAPI GetWindowRect(HWND hwnd, LPRECT r) {
  if (!r) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::recursive_mutex> lock(UserLock());
  auto w = FindWindowLocked(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  *r = w->rect;
  return TRUE;
}

BOOL WINAPI AdjustWindowRectEx(LPRECT r, DWORD style, BOOL menu, DWORD exStyle) {
  if (!r) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  RECT in = FrameInsets(style, exStyle, menu != FALSE);
  r->left -= in.left;
  r->top -= in.top;
  r->right += in.right;
  r->bottom += in.bottom;
  return TRUE;
}
BOOL WINAPI AdjustWindowRect(LPRECT r, DWORD style, BOOL menu) { return AdjustWindowRectEx(r, style, menu, 0); }

BOOL WINAPI ClientToScreen(HWND hwnd, LPPOINT p) {
  if (!p) return FALSE;
  std::lock_guard<std::recursive_mutex> lock(UserLock());
  auto w = FindWindowLocked(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  RECT c = ClientRectScreen(*w);
  p->x += c.left;
  p->y += c.top;
  return TRUE;
}

BOOL WINAPI ScreenToClient(HWND hwnd, LPPOINT p) {
  if (!p) return FALSE;
  std::lock_guard<std::recursive_mutex> lock(UserLock());
  auto w = FindWindowLocked(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  RECT c = ClientRectScreen(*w);
  p->x -= c.left;
  p->y -= c.top;
  return TRUE;
}

BOOL WINAPI SetWindowPos(HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags) {
  if (ShouldFail("SetWindowPos")) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  RECT oldClient, newClient;
  bool show = false, hide = false, activate = false, raise = false;
  LPARAM sizeParam = 0, posParam = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(UserLock());
    auto w = FindWindowLocked(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    oldClient = ClientRectScreen(*w);
    if (!(flags & SWP_NOZORDER)) {
      if (after == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
      else if (after == HWND_NOTOPMOST) w->exStyle &= ~WS_EX_TOPMOST;
      raise = after != HWND_BOTTOM && after != HWND_NOTOPMOST;
    }
    if (flags & SWP_FRAMECHANGED) {
      w->frameStyle = w->style;
      w->frameExStyle = w->exStyle;
    }
    if (!(flags & SWP_NOMOVE)) OffsetRect(&w->rect, x - w->rect.left, y - w->rect.top);
    if (!(flags & SWP_NOSIZE)) {
      w->rect.right = w->rect.left + std::max(cx, 0);
      w->rect.bottom = w->rect.top + std::max(cy, 0);
    }
    newClient = ClientRectScreen(*w);
    show = (flags & SWP_SHOWWINDOW) && !(w->style & WS_VISIBLE);
    hide = (flags & SWP_HIDEWINDOW) && (w->style & WS_VISIBLE);
    if (show) w->style |= WS_VISIBLE;
    if (hide) w->style &= ~WS_VISIBLE;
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
  if (oldClient.left != newClient.left || oldClient.top != newClient.top) NotifyWindow(hwnd, WM_MOVE, 0, posParam);
  if ((oldClient.right - oldClient.left) != (newClient.right - newClient.left) ||
      (oldClient.bottom - oldClient.top) != (newClient.bottom - newClient.top))
    NotifyWindow(hwnd, WM_SIZE, SIZE_RESTORED, sizeParam);
  if (show || hide) PublishWindows();
  if (activate) ActivateWindow(hwnd);
  if (raise) GetBackend().WindowRaised(hwnd);
  return TRUE;
}

BOOL WINAPI MoveWindow(HWND hwnd, int x, int y, int w, int h, BOOL) {
  return SetWindowPos(hwnd, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL WINAPI UpdateWindow(HWND hwnd) { return IsWindow(hwnd); }
BOOL WINAPI InvalidateRect(HWND hwnd, const RECT*, BOOL) { return hwnd == nullptr || IsWindow(hwnd); }
BOOL WINAPI ValidateRect(HWND hwnd, const RECT*) { return hwnd == nullptr || IsWindow(hwnd); }

BOOL WINAPI SetWindowTextW(HWND hwnd, LPCWSTR text) {
  {
    std::lock_guard<std::recursive_mutex> lock(UserLock());
    auto w = FindWindowLocked(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    w->title = text ? text : u"";
  }
  GetBackend().WindowChanged(hwnd);
  PublishWindows();
  return TRUE;
}

int WINAPI GetWindowTextW(HWND hwnd, LPWSTR buffer, int max) {
  if (!buffer || max <= 0) return 0;
  std::lock_guard<std::recursive_mutex> lock(UserLock());
  auto w = FindWindowLocked(hwnd);
  if (!w) {
    buffer[0] = 0;
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  int n = std::min<int>(static_cast<int>(w->title.size()), max - 1);
  std::memcpy(buffer, w->title.data(), n * sizeof(WCHAR));
  buffer[n] = 0;
  return n;
}

BOOL WINAPI ShowWindow(HWND hwnd, int cmd) {
  bool wasVisible, wasMinimized, nowVisible, nowMinimized, activate = false;
  LPARAM sizeParam;
  {
    std::lock_guard<std::recursive_mutex> lock(UserLock());
    auto w = FindWindowLocked(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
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
        activate = !wasMinimized;
        break;
      case SW_SHOWNA:
      case SW_SHOWNOACTIVATE:
        nowVisible = true;
        break;
      case SW_MINIMIZE:
      case SW_SHOWMINIMIZED:
      case SW_SHOWMINNOACTIVE:
        nowVisible = true;
        nowMinimized = true;
        break;
      default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    w->style = (w->style & ~(WS_VISIBLE | WS_MINIMIZE)) | (nowVisible ? WS_VISIBLE : 0) |
               (nowMinimized ? WS_MINIMIZE : 0);
    RECT c = ClientRectScreen(*w);
    sizeParam = MAKELPARAM(c.right - c.left, c.bottom - c.top);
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
  if (nowVisible && !nowMinimized && (wasMinimized || !wasVisible)) {
    NotifyWindow(hwnd, WM_SIZE, SIZE_RESTORED, sizeParam);
    std::shared_ptr<Window> w = LookupWindow(hwnd);
    if (w) {
      RECT c;
      {
        std::lock_guard<std::recursive_mutex> lock(UserLock());
        c = ClientRectScreen(*w);
      }
      NotifyWindow(hwnd, WM_MOVE, 0, MAKELPARAM(c.left, c.top));
    }
  }
  if (activate && nowVisible) ActivateWindow(hwnd);
  return wasVisible ? TRUE : FALSE;
}

BOOL WINAPI SetForegroundWindow(HWND hwnd) {
  if (!LookupWindow(hwnd)) {
    // A window of another process: its owner is asked to bring it forward.
    if (IsForeignWindowHandle(hwnd)) return ForeignSetForegroundWindow(hwnd);
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (IsWindowVisible(hwnd)) ActivateWindow(hwnd);
  GetBackend().WindowRaised(hwnd);
  return TRUE;
}

HWND WINAPI GetForegroundWindow(void) {
  std::lock_guard<std::recursive_mutex> lock(UserLock());
  return State().active;
}
HWND WINAPI GetActiveWindow(void) { return GetForegroundWindow(); }
HWND WINAPI SetActiveWindow(HWND hwnd) {
  HWND previous = GetForegroundWindow();
  if (!IsWindow(hwnd)) return nullptr;
  ActivateWindow(hwnd);
  return previous;
}
HWND WINAPI SetFocus(HWND hwnd) { return SetActiveWindow(hwnd); }
HWND WINAPI GetFocus(void) { return GetForegroundWindow(); }

static HWND FindOwnWindow(LPCWSTR className, LPCWSTR title);

// This process's windows first, then those other processes on the same
// desktop publish.
HWND WINAPI FindWindowW(LPCWSTR className, LPCWSTR title) {
  if (HWND own = FindOwnWindow(className, title)) return own;
  return FindForeignWindow(className, title);
}

static HWND FindOwnWindow(LPCWSTR className, LPCWSTR title) {
  std::lock_guard<std::recursive_mutex> lock(UserLock());
  std::shared_ptr<Window> best;
  for (auto& [k, w] : State().windows) {
    if (w->destroying) continue;
    if (className) {
      if (IS_INTRESOURCE(className)) {
        if (w->cls->atom != static_cast<ATOM>(reinterpret_cast<uintptr_t>(className))) continue;
      } else if (!SameName(w->cls->name, className)) {
        continue;
      }
    }
    if (title && w->title != title) continue;
    if (!best || w->order < best->order) best = w;
  }
  return best ? best->handle : nullptr;
}

static LONG_PTR GetLongPtr(HWND hwnd, int index, bool wide) {
  std::lock_guard<std::recursive_mutex> lock(UserLock());
  auto w = FindWindowLocked(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  switch (index) {
    case GWL_STYLE:
      return static_cast<LONG>(w->style);
    case GWL_EXSTYLE:
      return static_cast<LONG>(w->exStyle);
    case GWLP_USERDATA:
      return w->userData;
    case GWLP_WNDPROC:
      return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE:
      return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_ID:
      return reinterpret_cast<LONG_PTR>(w->menu);
  }
  size_t size = wide ? sizeof(LONG_PTR) : sizeof(LONG);
  if (index >= 0 && static_cast<size_t>(index) + size <= w->extra.size()) {
    if (wide) {
      LONG_PTR v;
      std::memcpy(&v, w->extra.data() + index, size);
      return v;
    }
    LONG v;
    std::memcpy(&v, w->extra.data() + index, size);
    return v;
  }
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

static LONG_PTR SetLongPtr(HWND hwnd, int index, LONG_PTR value, bool wide) {
  std::lock_guard<std::recursive_mutex> lock(UserLock());
  auto w = FindWindowLocked(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  LONG_PTR old = 0;
  SetLastError(ERROR_SUCCESS);
  switch (index) {
    case GWL_STYLE:
      old = static_cast<LONG>(w->style);
      w->style = static_cast<DWORD>(value);
      return old;
    case GWL_EXSTYLE:
      old = static_cast<LONG>(w->exStyle);
      // The topmost state changes only through SetWindowPos.
      w->exStyle = (static_cast<DWORD>(value) & ~WS_EX_TOPMOST) | (w->exStyle & WS_EX_TOPMOST);
      return old;
    case GWLP_USERDATA:
      old = w->userData;
      w->userData = wide ? value : static_cast<LONG>(value);
      return old;
    case GWLP_WNDPROC:
      old = reinterpret_cast<LONG_PTR>(w->proc);
      w->proc = reinterpret_cast<WNDPROC>(value);
      return old;
    case GWLP_HINSTANCE:
      old = reinterpret_cast<LONG_PTR>(w->instance);
      w->instance = reinterpret_cast<HINSTANCE>(value);
      return old;
    case GWLP_ID:
      old = reinterpret_cast<LONG_PTR>(w->menu);
      w->menu = reinterpret_cast<HMENU>(value);
      return old;
  }
  size_t size = wide ? sizeof(LONG_PTR) : sizeof(LONG);
  if (index >= 0 && static_cast<size_t>(index) + size <= w->extra.size()) {
    if (wide) {
      std::memcpy(&old, w->extra.data() + index, size);
      std::memcpy(w->extra.data() + index, &value, size);
    } else {
      LONG o, v = static_cast<LONG>(value);
      std::memcpy(&o, w->extra.data() + index, size);
      std::memcpy(w->extra.data() + index, &v, size);
      old = o;
    }
    return old;
  }
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

LONG WINAPI GetWindowLongW(HWND hwnd, int index) { return static_cast<LONG>(GetLongPtr(hwnd, index, false)); }
LONG WINAPI SetWindowLongW(HWND hwnd, int index, LONG value) {
  LONG old = static_cast<LONG>(SetLongPtr(hwnd, index, value, false));
  if (index == GWL_STYLE) PublishWindows();
  return old;
}
LONG_PTR WINAPI GetWindowLongPtrW(HWND hwnd, int index) { return GetLongPtr(hwnd, index, true); }
LONG_PTR WINAPI SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  LONG_PTR old = SetLongPtr(hwnd, index, value, true);
  if (index == GWL_STYLE) PublishWindows();
  return old;
}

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
      return 0;
  }
}

// ---- Rectangles ----
BOOL WINAPI SetRect(LPRECT r, int l, int t, int rt, int b) {
  if (!r) return FALSE;
  *r = RECT{l, t, rt, b};
  return TRUE;
}
BOOL WINAPI SetRectEmpty(LPRECT r) { return SetRect(r, 0, 0, 0, 0); }
BOOL WINAPI CopyRect(LPRECT d, const RECT* s) {
  if (!d || !s) return FALSE;
  *d = *s;
  return TRUE;
}
BOOL WINAPI IsRectEmpty(const RECT* r) { return !r || r->right <= r->left || r->bottom <= r->top; }
BOOL WINAPI EqualRect(const RECT* a, const RECT* b) {
  if (!a || !b) return FALSE;
  return a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}
BOOL WINAPI PtInRect(const RECT* r, POINT p) {
  if (!r) return FALSE;
  return p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}
BOOL WINAPI OffsetRect(LPRECT r, int dx, int dy) {
  if (!r) return FALSE;
  r->left += dx;
  r->right += dx;
  r->top += dy;
  r->bottom += dy;
  return TRUE;
}
BOOL WINAPI InflateRect(LPRECT r, int dx, int dy) {
  if (!r) return FALSE;
  r->left -= dx;
  r->right += dx;
  r->top -= dy;
  r->bottom += dy;
  return TRUE;
}
BOOL WINAPI IntersectRect(LPRECT d, const RECT* a, const RECT* b) {
  if (!d || !a || !b) return FALSE;
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  if (r.left >= r.right || r.top >= r.bottom) {
    *d = RECT{0, 0, 0, 0};
    return FALSE;
  }
  *d = r;
  return TRUE;
}
BOOL WINAPI UnionRect(LPRECT d, const RECT* a, const RECT* b) {
  if (!d || !a || !b) return FALSE;
  if (IsRectEmpty(a)) {
    if (IsRectEmpty(b)) {
      *d = RECT{0, 0, 0, 0};
      return FALSE;
    }
    *d = *b;
    return TRUE;
  }
  if (IsRectEmpty(b)) {
    *d = *a;
    return TRUE;
  }
  *d = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
            std::max(a->bottom, b->bottom)};
  return TRUE;
}

// ---- Test API: window queries ----
WinportTestWindowState WinportTestGetWindowState(HWND hwnd) {
  WinportTestWindowState st{};
  std::lock_guard<std::recursive_mutex> lock(UserLock());
  auto w = FindWindowLocked(hwnd);
  if (!w) return st;
  st.exists = true;
  st.visible = (w->style & WS_VISIBLE) != 0;
  st.minimized = (w->style & WS_MINIMIZE) != 0;
  st.topmost = (w->exStyle & WS_EX_TOPMOST) != 0;
  st.active = State().active == hwnd;
  st.style = w->style;
  st.exStyle = w->exStyle;
  st.windowRect = w->rect;
  st.clientRect = ClientRectScreen(*w);
  st.title = w->title;
  st.className = w->cls->name;
  return st;
}

std::vector<HWND> WinportTestWindows() { return AllWindowsInOrder(); }
