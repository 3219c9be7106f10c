#pragma once
// The record the sound module hands out for one sound: ten plain function
// slots, each called with the record first, then the record's own data.
#include <cstdint>

#include <windows.h>

struct SoundInstance;

typedef int (*SoundReservedProc)();
typedef int (*SoundPlayProc)(SoundInstance* sound, int loop);
typedef int (*SoundRecordProc)(SoundInstance* sound);
typedef void (*SoundSetVolumeProc)(SoundInstance* sound, int percent);
typedef const WCHAR* (*SoundGetNameProc)(SoundInstance* sound);

struct SoundInstance {
  SoundReservedProc Reserved0;      // () → 0
  SoundPlayProc Play;               // 1 when playback started
  SoundRecordProc Stop;             // 1 when the sound exists
  SoundRecordProc GetStatus;        // -1 no output buffer, 0 lost, 1 stopped, 2 playing
  SoundRecordProc Reserved4;        // → 0
  SoundRecordProc GetPosition;      // ms inside the three-second output ring
  SoundRecordProc GetVolume;        // percent
  SoundSetVolumeProc SetVolume;     // percent, clamped to 0..100
  SoundRecordProc GetLength;        // ms
  SoundGetNameProc GetName;         // the path given at creation
  WCHAR* path;
  uint32_t reserved;
  uint16_t id;                      // 0xFFFF: no sound
};
