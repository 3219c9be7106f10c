// The sound module's binding and the sound front end.
#include <iterator>

#include "layer/PluginPath.h"
#include "scripter/Scripter.h"
#include "services/ExportGuard.h"
#include "services/Globals.h"
#include "velmoria/Scripter.h"

namespace {

constexpr const WCHAR* kErrorSource = u"Velmoria.Velmoria.SoundModule";

WCHAR SoundModuleName[kNameCapacity] = u"corvane.dll";

}  // namespace

SoundModule::~SoundModule() {
  if (ScripterThreadAbandoned()) SetFreeOnDestroy(false);
}

void SoundModule::BindEntries() { BindEntryTable(*this, entries_, std::size(entries_)); }

void SoundModule::UnbindAll() {
  ForceUnload();
  ClearEntryTable(entries_, std::size(entries_));
}

bool BindSoundModule(const WCHAR* path) {
  if (!TheSoundModule.Load(path)) return false;
  TheSoundModule.BindEntries();
  return true;
}

VELMORIA_API int InitializeSound(HWND window) {
  return GuardExport(kErrorSource, u"InitializeSound", 0, [window] {
    if (!TheSoundModule.IsLoaded()) {
      WCHAR path[kNameCapacity];
      BuildModulePath(path, SoundModuleName);
      BindSoundModule(path);
    }
    if (!TheSoundModule.Initialize) return 0;
    return TheSoundModule.Initialize(window) != 0 ? 1 : 0;
  });
}

VELMORIA_API void TerminateSound() {
  GuardVoidExport(kErrorSource, u"TerminateSound", [] {
    if (!TheSoundModule.IsLoaded()) return;
    // The module is let go even when its Terminate throws.
    struct Unbind {
      ~Unbind() { TheSoundModule.UnbindAll(); }
    } unbind;
    if (TheSoundModule.Terminate) TheSoundModule.Terminate();
  });
}

VELMORIA_API SoundInstance* CreateSound(const WCHAR* path) {
  return GuardExport(kErrorSource, u"CreateSound", static_cast<SoundInstance*>(nullptr), [path] {
    if (!TheSoundModule.IsLoaded() || !TheSoundModule.CreateSoundInstance) {
      return static_cast<SoundInstance*>(nullptr);
    }
    return TheSoundModule.CreateSoundInstance(path);
  });
}

VELMORIA_API int DestroySound(SoundInstance* instance) {
  return GuardExport(kErrorSource, u"DestroySound", 0, [instance] {
    if (!TheSoundModule.IsLoaded() || !TheSoundModule.DestroySoundInstance) return 0;
    return TheSoundModule.DestroySoundInstance(instance);
  });
}

VELMORIA_API const WCHAR* GetSoundModule() { return SoundModuleName; }

VELMORIA_API int SetSoundModule(const WCHAR* name) { return CopyEngineName(SoundModuleName, name); }
