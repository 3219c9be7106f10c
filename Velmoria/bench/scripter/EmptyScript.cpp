// A script module that does nothing: the frame loop's own cost is what is
// left. UpdateFrame ends the game after the frames set by BenchSetFrames,
// or, with DAWNLACE_BENCH_EXIT_AT_FIRST_FRAME set, ends the process at the
// first frame (start-up time).
#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include "velmoria/Modules.h"

namespace {
std::atomic<long> Remaining{0};
std::atomic<bool> ExitAtFirstFrame{false};
}  // namespace

MODULE_EXPORT void BenchSetFrames(long frames) { Remaining.store(frames); }

MODULE_EXPORT int Initialize(int, Layer*) {
  ExitAtFirstFrame.store(std::getenv("DAWNLACE_BENCH_EXIT_AT_FIRST_FRAME") != nullptr);
  return 1;
}
MODULE_EXPORT void Terminate() {}
MODULE_EXPORT int UpdateFrame() {
  if (ExitAtFirstFrame.load()) _exit(0);
  return Remaining.fetch_sub(1) > 1 ? 1 : 0;
}
MODULE_EXPORT void OnExit() { Remaining.store(0); }
