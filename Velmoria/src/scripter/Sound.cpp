// The sound module's binding and the sound front end.
#include "scripter/Scripter.h"
#include "services/Globals.h"
#include "velmoria/Scripter.h"

namespace {

WCHAR SoundModuleName[MAX_PATH] = u"corvane.dll";

}  // namespace

void SoundModule::BindEntries() {
  Initialize = EntryPointCast<SoundInitializeProc>(GetProc(u"Initialize"));
  Terminate = EntryPointCast<SoundTerminateProc>(GetProc(u"Terminate"));
  UpdateFrame = EntryPointCast<SoundUpdateFrameProc>(GetProc(u"UpdateFrame"));
  CreateSoundInstance = EntryPointCast<SoundCreateInstanceProc>(GetProc(u"CreateSoundInstance"));
  DestroySoundInstance = EntryPointCast<SoundDestroyInstanceProc>(GetProc(u"DestroySoundInstance"));
}

void SoundModule::UnbindAll() {
  ForceUnload();
  Initialize = nullptr;
  Terminate = nullptr;
  UpdateFrame = nullptr;
  CreateSoundInstance = nullptr;
  DestroySoundInstance = nullptr;
}

bool BindSoundModule(const WCHAR* path) {
  if (!TheSoundModule.Load(path)) return false;
  TheSoundModule.BindEntries();
  return true;
}

VELMORIA_API int InitializeSound(HWND window) {
  if (!TheSoundModule.IsLoaded()) {
    WCHAR path[MAX_PATH];
    BuildModulePath(path, SoundModuleName);
    BindSoundModule(path);
  }
  if (TheSoundModule.Initialize == nullptr) return 0;
  return TheSoundModule.Initialize(window) != 0 ? 1 : 0;
}

VELMORIA_API void TerminateSound() {
  if (!TheSoundModule.IsLoaded()) return;
  if (TheSoundModule.Terminate != nullptr) TheSoundModule.Terminate();
  TheSoundModule.UnbindAll();
}

VELMORIA_API SoundInstance* CreateSound(const WCHAR* path) {
  if (!TheSoundModule.IsLoaded() || TheSoundModule.CreateSoundInstance == nullptr) return nullptr;
  return TheSoundModule.CreateSoundInstance(path);
}

VELMORIA_API int DestroySound(SoundInstance* instance) {
  if (!TheSoundModule.IsLoaded() || TheSoundModule.DestroySoundInstance == nullptr) return 0;
  return TheSoundModule.DestroySoundInstance(instance);
}

VELMORIA_API const WCHAR* GetSoundModule() { return SoundModuleName; }

VELMORIA_API int SetSoundModule(const WCHAR* name) { return CopyModuleName(SoundModuleName, name); }
