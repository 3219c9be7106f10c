#include "SoundData.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include <vorbis/vorbisenc.h>

namespace soundtest {

void PutU16(Bytes& out, uint32_t value) {
  out.push_back(value & 0xFF);
  out.push_back((value >> 8) & 0xFF);
}

void PutU32(Bytes& out, uint32_t value) {
  PutU16(out, value & 0xFFFF);
  PutU16(out, value >> 16);
}

void PutTag(Bytes& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

void PutChunk(Bytes& out, const char* id, const Bytes& body) {
  PutTag(out, id);
  PutU32(out, static_cast<uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  if (body.size() % 2 != 0) out.push_back(0);
}

Bytes PcmFormat(uint16_t channels, uint32_t rate, uint16_t bits) {
  Bytes f;
  PutU16(f, 1);
  PutU16(f, channels);
  PutU32(f, rate);
  PutU32(f, rate * channels * bits / 8);
  PutU16(f, channels * bits / 8);
  PutU16(f, bits);
  return f;
}

Bytes Riff(const char* form, const std::vector<std::pair<std::string, Bytes>>& chunks) {
  Bytes body;
  PutTag(body, form);
  for (const auto& [id, bytes] : chunks) PutChunk(body, id.c_str(), bytes);
  Bytes out;
  PutChunk(out, "RIFF", body);
  return out;
}

Bytes PcmWave(uint16_t channels, uint32_t rate, uint16_t bits, uint32_t frames) {
  Bytes data(static_cast<size_t>(frames) * channels * bits / 8);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i + 1);
  return Riff("WAVE", {{"fmt ", PcmFormat(channels, rate, bits)}, {"data", data}});
}

std::vector<int16_t> Sine(uint16_t channels, uint32_t rate, uint32_t frames, double hz, double amplitude) {
  std::vector<int16_t> out(static_cast<size_t>(frames) * channels);
  for (uint32_t i = 0; i < frames; ++i) {
    for (uint16_t c = 0; c < channels; ++c) {
      const double phase = 2 * M_PI * hz * (c + 1) * i / rate;
      out[static_cast<size_t>(i) * channels + c] = static_cast<int16_t>(amplitude * std::sin(phase));
    }
  }
  return out;
}

Bytes ToBytes(const std::vector<int16_t>& samples) {
  Bytes out(samples.size() * 2);
  std::memcpy(out.data(), samples.data(), out.size());
  return out;
}

Bytes EncodeVorbis(const std::vector<int16_t>& samples, uint16_t channels, uint32_t rate) {
  Bytes out;
  vorbis_info info;
  vorbis_info_init(&info);
  vorbis_encode_init_vbr(&info, channels, rate, 0.4f);
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_dsp_state dsp;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block block;
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, 1);
  ogg_packet header, headerComment, headerCode;
  vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &headerComment);
  ogg_stream_packetin(&stream, &headerCode);
  ogg_page page;
  auto append = [&out](const ogg_page& p) {
    out.insert(out.end(), p.header, p.header + p.header_len);
    out.insert(out.end(), p.body, p.body + p.body_len);
  };
  while (ogg_stream_flush(&stream, &page) != 0) append(page);
  const size_t frames = samples.size() / channels;
  size_t done = 0;
  bool ended = false;
  while (!ended) {
    const size_t n = std::min<size_t>(4096, frames - done);
    if (n == 0) {
      vorbis_analysis_wrote(&dsp, 0);
    } else {
      float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
      for (size_t i = 0; i < n; ++i) {
        for (uint16_t c = 0; c < channels; ++c) buffer[c][i] = samples[(done + i) * channels + c] / 32768.0f;
      }
      vorbis_analysis_wrote(&dsp, static_cast<int>(n));
      done += n;
    }
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
        ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_pageout(&stream, &page) != 0) {
          append(page);
          if (ogg_page_eos(&page)) ended = true;
        }
      }
    }
    if (n == 0) ended = true;
  }
  while (ogg_stream_flush(&stream, &page) != 0) append(page);
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return out;
}

Bytes Mpeg1Header(bool padding, uint8_t bitrateIndex, bool mono) {
  return Bytes{0xFF, 0xFB, static_cast<uint8_t>((bitrateIndex << 4) | (padding ? 2 : 0)),
               static_cast<uint8_t>(mono ? 0xC0 : 0x00)};
}

Bytes MpegFrames(uint32_t count, uint8_t bitrateIndex) {
  static const uint32_t kKbps[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
  const uint32_t frameBytes = 144 * kKbps[bitrateIndex] * 1000 / 44100;
  Bytes out;
  for (uint32_t i = 0; i < count; ++i) {
    Bytes h = Mpeg1Header(false, bitrateIndex);
    out.insert(out.end(), h.begin(), h.end());
    out.resize(out.size() + frameBytes - 4, 0);
  }
  return out;
}

bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace soundtest
