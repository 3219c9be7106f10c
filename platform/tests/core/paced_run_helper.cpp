// A window whose loop paces itself as a game does (handle the messages,
// Sleep a frame), printing the input it gets with the platform time; it ends
// at WM_CLOSE, or with 3 after a minute of platform time.
#include <testsupport/ClientWindow.h>
#include <windows.h>

#include <cstdio>

namespace {
bool g_closed = false;

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_MOUSEMOVE:
      std::printf("move %d %d at %lu\n", GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam),
                  static_cast<unsigned long>(timeGetTime()));
      return 0;
    case WM_KEYDOWN:
      std::printf("key %d at %lu\n", static_cast<int>(wParam), static_cast<unsigned long>(timeGetTime()));
      return 0;
    case WM_CLOSE:
      std::printf("close at %lu\n", static_cast<unsigned long>(timeGetTime()));
      g_closed = true;
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}
}  // namespace

int main() {
  if (!testsupport::RegisterWindowClass(u"paced", Proc)) return 2;
  HWND hwnd = CreateWindowExW(0, u"paced", u"paced", WS_VISIBLE | WS_CAPTION, 0, 0, 200, 100, nullptr,
                              nullptr, nullptr, nullptr);
  if (!hwnd) return 3;
  const DWORD start = timeGetTime();
  while (!g_closed && timeGetTime() - start < 60000) {
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    std::fflush(stdout);
    Sleep(16);
  }
  std::fflush(stdout);
  return g_closed ? 0 : 3;
}
