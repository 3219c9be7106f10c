#pragma once
// Internals shared by the window manager's sources.
#include <windows.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "backend/backend.h"

namespace winport {

struct WindowClass {
  std::u16string name;
  ATOM atom = 0;
  WNDCLASSEXW wc{};
};

struct Window {
  HWND handle = nullptr;
  std::shared_ptr<WindowClass> cls;
  WNDPROC proc = nullptr;
  std::u16string title;
  DWORD style = 0;       // WS_VISIBLE and WS_MINIMIZE are the visibility and minimised state
  DWORD exStyle = 0;     // WS_EX_TOPMOST is the topmost state
  DWORD frameStyle = 0;  // the styles the frame was last laid out for
  DWORD frameExStyle = 0;
  RECT rect{};  // outer rectangle, screen coordinates
  DWORD thread = 0;
  HINSTANCE instance = nullptr;
  HMENU menu = nullptr;
  LONG_PTR userData = 0;
  std::vector<BYTE> extra;
  bool destroying = false;
  uint64_t order = 0;
  RECT update{};  // the part of the client area to paint (client coordinates)
  bool eraseUpdate = false;
};

// The window manager's lock (windows, classes, activation, display,
// cursor). Never held while a window procedure or the backend runs.
std::recursive_mutex& UserLock();

// Windows (window.cpp).
std::shared_ptr<Window> FindWindowLocked(HWND hwnd);
std::shared_ptr<Window> LookupWindow(HWND hwnd);  // takes the lock
std::vector<HWND> AllWindowsInOrder();            // the oldest first

// The one check of every call that takes a window of this process: holds
// the lock and the window, or, when the handle names none, holds nothing
// and has set ERROR_INVALID_WINDOW_HANDLE. Let it go before calling a
// window procedure or the backend.
class CheckedWindow {
 public:
  explicit CheckedWindow(HWND hwnd);
  explicit operator bool() const { return window_ != nullptr; }
  Window& operator*() const { return *window_; }
  Window* operator->() const { return window_.get(); }

 private:
  std::unique_lock<std::recursive_mutex> lock_;
  std::shared_ptr<Window> window_;
};

// Whether any window of this process is of the class (under the lock).
bool ClassInUseLocked(const WindowClass& cls);

// Classes (class.cpp). A class is named by its name (any case) or by
// MAKEINTATOM of its atom.
std::shared_ptr<WindowClass> FindClassLocked(LPCWSTR name);
bool ClassMatches(const WindowClass& cls, LPCWSTR name);
void ResetClassesLocked();

// Geometry (geometry.cpp).
// Non-client insets of a frame style.
RECT FrameInsets(DWORD style, DWORD exStyle, bool menu);
// Client rectangle in screen coordinates of a window (under the lock).
RECT ClientRectScreen(const Window& w);
// The client area's size and position as WM_SIZE and WM_MOVE carry them
// (under the lock).
LPARAM ClientSizeParam(const Window& w);
LPARAM ClientPosParam(const Window& w);

// Window procedures (winproc.cpp).
// Calls the window's procedure now when the caller is the window's thread,
// else hands it to the window's thread without waiting.
LRESULT NotifyWindow(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Calls the procedure directly (window's thread only).
LRESULT CallProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Sending and posting (queue.cpp).
// Posts to the thread owning the window (or the given thread).
bool PostToThread(DWORD thread, const MSG& msg, bool front = false);
// Queues a sent message without a waiting sender.
bool SendAsync(DWORD thread, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Sends and waits for the answer at most `realMs` of real time, on either
// clock. False when it did not come (the window's thread ended, or is not
// taking its messages). For a courtesy wait on a thread that does not take
// part in the run, whose answer nothing else bounds on the virtual clock.
bool SendWithin(HWND hwnd, UINT msg, DWORD realMs);

// Activation (activation.cpp).
bool IsActiveWindow(HWND hwnd);
HWND ActiveWindow();
void ActivateWindow(HWND hwnd);
void DeactivateWindow(HWND hwnd, bool minimized);
// A window being destroyed stops being the active one, without messages.
void ForgetActiveWindowLocked(HWND hwnd);
void ResetActivationLocked();

// Display state (display.cpp).
DisplayModeInfo CurrentDisplayMode();
POINT CursorPosition();
void SetCursorPositionInternal(POINT p);
void ResetDisplayAndCursor();

// Queues (queue.cpp).
// Makes the calling thread's queue (a window's thread has one from the
// window's creation, so that messages sent to it are never lost).
void EnsureThreadQueue();
void ResetQueues();
void ResetKeyStates();

// Windows of other processes (foreign.cpp). PublishWindows brings this
// process's published list up to date after a window was made, destroyed,
// shown, hidden or renamed (never call it with the window lock held).
void PublishWindows();
// A proxy handle naming a window of another process.
bool IsForeignWindowHandle(HWND hwnd);
// A visible top-level window of another process on the same desktop, as a
// proxy handle; null when none answers.
HWND FindForeignWindow(LPCWSTR className, LPCWSTR title);
BOOL ForeignIsWindow(HWND hwnd);
BOOL ForeignSetForegroundWindow(HWND hwnd);
DWORD ForeignWindowThreadProcessId(HWND hwnd, LPDWORD pid);

}  // namespace winport
