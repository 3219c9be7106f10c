// A script module that does nothing: the frame loop's own cost is what is
// left. UpdateFrame ends the game after the frames set by BenchSetFrames,
// or, with DAWNLACE_BENCH_EXIT_AT_FIRST_FRAME set, ends the process at the
// first frame (start-up time).
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "TestFrameBuffer.h"
#include "velmoria/Modules.h"

namespace {
std::atomic<long> Remaining{0};
std::atomic<bool> ExitAtFirstFrame{false};
std::mutex EndMutex;
std::condition_variable EndChanged;
bool Ended = false;

// Inside the executable the engine has no frame-buffer back end yet: for the
// start-up measurement the module brings the test one when it is loaded,
// before the engine looks for a root layer.
struct InstallFrameBuffer {
  InstallFrameBuffer() {
    if (std::getenv("DAWNLACE_BENCH_EXIT_AT_FIRST_FRAME") == nullptr) return;
    SetFrameBufferFactory(&MakeBuiltInScreenFrameBuffer);
    CreateFrameBuffer();
  }
} TheInstaller;
}  // namespace

MODULE_EXPORT void BenchSetFrames(long frames) {
  Remaining.store(frames);
  std::lock_guard<std::mutex> hold(EndMutex);
  Ended = false;
}

// Waits (at most 60 s) until the engine called Terminate after the last frame.
MODULE_EXPORT int BenchWaitEnded() {
  std::unique_lock<std::mutex> hold(EndMutex);
  return EndChanged.wait_for(hold, std::chrono::seconds(60), [] { return Ended; }) ? 1 : 0;
}

MODULE_EXPORT int Initialize(int, Layer*) {
  ExitAtFirstFrame.store(std::getenv("DAWNLACE_BENCH_EXIT_AT_FIRST_FRAME") != nullptr);
  return 1;
}
MODULE_EXPORT void Terminate() {
  std::lock_guard<std::mutex> hold(EndMutex);
  Ended = true;
  EndChanged.notify_all();
}
MODULE_EXPORT int UpdateFrame() {
  if (ExitAtFirstFrame.load()) _exit(0);
  return Remaining.fetch_sub(1) > 1 ? 1 : 0;
}
MODULE_EXPORT void OnExit() { Remaining.store(0); }
