#pragma once
// A main window on the virtual desktop whose procedure hands WM_USER to
// NotifyFrameBuffer, as the game executable does.
#include <testsupport/ClientWindow.h>
#include <windows.h>
#include <winport_test.h>

#include <velmoria/Display.h>

inline LRESULT CALLBACK TestWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER) {
    NotifyFrameBuffer();
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// An 800×600 client area with the windowed style.
inline HWND CreateTestWindow() {
  testsupport::RegisterWindowClass(u"VelmoriaDisplayTest", &TestWindowProc);
  return testsupport::CreateClientWindow(u"VelmoriaDisplayTest", u"display test",
                                         WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_VISIBLE, 0, 0, 800, 600);
}

// Handles every message waiting for this thread; returns how many WM_USER
// messages were among them.
inline int PumpMessages() {
  int notifications = 0;
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_USER) ++notifications;
    DispatchMessageW(&message);
  }
  return notifications;
}

inline bool RectIs(const RECT& r, LONG left, LONG top, LONG right, LONG bottom) {
  return r.left == left && r.top == top && r.right == right && r.bottom == bottom;
}

inline ::testing::AssertionResult SameRect(const RECT& actual, const RECT& expected) {
  if (RectIs(actual, expected.left, expected.top, expected.right, expected.bottom)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "(" << actual.left << ", " << actual.top << ", " << actual.right << ", "
         << actual.bottom << ") instead of (" << expected.left << ", " << expected.top << ", "
         << expected.right << ", " << expected.bottom << ")";
}
