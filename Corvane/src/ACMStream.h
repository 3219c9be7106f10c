#pragma once
// Compressed audio converted to PCM by the audio compression manager: RIFF
// WAVE files with a compressed format, raw MPEG Layer III files (with ID3
// tags) and RIFF "RMP3" files.
#include <vector>

#include <mmsystem.h>
#include <msacm.h>

#include "SoundStream.h"

class ACMStream : public SoundStreamBase {
 public:
  ACMStream() = default;
  ~ACMStream() override { Close(); }

  bool Close() override;
  bool SetPosition(uint32_t ms) override;
  uint32_t GetPosition() override { return BytesToMs(pcmPos_); }
  uint32_t Read(void* buffer, uint32_t bytes) override;
  uint32_t GetSize() override { return totalPcm_; }
  uint32_t GetLength() override { return BytesToMs(totalPcm_); }

  // Results of the container parsers.
  enum : int { kRecognised = 0, kNoHandle = 1, kNotThisContainer = 2 };
  int OpenRiffWave();
  int OpenRawMpeg();
  int OpenRiffMp3();

  uint32_t SourceOffset() const { return sourceOffset_; }
  uint32_t SourceSize() const { return sourceSize_; }
  const WAVEFORMATEX* SourceFormat() const { return sourceFormat_; }

 protected:
  bool Decode() override;

 private:
  HMMIO OpenMmio();
  void CloseMmio();
  // Sets the compressed data's place, cut to what the file holds.
  bool SetSource(uint64_t offset, uint64_t size);
  // PCM bytes of the whole MPEG source counted frame by frame (variable
  // bit-rate files have no single frame size); 0 when no frame is found.
  uint32_t ScanMpegPcmBytes() const;
  // Converts the next piece of the source into pending_; false at the end.
  bool ConvertMore();

  uint32_t sourceOffset_ = 0;
  uint32_t sourceSize_ = 0;
  uint32_t sourcePos_ = 0;
  HMMIO mmio_ = nullptr;
  HACMSTREAM conversion_ = nullptr;
  ACMSTREAMHEADER header_{};
  // The source format with all of its extra data (ADPCM formats carry more
  // than MPEG's twelve bytes).
  std::vector<uint8_t> sourceFormatBytes_;
  MPEGLAYER3WAVEFORMAT sourceWaveFormat_{};
  WAVEFORMATEX* sourceFormat_ = nullptr;
  bool sourceIsMpeg_ = false;
  uint32_t totalPcm_ = 0;
  uint32_t pcmPos_ = 0;
  uint32_t sourceBlock_ = 0;
  // Converted PCM not yet handed out: a conversion yields whole blocks,
  // whatever the size of the Read that asked for it.
  std::vector<uint8_t> pending_;
  size_t pendingPos_ = 0;
  bool ended_ = false;
};
