#pragma once
// Sound streams: one sound file of the game data turned into PCM on demand.
// Every stream reads its whole file into memory when it is opened and
// decodes from that copy; nothing touches the file system during playback.
#include <cstdint>
#include <memory>
#include <vector>

#include <windows.h>
#include <mmreg.h>

struct StreamHandle;

class ISoundStream {
 public:
  virtual ~ISoundStream() = default;
  // True when the file was read and can be decoded.
  virtual bool Open(const WCHAR* path) = 0;
  // Frees everything the stream holds; always true.
  virtual bool Close() = 0;
  // The next Read starts at `ms`; false for a time at or past the end.
  virtual bool SetPosition(uint32_t ms) = 0;
  virtual uint32_t GetPosition() = 0;
  // Bytes written to `buffer`, never more than `bytes`; 0 when nothing is
  // left, 0xFFFFFFFF when the stream is not open.
  virtual uint32_t Read(void* buffer, uint32_t bytes) = 0;
  virtual uint32_t GetSize() = 0;
  virtual uint32_t GetLength() = 0;
  virtual const WAVEFORMATEX* GetFormat() = 0;
  virtual const WCHAR* GetName() = 0;
};

// The fields and steps the three decoders share.
class SoundStreamBase : public ISoundStream {
 public:
  ~SoundStreamBase() override = default;

  bool Open(const WCHAR* path) override;
  // Opens the stream over `data` as if it were the file `name` (tests, the
  // fuzz target and Open itself come through here).
  bool OpenData(const WCHAR* name, std::vector<uint8_t> data);

  const WAVEFORMATEX* GetFormat() override { return &format_; }
  const WCHAR* GetName() override { return name_.get(); }

 protected:
  // Recognises the file in fileData_ and sets format_ up; false refuses it.
  virtual bool Decode() = 0;
  // Frees what the base holds (name, file data, a still open engine stream,
  // the format).
  void CloseBase();

  uint32_t BytesToMs(uint64_t bytes) const;
  uint32_t MsToBytes(uint64_t ms) const;
  uint32_t MsToAlignedBytes(uint64_t ms) const;

  std::vector<uint8_t> fileData_;
  StreamHandle* handle_ = nullptr;
  std::unique_ptr<WCHAR[]> name_;
  WAVEFORMATEX format_{};
};

// Little-endian reads on the file data.
inline uint16_t ReadU16LE(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t ReadU32LE(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// True for a PCM format the output buffer can play: 8 or 16 bits, one or two
// channels, a rate in 1..384000 and block and byte rates that agree with it.
bool IsPlayablePcm(const WAVEFORMATEX& format);
