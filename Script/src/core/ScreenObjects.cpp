/*
 * Keeps at most one object per screen kind in a table indexed by kind, and maps mode numbers onto
 * those kinds. Making an object registers it and then runs the screen's setup; freeing takes it
 * out of the table, destroys its layers and runs the screen's teardown. Repeated calls are
 * harmless, since making skips a filled entry and freeing skips an empty one.
 */
#include "core/ScreenObjects.h"

#include <new>

#include "core/GameContext.h"
#include "core/LayerRules.h"
#include "core/ScreenPattern.h"
#include "core/Settings.h"

namespace {

ScreenObject* Objects[kScreenKindCount] = {};

constexpr int kOpeningMovieTrack = 26;

void Construct(ScreenKind kind, ScreenObject* object) {
  *object = ScreenObject{};
  // Marked as heard as soon as the object is made, however much of the movie is then played.
  if (kind == kScreenOpeningMovie) Settings.musicHeard[kOpeningMovieTrack] = 1;
}

void Teardown(ScreenKind kind, ScreenObject* object) {
  // The movie is told to stop while its layer still exists; the layer is destroyed just below.
  if (kind == kScreenOpeningMovie && object->movieLayer != nullptr && object->movieLayer->Invoke != nullptr)
    object->movieLayer->Invoke(object->movieLayer, u"Stop", 0, 0);
  DestroyLayerPointer(&object->movieLayer);
  DestroyLayerPointer(&object->buttons);
  if (object->teardown != nullptr) object->teardown();
}

void Free(ScreenKind kind) {
  ScreenObject* object = Objects[kind];
  if (object == nullptr) return;
  Objects[kind] = nullptr;  // emptied first: a teardown never sees itself twice
  Teardown(kind, object);
  delete object;
}

}  // namespace

ScreenKind ScreenKindOfMode(int mode) {
  switch (mode) {
    case 0: return kScreenStartup;
    case 1: return kScreenTitle;
    case 9: return kScreenSave;
    case 10: return kScreenLoad;
    case 11: return kScreenConfig;
    case 12: return kScreenExitMenu;
    case 13: return kScreenBacklog;
    case 25: return kScreenOpeningMovie;
    case 26: return kScreenQuickSave;
    case 27: return kScreenQuickLoad;
    case 29: return kScreenCgGallery;
    case 30: return kScreenMusicRoom;
    case 31: return kScreenSceneReplay;
    case 32: return kScreenCredits;
    // Modes such as 2 (scenario) and 7 (choice) have no screen object and end here.
    default: return kScreenNone;
  }
}

ScreenObject* ScreenObjectOf(ScreenKind kind) {
  // The lower bound matters because kScreenNone is -1 and would index before the table.
  return kind >= 0 && kind < kScreenKindCount ? Objects[kind] : nullptr;
}

void MakeScreenObjectFor(int mode, ScreenTeardown teardown, ScreenSetup setup) {
  const ScreenKind kind = ScreenKindOfMode(mode);
  if (kind == kScreenNone || Objects[kind] != nullptr) return;
  auto* object = new (std::nothrow) ScreenObject;
  if (object == nullptr) return;
  Construct(kind, object);
  object->teardown = teardown;
  // Registered before setup runs, so setup can already find its object through ScreenObjectOf. A
  // failed allocation returns earlier, and setup is then not run.
  Objects[kind] = object;
  if (setup != nullptr) setup();
}

void FreeScreenObjectsExcept(int mode) {
  const ScreenKind current = ScreenKindOfMode(mode);
  for (int k = 0; k < kScreenKindCount; ++k) {
    // For a mode without a screen, current is -1 and matches no k, so every object is freed.
    if (k != current) Free(static_cast<ScreenKind>(k));
  }
}

void FreeAllScreenObjects() {
  for (int k = 0; k < kScreenKindCount; ++k) Free(static_cast<ScreenKind>(k));
}
