// Makes the window "DAWN LACE" of class "systemω", minimised, prints
// "ready" (by then the window is listed for other processes and answered
// for) and runs a message loop. When another process brings the window
// forward (it is restored and activated) it prints "foreground" and exits
// with 7; when its stdin ends first it exits with 0.
#include <unistd.h>
#include <testsupport/ClientWindow.h>
#include <windows.h>

#include <cstdio>
#include <thread>

namespace {
bool g_restored = false;
bool g_activated = false;

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SIZE:
      if (wParam == SIZE_RESTORED) g_restored = true;
      break;
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE) g_activated = true;
      break;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  if (g_restored && g_activated && !IsIconic(hwnd)) {
    std::printf("foreground\n");
    std::fflush(stdout);
    PostQuitMessage(7);
    g_restored = g_activated = false;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}
}  // namespace

int main() {
  if (!testsupport::RegisterWindowClass(u"systemω", Proc)) return 2;
  HWND hwnd = CreateWindowExW(0, u"systemω", u"DAWN LACE", WS_VISIBLE | WS_MINIMIZE | WS_CAPTION, 0, 0, 100,
                              100, nullptr, nullptr, nullptr, nullptr);
  if (!hwnd || !IsIconic(hwnd)) return 3;
  std::printf("ready\n");
  std::fflush(stdout);
  std::thread([hwnd] {
    char buf[16];
    while (read(0, buf, sizeof buf) > 0) {
    }
    PostMessageW(hwnd, WM_CLOSE, 0, 0);
  }).detach();
  return testsupport::RunMessageLoop();
}
