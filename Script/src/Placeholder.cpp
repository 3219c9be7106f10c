// Placeholder script module: the game is not written yet. It accepts every
// call, draws nothing, and ends the game at the first close request.
#include <atomic>

#include "velmoria/Modules.h"

namespace {
std::atomic<bool> ExitRequested{false};
}  // namespace

MODULE_EXPORT int Initialize(int, Layer*) {
  ExitRequested.store(false);
  return 1;
}
MODULE_EXPORT void Terminate() {}
MODULE_EXPORT int UpdateFrame() { return ExitRequested.load() ? 0 : 1; }
MODULE_EXPORT void OnMouseDown(int, int, int) {}
MODULE_EXPORT void OnMouseUp(int, int, int) {}
MODULE_EXPORT void OnMouseMove(int, int) {}
MODULE_EXPORT void OnMouseWheel(int) {}
MODULE_EXPORT void OnKeyDown(int) {}
MODULE_EXPORT void OnKeyUp(int) {}
MODULE_EXPORT void OnExit() { ExitRequested.store(true); }
MODULE_EXPORT int Save(int) { return 0; }
MODULE_EXPORT int Load(int) { return 0; }
MODULE_EXPORT int CanSave() { return 0; }
MODULE_EXPORT int CanLoad() { return 0; }
