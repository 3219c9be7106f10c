#pragma once
// Sound files made in memory for the tests: RIFF WAVE of any format, Ogg
// Vorbis encoded with libvorbisenc, MPEG frame headers.
#include <cstdint>
#include <string>
#include <vector>

namespace soundtest {

using Bytes = std::vector<uint8_t>;

void PutU16(Bytes& out, uint32_t value);
void PutU32(Bytes& out, uint32_t value);
void PutTag(Bytes& out, const char* tag);
// A chunk with its header (and a pad byte for an odd size).
void PutChunk(Bytes& out, const char* id, const Bytes& body);

// The 16-byte PCM format body (no cbSize).
Bytes PcmFormat(uint16_t channels, uint32_t rate, uint16_t bits);
// RIFF WAVE with the given chunks inside.
Bytes Riff(const char* form, const std::vector<std::pair<std::string, Bytes>>& chunks);
// A PCM WAVE file of `samples` frames whose bytes count up from 1.
Bytes PcmWave(uint16_t channels, uint32_t rate, uint16_t bits, uint32_t frames);
// Interleaved 16-bit samples of a sine of `hz`.
std::vector<int16_t> Sine(uint16_t channels, uint32_t rate, uint32_t frames, double hz, double amplitude = 8000);
Bytes ToBytes(const std::vector<int16_t>& samples);
// An Ogg Vorbis file of the given samples (quality 0.4).
Bytes EncodeVorbis(const std::vector<int16_t>& samples, uint16_t channels, uint32_t rate);

// Four bytes of an MPEG-1 Layer III header: 128 kbit/s, 44100 Hz, stereo.
Bytes Mpeg1Header(bool padding = false, uint8_t bitrateIndex = 9, bool mono = false);
// `count` frames of that header, each filled with zero bytes.
Bytes MpegFrames(uint32_t count, uint8_t bitrateIndex = 9);

// Runs a shell command; true when it exited with 0.
bool Run(const std::string& command);
// The whole file at `path` (empty when missing).
Bytes ReadFile(const std::string& path);

}  // namespace soundtest
