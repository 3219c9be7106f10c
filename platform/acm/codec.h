#pragma once
// The decoders behind the audio compression manager (stream.cpp). Each turns
// one compressed source format into 16-bit PCM of the same rate and channels.
#include <msacm.h>

#include <cstdint>
#include <memory>

namespace winport::acm {

class Decoder {
 public:
  virtual ~Decoder() = default;
  // Decodes from src into dst; never writes more than dstLength bytes.
  virtual void Convert(const uint8_t* src, uint32_t srcLength, uint8_t* dst, uint32_t dstLength,
                       uint32_t* srcUsed, uint32_t* dstUsed) = 0;
  // PCM bytes that `bytes` of source decode to; source bytes that fit a
  // destination of `bytes`. 0 when none.
  virtual uint32_t PcmForSource(uint32_t bytes) const = 0;
  virtual uint32_t SourceForPcm(uint32_t bytes) const = 0;
  // Starts afresh: decoder state and kept samples are dropped.
  virtual void Reset() = 0;
};

// Decoders of whole blocks (ADPCM, G.711): a source block gives a fixed
// number of sample frames.
class BlockDecoder : public Decoder {
 public:
  BlockDecoder(uint32_t sourceBlock, uint32_t framesPerBlock, uint32_t channels)
      : sourceBlock_(sourceBlock), outBlock_(framesPerBlock * channels * 2) {}
  void Convert(const uint8_t* src, uint32_t srcLength, uint8_t* dst, uint32_t dstLength, uint32_t* srcUsed,
               uint32_t* dstUsed) override;
  uint32_t PcmForSource(uint32_t bytes) const override;
  uint32_t SourceForPcm(uint32_t bytes) const override;
  void Reset() override {}

 protected:
  // Decodes one block into outBlock bytes of interleaved samples.
  virtual void DecodeBlock(const uint8_t* in, int16_t* out) = 0;

 private:
  uint32_t sourceBlock_;
  uint32_t outBlock_;
};

// Each maker checks the source format; null when it cannot be decoded.
std::unique_ptr<Decoder> MakeMpegDecoder(const WAVEFORMATEX& source);
std::unique_ptr<Decoder> MakeImaAdpcmDecoder(const WAVEFORMATEX& source);
std::unique_ptr<Decoder> MakeMsAdpcmDecoder(const WAVEFORMATEX& source);
std::unique_ptr<Decoder> MakeG711Decoder(const WAVEFORMATEX& source);

}  // namespace winport::acm
