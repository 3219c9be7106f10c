// Choice of the backend and the test API's reset.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "backend/backend.h"
#include "win32/internal.h"
#include "win32/user/user_internal.h"
#include "winport/test_core.h"

namespace winport {

// Made by platform/sdl and platform/headless.
std::unique_ptr<Backend> CreateSdlBackend();  // null when SDL video cannot start
std::unique_ptr<Backend> CreateHeadlessBackend();

namespace {

Backend* Choose() {
  const char* want = std::getenv("WINPORT_BACKEND");
  std::unique_ptr<Backend> b;
  if (want && std::strcmp(want, "headless") == 0) {
    b = CreateHeadlessBackend();
  } else if (want && std::strcmp(want, "sdl") == 0) {
    b = CreateSdlBackend();
    if (!b) {
      OutputDebugStringA("winport: SDL video cannot start; using the headless backend\n");
      b = CreateHeadlessBackend();
    }
  } else {
    const char* x = std::getenv("DISPLAY");
    const char* wl = std::getenv("WAYLAND_DISPLAY");
    if ((x && *x) || (wl && *wl)) b = CreateSdlBackend();
    if (!b) b = CreateHeadlessBackend();
  }
  return b.release();  // lives as long as the process
}

}  // namespace

namespace {
std::atomic<Backend*> g_started{nullptr};
}

Backend& GetBackend() {
  static Backend* backend = [] {
    Backend* b = Choose();
    g_started.store(b, std::memory_order_release);
    return b;
  }();
  return *backend;
}

Backend* BackendIfStarted() { return g_started.load(std::memory_order_acquire); }

}  // namespace winport

using namespace winport;

const char* WinportTestBackendName() { return GetBackend().Name(); }

void WinportTestReset() {
  WinportTestSetCapture(true);
  ResetUserState();
  ResetQueues();
  ResetInputState();
  ResetDisplayAndCursor();
  WinportTestClearFailures();
  WinportTestClearDebugOutput();
  WinportTestSetWaitStall(100);
  WinportTestSetVirtualClock(false, 0);
}
