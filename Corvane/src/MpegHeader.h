#pragma once
// MPEG audio frame headers (MPEG-1, MPEG-2 and MPEG 2.5; Layer III only).
#include <cstdint>

#include <windows.h>
#include <mmreg.h>

struct MpegFrameInfo {
  uint32_t version;         // 0 MPEG-1, 1 MPEG-2, 3 MPEG 2.5
  uint32_t sampleRate;
  uint32_t kbps;
  uint32_t channels;
  uint32_t padding;
  uint32_t frameBytes;
  uint32_t samplesPerFrame;
};

// Reads the four header bytes at `h`. Every field is checked before it is
// used as a table index or a divisor: no sync, a reserved version, layer or
// sample-rate index, a free-format or forbidden bit-rate index, or a layer
// other than III gives false.
bool ReadMpegFrameHeader(const uint8_t* h, MpegFrameInfo* out);

// The MPEGLAYER3WAVEFORMAT the converter needs, built from the header at `h`.
bool ParseMpegHeader(const uint8_t* h, MPEGLAYER3WAVEFORMAT* out);
