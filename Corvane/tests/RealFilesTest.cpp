// Sound files that this project did not write: Ogg Vorbis from Debian's
// freedesktop sound theme, MP3 made by lame, ADPCM and 8-bit WAVE made by
// sox. Each decodes to what ffmpeg decodes from the same file, within a
// small tolerance (the decoders round differently; MP3 decoders may also
// differ in how much of the encoder's delay they drop, so MP3 is compared
// at the best alignment).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include <testsupport/TempFolder.h>

#include "ACMStream.h"
#include "SoundData.h"
#include "VorbisStream.h"
#include "WaveStream.h"

using namespace soundtest;

namespace {

const char* const kThemeFolder = "/usr/share/sounds/freedesktop/stereo/";

std::vector<uint8_t> DecodeAll(ISoundStream& stream) {
  std::vector<uint8_t> out;
  std::vector<uint8_t> buffer(33076);
  for (int guard = 0; guard < 100000; ++guard) {
    const uint32_t got = stream.Read(buffer.data(), static_cast<uint32_t>(buffer.size()));
    if (got == 0 || got == 0xFFFFFFFFu) break;
    out.insert(out.end(), buffer.begin(), buffer.begin() + got);
  }
  return out;
}

std::vector<int16_t> AsSamples(const std::vector<uint8_t>& bytes) {
  std::vector<int16_t> out(bytes.size() / 2);
  std::memcpy(out.data(), bytes.data(), out.size() * 2);
  return out;
}

// ffmpeg's decode of `path` as interleaved samples in `format` (s16le, u8).
std::vector<uint8_t> FfmpegDecode(const testsupport::TempFolder& folder, const std::string& path,
                                  const std::string& format) {
  const std::string out = folder.Path("ffmpeg.raw");
  const std::string codec = format == "u8" ? "pcm_u8" : "pcm_s16le";
  EXPECT_TRUE(soundtest::Run("ffmpeg -v error -y -i '" + path + "' -f " + format + " -acodec " + codec + " '" + out + "'"))
      << path;
  return ReadFile(out);
}

struct Difference {
  double meanAbs = 1e9;
  int maxAbs = 1 << 30;
  long lag = 0;
  size_t compared = 0;
};

// Compares `ours` (from sample `skip` on) with `theirs` shifted by each lag
// (in samples) in [-maxLag, maxLag], keeping the closest.
Difference Compare(const std::vector<int16_t>& ours, const std::vector<int16_t>& theirs, long maxLag, long step,
                   size_t skip = 0) {
  Difference best;
  // The loop runs over the overlap only, on raw pointers: the sanitizer
  // build runs it unoptimised over seconds of audio at every lag.
  const int16_t* a = ours.data();
  const int16_t* b = theirs.data();
  const long oursSize = static_cast<long>(ours.size());
  const long theirsSize = static_cast<long>(theirs.size());
  for (long lag = -maxLag; lag <= maxLag; lag += step) {
    const long first = std::max(static_cast<long>(skip), -lag);
    const long end = std::min(oursSize, theirsSize - lag);
    double sum = 0;
    int worst = 0;
    for (long i = first; i < end; ++i) {
      int d = a[i] - b[i + lag];
      if (d < 0) d = -d;
      sum += d;
      if (d > worst) worst = d;
    }
    const size_t n = end > first ? static_cast<size_t>(end - first) : 0;
    if (n > 0 && sum / n < best.meanAbs) best = Difference{sum / n, worst, lag, n};
  }
  return best;
}

class RealFiles : public ::testing::Test {
 protected:
  testsupport::TempFolder folder_{"corvane-real"};

  // A 2-second stereo tone with a sweep, made by sox.
  std::string MakeTone(uint32_t rate, int channels) {
    const std::string path = folder_.Path("tone" + std::to_string(rate) + "_" + std::to_string(channels) + ".wav");
    EXPECT_TRUE(soundtest::Run("sox -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " -b 16 '" + path +
                    "' synth 2 sine 300-2000 sine 440 gain -6"));
    return path;
  }
};

TEST_F(RealFiles, OggFromTheSoundThemeMatchesFfmpeg) {
  for (const char* name : {"bell.oga", "complete.oga", "dialog-warning.oga", "message.oga"}) {
    const std::string path = std::string(kThemeFolder) + name;
    Bytes file = ReadFile(path);
    ASSERT_FALSE(file.empty()) << path << " (package sound-theme-freedesktop)";
    VorbisStream stream;
    ASSERT_TRUE(stream.OpenData(u"theme.ogg", file)) << name;
    const std::vector<uint8_t> ours = DecodeAll(stream);
    const std::vector<uint8_t> theirs = FfmpegDecode(folder_, path, "s16le");
    EXPECT_EQ(ours.size(), theirs.size()) << name;
    // The size comes from the whole-millisecond length: at most 1 ms short.
    EXPECT_LE(stream.GetSize(), ours.size()) << name;
    EXPECT_GE(stream.GetSize() + stream.GetFormat()->nAvgBytesPerSec / 1000 + 4, ours.size()) << name;
    const Difference d = Compare(AsSamples(ours), AsSamples(theirs), 0, 1);
    EXPECT_LT(d.meanAbs, 1.0) << name;
    EXPECT_LE(d.maxAbs, 8) << name;
  }
}

TEST_F(RealFiles, Mp3FromLameMatchesFfmpeg) {
  struct Case {
    const char* what;
    const char* lameOptions;
    uint32_t rate;
    int channels;
  } cases[] = {
      {"128 kbit/s stereo", "-b 128", 44100, 2},
      {"variable bit rate", "-V 4", 44100, 2},
      {"MPEG-2 mono", "-b 32 -m m", 22050, 1},
  };
  for (const Case& c : cases) {
    const std::string wav = MakeTone(c.rate, c.channels);
    const std::string mp3 = folder_.Path("tone.mp3");
    ASSERT_TRUE(soundtest::Run(std::string("lame --quiet ") + c.lameOptions + " '" + wav + "' '" + mp3 + "'")) << c.what;
    ACMStream stream;
    ASSERT_TRUE(stream.OpenData(u"tone.mp3", ReadFile(mp3))) << c.what;
    EXPECT_EQ(stream.GetFormat()->nChannels, c.channels) << c.what;
    EXPECT_EQ(stream.GetFormat()->nSamplesPerSec, c.rate) << c.what;
    const std::vector<uint8_t> ours = DecodeAll(stream);
    const std::vector<uint8_t> theirs = FfmpegDecode(folder_, mp3, "s16le");
    // Two seconds, give or take the encoder's delay and padding.
    const double seconds = static_cast<double>(ours.size()) / stream.GetFormat()->nAvgBytesPerSec;
    EXPECT_NEAR(seconds, 2.0, 0.1) << c.what;
    EXPECT_LE(ours.size(), stream.GetSize()) << c.what;
    EXPECT_NEAR(stream.GetLength(), 2000, 100) << c.what;
    // The decoders agree once they have settled: ours keeps the encoder's
    // delay (ffmpeg drops it, hence the lag) and starts from the second
    // frame, so its first two frames are left out.
    const Difference d =
        Compare(AsSamples(ours), AsSamples(theirs), 2400 * c.channels, c.channels, 2 * 1152 * c.channels);
    EXPECT_LT(d.meanAbs, 2.0) << c.what << " lag " << d.lag << " max " << d.maxAbs << " sizes " << ours.size() / 2
                              << "/" << theirs.size() / 2;
    EXPECT_LE(d.maxAbs, 64) << c.what;
    EXPECT_GT(d.compared, static_cast<size_t>(c.rate * c.channels * 18 / 10)) << c.what;

    // Back to the start after the end, and from the middle: the same sound
    // again, sample for sample.
    ASSERT_TRUE(stream.SetPosition(0)) << c.what;
    EXPECT_TRUE(DecodeAll(stream) == ours) << c.what << " after the end";
    std::vector<uint8_t> part(ours.size() / 3);
    ASSERT_GT(stream.SetPosition(0) ? stream.Read(part.data(), uint32_t(part.size())) : 0u, 0u) << c.what;
    ASSERT_TRUE(stream.SetPosition(0)) << c.what;
    EXPECT_TRUE(DecodeAll(stream) == ours) << c.what << " from the middle";
    // Looping as the sound buffer does: read segment by segment and start
    // again at the end; each pass is the sound whole.
    ASSERT_TRUE(stream.SetPosition(0)) << c.what;
    std::vector<uint8_t> looped, segment(33076);
    for (int pass = 0, guard = 0; pass < 3 && guard < 100000; ++guard) {
      const uint32_t got = stream.Read(segment.data(), uint32_t(segment.size()));
      if (got == 0 || got == 0xFFFFFFFFu) {
        ++pass;
        if (pass < 3) {
          ASSERT_TRUE(stream.SetPosition(0)) << c.what << " pass " << pass;
        }
        continue;
      }
      looped.insert(looped.end(), segment.begin(), segment.begin() + got);
    }
    ASSERT_EQ(looped.size(), 3 * ours.size()) << c.what;
    for (int pass = 0; pass < 3; ++pass)
      EXPECT_TRUE(std::equal(ours.begin(), ours.end(), looped.begin() + ptrdiff_t(pass * ours.size())))
          << c.what << " pass " << pass;
  }
}

TEST_F(RealFiles, AdpcmFromSoxMatchesFfmpeg) {
  struct Case {
    const char* what;
    const char* encoding;
    int channels;
  } cases[] = {
      {"IMA ADPCM mono", "ima-adpcm", 1},
      {"IMA ADPCM stereo", "ima-adpcm", 2},
      {"Microsoft ADPCM mono", "ms-adpcm", 1},
      {"Microsoft ADPCM stereo", "ms-adpcm", 2},
  };
  for (const Case& c : cases) {
    const std::string wav = MakeTone(22050, c.channels);
    const std::string adpcm = folder_.Path("adpcm.wav");
    ASSERT_TRUE(soundtest::Run("sox '" + wav + "' -e " + c.encoding + " '" + adpcm + "'")) << c.what;
    ACMStream stream;
    ASSERT_TRUE(stream.OpenData(u"adpcm.adp", ReadFile(adpcm))) << c.what;
    const std::vector<uint8_t> ours = DecodeAll(stream);
    const std::vector<uint8_t> theirs = FfmpegDecode(folder_, adpcm, "s16le");
    EXPECT_NEAR(static_cast<double>(ours.size()), static_cast<double>(theirs.size()), 4096.0 * c.channels)
        << c.what;
    // ADPCM decoders expand the nibbles with slightly different rounding:
    // the error stays far below the signal (which is about 8000 on average).
    const Difference d = Compare(AsSamples(ours), AsSamples(theirs), 0, 1);
    EXPECT_LT(d.meanAbs, 40.0) << c.what;
    EXPECT_LE(d.maxAbs, 400) << c.what;
    EXPECT_GT(d.compared, ours.size() / 2 - 1) << c.what;
  }
}

TEST_F(RealFiles, EightBitWaveFromSoxMatchesFfmpeg) {
  for (int channels : {1, 2}) {
    const std::string wav = MakeTone(11025, channels);
    const std::string eight = folder_.Path("eight.wav");
    ASSERT_TRUE(soundtest::Run("sox '" + wav + "' -b 8 -e unsigned-integer '" + eight + "'"));
    WaveStream stream;
    ASSERT_TRUE(stream.OpenData(u"eight.wav", ReadFile(eight)));
    EXPECT_EQ(stream.GetFormat()->wBitsPerSample, 8);
    EXPECT_EQ(stream.GetFormat()->nChannels, channels);
    EXPECT_EQ(DecodeAll(stream), FfmpegDecode(folder_, eight, "u8")) << channels;
  }
}

}  // namespace
