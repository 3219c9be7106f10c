// Creates a window and runs a message loop; prints one line per WM_CLOSE
// and ends after the second one (the headless backend repeats WM_CLOSE
// every second until the program ends). When the window cannot be made it
// says why on stderr and ends with 3. It writes one debugger line first,
// which reaches stderr only when WINPORT_DEBUG_OUTPUT=1 asks for it.
#include <testsupport/ClientWindow.h>
#include <windows.h>

#include <cstdio>

namespace {
int g_closes = 0;

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CLOSE) {
    ++g_closes;
    std::printf("close %d\n", g_closes);
    std::fflush(stdout);
    if (g_closes == 2) DestroyWindow(hwnd);
    return 0;
  }
  if (msg == WM_DESTROY) {
    PostQuitMessage(5);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}
}  // namespace

int main() {
  OutputDebugStringW(u"debugger line\n");
  if (!testsupport::RegisterWindowClass(u"run", Proc)) return 2;
  SetLastError(0xdeadbeef);
  if (!CreateWindowExW(0, u"run", u"run", WS_VISIBLE | WS_CAPTION, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                       nullptr)) {
    std::fprintf(stderr, "CreateWindowExW failed: %lu\n", static_cast<unsigned long>(GetLastError()));
    return 3;
  }
  if (GetLastError() != 0xdeadbeef) return 4;
  return testsupport::RunMessageLoop();
}
