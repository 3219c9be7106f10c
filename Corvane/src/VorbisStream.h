#pragma once
// Ogg Vorbis files, decoded by vorbisfile from the file held in memory.
#include <vorbis/vorbisfile.h>

#include "SoundStream.h"

// The reader vorbisfile's callbacks work on.
struct MemoryFile {
  const uint8_t* bytes = nullptr;
  uint32_t size = 0;
  int64_t pos = 0;
  const bool* decoderOpen = nullptr;
};

// vorbisfile's read, seek, close and tell over a MemoryFile.
size_t MemoryRead(void* destination, size_t itemSize, size_t count, void* reader);
int MemorySeek(void* reader, ogg_int64_t offset, int whence);
int MemoryClose(void* reader);
long MemoryTell(void* reader);

class VorbisStream : public SoundStreamBase {
 public:
  VorbisStream() = default;
  ~VorbisStream() override { Close(); }

  bool Close() override;
  bool SetPosition(uint32_t ms) override;
  uint32_t GetPosition() override { return BytesToMs(delivered_); }
  uint32_t Read(void* buffer, uint32_t bytes) override;
  uint32_t GetSize() override { return MsToAlignedBytes(lengthMs_); }
  uint32_t GetLength() override { return lengthMs_; }

 protected:
  bool Decode() override;

 private:
  uint32_t fileSize_ = 0;
  MemoryFile reader_;
  OggVorbis_File decoder_{};
  bool decoderOpen_ = false;
  uint32_t lengthMs_ = 0;
  uint32_t delivered_ = 0;
};
