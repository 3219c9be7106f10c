#pragma once
// Uncompressed RIFF WAVE files (8- or 16-bit PCM, mono or stereo).
#include <mmsystem.h>

#include "SoundStream.h"

class WaveStream : public SoundStreamBase {
 public:
  WaveStream() = default;
  ~WaveStream() override { Close(); }

  bool Close() override;
  bool SetPosition(uint32_t ms) override;
  uint32_t GetPosition() override { return BytesToMs(position_); }
  uint32_t Read(void* buffer, uint32_t bytes) override;
  uint32_t GetSize() override { return dataSize_; }
  uint32_t GetLength() override { return BytesToMs(dataSize_); }

 protected:
  bool Decode() override;

 private:
  HMMIO mmio_ = nullptr;
  uint32_t dataOffset_ = 0;
  uint32_t dataSize_ = 0;
  uint32_t position_ = 0;
};
