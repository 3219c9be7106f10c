#pragma once
// A window class, a window sized by its client area and a message loop, as
// tests, their helper programs and benchmarks make them.
#include <windows.h>

#include <vector>

namespace testsupport {

// Registers the class `name` with `proc`; its atom (0: refused).
inline ATOM RegisterWindowClass(const char16_t* name, WNDPROC proc = &DefWindowProcW) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = proc;
  windowClass.lpszClassName = name;
  return RegisterClassExW(&windowClass);
}

// A window of `style` at (x, y) whose client area is width × height.
inline HWND CreateClientWindow(const char16_t* className, const char16_t* title, DWORD style, int x, int y,
                               int width, int height) {
  RECT outer{0, 0, width, height};
  AdjustWindowRectEx(&outer, style & ~static_cast<DWORD>(WS_VISIBLE), FALSE, 0);
  return CreateWindowExW(0, className, title, style, x, y, outer.right - outer.left, outer.bottom - outer.top,
                         nullptr, nullptr, nullptr, nullptr);
}

// Removes and returns every message waiting in this thread's queue.
inline std::vector<MSG> DrainMessages() {
  std::vector<MSG> out;
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) out.push_back(m);
  return out;
}

// Dispatches this thread's messages until WM_QUIT; its exit code.
inline int RunMessageLoop() {
  MSG msg{};
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  return static_cast<int>(msg.wParam);
}

}  // namespace testsupport
