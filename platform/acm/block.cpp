// Conversion by whole blocks, shared by the ADPCM and G.711 decoders: as many
// whole source blocks as the source holds and the destination takes.
#include <algorithm>
#include <limits>

#include "acm/codec.h"

namespace winport::acm {

void BlockDecoder::Convert(const uint8_t* src, uint32_t srcLength, uint8_t* dst, uint32_t dstLength,
                           uint32_t* srcUsed, uint32_t* dstUsed) {
  uint32_t blocks = std::min(srcLength / sourceBlock_, dstLength / outBlock_);
  for (uint32_t i = 0; i < blocks; ++i) {
    DecodeBlock(src + static_cast<size_t>(i) * sourceBlock_,
                reinterpret_cast<int16_t*>(dst + static_cast<size_t>(i) * outBlock_));
  }
  *srcUsed = blocks * sourceBlock_;
  *dstUsed = blocks * outBlock_;
}

uint32_t BlockDecoder::PcmForSource(uint32_t bytes) const {
  uint64_t pcm = static_cast<uint64_t>(bytes / sourceBlock_) * outBlock_;
  uint64_t most = std::numeric_limits<uint32_t>::max() / outBlock_ * outBlock_;
  return static_cast<uint32_t>(std::min(pcm, most));
}

uint32_t BlockDecoder::SourceForPcm(uint32_t bytes) const {
  uint64_t source = static_cast<uint64_t>(bytes / outBlock_) * sourceBlock_;
  uint64_t most = std::numeric_limits<uint32_t>::max() / sourceBlock_ * sourceBlock_;
  return static_cast<uint32_t>(std::min(source, most));
}

}  // namespace winport::acm
