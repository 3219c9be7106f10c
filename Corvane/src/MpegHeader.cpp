#include "MpegHeader.h"

#include <cstring>

namespace {

// Sample rates by version (MPEG-1, MPEG-2, reserved, MPEG 2.5) and index.
constexpr uint32_t kSampleRates[4][4] = {
    {44100, 48000, 32000, 0}, {22050, 24000, 16000, 0}, {0, 0, 0, 0}, {11025, 12000, 8000, 0}};

// Layer III bit rates in kbit/s by index: MPEG-1, and MPEG-2 (also 2.5).
constexpr uint32_t kLayer3Kbps[2][16] = {
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}};

}  // namespace

bool ReadMpegFrameHeader(const uint8_t* h, MpegFrameInfo* out) {
  if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return false;
  const uint32_t versionBits = (h[1] >> 3) & 3;
  const uint32_t layerBits = (h[1] >> 1) & 3;
  const uint32_t bitrateIndex = h[2] >> 4;
  const uint32_t rateIndex = (h[2] >> 2) & 3;
  if (versionBits == 1) return false;         // reserved version
  if (layerBits != 1) return false;           // Layer III only (00 is reserved)
  if (rateIndex == 3) return false;           // reserved sample rate
  if (bitrateIndex == 0 || bitrateIndex == 15) return false;  // free format, forbidden
  const uint32_t version = 3 - versionBits;
  MpegFrameInfo info{};
  info.version = version;
  info.sampleRate = kSampleRates[version][rateIndex];
  info.kbps = kLayer3Kbps[version == 0 ? 0 : 1][bitrateIndex];
  info.channels = (h[3] >> 6) == 3 ? 1 : 2;
  info.padding = (h[2] >> 1) & 1;
  info.samplesPerFrame = version == 0 ? 1152 : 576;
  info.frameBytes = (info.samplesPerFrame / 8) * info.kbps * 1000 / info.sampleRate + info.padding;
  *out = info;
  return true;
}

bool ParseMpegHeader(const uint8_t* h, MPEGLAYER3WAVEFORMAT* out) {
  MpegFrameInfo info;
  if (!ReadMpegFrameHeader(h, &info)) return false;
  std::memset(out, 0, sizeof(*out));
  out->wfx.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
  out->wfx.nChannels = static_cast<WORD>(info.channels);
  out->wfx.nSamplesPerSec = info.sampleRate;
  out->wfx.nAvgBytesPerSec = info.kbps * 1000 / 8;
  out->wfx.nBlockAlign = 1;
  out->wfx.wBitsPerSample = 0;
  out->wfx.cbSize = MPEGLAYER3_WFX_EXTRA_BYTES;
  out->wID = MPEGLAYER3_ID_MPEG;
  out->fdwFlags = info.padding ? MPEGLAYER3_FLAG_PADDING_ON : MPEGLAYER3_FLAG_PADDING_OFF;
  out->nBlockSize = static_cast<WORD>(info.frameBytes);
  out->nFramesPerBlock = 1;
  out->nCodecDelay = 1393;
  return true;
}
