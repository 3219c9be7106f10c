// Feeds arbitrary bytes to the three sound decoders' openers (WAVE, MPEG /
// RIFF "RMP3" / compressed WAVE through the compression manager, Ogg
// Vorbis) and reads a bounded amount from whatever opens.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ACMStream.h"
#include "VorbisStream.h"
#include "WaveStream.h"

namespace {

void Exercise(SoundStreamBase& stream, const char16_t* name, const uint8_t* data, size_t size) {
  if (!stream.OpenData(name, std::vector<uint8_t>(data, data + size))) return;
  const WAVEFORMATEX* format = stream.GetFormat();
  if (format->nBlockAlign == 0 || format->nAvgBytesPerSec == 0) std::abort();
  std::vector<uint8_t> buffer(8192 + 7);
  uint64_t total = 0;
  for (int pass = 0; pass < 2; ++pass) {
    // Odd read sizes, and at most 4 MB of PCM per pass.
    for (uint32_t step = 7; total < (4u << 20) * (pass + 1); step = step * 3 % 8191 + 1) {
      const uint32_t got = stream.Read(buffer.data(), step);
      if (got == 0 || got == 0xFFFFFFFFu) break;
      if (got > step) std::abort();
      total += got;
    }
    stream.SetPosition(0);
  }
  stream.GetLength();
  stream.GetPosition();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  {
    WaveStream wave;
    Exercise(wave, u"fuzz.wav", data, size);
  }
  {
    ACMStream acm;
    Exercise(acm, u"fuzz.mp3", data, size);
  }
  {
    VorbisStream vorbis;
    Exercise(vorbis, u"fuzz.ogg", data, size);
  }
  return 0;
}
