// G.711 A-law and mu-law expansion to 16-bit PCM (ITU-T G.711 tables built
// by formula once).
#include <array>

#include "acm/codec.h"

namespace winport::acm {
namespace {

int16_t ExpandAlaw(uint8_t code) {
  code ^= 0x55;
  int exponent = (code >> 4) & 7;
  int mantissa = code & 15;
  int value = exponent == 0 ? (mantissa << 4) + 8 : ((mantissa << 4) + 0x108) << (exponent - 1);
  return static_cast<int16_t>((code & 0x80) ? value : -value);
}

int16_t ExpandMulaw(uint8_t code) {
  code = static_cast<uint8_t>(~code);
  int exponent = (code >> 4) & 7;
  int mantissa = code & 15;
  int value = (((mantissa << 3) + 0x84) << exponent) - 0x84;
  return static_cast<int16_t>((code & 0x80) ? -value : value);
}

class G711Decoder final : public BlockDecoder {
 public:
  G711Decoder(bool alaw, uint32_t channels) : BlockDecoder(channels, 1, channels), channels_(channels) {
    for (int i = 0; i < 256; ++i) {
      table_[i] = alaw ? ExpandAlaw(static_cast<uint8_t>(i)) : ExpandMulaw(static_cast<uint8_t>(i));
    }
  }

 protected:
  void DecodeBlock(const uint8_t* in, int16_t* out) override {
    for (uint32_t c = 0; c < channels_; ++c) out[c] = table_[in[c]];
  }

 private:
  uint32_t channels_;
  std::array<int16_t, 256> table_;
};

}  // namespace

std::unique_ptr<Decoder> MakeG711Decoder(const WAVEFORMATEX& f) {
  if (f.wFormatTag != WAVE_FORMAT_ALAW && f.wFormatTag != WAVE_FORMAT_MULAW) return nullptr;
  if ((f.nChannels != 1 && f.nChannels != 2) || f.wBitsPerSample != 8 || f.nBlockAlign != f.nChannels ||
      f.nSamplesPerSec == 0) {
    return nullptr;
  }
  return std::make_unique<G711Decoder>(f.wFormatTag == WAVE_FORMAT_ALAW, f.nChannels);
}

}  // namespace winport::acm
