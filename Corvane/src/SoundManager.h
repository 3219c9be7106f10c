#pragma once
// The sound manager: the DirectSound device, its primary buffer and the
// table of open sounds, each a decoder with its streaming output buffer.
// Sounds opened twice under the same path share one entry.
#include <map>
#include <memory>

#include <dsound.h>

#include "SoundBuffer.h"
#include "SoundStream.h"

class SoundManager {
 public:
  static constexpr uint16_t kNoSound = 0xFFFF;

  SoundManager() = default;
  ~SoundManager() { ReleaseAll(); }
  SoundManager(const SoundManager&) = delete;
  SoundManager& operator=(const SoundManager&) = delete;

  bool Initialize(HWND window);
  void ReleaseAll();
  bool Open(const WCHAR* path, uint16_t* id);
  bool Release(uint16_t id);
  bool Play(uint16_t id, int loop);
  bool Stop(uint16_t id);
  bool GetStatus(uint16_t id, int* status);
  bool GetVolume(uint16_t id, int* percent);
  bool SetVolume(uint16_t id, int percent);
  bool GetPosition(uint16_t id, int* ms);
  bool GetLength(uint16_t id, int* ms);
  // Instances sharing the sound `id` (0 for an unknown id).
  int RefCount(uint16_t id) const;

  IDirectSound8* Device() const { return device_; }
  size_t OpenSounds() const { return sounds_.size(); }
  ISoundBuffer* Buffer(uint16_t id) const;

 private:
  struct SoundEntry {
    std::unique_ptr<ISoundStream> stream;
    std::unique_ptr<ISoundBuffer> buffer;
    int32_t refCount = 0;
  };
  SoundEntry* Find(uint16_t id);

  IDirectSound8* device_ = nullptr;
  IDirectSoundBuffer* primary_ = nullptr;
  std::map<uint16_t, SoundEntry> sounds_;
};

// The decoder for a path, chosen by the text after its last '.'.
std::unique_ptr<ISoundStream> MakeStreamForPath(const WCHAR* path);

// The module's manager (null before Initialize and after Terminate).
SoundManager* CurrentSoundManager();
