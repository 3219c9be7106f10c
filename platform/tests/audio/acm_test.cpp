// The compression manager's decoders against the decodes of sox and ffmpeg
// of files that sox and lame make at test time; argument and header rules;
// hostile input.
#include <mmsystem.h>
#include <msacm.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "winport_test.h"

namespace {

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<int16_t> ReadRaw(const std::string& path) {
  std::vector<uint8_t> bytes = ReadFile(path);
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

// A scratch folder for the tools' files, removed at the end.
class Scratch {
 public:
  Scratch() {
    std::string pattern = (getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + std::string("/acm_test_XXXXXX");
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    dir_ = mkdtemp(buf.data()) ? buf.data() : "";
  }
  ~Scratch() {
    if (!dir_.empty()) Run("rm -rf '" + dir_ + "'");
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  static bool Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

 private:
  std::string dir_;
};

// The "fmt " chunk (whole, with its extra bytes) and the "data" chunk of a
// WAVE file, found with mmio.
struct WaveParts {
  std::vector<uint8_t> format;
  std::vector<uint8_t> data;
};
bool SplitWave(std::vector<uint8_t>& file, WaveParts* parts) {
  MMIOINFO info{};
  info.fccIOProc = FOURCC_MEM;
  info.pchBuffer = reinterpret_cast<HPSTR>(file.data());
  info.cchBuffer = static_cast<LONG>(file.size());
  HMMIO h = mmioOpenW(nullptr, &info, MMIO_READ);
  if (!h) return false;
  MMCKINFO riff{}, fmt{}, data{};
  riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
  fmt.ckid = mmioFOURCC('f', 'm', 't', ' ');
  data.ckid = mmioFOURCC('d', 'a', 't', 'a');
  bool ok = mmioDescend(h, &riff, nullptr, MMIO_FINDRIFF) == 0 && mmioDescend(h, &fmt, &riff, MMIO_FINDCHUNK) == 0;
  if (ok) {
    parts->format.resize(std::max<size_t>(fmt.cksize, sizeof(WAVEFORMATEX)));
    ok = mmioRead(h, reinterpret_cast<HPSTR>(parts->format.data()), fmt.cksize) == LONG(fmt.cksize) &&
         mmioAscend(h, &fmt, 0) == 0 && mmioDescend(h, &data, &riff, MMIO_FINDCHUNK) == 0;
  }
  if (ok) {
    size_t size = std::min<size_t>(data.cksize, file.size() - data.dwDataOffset);
    parts->data.assign(file.begin() + data.dwDataOffset, file.begin() + data.dwDataOffset + size);
  }
  mmioClose(h, 0);
  return ok;
}

// Decodes all of `source` through a conversion stream, `chunk` destination
// bytes at a time, giving back unused source bytes as ACM callers do.
std::vector<int16_t> Decode(const WAVEFORMATEX* format, const std::vector<uint8_t>& source, DWORD chunk) {
  WAVEFORMATEX pcm{};
  pcm.wFormatTag = WAVE_FORMAT_PCM;
  EXPECT_EQ(acmFormatSuggest(nullptr, const_cast<WAVEFORMATEX*>(format), &pcm, sizeof(pcm),
                             ACM_FORMATSUGGESTF_WFORMATTAG),
            0u);
  HACMSTREAM stream = nullptr;
  EXPECT_EQ(acmStreamOpen(&stream, nullptr, const_cast<WAVEFORMATEX*>(format), &pcm, nullptr, 0, 0, 0), 0u);
  std::vector<int16_t> out;
  if (!stream) return out;
  std::vector<uint8_t> dst(chunk + 16, 0xEE);
  size_t pos = 0;
  for (int guard = 0; guard < 10000000; ++guard) {
    ACMSTREAMHEADER h{};
    h.cbStruct = sizeof(h);
    h.pbSrc = const_cast<uint8_t*>(source.data()) + pos;
    h.cbSrcLength = static_cast<DWORD>(source.size() - pos);
    h.pbDst = dst.data();
    h.cbDstLength = chunk;
    EXPECT_EQ(acmStreamPrepareHeader(stream, &h, 0), 0u);
    EXPECT_EQ(acmStreamConvert(stream, &h, ACM_STREAMCONVERTF_BLOCKALIGN), 0u);
    EXPECT_EQ(acmStreamUnprepareHeader(stream, &h, 0), 0u);
    EXPECT_LE(h.cbDstLengthUsed, chunk);
    EXPECT_EQ(dst[chunk], 0xEE) << "written past the destination";
    out.insert(out.end(), reinterpret_cast<int16_t*>(dst.data()),
               reinterpret_cast<int16_t*>(dst.data() + h.cbDstLengthUsed));
    pos += h.cbSrcLengthUsed;
    if (h.cbSrcLengthUsed == 0 && h.cbDstLengthUsed == 0) break;
  }
  EXPECT_EQ(acmStreamClose(stream, 0), 0u);
  return out;
}

struct Difference {
  size_t count = 0;
  int largest = 0;
  double rms = 0;
};
Difference Compare(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
  Difference d;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    int diff = std::abs(a[i] - b[i]);
    if (diff) ++d.count;
    d.largest = std::max(d.largest, diff);
    d.rms += double(diff) * diff;
  }
  size_t n = std::min(a.size(), b.size());
  d.rms = n ? std::sqrt(d.rms / n) : 0;
  return d;
}

// WAVE files of each served encoding, made by sox from a chord with noise,
// decode as sox and ffmpeg decode them.
TEST(AcmDecoders, MatchSoxAndFfmpegOnFilesSoxMade) {
  Scratch scratch;
  const std::string source = scratch.Path("source.wav");
  ASSERT_TRUE(Scratch::Run("sox -R -n -r 22050 -c 2 -b 16 '" + source +
                           "' synth 0.7 sine 440 sine 660 synth 0.7 brownnoise mix vol 0.7"))
      << "sox is needed (scripts/install-deps.sh installs it)";
  struct Case {
    const char* name;
    const char* soxEncoding;
    const char* extra;
    WORD tag;
    // ffmpeg rounds the ADPCM predictions its own way (Microsoft ADPCM: a
    // division that truncates where the format shifts), so its decode strays
    // by a few steps (largest) but stays close on the whole (rms).
    int ffmpegLargest;
    double ffmpegRms;
  } cases[] = {
      {"IMA ADPCM stereo", "ima-adpcm", "", WAVE_FORMAT_IMA_ADPCM, 64, 16},
      {"IMA ADPCM mono", "ima-adpcm", "-c 1", WAVE_FORMAT_IMA_ADPCM, 64, 16},
      {"MS ADPCM stereo", "ms-adpcm", "", WAVE_FORMAT_ADPCM, 256, 64},
      {"MS ADPCM mono", "ms-adpcm", "-c 1", WAVE_FORMAT_ADPCM, 256, 64},
      {"A-law", "a-law", "", WAVE_FORMAT_ALAW, 0, 0},
      {"mu-law", "u-law", "-c 1", WAVE_FORMAT_MULAW, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string wav = scratch.Path("coded.wav");
    const std::string soxRaw = scratch.Path("sox.raw");
    const std::string ffRaw = scratch.Path("ffmpeg.raw");
    ASSERT_TRUE(Scratch::Run("sox -R '" + source + "' " + c.extra + " -e " + c.soxEncoding + " '" + wav + "'"));
    ASSERT_TRUE(Scratch::Run("sox -R '" + wav + "' -t raw -e signed-integer -b 16 -L '" + soxRaw + "'"));
    ASSERT_TRUE(Scratch::Run("ffmpeg -v error -y -i '" + wav + "' -f s16le -c:a pcm_s16le '" + ffRaw + "'"))
        << "ffmpeg is needed (scripts/install-deps.sh installs it)";
    std::vector<uint8_t> file = ReadFile(wav);
    WaveParts parts;
    ASSERT_TRUE(SplitWave(file, &parts));
    const auto* format = reinterpret_cast<const WAVEFORMATEX*>(parts.format.data());
    ASSERT_EQ(format->wFormatTag, c.tag);
    std::vector<int16_t> ours = Decode(format, parts.data, 4096);
    std::vector<int16_t> sox = ReadRaw(soxRaw);
    std::vector<int16_t> ffmpeg = ReadRaw(ffRaw);
    ASSERT_GT(sox.size(), 10000u);
    // Whole blocks: a last partial block is not decoded.
    DWORD wholeBlocks = static_cast<DWORD>(parts.data.size() / format->nBlockAlign * format->nBlockAlign);
    DWORD expectedBytes = 0;
    HACMSTREAM s = nullptr;
    WAVEFORMATEX pcm{};
    ASSERT_EQ(acmFormatSuggest(nullptr, const_cast<WAVEFORMATEX*>(format), &pcm, sizeof(pcm), 0), 0u);
    ASSERT_EQ(acmStreamOpen(&s, nullptr, const_cast<WAVEFORMATEX*>(format), &pcm, nullptr, 0, 0, 0), 0u);
    ASSERT_EQ(acmStreamSize(s, wholeBlocks, &expectedBytes, ACM_STREAMSIZEF_SOURCE), 0u);
    ASSERT_EQ(acmStreamClose(s, 0), 0u);
    EXPECT_EQ(ours.size() * 2, expectedBytes);
    EXPECT_LE(ours.size(), sox.size());
    EXPECT_GE(ours.size() + 2048, sox.size());
    Difference vsSox = Compare(ours, sox);
    EXPECT_EQ(vsSox.largest, 0) << vsSox.count << " samples differ from sox";
    Difference vsFfmpeg = Compare(ours, ffmpeg);
    EXPECT_LE(vsFfmpeg.largest, c.ffmpegLargest) << vsFfmpeg.count << " samples differ from ffmpeg";
    EXPECT_LE(vsFfmpeg.rms, c.ffmpegRms);
    // Any destination that holds a block gives the same samples.
    EXPECT_EQ(Decode(format, parts.data, 9999), ours);
    // A copy of the format cut to its first 30 bytes (what a reader keeping
    // a 30-byte record has; here the rest is garbage) decodes the same.
    std::vector<uint8_t> cut(parts.format.begin(), parts.format.begin() + std::min<size_t>(30, parts.format.size()));
    cut.resize(parts.format.size(), 0xAB);
    EXPECT_EQ(Decode(reinterpret_cast<const WAVEFORMATEX*>(cut.data()), parts.data, 4096), ours);
  }
}

// Raw MPEG Layer III made by lame decodes as ffmpeg decodes it; the decode
// does not depend on how small the destination is.
TEST(AcmDecoders, MpegLayer3MatchesFfmpegOnFilesLameMade) {
  Scratch scratch;
  const std::string wav = scratch.Path("source.wav");
  ASSERT_TRUE(Scratch::Run("sox -R -n -r 44100 -c 2 -b 16 '" + wav +
                           "' synth 1.3 sine 440 sine 554 synth 1.3 pinknoise mix vol 0.6"));
  struct Case {
    const char* name;
    const char* lameArgs;
    WORD channels;
    DWORD rate;
  } cases[] = {
      {"128 kbps stereo", "-b 128", 2, 44100},
      {"VBR stereo", "-V 4", 2, 44100},
      {"mono 22050 (MPEG-2)", "-m m --resample 22.05 -b 48", 1, 22050},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string mp3 = scratch.Path("coded.mp3");
    const std::string ffRaw = scratch.Path("ffmpeg.raw");
    ASSERT_TRUE(Scratch::Run(std::string("lame --quiet ") + c.lameArgs + " '" + wav + "' '" + mp3 + "'"))
        << "lame is needed (scripts/install-deps.sh installs it)";
    ASSERT_TRUE(Scratch::Run("ffmpeg -v error -y -i '" + mp3 + "' -f s16le -c:a pcm_s16le '" + ffRaw + "'"));
    std::vector<uint8_t> file = ReadFile(mp3);
    ASSERT_GT(file.size(), 4u);
    MPEGLAYER3WAVEFORMAT format{};
    format.wfx.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
    format.wfx.nChannels = c.channels;
    format.wfx.nSamplesPerSec = c.rate;
    format.wfx.nAvgBytesPerSec = 16000;
    format.wfx.nBlockAlign = 1;
    format.wfx.cbSize = MPEGLAYER3_WFX_EXTRA_BYTES;
    format.wID = MPEGLAYER3_ID_MPEG;
    format.nBlockSize = 417;
    format.nFramesPerBlock = 1;
    std::vector<int16_t> ours = Decode(&format.wfx, file, 8192);
    std::vector<int16_t> ffmpeg = ReadRaw(ffRaw);
    ASSERT_GT(ffmpeg.size(), 20000u);
    EXPECT_EQ(ours.size(), ffmpeg.size());
    Difference d = Compare(ours, ffmpeg);
    EXPECT_LE(d.largest, 2) << d.count << " samples differ";  // rounding of the last bit
    EXPECT_EQ(Decode(&format.wfx, file, 100), ours) << "a small destination keeps the rest of a frame";
    // Given from inside the first frame, the decoder finds the next one (the
    // first frame is lame's information frame, so no sound is lost; without
    // it the encoder's delay is not trimmed).
    std::vector<uint8_t> cut(file.begin() + 4, file.end());
    std::vector<int16_t> fromInside = Decode(&format.wfx, cut, 8192);
    const size_t frame = 1152 * c.channels;
    EXPECT_GE(fromInside.size() + frame, ffmpeg.size());
    EXPECT_LE(fromInside.size(), ffmpeg.size() + 3 * frame);
  }
}

TEST(AcmStreams, RefuseFormatsAndArgumentsTheyCannotServe) {
  WAVEFORMATEX pcm{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
  MPEGLAYER3WAVEFORMAT mp3{};
  mp3.wfx = {WAVE_FORMAT_MPEGLAYER3, 2, 44100, 16000, 1, 0, 12};
  MPEGLAYER3WAVEFORMAT noRate = mp3;
  noRate.wfx.nAvgBytesPerSec = 0;
  MPEGLAYER3WAVEFORMAT oddRate = mp3;
  oddRate.wfx.nSamplesPerSec = 44000;
  IMAADPCMWAVEFORMAT ima{{WAVE_FORMAT_IMA_ADPCM, 1, 22050, 11100, 256, 4, 2}, 505};
  IMAADPCMWAVEFORMAT imaTooMany = ima;
  imaTooMany.wSamplesPerBlock = 506;
  IMAADPCMWAVEFORMAT imaNoExtra = ima;
  imaNoExtra.wfx.cbSize = 0;
  struct {
    ADPCMWAVEFORMAT f;
    ADPCMCOEFSET more[6];
  } ms{{{WAVE_FORMAT_ADPCM, 1, 22050, 11155, 256, 4, 32}, 500, 7, {{256, 0}}},
       {{512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}}};
  auto msShort = ms;
  msShort.f.wfx.cbSize = 20;  // says fewer bytes than 7 pairs need
  auto msCustom = ms;
  msCustom.f.wNumCoef = 8;  // not the standard table
  auto msTooMany = ms;
  msTooMany.f.wSamplesPerBlock = 501;
  WAVEFORMATEX alaw{WAVE_FORMAT_ALAW, 3, 8000, 24000, 3, 8, 0};
  struct Case {
    const char* name;
    const WAVEFORMATEX* source;
    MMRESULT expected;
  } cases[] = {
      {"PCM", &pcm, ACMERR_NOTPOSSIBLE},
      {"MPEG", &mp3.wfx, MMSYSERR_NOERROR},
      {"MPEG without bit rate", &noRate.wfx, ACMERR_NOTPOSSIBLE},
      {"MPEG at a rate MPEG lacks", &oddRate.wfx, ACMERR_NOTPOSSIBLE},
      {"IMA ADPCM", &ima.wfx, MMSYSERR_NOERROR},
      {"IMA ADPCM with more samples than its block holds", &imaTooMany.wfx, ACMERR_NOTPOSSIBLE},
      {"IMA ADPCM without extra data", &imaNoExtra.wfx, ACMERR_NOTPOSSIBLE},
      {"MS ADPCM", &ms.f.wfx, MMSYSERR_NOERROR},
      {"MS ADPCM with a cut coefficient table", &msShort.f.wfx, ACMERR_NOTPOSSIBLE},
      {"MS ADPCM with another table", &msCustom.f.wfx, ACMERR_NOTPOSSIBLE},
      {"MS ADPCM with more samples than its block holds", &msTooMany.f.wfx, ACMERR_NOTPOSSIBLE},
      {"A-law with 3 channels", &alaw, ACMERR_NOTPOSSIBLE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WAVEFORMATEX out{};
    out.wFormatTag = WAVE_FORMAT_PCM;
    SetLastError(0xdeadbeef);
    EXPECT_EQ(acmFormatSuggest(nullptr, const_cast<WAVEFORMATEX*>(c.source), &out, sizeof(out),
                               ACM_FORMATSUGGESTF_WFORMATTAG),
              c.expected);
    EXPECT_EQ(acmStreamOpen(nullptr, nullptr, const_cast<WAVEFORMATEX*>(c.source), &out, nullptr, 0, 0,
                            ACM_STREAMOPENF_QUERY),
              c.expected);
    EXPECT_EQ(GetLastError(), 0xdeadbeefu);
    if (c.expected == MMSYSERR_NOERROR) {
      EXPECT_EQ(out.wBitsPerSample, 16);
      EXPECT_EQ(out.nChannels, c.source->nChannels);
      EXPECT_EQ(out.nSamplesPerSec, c.source->nSamplesPerSec);
      EXPECT_EQ(out.nAvgBytesPerSec, c.source->nSamplesPerSec * c.source->nChannels * 2);
    }
  }
  // What the caller fixes in the destination must be possible.
  WAVEFORMATEX want = pcm;
  want.wBitsPerSample = 8;
  EXPECT_EQ(acmFormatSuggest(nullptr, &ima.wfx, &want, sizeof(want), ACM_FORMATSUGGESTF_WBITSPERSAMPLE),
            UINT{ACMERR_NOTPOSSIBLE});
  want.nChannels = 2;
  EXPECT_EQ(acmFormatSuggest(nullptr, &ima.wfx, &want, sizeof(want), ACM_FORMATSUGGESTF_NCHANNELS),
            UINT{ACMERR_NOTPOSSIBLE});
  EXPECT_EQ(acmFormatSuggest(nullptr, &ima.wfx, &want, 10, 0), UINT{MMSYSERR_INVALPARAM});
  EXPECT_EQ(acmFormatSuggest(reinterpret_cast<HACMDRIVER>(1), &ima.wfx, &want, sizeof(want), 0),
            UINT{MMSYSERR_INVALHANDLE});
  EXPECT_EQ(acmFormatSuggest(nullptr, &ima.wfx, &want, sizeof(want), 1), UINT{MMSYSERR_INVALFLAG});

  WAVEFORMATEX imaPcm{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
  HACMSTREAM s = reinterpret_cast<HACMSTREAM>(1);
  WAVEFILTER filter{};
  EXPECT_EQ(acmStreamOpen(&s, nullptr, &ima.wfx, &imaPcm, &filter, 0, 0, 0), UINT{MMSYSERR_INVALPARAM});
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(acmStreamOpen(&s, nullptr, &ima.wfx, &imaPcm, nullptr, 0, 0, ACM_STREAMOPENF_ASYNC),
            UINT{MMSYSERR_INVALFLAG});
  EXPECT_EQ(acmStreamOpen(&s, nullptr, &ima.wfx, &pcm, nullptr, 0, 0, 0), UINT{ACMERR_NOTPOSSIBLE});
  WinportTestFailNext("acmStreamOpen");
  EXPECT_EQ(acmStreamOpen(&s, nullptr, &ima.wfx, &imaPcm, nullptr, 0, 0, 0), UINT{MMSYSERR_NOMEM});
  EXPECT_EQ(acmStreamOpen(nullptr, nullptr, &ima.wfx, &imaPcm, nullptr, 0, 0, 0), UINT{MMSYSERR_INVALPARAM});
  EXPECT_EQ(acmStreamSize(reinterpret_cast<HACMSTREAM>(8), 10, nullptr, 0), UINT{MMSYSERR_INVALHANDLE});
  EXPECT_EQ(acmStreamClose(reinterpret_cast<HACMSTREAM>(8), 0), UINT{MMSYSERR_INVALHANDLE});
}

TEST(AcmStreams, SizesHeadersAndTheirOrder) {
  IMAADPCMWAVEFORMAT ima{{WAVE_FORMAT_IMA_ADPCM, 1, 22050, 11100, 256, 4, 2}, 505};
  WAVEFORMATEX pcm{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
  HACMSTREAM s = nullptr;
  ASSERT_EQ(acmStreamOpen(&s, nullptr, &ima.wfx, &pcm, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME), 0u);
  struct Size {
    DWORD input, flags;
    MMRESULT result;
    DWORD output;
  } sizes[] = {
      {256, ACM_STREAMSIZEF_SOURCE, 0, 1010},
      {2560 + 100, ACM_STREAMSIZEF_SOURCE, 0, 10100},
      {255, ACM_STREAMSIZEF_SOURCE, ACMERR_NOTPOSSIBLE, 0},
      {1010, ACM_STREAMSIZEF_DESTINATION, 0, 256},
      {5000, ACM_STREAMSIZEF_DESTINATION, 0, 1024},
      {1009, ACM_STREAMSIZEF_DESTINATION, ACMERR_NOTPOSSIBLE, 0},
      {256, 7, MMSYSERR_INVALFLAG, 0},
  };
  for (const Size& z : sizes) {
    DWORD out = 0xdead;
    EXPECT_EQ(acmStreamSize(s, z.input, &out, z.flags), z.result) << z.input;
    EXPECT_EQ(out, z.result == 0 ? z.output : 0xdeadu) << z.input;
  }

  std::vector<uint8_t> src(512, 0x37), dst(2020);
  ACMSTREAMHEADER h{};
  h.cbStruct = sizeof(h);
  h.pbSrc = src.data();
  h.cbSrcLength = 512;
  h.pbDst = dst.data();
  h.cbDstLength = 2020;
  EXPECT_EQ(acmStreamConvert(s, &h, 0), UINT{ACMERR_UNPREPARED});
  EXPECT_EQ(acmStreamUnprepareHeader(s, &h, 0), UINT{ACMERR_UNPREPARED});
  ACMSTREAMHEADER small = h;
  small.cbStruct = 84;  // the 32-bit record's size is not this record's
  EXPECT_EQ(acmStreamPrepareHeader(s, &small, 0), UINT{MMSYSERR_INVALPARAM});
  ASSERT_EQ(acmStreamPrepareHeader(s, &h, 0), 0u);
  EXPECT_TRUE(h.fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED);
  EXPECT_EQ(acmStreamClose(s, 0), UINT{ACMERR_BUSY}) << "a header is still prepared";
  h.cbDstLength = 1010;  // lengths may shrink
  EXPECT_EQ(acmStreamConvert(s, &h, ACM_STREAMCONVERTF_BLOCKALIGN), 0u);
  EXPECT_EQ(h.cbSrcLengthUsed, 256u);
  EXPECT_EQ(h.cbDstLengthUsed, 1010u);
  EXPECT_TRUE(h.fdwStatus & ACMSTREAMHEADER_STATUSF_DONE);
  h.cbDstLength = 2021;  // but never grow
  EXPECT_EQ(acmStreamConvert(s, &h, 0), UINT{MMSYSERR_INVALPARAM});
  h.cbDstLength = 2020;
  EXPECT_EQ(acmStreamConvert(s, &h, 0x1000), UINT{MMSYSERR_INVALFLAG});
  WinportTestFailNext("acmStreamConvert");
  EXPECT_EQ(acmStreamConvert(s, &h, 0), UINT{MMSYSERR_ERROR});
  // A header prepared for another stream is refused.
  HACMSTREAM other = nullptr;
  ASSERT_EQ(acmStreamOpen(&other, nullptr, &ima.wfx, &pcm, nullptr, 0, 0, 0), 0u);
  EXPECT_EQ(acmStreamConvert(other, &h, 0), UINT{MMSYSERR_INVALPARAM});
  EXPECT_EQ(acmStreamUnprepareHeader(other, &h, 0), UINT{MMSYSERR_INVALPARAM});
  ASSERT_EQ(acmStreamUnprepareHeader(s, &h, 0), 0u);
  EXPECT_FALSE(h.fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED);
  EXPECT_EQ(acmStreamClose(s, 0), 0u);
  EXPECT_EQ(acmStreamClose(other, 0), 0u);
  EXPECT_EQ(acmStreamClose(s, 0), UINT{MMSYSERR_INVALHANDLE});
}

// Corrupt blocks and random bytes decode to something, inside the
// destination, without undefined behaviour (the sanitizer build checks).
TEST(AcmDecoders, HostileDataStaysInsideTheDestination) {
  struct {
    ADPCMWAVEFORMAT f;
    ADPCMCOEFSET more[6];
  } ms{{{WAVE_FORMAT_ADPCM, 2, 22050, 22311, 512, 4, 32}, 500, 7, {{256, 0}}},
       {{512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}}};
  IMAADPCMWAVEFORMAT ima{{WAVE_FORMAT_IMA_ADPCM, 2, 22050, 22201, 512, 4, 2}, 505};
  MPEGLAYER3WAVEFORMAT mp3{};
  mp3.wfx = {WAVE_FORMAT_MPEGLAYER3, 2, 44100, 16000, 1, 0, 12};
  WAVEFORMATEX mulaw{WAVE_FORMAT_MULAW, 1, 8000, 8000, 1, 8, 0};
  const WAVEFORMATEX* formats[] = {&ms.f.wfx, &ima.wfx, &mp3.wfx, &mulaw};
  uint32_t seed = 12345;
  std::vector<uint8_t> noise(64 * 1024);
  for (uint8_t& b : noise) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<uint8_t>(seed >> 24);
  }
  // MPEG frame headers sprinkled in, so that the decoder decodes garbage.
  for (size_t i = 0; i + 4 < noise.size(); i += 417) {
    noise[i] = 0xFF;
    noise[i + 1] = 0xFB;
    noise[i + 2] = 0x90;
  }
  for (const WAVEFORMATEX* f : formats) {
    SCOPED_TRACE(f->wFormatTag);
    std::vector<int16_t> out = Decode(f, noise, 3000);
    if (f->wFormatTag != WAVE_FORMAT_MPEGLAYER3) {
      EXPECT_GT(out.size(), 0u);
    }
  }
  // A Microsoft ADPCM block naming a predictor the format lacks is silence;
  // a huge step does not overflow.
  std::vector<uint8_t> block(512, 0x77);
  block[0] = 9;
  block[1] = 0;
  std::vector<int16_t> out = Decode(&ms.f.wfx, block, 4096);
  ASSERT_EQ(out.size(), 1000u);
  EXPECT_EQ(std::count(out.begin(), out.end(), 0), 1000);
  block[0] = block[1] = 1;
  block[2] = block[3] = block[4] = block[5] = 0xFF;
  block[3] = block[5] = 0x7F;  // step 32767
  out = Decode(&ms.f.wfx, block, 4096);
  ASSERT_EQ(out.size(), 1000u);
}

}  // namespace
