// The sound module's exports and the SoundInstance slots.
#include <cstring>
#include <memory>

#include <windows.h>

#include "SoundInstance.h"
#include "SoundManager.h"
#include "velmoria/Export.h"
#include "velmoria/PluginLibrary.h"

namespace {

std::unique_ptr<SoundManager> TheManager;

// Longest path copied into a record, in characters.
constexpr size_t kPathLimit = 256;

int Reserved0() { return 0; }
int Reserved4(SoundInstance*) { return 0; }

int PlaySlot(SoundInstance* sound, int loop) {
  if (sound == nullptr || !TheManager) return 0;
  return TheManager->Play(sound->id, loop) ? 1 : 0;
}

int StopSlot(SoundInstance* sound) {
  if (sound == nullptr || !TheManager) return 0;
  return TheManager->Stop(sound->id) ? 1 : 0;
}

int GetStatusSlot(SoundInstance* sound) {
  int status = -1;
  if (sound != nullptr && TheManager) TheManager->GetStatus(sound->id, &status);
  return status;
}

int GetPositionSlot(SoundInstance* sound) {
  int ms = 0;
  if (sound != nullptr && TheManager) TheManager->GetPosition(sound->id, &ms);
  return ms;
}

int GetVolumeSlot(SoundInstance* sound) {
  int percent = 0;
  if (sound != nullptr && TheManager && !TheManager->GetVolume(sound->id, &percent)) percent = 0;
  return percent;
}

void SetVolumeSlot(SoundInstance* sound, int percent) {
  if (sound != nullptr && TheManager) TheManager->SetVolume(sound->id, percent);
}

int GetLengthSlot(SoundInstance* sound) {
  int ms = 0;
  if (sound != nullptr && TheManager) TheManager->GetLength(sound->id, &ms);
  return ms;
}

const WCHAR* GetNameSlot(SoundInstance* sound) { return sound == nullptr ? nullptr : sound->path; }

void FreeRecord(SoundInstance* sound) {
  delete[] sound->path;
  delete sound;
}

// The process entry of the module: COM for the thread that loads it.
PluginLibraryEntry TheLibraryEntry;

}  // namespace

MODULE_EXPORT int Initialize(HWND window) {
  if (window == nullptr || TheManager) return 0;
  // The manager stays even when the device cannot be set up: sounds then
  // open and decode but never play.
  TheManager = std::make_unique<SoundManager>();
  return TheManager->Initialize(window) ? 1 : 0;
}

MODULE_EXPORT void Terminate() { TheManager.reset(); }

MODULE_EXPORT int UpdateFrame() { return 1; }

MODULE_EXPORT int DestroySoundInstance(SoundInstance* sound);

MODULE_EXPORT SoundInstance* CreateSoundInstance(const WCHAR* path) {
  if (!TheManager || path == nullptr) return nullptr;
  auto* sound = new SoundInstance{};
  sound->Reserved0 = Reserved0;
  sound->Play = PlaySlot;
  sound->Stop = StopSlot;
  sound->GetStatus = GetStatusSlot;
  sound->Reserved4 = Reserved4;
  sound->GetPosition = GetPositionSlot;
  sound->GetVolume = GetVolumeSlot;
  sound->SetVolume = SetVolumeSlot;
  sound->GetLength = GetLengthSlot;
  sound->GetName = GetNameSlot;
  sound->path = nullptr;
  sound->reserved = 0;
  sound->id = SoundManager::kNoSound;
  if (!TheManager->Open(path, &sound->id)) {
    FreeRecord(sound);
    return nullptr;
  }
  size_t length = 0;
  while (length < kPathLimit && path[length] != 0) ++length;
  sound->path = new WCHAR[length + 2]();
  std::memcpy(sound->path, path, length * sizeof(WCHAR));
  return sound;
}

MODULE_EXPORT int DestroySoundInstance(SoundInstance* sound) {
  if (sound == nullptr) return 0;
  if (TheManager) {
    // A sound shared with other records keeps playing for them: only the
    // last record stops it.
    if (TheManager->RefCount(sound->id) == 1) sound->Stop(sound);
    TheManager->Release(sound->id);
  }
  FreeRecord(sound);
  return 1;
}

SoundManager* CurrentSoundManager() { return TheManager.get(); }
