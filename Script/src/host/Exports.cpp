// The fourteen entry points the engine binds by name. No exception leaves
// one: the engine's threads call them from plain C frames.
#include <exception>

#include <velmoria/Export.h>
#include <velmoria/Layer.h>

#include "core/Input.h"
#include "core/SettingsWriter.h"
#include "host/Host.h"

namespace {
template <typename Body>
auto Guarded(Body body, decltype(body()) fallback) noexcept -> decltype(body()) {
  try {
    return body();
  } catch (...) {
    return fallback;
  }
}
}  // namespace

MODULE_EXPORT int Initialize(int, Layer* root) {
  // Initialize always answers 1: a 0 would keep the engine from running the game.
  Guarded([root] { return HostInitialize(root); }, 1);
  return 1;
}

MODULE_EXPORT void Terminate() {
  Guarded([] { HostTerminate(); return 0; }, 0);
  // The newest settings queued, a copy held back included, reach the disk
  // before the module goes away: the engine ends the program right after.
  // (What an end the engine gives up on can lose: StopSettingsWriter.)
  Guarded([] { StopSettingsWriter(); return 0; }, 0);
}

MODULE_EXPORT int UpdateFrame() {
  const int running = Guarded([] { return HostUpdateFrame(); }, static_cast<int>(Host().runningFlag));
  Guarded([] { PollSettingsWrites(); return 0; }, 0);
  return running;
}

MODULE_EXPORT void OnMouseDown(int buttons, int x, int y) {
  // The position first: a tap latched before its release still hits where
  // it was made.
  Stored().x.store(x, std::memory_order_relaxed);
  Stored().y.store(y, std::memory_order_relaxed);
  StoreButtons(buttons);
}

MODULE_EXPORT void OnMouseUp(int buttons, int x, int y) { OnMouseDown(buttons, x, y); }

MODULE_EXPORT void OnMouseMove(int x, int y) {
  Stored().x.store(x, std::memory_order_relaxed);
  Stored().y.store(y, std::memory_order_relaxed);
}

MODULE_EXPORT void OnMouseWheel(int delta) { Stored().wheel.store(delta, std::memory_order_relaxed); }

MODULE_EXPORT void OnKeyDown(int key) {
  if (key == kVirtualKeyReturn) Stored().buttons.fetch_or(kButtonLeft, std::memory_order_relaxed);
}

MODULE_EXPORT void OnKeyUp(int) {}
MODULE_EXPORT void OnExit() { Host().quitOverlayVisible.store(1, std::memory_order_relaxed); }
MODULE_EXPORT int Save(int) { return 0; }
MODULE_EXPORT int Load(int) { return 0; }
MODULE_EXPORT int CanSave() { return 0; }
MODULE_EXPORT int CanLoad() { return 0; }
