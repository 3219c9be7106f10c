// The sound module's binding and the sound front end.
#include "layer/PluginPath.h"
#include "scripter/Scripter.h"
#include "services/ExportGuard.h"
#include "services/Globals.h"
#include "velmoria/Scripter.h"

namespace {

constexpr const WCHAR* kErrorSource = u"Velmoria.Velmoria.SoundModule";

WCHAR SoundModuleName[kNameCapacity] = u"corvane.dll";

}  // namespace

// If the scripter thread was abandoned it may still be running code from this library, so
// destruction must not free it.
SoundModule::~SoundModule() {
  if (ScripterThreadAbandoned()) SetFreeOnDestroy(false);
}

bool SoundModule::Bind(const WCHAR* path) { return LoadAndBindEntries(*this, entries_, path); }

void SoundModule::UnbindAll() { UnloadAndClearEntries(*this, entries_); }

bool BindSoundModule(const WCHAR* path) { return TheSoundModule.Bind(path); }

VELMORIA_API int InitializeSound(HWND window) {
  return GuardExport(kErrorSource, u"InitializeSound", 0, [window] {
    // Loading is lazy: a name set through SetSoundModule is used here, and only while no module is
    // loaded.
    if (!TheSoundModule.IsLoaded()) BindSoundModule(BuildModulePath(SoundModuleName).c_str());
    // The bind result is not looked at; what decides is whether the Initialize entry is there.
    if (!TheSoundModule.Initialize) return 0;
    return TheSoundModule.Initialize(window) != 0 ? 1 : 0;
  });
}

VELMORIA_API void TerminateSound() {
  GuardVoidExport(kErrorSource, u"TerminateSound", [] {
    if (!TheSoundModule.IsLoaded()) return;
    // The module is let go even when its Terminate throws.
    struct Unbind {
      // Runs after Terminate has returned or thrown, so the entries are still bound during that
      // call.
      ~Unbind() { TheSoundModule.UnbindAll(); }
    } unbind;
    if (TheSoundModule.Terminate) TheSoundModule.Terminate();
  });
}

VELMORIA_API SoundInstance* CreateSound(const WCHAR* path) {
  return GuardExport(kErrorSource, u"CreateSound", static_cast<SoundInstance*>(nullptr), [path] {
    // Nothing is loaded here: without an earlier successful bind the caller gets null.
    if (!IsBound(TheSoundModule, TheSoundModule.CreateSoundInstance)) {
      return static_cast<SoundInstance*>(nullptr);
    }
    return TheSoundModule.CreateSoundInstance(path);
  });
}

VELMORIA_API int DestroySound(SoundInstance* instance) {
  return GuardExport(kErrorSource, u"DestroySound", 0, [instance] {
    if (!IsBound(TheSoundModule, TheSoundModule.DestroySoundInstance)) return 0;
    return TheSoundModule.DestroySoundInstance(instance);
  });
}

// Returns the live buffer, so a later SetSoundModule changes the text behind this pointer.
VELMORIA_API const WCHAR* GetSoundModule() { return SoundModuleName; }

// Only the stored name changes; a module already loaded stays in use until TerminateSound lets it
// go.
VELMORIA_API int SetSoundModule(const WCHAR* name) { return CopyEngineName(SoundModuleName, name); }
