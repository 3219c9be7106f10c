// IMA ADPCM and Microsoft ADPCM block decoders (4 bits per sample, mono or
// stereo). Every value of a block header is clamped to its valid range, so a
// corrupt block decodes to noise, never out of bounds.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "acm/codec.h"

namespace winport::acm {
namespace {

int16_t Clamp16(int v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }
int16_t ReadS16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }
uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// ---- IMA ADPCM ----
constexpr int kImaSteps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
constexpr int kImaIndexShift[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

struct ImaChannel {
  int predictor = 0;
  int index = 0;
  int16_t Next(int nibble) {
    int step = kImaSteps[index];
    int diff = step >> 3;
    if (nibble & 1) diff += step >> 2;
    if (nibble & 2) diff += step >> 1;
    if (nibble & 4) diff += step;
    predictor = (nibble & 8) ? predictor - diff : predictor + diff;
    predictor = Clamp16(predictor);
    index = std::clamp(index + kImaIndexShift[nibble & 7], 0, 88);
    return static_cast<int16_t>(predictor);
  }
};

class ImaDecoder final : public BlockDecoder {
 public:
  ImaDecoder(uint32_t block, uint32_t frames, uint32_t channels)
      : BlockDecoder(block, frames, channels), frames_(frames), channels_(channels) {}

 protected:
  void DecodeBlock(const uint8_t* in, int16_t* out) override {
    ImaChannel ch[2];
    for (uint32_t c = 0; c < channels_; ++c) {
      ch[c].predictor = ReadS16(in + 4 * c);
      ch[c].index = std::min<int>(in[4 * c + 2], 88);
      out[c] = static_cast<int16_t>(ch[c].predictor);
    }
    const uint8_t* data = in + 4 * channels_;
    if (channels_ == 1) {
      // After the header sample: one nibble per sample, low nibble first.
      for (uint32_t k = 0; k + 1 < frames_; ++k) {
        uint8_t byte = data[k / 2];
        out[k + 1] = ch[0].Next((k & 1) ? byte >> 4 : byte & 15);
      }
      return;
    }
    // Stereo, after the header sample: groups of 8 samples per channel, each group
    // 4 bytes of one channel, low nibble first; channels take turns.
    uint32_t frame = 1;
    while (frame < frames_) {
      uint32_t count = std::min<uint32_t>(8, frames_ - frame);
      for (uint32_t c = 0; c < channels_; ++c) {
        for (uint32_t i = 0; i < count; ++i) {
          uint8_t byte = data[i / 2];
          int nibble = (i & 1) ? byte >> 4 : byte & 15;
          out[(frame + i) * channels_ + c] = ch[c].Next(nibble);
        }
        data += 4;
      }
      frame += count;
    }
  }

 private:
  uint32_t frames_;
  uint32_t channels_;
};

// ---- Microsoft ADPCM ----
constexpr int kMaxDelta = 0x7FFFFFFF / 768;
constexpr std::array<ADPCMCOEFSET, 7> kStandardCoefficients = {
    {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}}};
constexpr int kMsAdaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614,
                                   768, 614, 512, 409, 307, 230, 230, 230};

class MsAdpcmDecoder final : public BlockDecoder {
 public:
  MsAdpcmDecoder(uint32_t block, uint32_t frames, uint32_t channels, std::vector<ADPCMCOEFSET> coefs)
      : BlockDecoder(block, frames, channels), frames_(frames), channels_(channels), coefs_(std::move(coefs)) {}

 protected:
  void DecodeBlock(const uint8_t* in, int16_t* out) override {
    const uint32_t n = channels_;
    int coef1[2], coef2[2], delta[2], s1[2], s2[2];
    for (uint32_t c = 0; c < n; ++c) {
      uint8_t predictor = in[c];
      if (predictor >= coefs_.size()) {
        // A block naming a predictor the format lacks cannot be decoded.
        std::memset(out, 0, static_cast<size_t>(frames_) * n * 2);
        return;
      }
      coef1[c] = coefs_[predictor].iCoef1;
      coef2[c] = coefs_[predictor].iCoef2;
      delta[c] = std::clamp<int>(ReadS16(in + n + 2 * c), 0, kMaxDelta);
      s1[c] = ReadS16(in + 3 * n + 2 * c);
      s2[c] = ReadS16(in + 5 * n + 2 * c);
      out[c] = static_cast<int16_t>(s2[c]);
      out[n + c] = static_cast<int16_t>(s1[c]);
    }
    const uint8_t* data = in + 7 * n;
    // Nibbles from the third frame on, high nibble first, channels
    // alternating sample by sample.
    uint32_t total = (frames_ - 2) * n;
    for (uint32_t k = 0; k < total; ++k) {
      uint8_t byte = data[k / 2];
      int nibble = (k & 1) ? byte & 15 : byte >> 4;
      uint32_t c = k % n;
      int signedNibble = nibble >= 8 ? nibble - 16 : nibble;
      int64_t predicted = (int64_t{s1[c]} * coef1[c] + int64_t{s2[c]} * coef2[c]) >> 8;
      int sample = Clamp16(static_cast<int>(
          std::clamp<int64_t>(predicted + int64_t{signedNibble} * delta[c], -32768, 32767)));
      s2[c] = s1[c];
      s1[c] = sample;
      // Corrupt data can make the step grow without end: bounded so that
      // the next product cannot overflow.
      delta[c] = std::clamp((kMsAdaptation[nibble] * delta[c]) >> 8, 16, kMaxDelta);
      out[2 * n + k] = static_cast<int16_t>(sample);
    }
  }

 private:
  uint32_t frames_;
  uint32_t channels_;
  std::vector<ADPCMCOEFSET> coefs_;
};

}  // namespace

std::unique_ptr<Decoder> MakeImaAdpcmDecoder(const WAVEFORMATEX& f) {
  if (f.wFormatTag != WAVE_FORMAT_IMA_ADPCM) return nullptr;
  uint32_t channels = f.nChannels;
  if ((channels != 1 && channels != 2) || f.wBitsPerSample != 4 || f.nSamplesPerSec == 0 || f.cbSize < 2) {
    return nullptr;
  }
  uint32_t block = f.nBlockAlign;
  if (block < 4 * channels) return nullptr;
  // Mono: two samples per byte; stereo: whole groups of 4 bytes per channel.
  uint32_t dataBytes = block - 4 * channels;
  uint32_t most = channels == 1 ? dataBytes * 2 + 1 : dataBytes / 8 * 8 + 1;
  uint32_t frames = ReadU16(reinterpret_cast<const uint8_t*>(&f) + sizeof(WAVEFORMATEX));
  if (frames == 0 || frames > most) return nullptr;
  return std::make_unique<ImaDecoder>(block, frames, channels);
}

std::unique_ptr<Decoder> MakeMsAdpcmDecoder(const WAVEFORMATEX& f) {
  if (f.wFormatTag != WAVE_FORMAT_ADPCM) return nullptr;
  uint32_t channels = f.nChannels;
  if ((channels != 1 && channels != 2) || f.wBitsPerSample != 4 || f.nSamplesPerSec == 0 || f.cbSize < 4) {
    return nullptr;
  }
  const uint8_t* extra = reinterpret_cast<const uint8_t*>(&f) + sizeof(WAVEFORMATEX);
  uint32_t frames = ReadU16(extra);
  uint32_t count = ReadU16(extra + 2);
  uint32_t block = f.nBlockAlign;
  // The format's table is the standard one (the only one the format's own
  // codec takes); it is not read, so a caller that kept only the first
  // bytes of the extra data is served as well.
  if (count != kStandardCoefficients.size() || f.cbSize < 4 + 4 * count || block < 7 * channels) return nullptr;
  uint32_t most = (block - 7 * channels) * 2 / channels + 2;
  if (frames < 2 || frames > most) return nullptr;
  std::vector<ADPCMCOEFSET> coefs(kStandardCoefficients.begin(), kStandardCoefficients.end());
  return std::make_unique<MsAdpcmDecoder>(block, frames, channels, std::move(coefs));
}

}  // namespace winport::acm
