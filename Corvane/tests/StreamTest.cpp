// WAVE and Ogg Vorbis streams over files made in memory.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "SoundData.h"
#include "VorbisStream.h"
#include "WaveStream.h"

using namespace soundtest;

namespace {

std::vector<uint8_t> ReadAll(ISoundStream& stream, uint32_t step = 4096) {
  std::vector<uint8_t> out;
  std::vector<uint8_t> buffer(step);
  for (int guard = 0; guard < 100000; ++guard) {
    const uint32_t got = stream.Read(buffer.data(), step);
    if (got == 0 || got == 0xFFFFFFFFu) break;
    EXPECT_LE(got, step);
    out.insert(out.end(), buffer.begin(), buffer.begin() + got);
  }
  return out;
}

TEST(WaveStream, SixteenByteFormatChunkOpensWithoutCbSize) {
  // The 16-byte chunk is followed directly by "data": its first two bytes
  // are not the format's cbSize.
  WaveStream stream;
  ASSERT_TRUE(stream.OpenData(u"a.wav", PcmWave(2, 22050, 16, 1000)));
  const WAVEFORMATEX* f = stream.GetFormat();
  EXPECT_EQ(f->nChannels, 2);
  EXPECT_EQ(f->nSamplesPerSec, 22050u);
  EXPECT_EQ(f->wBitsPerSample, 16);
  EXPECT_EQ(f->cbSize, 0);
  EXPECT_EQ(stream.GetSize(), 4000u);
  EXPECT_STREQ(reinterpret_cast<const char*>(u"a.wav"), reinterpret_cast<const char*>(stream.GetName()));
}

TEST(WaveStream, ChunkBetweenFormatAndDataIsSkipped) {
  Bytes data{10, 20, 30, 40};
  WaveStream stream;
  ASSERT_TRUE(stream.OpenData(u"a.wav", Riff("WAVE", {{"fmt ", PcmFormat(1, 8000, 16)}, {"LIST", Bytes(7, 0xEE)},
                                                      {"data", data}})));
  uint8_t out[8] = {};
  EXPECT_EQ(stream.Read(out, 8), 4u);
  EXPECT_EQ(0, std::memcmp(out, data.data(), 4));
  EXPECT_EQ(stream.Read(out, 8), 0u);
}

TEST(WaveStream, ReadsWhatIsLeftAndRestartsAtZero) {
  WaveStream stream;
  ASSERT_TRUE(stream.OpenData(u"a.wav", PcmWave(1, 8000, 8, 8000)));  // 1 s
  std::vector<uint8_t> all = ReadAll(stream, 3000);
  ASSERT_EQ(all.size(), 8000u);
  EXPECT_EQ(all[0], 1);
  EXPECT_EQ(stream.GetLength(), 1000u);
  EXPECT_TRUE(stream.SetPosition(0));
  uint8_t first = 0;
  EXPECT_EQ(stream.Read(&first, 1), 1u);
  EXPECT_EQ(first, 1);
  EXPECT_FALSE(stream.SetPosition(1000));
}

TEST(WaveStream, DataChunkLongerThanTheFileEndsWithTheFile) {
  Bytes file = PcmWave(2, 8000, 16, 25);  // 100 data bytes
  // Claim a million bytes of data.
  const size_t dataSize = file.size() - 100 - 4;
  file[dataSize] = 0x40;
  file[dataSize + 1] = 0x42;
  file[dataSize + 2] = 0x0F;
  file[dataSize + 3] = 0x00;
  WaveStream stream;
  ASSERT_TRUE(stream.OpenData(u"a.wav", file));
  EXPECT_EQ(stream.GetSize(), 100u);
  EXPECT_EQ(ReadAll(stream).size(), 100u);
}

TEST(WaveStream, RefusesWhatItCannotPlay) {
  struct Case {
    const char* what;
    Bytes file;
  };
  auto withFormat = [](uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, uint16_t block) {
    Bytes f;
    PutU16(f, tag);
    PutU16(f, channels);
    PutU32(f, rate);
    PutU32(f, rate * block);
    PutU16(f, block);
    PutU16(f, bits);
    return Riff("WAVE", {{"fmt ", f}, {"data", Bytes(64, 0)}});
  };
  const Case cases[] = {
      {"three channels", withFormat(1, 3, 8000, 16, 6)},
      {"six channels", withFormat(1, 6, 8000, 16, 12)},
      {"no channels", withFormat(1, 0, 8000, 16, 0)},
      {"24 bits", withFormat(1, 2, 8000, 24, 6)},
      {"block size not the frame size", withFormat(1, 2, 8000, 16, 3)},
      {"rate 0", withFormat(1, 1, 0, 16, 2)},
      {"compressed", withFormat(2, 1, 8000, 4, 256)},
      {"no data", Riff("WAVE", {{"fmt ", PcmFormat(1, 8000, 16)}})},
      {"no format", Riff("WAVE", {{"data", Bytes(8, 0)}})},
      {"not WAVE", Riff("AVI ", {{"fmt ", PcmFormat(1, 8000, 16)}, {"data", Bytes(8, 0)}})},
      {"format chunk of 12 bytes", Riff("WAVE", {{"fmt ", Bytes(12, 1)}, {"data", Bytes(8, 0)}})},
      {"empty", Bytes{}},
  };
  for (const Case& c : cases) {
    WaveStream stream;
    EXPECT_FALSE(stream.OpenData(u"a.wav", c.file)) << c.what;
    EXPECT_EQ(stream.GetName(), nullptr) << c.what;
  }
}

TEST(VorbisMemoryReader, SeeksInsideTheFileOnly) {
  const uint8_t bytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  bool open = true;
  MemoryFile file{bytes, 10, 4, &open};
  struct Case {
    ogg_int64_t offset;
    int whence;
    int result;
    int64_t pos;
  };
  const Case cases[] = {
      {-5, SEEK_CUR, -1, 4},  {-4, SEEK_CUR, 0, 0}, {-1, SEEK_SET, -1, 0}, {10, SEEK_SET, 0, 10},
      {11, SEEK_SET, -1, 10}, {1, SEEK_END, -1, 10}, {-11, SEEK_END, -1, 10}, {-3, SEEK_END, 0, 7},
      {0, 7, -1, 7},          {0x100000000LL, SEEK_SET, -1, 7},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MemorySeek(&file, c.offset, c.whence), c.result) << c.offset << " " << c.whence;
    EXPECT_EQ(file.pos, c.pos) << c.offset << " " << c.whence;
  }
  uint8_t out[8];
  EXPECT_EQ(MemoryRead(out, 1, 8, &file), 3u);
  EXPECT_EQ(out[0], 7);
  EXPECT_EQ(MemoryRead(out, 1, 8, &file), 0u);
  EXPECT_EQ(MemoryTell(&file), 10);
  open = false;
  EXPECT_EQ(MemoryTell(&file), -1);
  EXPECT_EQ(MemoryClose(&file), -1);
}

TEST(VorbisStream, OneSecondOfStereoHasItsLengthAndSize) {
  VorbisStream stream;
  ASSERT_TRUE(stream.OpenData(u"a.ogg", EncodeVorbis(Sine(2, 44100, 44100, 440), 2, 44100)));
  EXPECT_EQ(stream.GetLength(), 1000u);
  EXPECT_EQ(stream.GetSize(), 176400u);
  const WAVEFORMATEX* f = stream.GetFormat();
  EXPECT_EQ(f->nBlockAlign, 4);
  EXPECT_EQ(f->nAvgBytesPerSec, 176400u);
  std::vector<uint8_t> all = ReadAll(stream);
  EXPECT_EQ(all.size(), 176400u);
  EXPECT_TRUE(stream.SetPosition(0));
  EXPECT_EQ(stream.GetPosition(), 0u);
  std::vector<uint8_t> again = ReadAll(stream);
  EXPECT_EQ(again, all);
  EXPECT_FALSE(stream.SetPosition(1000));
}

TEST(VorbisStream, DecodesCloseToWhatWasEncoded) {
  const std::vector<int16_t> source = Sine(1, 22050, 22050, 300);
  VorbisStream stream;
  ASSERT_TRUE(stream.OpenData(u"a.ogg", EncodeVorbis(source, 1, 22050)));
  std::vector<uint8_t> bytes = ReadAll(stream, 1000);
  ASSERT_EQ(bytes.size(), source.size() * 2);
  const int16_t* pcm = reinterpret_cast<const int16_t*>(bytes.data());
  double error = 0;
  for (size_t i = 0; i < source.size(); ++i) error += std::abs(pcm[i] - source[i]);
  EXPECT_LT(error / source.size(), 200.0);
}

TEST(VorbisStream, RefusesMoreThanTwoChannelsAndBrokenFiles) {
  Bytes good = EncodeVorbis(Sine(1, 8000, 8000, 300), 1, 8000);
  Bytes cut(good.begin(), good.begin() + good.size() / 8);
  Bytes garbage(4096, 0x4F);
  struct Case {
    const char* what;
    Bytes file;
  } cases[] = {
      {"three channels", EncodeVorbis(Sine(3, 8000, 8000, 300), 3, 8000)},
      {"headers cut", Bytes(good.begin(), good.begin() + 200)},
      {"garbage", garbage},
      {"empty", Bytes{}},
  };
  for (const Case& c : cases) {
    VorbisStream stream;
    EXPECT_FALSE(stream.OpenData(u"a.ogg", c.file)) << c.what;
    EXPECT_EQ(stream.Read(cut.data(), 4), 0xFFFFFFFFu) << c.what;
  }
}

}  // namespace
