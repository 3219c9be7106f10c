// The compressed-audio stream: MPEG frame headers, the three containers,
// sizes taken from hostile files, and reads of any size.
#include <gtest/gtest.h>

#include <cstring>

#include "ACMStream.h"
#include "MpegHeader.h"
#include "SoundData.h"

using namespace soundtest;

namespace {

std::vector<uint8_t> ReadAll(ISoundStream& stream, uint32_t step) {
  std::vector<uint8_t> out;
  std::vector<uint8_t> buffer(step);
  for (int guard = 0; guard < 1000000; ++guard) {
    const uint32_t got = stream.Read(buffer.data(), step);
    if (got == 0 || got == 0xFFFFFFFFu) break;
    EXPECT_LE(got, step);
    out.insert(out.end(), buffer.begin(), buffer.begin() + got);
  }
  return out;
}

TEST(MpegHeader, BuildsTheLayer3Format) {
  struct Case {
    uint8_t h1, h2, h3;
    WORD channels;
    DWORD rate;
    DWORD bytesPerSecond;
    WORD frameBytes;
    DWORD flags;
  } cases[] = {
      {0xFB, 0x90, 0x00, 2, 44100, 16000, 417, MPEGLAYER3_FLAG_PADDING_OFF},  // MPEG-1, 128 kbit/s
      {0xFB, 0x92, 0x00, 2, 44100, 16000, 418, MPEGLAYER3_FLAG_PADDING_ON},
      {0xFB, 0x94, 0xC0, 1, 48000, 16000, 384, MPEGLAYER3_FLAG_PADDING_OFF},
      {0xFB, 0xE8, 0x40, 2, 32000, 40000, 1440, MPEGLAYER3_FLAG_PADDING_OFF},  // 320 kbit/s
      {0xF3, 0x80, 0x00, 2, 22050, 8000, 208, MPEGLAYER3_FLAG_PADDING_OFF},    // MPEG-2, 64 kbit/s
      {0xE3, 0x18, 0xC0, 1, 8000, 1000, 72, MPEGLAYER3_FLAG_PADDING_OFF},      // MPEG 2.5, 8 kbit/s
  };
  for (const Case& c : cases) {
    const uint8_t h[4] = {0xFF, c.h1, c.h2, c.h3};
    MPEGLAYER3WAVEFORMAT out;
    std::memset(&out, 0xCC, sizeof(out));
    ASSERT_TRUE(ParseMpegHeader(h, &out)) << std::hex << int(c.h1) << " " << int(c.h2);
    EXPECT_EQ(out.wfx.wFormatTag, WAVE_FORMAT_MPEGLAYER3);
    EXPECT_EQ(out.wfx.nChannels, c.channels);
    EXPECT_EQ(out.wfx.nSamplesPerSec, c.rate);
    EXPECT_EQ(out.wfx.nAvgBytesPerSec, c.bytesPerSecond);
    EXPECT_EQ(out.wfx.nBlockAlign, 1);
    EXPECT_EQ(out.wfx.wBitsPerSample, 0);
    EXPECT_EQ(out.wfx.cbSize, 12);
    EXPECT_EQ(out.wID, MPEGLAYER3_ID_MPEG);
    EXPECT_EQ(out.fdwFlags, c.flags);
    EXPECT_EQ(out.nBlockSize, c.frameBytes) << std::hex << int(c.h2);
    EXPECT_EQ(out.nFramesPerBlock, 1);
    EXPECT_EQ(out.nCodecDelay, 1393);
  }
}

TEST(MpegHeader, RefusesInvalidFieldsBeforeUsingThem) {
  struct Case {
    const char* what;
    uint8_t h0, h1, h2;
  } cases[] = {
      {"no sync", 0xFE, 0xFB, 0x90},
      {"sync cut", 0xFF, 0xDB, 0x90},
      {"reserved version", 0xFF, 0xEB, 0x90},
      {"reserved layer", 0xFF, 0xF9, 0x90},
      {"layer II", 0xFF, 0xFD, 0x90},
      {"layer I", 0xFF, 0xFF, 0x90},
      {"reserved sample rate", 0xFF, 0xFB, 0x9C},
      {"forbidden bit rate", 0xFF, 0xFB, 0xF0},
      {"free format", 0xFF, 0xFB, 0x00},
      {"reserved everything", 0xFF, 0xE9, 0xFC},
  };
  for (const Case& c : cases) {
    const uint8_t h[4] = {c.h0, c.h1, c.h2, 0};
    MPEGLAYER3WAVEFORMAT out{};
    EXPECT_FALSE(ParseMpegHeader(h, &out)) << c.what;
  }
}

Bytes Id3v2(uint8_t version, uint8_t flags, const uint8_t size[4], size_t bodyBytes) {
  Bytes tag{'I', 'D', '3', version, 0, flags, size[0], size[1], size[2], size[3]};
  tag.resize(10 + bodyBytes, 0);
  return tag;
}

TEST(AcmStream, RawMpegStartsAfterItsTags) {
  const Bytes frames = MpegFrames(40);
  struct Case {
    const char* what;
    Bytes head;
    bool id3v1;
    uint32_t framesAt;
  };
  const uint8_t size4096[4] = {0, 0, 32, 0};
  std::vector<Case> cases = {
      {"bare", {}, false, 0},
      {"ID3v2.3 of 4096 bytes", Id3v2(3, 0, size4096, 4096), false, 4106},
      {"ID3v2.4 with footer", Id3v2(4, 0x10, size4096, 4106), false, 4116},
      {"ID3v2.3 with the footer flag", Id3v2(3, 0x10, size4096, 4096), false, 4106},
      {"ID3v1 at the end", {}, true, 0},
  };
  for (const Case& c : cases) {
    Bytes file = c.head;
    file.insert(file.end(), frames.begin(), frames.end());
    if (c.id3v1) {
      Bytes tag(128, 0);
      std::memcpy(tag.data(), "TAG", 3);
      file.insert(file.end(), tag.begin(), tag.end());
    }
    ACMStream stream;
    ASSERT_TRUE(stream.OpenData(u"a.mp3", file)) << c.what;
    EXPECT_EQ(stream.SourceOffset(), c.framesAt + 4) << c.what;
    EXPECT_EQ(stream.SourceSize(), frames.size() - 4) << c.what;
    EXPECT_EQ(stream.SourceFormat()->wFormatTag, WAVE_FORMAT_MPEGLAYER3) << c.what;
    EXPECT_EQ(stream.GetFormat()->wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(stream.GetFormat()->nChannels, 2);
    EXPECT_EQ(stream.GetFormat()->nSamplesPerSec, 44100u);
  }
}

TEST(AcmStream, RefusesWhatIsNotLayer3OrIsTooShort) {
  const uint8_t huge[4] = {0x7F, 0x7F, 0x7F, 0x7F};
  const uint8_t unmasked[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  Bytes layer2 = MpegFrames(20);
  layer2[1] = 0xFD;
  Bytes pcm = PcmWave(1, 8000, 16, 4000);
  const Bytes oneFrame = MpegFrames(1);
  struct Case {
    const char* what;
    Bytes file;
  } cases[] = {
      {"128 bytes", Bytes(oneFrame.begin(), oneFrame.begin() + 128)},
      {"layer II", layer2},
      {"tag larger than the file", [&] {
         Bytes f = Id3v2(3, 0, huge, 0);
         Bytes frames = MpegFrames(10);
         f.insert(f.end(), frames.begin(), frames.end());
         return f;
       }()},
      {"tag size with the high bits set", [&] {
         Bytes f = Id3v2(4, 0x10, unmasked, 0);
         Bytes frames = MpegFrames(10);
         f.insert(f.end(), frames.begin(), frames.end());
         return f;
       }()},
      {"PCM WAVE", pcm},
      {"RIFF RMP3 without data", Riff("RMP3", {{"LIST", Bytes(200, 0)}})},
      {"RIFF RMP3 whose data is not MPEG", Riff("RMP3", {{"data", Bytes(400, 0x55)}})},
      {"garbage", Bytes(1000, 0x55)},
  };
  for (const Case& c : cases) {
    ACMStream stream;
    EXPECT_FALSE(stream.OpenData(u"a.mp3", c.file)) << c.what;
  }
}

TEST(AcmStream, RiffMp3OpensAtItsData) {
  const Bytes frames = MpegFrames(30);
  ACMStream stream;
  ASSERT_TRUE(stream.OpenData(u"a.rmp", Riff("RMP3", {{"data", frames}})));
  EXPECT_EQ(stream.SourceOffset(), 20u);
  EXPECT_EQ(stream.SourceSize(), frames.size());
}

TEST(AcmStream, SizesFromTheFileAreCutToTheFile) {
  // RIFF "RMP3" and a compressed WAVE whose data chunks claim a megabyte.
  const Bytes frames = MpegFrames(30);
  Bytes rmp3 = Riff("RMP3", {{"data", frames}});
  rmp3[16] = 0x00;
  rmp3[17] = 0x00;
  rmp3[18] = 0x10;
  rmp3[19] = 0x00;
  ACMStream mp3;
  ASSERT_TRUE(mp3.OpenData(u"a.rmp", rmp3));
  EXPECT_EQ(mp3.SourceOffset() + mp3.SourceSize(), rmp3.size());
  EXPECT_GT(ReadAll(mp3, 65536).size(), 0u);

  Bytes ima;
  PutU16(ima, 0x11);
  PutU16(ima, 1);
  PutU32(ima, 8000);
  PutU32(ima, 4055);
  PutU16(ima, 256);
  PutU16(ima, 4);
  PutU16(ima, 2);
  PutU16(ima, 505);
  Bytes wave = Riff("WAVE", {{"fmt ", ima}, {"data", Bytes(256 * 8, 0)}});
  const size_t dataSizeAt = wave.size() - 256 * 8 - 4;
  wave[dataSizeAt + 2] = 0x10;
  ACMStream adpcm;
  ASSERT_TRUE(adpcm.OpenData(u"a.adp", wave));
  EXPECT_EQ(adpcm.SourceSize(), 256u * 8);
  EXPECT_EQ(ReadAll(adpcm, 65536).size(), 8u * 505 * 2);
}

Bytes ImaWave(uint32_t blocks) {
  Bytes ima;
  PutU16(ima, 0x11);
  PutU16(ima, 1);
  PutU32(ima, 8000);
  PutU32(ima, 4055);
  PutU16(ima, 256);
  PutU16(ima, 4);
  PutU16(ima, 2);
  PutU16(ima, 505);
  Bytes data(256 * blocks);
  for (size_t i = 0; i < data.size(); ++i) data[i] = i % 256 < 4 ? 0 : static_cast<uint8_t>(i * 13);
  return Riff("WAVE", {{"fmt ", ima}, {"data", data}});
}

TEST(AcmStream, ReadsOfAnySizeGiveTheSamePcm) {
  ACMStream whole;
  ASSERT_TRUE(whole.OpenData(u"a.adp", ImaWave(20)));
  EXPECT_EQ(whole.GetSize(), 20u * 505 * 2);
  const std::vector<uint8_t> reference = ReadAll(whole, 1 << 20);
  ASSERT_EQ(reference.size(), 20u * 505 * 2);
  for (uint32_t step : {2u, 100u, 1009u, 4096u}) {
    ACMStream stream;
    ASSERT_TRUE(stream.OpenData(u"a.adp", ImaWave(20)));
    EXPECT_EQ(ReadAll(stream, step), reference) << step;
    EXPECT_TRUE(stream.SetPosition(0));
    EXPECT_EQ(ReadAll(stream, step), reference) << step << " after SetPosition(0)";
  }
}

TEST(AcmStream, DataThatDecodesToNothingEndsTheStream) {
  // A valid first header followed by bytes that are no MPEG frames.
  Bytes file = Mpeg1Header();
  file.resize(100000, 0x00);
  ACMStream stream;
  ASSERT_TRUE(stream.OpenData(u"a.mp3", file));
  std::vector<uint8_t> out = ReadAll(stream, 65536);
  EXPECT_LE(out.size(), stream.GetSize());
  EXPECT_EQ(stream.Read(out.data(), 0), 0u);
}

TEST(AcmStream, VariableBitRateLengthCountsFrames) {
  // Ten frames at 128 kbit/s, then thirty at 320 kbit/s.
  Bytes file = MpegFrames(10, 9);
  Bytes fast = MpegFrames(30, 14);
  file.insert(file.end(), fast.begin(), fast.end());
  ACMStream stream;
  ASSERT_TRUE(stream.OpenData(u"a.mp3", file));
  EXPECT_EQ(stream.GetSize(), 40u * 1152 * 4);
  EXPECT_EQ(stream.GetLength(), 40u * 1152 * 1000 / 44100);
}

}  // namespace
