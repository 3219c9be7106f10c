// Choice of the backend and the test API's reset.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "backend/backend.h"
#include "headless/input_script.h"
#include "win32/internal.h"
#include "win32/user/user_internal.h"
#include "winport/test_core.h"

namespace winport {

// Made by platform/sdl and platform/headless.
// Null when SDL's video cannot start (`error` says why).
std::unique_ptr<Backend> CreateSdlBackend(std::string* error);
// `unavailable`: why windows cannot be shown (empty: a plain headless run).
std::unique_ptr<Backend> CreateHeadlessBackend(const std::string& unavailable);

namespace {

std::string EnvOr(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

Backend* Choose() {
  const char* want = std::getenv("WINPORT_BACKEND");
  if (want && std::strcmp(want, "headless") == 0) return CreateHeadlessBackend({}).release();
  const bool asked = want && std::strcmp(want, "sdl") == 0;
  const char* x = std::getenv("DISPLAY");
  const char* wl = std::getenv("WAYLAND_DISPLAY");
  const bool display = (x && *x) || (wl && *wl);
  if (!asked && !display) return CreateHeadlessBackend({}).release();
  std::string error;
  if (auto b = CreateSdlBackend(&error)) return b.release();  // lives as long as the process
  // A display was asked for and cannot be opened: going on headless would
  // run a game nobody sees and that never ends. The desktop stays (the
  // process may still ask about it), windows are refused with this reason.
  std::string why = "winport: cannot open the display (DISPLAY=" + EnvOr("DISPLAY", "(unset)") +
                    ", WAYLAND_DISPLAY=" + EnvOr("WAYLAND_DISPLAY", "(unset)") + "): " +
                    (error.empty() ? std::string("SDL video does not start") : error) +
                    "; no window can be shown (WINPORT_BACKEND=headless runs without a display)\n";
  return CreateHeadlessBackend(why).release();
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
  if (Backend* b = BackendIfStarted()) b->ForgetInput();
  ResetDisplayAndCursor();
  WinportTestClearFailures();
  WinportTestClearDebugOutput();
  WinportTestSetClockHook(nullptr);
  WinportTestHoldClock(false);
  // Disarmed before the clock's switch runs the listeners: no event of an
  // earlier script reaches a later test.
  ResetInputScript();
  WinportTestSetVirtualClock(false, 0);
}
