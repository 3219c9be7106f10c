// The headless backend: no display. A virtual desktop (1920x1080x32 by
// default), input only from the test API, frames kept by the window
// manager for the test API. With WINPORT_HEADLESS_SECONDS=N a watchdog
// thread posts WM_CLOSE to the first visible top-level window after N
// seconds of real time, and again every second after, so that an
// unattended run ends by itself. With WINPORT_HEADLESS_SCRIPT=FILE the
// process runs on the virtual clock and FILE's timed events (mouse, keys,
// close, frame to PNG; see WinportTestLoadInputScript) fire as it passes
// their times. A key the script holds down repeats as a real key does, on
// the same clock (win32/user/key_repeat.h).
//
// The same desktop stands in when a display was asked for and cannot be
// opened; then it refuses to make windows (WindowsUnavailable says why).
//
// Each headless process has a desktop of its own, unless
// WINPORT_HEADLESS_SESSION names a shared one: processes started with the
// same name find and bring forward each other's windows (as processes on
// one real display do). The name is read at each use, so a test can set it
// before it makes its windows.
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "backend/backend.h"
#include "headless/input_script.h"
#include "win32/internal.h"

namespace winport {
namespace {

void RealSleepMs(long ms) {
  timespec ts{ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0) {
  }
}

class HeadlessBackend final : public Backend {
 public:
  explicit HeadlessBackend(std::string unavailable) : unavailable_(std::move(unavailable)) {
    LoadInputScriptFromEnvironment();
    const char* s = std::getenv("WINPORT_HEADLESS_SECONDS");
    if (s && *s) {
      char* end = nullptr;
      long seconds = std::strtol(s, &end, 10);
      if (end && *end == 0 && seconds >= 0 && seconds < 1000000) {
        std::thread([seconds] {
          RealSleepMs(seconds * 1000);
          for (;;) {
            if (HWND h = FirstTopLevelWindow()) PostMessageW(h, WM_CLOSE, 0, 0);
            RealSleepMs(1000);
          }
        }).detach();
      }
    }
  }

  const char* Name() const override { return "headless"; }

  std::string WindowsUnavailable() override { return unavailable_; }

  std::string DesktopName() override {
    const char* session = std::getenv("WINPORT_HEADLESS_SESSION");
    if (!session || !*session) return {};
    return std::string("headless:") + session;
  }

  DisplayModeInfo DesktopMode() override { return DisplayModeInfo{1920, 1080, 32}; }

  std::vector<DisplayModeInfo> Modes() override {
    return {{800, 600, 16},   {800, 600, 32},    {1024, 768, 16},  {1024, 768, 32},
            {1280, 1024, 32}, {1280, 720, 32},   {1920, 1080, 32}};
  }

  void CursorMoved(int x, int y) override {
    // Moving the cursor over a window gives it a mouse move, as on Windows.
    POINT p{x, y};
    if (HWND h = WindowAtPoint(p)) {
      POINT c = p;
      ScreenToClient(h, &c);
      InputMouseMove(h, c.x, c.y);
    }
  }

  int MessageBox(HWND, const std::u16string& text, const std::u16string& caption, UINT type) override {
    std::string line = "[MessageBox] " + ToUtf8(caption) + ": " + ToUtf8(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    return DefaultMessageBoxAnswer(type);
  }

 private:
  std::string unavailable_;
};

}  // namespace

std::unique_ptr<Backend> CreateHeadlessBackend(const std::string& unavailable) {
  return std::make_unique<HeadlessBackend>(unavailable);
}

}  // namespace winport
