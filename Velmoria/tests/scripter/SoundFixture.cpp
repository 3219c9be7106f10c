// Test sound module: counts the engine's calls.
#include <atomic>
#include <stdexcept>
#include <string>

#include "velmoria/Modules.h"

// Plays no sound: it counts Initialize and Terminate, keeps the window it was given and hands out
// one shared instance for every sound. The values are atomic because the scripter thread and the
// test both touch them, and nothing here resets them.
struct SoundInstance {
  int id;
};

namespace {
std::atomic<int> InitializeCount{0};
std::atomic<int> TerminateCount{0};
std::atomic<HWND> LastWindow{nullptr};
SoundInstance TheInstance{7};
}  // namespace

MODULE_EXPORT int Initialize(HWND window) {
  LastWindow.store(window);
  ++InitializeCount;
  return 1;
}
MODULE_EXPORT void Terminate() { ++TerminateCount; }
MODULE_EXPORT void UpdateFrame() {}
MODULE_EXPORT SoundInstance* CreateSoundInstance(const WCHAR* path) {
  // The path "throw" raises an exception for the export tests; a null or empty path gives null.
  if (path != nullptr && std::u16string(path) == u"throw") throw std::runtime_error("no sound");
  return path != nullptr && path[0] != 0 ? &TheInstance : nullptr;
}
MODULE_EXPORT int DestroySoundInstance(SoundInstance* instance) { return instance == &TheInstance ? 1 : 0; }

MODULE_EXPORT int SoundFixtureInitializeCount() { return InitializeCount.load(); }
MODULE_EXPORT int SoundFixtureTerminateCount() { return TerminateCount.load(); }
MODULE_EXPORT HWND SoundFixtureWindow() { return LastWindow.load(); }
