// The software mixer: every playing secondary buffer, resampled (linear
// interpolation) to 44100 Hz, scaled by its gains, summed into 16-bit
// stereo with saturation. Deterministic: the same voices and the same
// sequence of render sizes give the same samples, and how a span is cut into
// render calls changes nothing but where notifications are checked.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "dsound/internal.h"
#include "winport/test_audio.h"

namespace winport::dsound {
namespace {

std::mutex g_lock;
std::vector<Voice*> g_voices;
LONG g_masterVolume = 0;
float g_masterGain = 1.0f;
std::vector<float> g_accumulator;  // interleaved stereo, one render chunk
std::atomic<uint64_t> g_framesMixed{0};

constexpr uint32_t kChunkFrames = 1024;

float MillibelsToGain(LONG millibels) {
  if (millibels <= DSBVOLUME_MIN) return 0.0f;
  if (millibels >= 0) return 1.0f;
  return static_cast<float>(std::pow(10.0, millibels / 2000.0));
}

// One sample of a channel as a float in the 16-bit range.
inline float SampleAt(const Voice& v, DWORD frame, int channel) {
  const uint8_t* p = v.data.get() + static_cast<size_t>(frame) * v.format.block;
  if (v.format.channels == 2) p += (v.format.bits / 8) * channel;
  if (v.format.bits == 8) return static_cast<float>((static_cast<int>(*p) - 128) * 256);
  int16_t s;
  std::memcpy(&s, p, 2);
  return static_cast<float>(s);
}

// The step through the voice per output frame, in 2^-32 frames.
inline uint64_t StepOf(const Voice& v) {
  return (static_cast<uint64_t>(v.frequency) << 32) / kOutputRate;
}

// Advances a voice by `count` output frames without producing samples.
// Returns the source frames passed (up to the end for a one-shot voice).
uint64_t SkipVoice(Voice& v, uint64_t count, bool* ended) {
  unsigned __int128 total = static_cast<unsigned __int128>(StepOf(v)) * count + v.frac;
  uint64_t passed64 = static_cast<uint64_t>(std::min<unsigned __int128>(total >> 32, UINT64_MAX));
  v.frac = static_cast<uint32_t>(total);
  if (!v.looping && v.frame + passed64 >= v.frames) {
    *ended = true;
    return v.frames - v.frame;
  }
  v.frame = static_cast<DWORD>((v.frame + passed64) % v.frames);
  return passed64;
}

// Mixes `count` output frames of a voice that plays at the output rate from
// a whole frame: each output frame is one source frame, and the
// interpolation at t = 0 would give that frame exactly, so none is done.
uint64_t MixVoiceUnresampled(Voice& v, float* acc, uint32_t count, bool* ended) {
  const float gl = v.gainLeft, gr = v.gainRight;
  const uint32_t block = v.format.block;
  const bool stereo16 = v.format.bits == 16 && v.format.channels == 2;
  uint64_t passed = 0;
  uint32_t i = 0;
  while (i < count) {
    const uint32_t run = static_cast<uint32_t>(std::min<uint64_t>(count - i, v.frames - v.frame));
    float* out = acc + 2 * static_cast<size_t>(i);
    if (stereo16) {
      const uint8_t* p = v.data.get() + static_cast<size_t>(v.frame) * block;
      for (uint32_t k = 0; k < run; ++k) {
        int16_t s[2];
        std::memcpy(s, p + 4 * static_cast<size_t>(k), 4);
        out[2 * k] += static_cast<float>(s[0]) * gl;
        out[2 * k + 1] += static_cast<float>(s[1]) * gr;
      }
    } else {
      const bool stereo = v.format.channels == 2;
      for (uint32_t k = 0; k < run; ++k) {
        const float left = SampleAt(v, v.frame + k, 0);
        const float right = stereo ? SampleAt(v, v.frame + k, 1) : left;
        out[2 * k] += left * gl;
        out[2 * k + 1] += right * gr;
      }
    }
    i += run;
    passed += run;
    v.frame += run;
    if (v.frame >= v.frames) {
      if (!v.looping) {
        *ended = true;
        return passed;
      }
      v.frame = 0;
    }
  }
  return passed;
}

// Mixes `count` output frames of a voice into acc.
uint64_t MixVoice(Voice& v, float* acc, uint32_t count, bool* ended) {
  const uint64_t step = StepOf(v);
  if (step == (uint64_t{1} << 32) && v.frac == 0) return MixVoiceUnresampled(v, acc, count, ended);
  const float gl = v.gainLeft, gr = v.gainRight;
  const bool stereo = v.format.channels == 2;
  uint64_t passed = 0;
  for (uint32_t i = 0; i < count; ++i) {
    DWORD next = v.frame + 1;
    if (next >= v.frames) next = v.looping ? 0 : v.frame;
    const float t = static_cast<float>(v.frac) * (1.0f / 4294967296.0f);
    float l0 = SampleAt(v, v.frame, 0), l1 = SampleAt(v, next, 0);
    float left = l0 + (l1 - l0) * t;
    float right = left;
    if (stereo) {
      float r0 = SampleAt(v, v.frame, 1), r1 = SampleAt(v, next, 1);
      right = r0 + (r1 - r0) * t;
    }
    acc[2 * i] += left * gl;
    acc[2 * i + 1] += right * gr;
    uint64_t pos = static_cast<uint64_t>(v.frac) + step;
    v.frac = static_cast<uint32_t>(pos);
    uint64_t carry = pos >> 32;
    passed += carry;
    uint64_t frame = v.frame + carry;
    if (frame >= v.frames) {
      if (!v.looping) {
        passed -= frame - v.frames;
        *ended = true;
        return passed;
      }
      frame %= v.frames;
    }
    v.frame = static_cast<DWORD>(frame);
  }
  return passed;
}

void RenderVoice(Voice& v, float* acc, uint64_t count) {
  const DWORD prevByte = v.frame * v.format.block;
  bool ended = false;
  uint64_t passed;
  if (acc && (v.gainLeft != 0.0f || v.gainRight != 0.0f)) {
    passed = MixVoice(v, acc, static_cast<uint32_t>(count), &ended);
  } else {
    passed = SkipVoice(v, count, &ended);
  }
  if (ended) {
    v.playing = false;
    v.frame = 0;
    v.frac = 0;
  }
  FireNotifications(v, prevByte, passed * v.format.block, ended);
}

}  // namespace

std::mutex& MixerLock() { return g_lock; }

void MixerAdd(Voice* voice) {
  std::lock_guard<std::mutex> lock(g_lock);
  UpdateGains(*voice);
  g_voices.push_back(voice);
}

void MixerRemove(Voice* voice) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_voices.erase(std::remove(g_voices.begin(), g_voices.end(), voice), g_voices.end());
  voice->playing = false;
  DropNotifications(*voice);
}

void UpdateGains(Voice& v) {
  float gain = MillibelsToGain(v.volume) * g_masterGain;
  float left = gain, right = gain;
  if (v.pan > 0) left *= MillibelsToGain(-v.pan);
  if (v.pan < 0) right *= MillibelsToGain(v.pan);
  v.gainLeft = left;
  v.gainRight = right;
}

void SetMasterVolume(LONG millibels) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_masterVolume = millibels;
  g_masterGain = MillibelsToGain(millibels);
  for (Voice* v : g_voices) UpdateGains(*v);
}

LONG MasterVolume() {
  std::lock_guard<std::mutex> lock(g_lock);
  return g_masterVolume;
}

void MixerRender(int16_t* out, uint32_t frames) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_framesMixed.fetch_add(frames);
  if (!out) {
    for (Voice* v : g_voices) {
      if (v->playing) RenderVoice(*v, nullptr, frames);
    }
    return;
  }
  g_accumulator.resize(kChunkFrames * 2);
  while (frames > 0) {
    uint32_t n = std::min(frames, kChunkFrames);
    float* acc = g_accumulator.data();
    std::fill(acc, acc + 2 * n, 0.0f);
    for (Voice* v : g_voices) {
      if (v->playing) RenderVoice(*v, acc, n);
    }
    for (uint32_t i = 0; i < 2 * n; ++i) {
      long s = std::lrint(acc[i]);
      out[i] = static_cast<int16_t>(std::clamp<long>(s, -32768, 32767));
    }
    out += 2 * n;
    frames -= n;
  }
}

void MixerLoseAll() {
  std::lock_guard<std::mutex> lock(g_lock);
  for (Voice* v : g_voices) {
    v->lost = true;
    v->playing = false;
  }
}

uint64_t MixerFramesMixed() { return g_framesMixed.load(); }

int MixerVoiceCount() {
  std::lock_guard<std::mutex> lock(g_lock);
  return static_cast<int>(g_voices.size());
}

uint64_t MixerVoiceBytes() {
  std::lock_guard<std::mutex> lock(g_lock);
  uint64_t bytes = 0;
  for (Voice* v : g_voices) bytes += v->size;
  return bytes;
}

}  // namespace winport::dsound

using namespace winport::dsound;

uint64_t WinportTestAudioFramesMixed() { return MixerFramesMixed(); }
void WinportTestAudioLoseBuffers() { MixerLoseAll(); }
int WinportTestAudioBufferCount() { return MixerVoiceCount(); }
uint64_t WinportTestAudioBufferBytes() { return MixerVoiceBytes(); }
