#pragma once
// The output buffer of one open sound.
#include <cstdint>

#include <windows.h>
#include <mmreg.h>

class ISoundBuffer {
 public:
  // Results: 0 success, 1 DirectSound reported failure, 2 no DirectSound
  // buffer; Create adds 4 (lock failed) and 5 (unlock failed), Play adds 3
  // (buffer lost).
  virtual ~ISoundBuffer() = default;
  virtual int Create(const WAVEFORMATEX* format, uint32_t size, bool clear, int reserved) = 0;
  virtual int SetFormat(const WAVEFORMATEX* format) = 0;
  virtual int GetFormat(WAVEFORMATEX* out) = 0;
  virtual int SetFrequency(uint32_t frequency) = 0;
  virtual int GetFrequency(uint32_t* out) = 0;
  virtual int Lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* size1, void** part2, uint32_t* size2) = 0;
  virtual int Unlock(void* part1, uint32_t size1, void* part2, uint32_t size2) = 0;
  virtual int Play(bool loop) = 0;
  virtual int Stop() = 0;
  virtual int Restore() = 0;
  // -1 no DirectSound buffer, 0 lost, 1 stopped, 2 playing.
  virtual int GetStatus() = 0;
  virtual int SetCurrentPosition(uint32_t position) = 0;
  virtual int GetCurrentPosition(uint32_t* play, uint32_t* write) = 0;
  virtual int SetVolume(int percent) = 0;
  virtual int GetVolume(int* percent) = 0;
  virtual int SetPan(int pan) = 0;
  virtual int GetPan(int* out) = 0;
};

// Volume curve between percent (0..100, clamped) and DirectSound millibels.
int32_t PercentToMillibels(int percent);
int MillibelsToPercent(int32_t millibels);
