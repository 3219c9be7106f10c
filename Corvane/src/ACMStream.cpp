#include "ACMStream.h"

#include <algorithm>
#include <cstring>

#include "MpegHeader.h"

namespace {

constexpr uint32_t kTailLimit = 500;     // source bytes below which the tail buffer is used
constexpr uint32_t kTailBuffer = 1000;   // size of the zero-padded tail buffer
constexpr uint32_t kScratchBytes = 65536;  // PCM converted per step
constexpr size_t kMaxFormatExtra = 1024;   // extra format bytes kept from "fmt "

}  // namespace

HMMIO ACMStream::OpenMmio() {
  MMIOINFO info{};
  info.fccIOProc = FOURCC_MEM;
  info.cchBuffer = static_cast<LONG>(fileData_.size());
  info.pchBuffer = reinterpret_cast<HPSTR>(fileData_.data());
  mmio_ = mmioOpenW(nullptr, &info, MMIO_READ);
  return mmio_;
}

void ACMStream::CloseMmio() {
  if (mmio_ != nullptr) mmioClose(mmio_, 0);
  mmio_ = nullptr;
}

bool ACMStream::SetSource(uint64_t offset, uint64_t size) {
  if (offset > fileData_.size()) return false;
  sourceOffset_ = static_cast<uint32_t>(offset);
  sourceSize_ = static_cast<uint32_t>(std::min<uint64_t>(size, fileData_.size() - offset));
  return true;
}

int ACMStream::OpenRiffWave() {
  if (OpenMmio() == nullptr) return kNoHandle;
  struct Closer {
    ACMStream* self;
    ~Closer() { self->CloseMmio(); }
  } closer{this};
  MMCKINFO riff{};
  riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
  if (mmioDescend(mmio_, &riff, nullptr, MMIO_FINDRIFF) != MMSYSERR_NOERROR) return kNotThisContainer;
  MMCKINFO fmt{};
  fmt.ckid = mmioFOURCC('f', 'm', 't', ' ');
  if (mmioDescend(mmio_, &fmt, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) return 3;
  if (fmt.cksize < 16) return 3;
  const size_t chunk = std::min<size_t>(fmt.cksize, sizeof(WAVEFORMATEX) + kMaxFormatExtra);
  std::vector<uint8_t> bytes(std::max(chunk, sizeof(WAVEFORMATEX)), 0);
  if (mmioRead(mmio_, reinterpret_cast<HPSTR>(bytes.data()), static_cast<LONG>(chunk)) != static_cast<LONG>(chunk)) {
    return 3;
  }
  auto* wfx = reinterpret_cast<WAVEFORMATEX*>(bytes.data());
  // A 16-byte chunk has no cbSize; a cbSize that claims more than the chunk
  // holds is cut to what is there.
  if (chunk < sizeof(WAVEFORMATEX)) {
    wfx->cbSize = 0;
  } else {
    wfx->cbSize = static_cast<WORD>(std::min<size_t>(wfx->cbSize, chunk - sizeof(WAVEFORMATEX)));
  }
  if (wfx->wFormatTag == WAVE_FORMAT_PCM) return 4;
  if (wfx->nChannels != 1 && wfx->nChannels != 2) return 4;
  if (wfx->nBlockAlign == 0 || wfx->nSamplesPerSec == 0) return 4;
  bytes.resize(sizeof(WAVEFORMATEX) + wfx->cbSize);
  if (mmioAscend(mmio_, &fmt, 0) != MMSYSERR_NOERROR) return 5;
  MMCKINFO data{};
  data.ckid = mmioFOURCC('d', 'a', 't', 'a');
  if (mmioDescend(mmio_, &data, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) return 5;
  const LONG offset = mmioSeek(mmio_, 0, SEEK_CUR);
  if (offset < 0 || !SetSource(static_cast<uint64_t>(offset), data.cksize)) return 5;
  sourceFormatBytes_ = std::move(bytes);
  sourceFormat_ = reinterpret_cast<WAVEFORMATEX*>(sourceFormatBytes_.data());
  std::memcpy(&sourceWaveFormat_, sourceFormatBytes_.data(),
              std::min(sizeof(sourceWaveFormat_), sourceFormatBytes_.size()));
  sourceBlock_ = sourceFormat_->nBlockAlign;
  sourceIsMpeg_ = sourceFormat_->wFormatTag == WAVE_FORMAT_MPEGLAYER3;
  return kRecognised;
}

int ACMStream::OpenRawMpeg() {
  const uint64_t fileSize = fileData_.size();
  if (fileSize <= 128) return kNoHandle;
  const uint8_t* d = fileData_.data();
  uint64_t start = 0;
  uint64_t length = fileSize;
  if (d[0] == 'I' && d[1] == 'D' && d[2] == '3') {
    // Syncsafe size of the tag (computed in 64 bits: the high bits of the
    // size bytes are not masked, as other readers do not mask them either).
    uint64_t tag = (static_cast<uint64_t>(d[6]) << 21) + (static_cast<uint64_t>(d[7]) << 14) +
                   (static_cast<uint64_t>(d[8]) << 7) + d[9] + 10;
    if (d[3] >= 4 && (d[5] & 0x10) != 0) tag += 10;
    if (length <= tag + 128) return kNoHandle;
    start += tag;
    length -= tag;
  }
  if (d[fileSize - 128] == 'T' && d[fileSize - 127] == 'A' && d[fileSize - 126] == 'G') length -= 128;
  if (length < 4) return kNotThisContainer;
  if (!ParseMpegHeader(d + start, &sourceWaveFormat_)) return kNotThisContainer;
  if (!SetSource(start + 4, length - 4)) return kNotThisContainer;
  sourceFormat_ = &sourceWaveFormat_.wfx;
  sourceBlock_ = sourceWaveFormat_.nBlockSize;
  sourceIsMpeg_ = true;
  return kRecognised;
}

int ACMStream::OpenRiffMp3() {
  if (OpenMmio() == nullptr) return kNoHandle;
  uint64_t offset = 0;
  uint64_t size = 0;
  {
    struct Closer {
      ACMStream* self;
      ~Closer() { self->CloseMmio(); }
    } closer{this};
    MMCKINFO riff{};
    riff.fccType = mmioFOURCC('R', 'M', 'P', '3');
    if (mmioDescend(mmio_, &riff, nullptr, MMIO_FINDRIFF) != MMSYSERR_NOERROR) return kNotThisContainer;
    MMCKINFO data{};
    data.ckid = mmioFOURCC('d', 'a', 't', 'a');
    if (mmioDescend(mmio_, &data, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) return 5;
    const LONG position = mmioSeek(mmio_, 0, SEEK_CUR);
    if (position < 0) return 5;
    offset = static_cast<uint64_t>(position);
    size = data.cksize;
  }
  if (!SetSource(offset, size)) return 5;
  // The first frame header must lie inside the file.
  if (sourceSize_ < 4) return kNotThisContainer;
  if (!ParseMpegHeader(fileData_.data() + sourceOffset_, &sourceWaveFormat_)) return kNotThisContainer;
  sourceFormat_ = &sourceWaveFormat_.wfx;
  sourceBlock_ = sourceWaveFormat_.nBlockSize;
  sourceIsMpeg_ = true;
  return kRecognised;
}

uint32_t ACMStream::ScanMpegPcmBytes() const {
  // Raw files start 4 bytes after the first header; RIFF "RMP3" data starts
  // at it. Find the first header at or just before the source.
  const uint8_t* d = fileData_.data();
  uint64_t pos = sourceOffset_;
  const uint64_t end = static_cast<uint64_t>(sourceOffset_) + sourceSize_;
  MpegFrameInfo info;
  if (pos >= 4 && !(pos + 4 <= end && ReadMpegFrameHeader(d + pos, &info)) &&
      ReadMpegFrameHeader(d + pos - 4, &info)) {
    pos -= 4;
  }
  uint64_t frames = 0;
  uint64_t samples = 0;
  bool first = true;
  while (pos + 4 <= end && ReadMpegFrameHeader(d + pos, &info) && info.frameBytes >= 4) {
    // A first frame carrying a "Xing" or "Info" header holds no sound.
    bool silentTag = false;
    if (first) {
      const uint32_t side = info.version == 0 ? (info.channels == 1 ? 17 : 32) : (info.channels == 1 ? 9 : 17);
      const uint64_t at = pos + 4 + side;
      if (at + 4 <= end && (std::memcmp(d + at, "Xing", 4) == 0 || std::memcmp(d + at, "Info", 4) == 0)) {
        silentTag = true;
      }
      first = false;
    }
    if (!silentTag) {
      ++frames;
      samples += info.samplesPerFrame;
    }
    pos += info.frameBytes;
  }
  if (frames == 0) return 0;
  const uint64_t bytes = samples * format_.nBlockAlign;
  return static_cast<uint32_t>(std::min<uint64_t>(bytes, 0xFFFF0000u));
}

bool ACMStream::Decode() {
  int r = OpenRiffWave();
  if (r == kNotThisContainer) r = OpenRawMpeg();
  if (r == kNotThisContainer) r = OpenRiffMp3();
  if (r != kRecognised) return false;

  format_ = WAVEFORMATEX{};
  format_.wFormatTag = WAVE_FORMAT_PCM;
  if (acmFormatSuggest(nullptr, sourceFormat_, &format_, sizeof(WAVEFORMATEX), ACM_FORMATSUGGESTF_WFORMATTAG) !=
      MMSYSERR_NOERROR) {
    return false;
  }
  if (!IsPlayablePcm(format_)) return false;
  if (acmStreamOpen(&conversion_, nullptr, sourceFormat_, &format_, nullptr, 0, 0, 0) != MMSYSERR_NOERROR) {
    conversion_ = nullptr;
    return false;
  }
  DWORD blockPcm = 0;
  if (acmStreamSize(conversion_, sourceBlock_, &blockPcm, ACM_STREAMSIZEF_SOURCE) != MMSYSERR_NOERROR) return false;
  DWORD total = 0;
  if (acmStreamSize(conversion_, sourceSize_, &total, ACM_STREAMSIZEF_SOURCE) != MMSYSERR_NOERROR) return false;
  totalPcm_ = total;
  if (sourceIsMpeg_) {
    // The converter's estimate takes every frame to be the size of the
    // first; a frame count is right for variable bit rates too.
    const uint32_t scanned = ScanMpegPcmBytes();
    if (scanned != 0) totalPcm_ = scanned;
  }
  totalPcm_ -= totalPcm_ % format_.nBlockAlign;
  return SetPosition(0) || totalPcm_ == 0;
}

bool ACMStream::Close() {
  CloseMmio();
  if (conversion_ != nullptr) acmStreamClose(conversion_, 0);
  conversion_ = nullptr;
  header_ = ACMSTREAMHEADER{};
  sourceFormat_ = nullptr;
  sourceFormatBytes_.clear();
  sourceWaveFormat_ = MPEGLAYER3WAVEFORMAT{};
  sourceIsMpeg_ = false;
  sourceOffset_ = sourceSize_ = sourcePos_ = 0;
  totalPcm_ = pcmPos_ = sourceBlock_ = 0;
  std::vector<uint8_t>().swap(pending_);
  pendingPos_ = 0;
  ended_ = false;
  CloseBase();
  return true;
}

bool ACMStream::SetPosition(uint32_t ms) {
  const uint32_t bytes = MsToBytes(ms);
  if (bytes == 0xFFFFFFFFu || ms >= GetLength()) return false;
  if (conversion_ != nullptr) {
    acmStreamClose(conversion_, 0);
    conversion_ = nullptr;
    header_ = ACMSTREAMHEADER{};
    if (acmStreamOpen(&conversion_, nullptr, sourceFormat_, &format_, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME) !=
        MMSYSERR_NOERROR) {
      conversion_ = nullptr;
      return false;
    }
  }
  const uint32_t aligned = bytes - bytes % format_.nBlockAlign;
  DWORD source = 0;
  if (aligned == 0 || conversion_ == nullptr ||
      acmStreamSize(conversion_, aligned, &source, ACM_STREAMSIZEF_DESTINATION) != MMSYSERR_NOERROR) {
    source = 0;
  }
  if (sourceBlock_ > 1) source -= source % sourceBlock_;
  sourcePos_ = std::min<uint32_t>(source, sourceSize_);
  pcmPos_ = aligned;
  pending_.clear();
  pendingPos_ = 0;
  ended_ = false;
  return true;
}

bool ACMStream::ConvertMore() {
  if (ended_ || conversion_ == nullptr || sourcePos_ >= sourceSize_) {
    ended_ = true;
    return false;
  }
  const uint32_t remaining = sourceSize_ - sourcePos_;
  // Limit the source of one step to what fills the scratch space.
  DWORD sourceBytes = remaining;
  DWORD forScratch = 0;
  if (acmStreamSize(conversion_, kScratchBytes, &forScratch, ACM_STREAMSIZEF_DESTINATION) == MMSYSERR_NOERROR &&
      forScratch >= sourceBlock_ && forScratch > 0) {
    sourceBytes = std::min<DWORD>(remaining, forScratch);
  }
  uint8_t tail[kTailBuffer];
  const uint8_t* source = fileData_.data() + sourceOffset_ + sourcePos_;
  DWORD given = sourceBytes;
  // The last fragment of MPEG data is converted from a zero-padded buffer so
  // that the decoder can finish its last frame. Block formats decode whole
  // blocks only, and padding would only add blocks of silence.
  const bool isTail = sourceIsMpeg_ && remaining < kTailLimit;
  if (isTail) {
    std::memset(tail, 0, sizeof(tail));
    std::memcpy(tail, source, remaining);
    source = tail;
    given = kTailBuffer;
  }
  DWORD scratchSize = kScratchBytes;
  DWORD needed = 0;
  if (acmStreamSize(conversion_, given, &needed, ACM_STREAMSIZEF_SOURCE) == MMSYSERR_NOERROR && needed > scratchSize) {
    scratchSize = std::min<DWORD>(needed, 16u << 20);
  }
  std::vector<uint8_t> scratch(scratchSize);
  header_ = ACMSTREAMHEADER{};
  header_.cbStruct = sizeof(ACMSTREAMHEADER);
  header_.pbSrc = const_cast<LPBYTE>(source);
  header_.cbSrcLength = given;
  header_.pbDst = scratch.data();
  header_.cbDstLength = scratchSize;
  bool ok = acmStreamPrepareHeader(conversion_, &header_, 0) == MMSYSERR_NOERROR;
  if (ok) {
    ok = acmStreamConvert(conversion_, &header_, ACM_STREAMCONVERTF_BLOCKALIGN) == MMSYSERR_NOERROR;
    if (acmStreamUnprepareHeader(conversion_, &header_, 0) != MMSYSERR_NOERROR) ok = false;
  }
  if (!ok) {
    ended_ = true;
    return false;
  }
  // Results are taken no larger than what was offered.
  const uint32_t produced = std::min<DWORD>(header_.cbDstLengthUsed, scratchSize);
  const uint32_t used = isTail ? remaining : std::min<DWORD>(header_.cbSrcLengthUsed, sourceBytes);
  sourcePos_ = std::min<uint32_t>(sourcePos_ + used, sourceSize_);
  if (produced == 0 && (used == 0 || sourcePos_ >= sourceSize_)) {
    // Nothing came out and nothing more can go in: the data has ended.
    ended_ = true;
    return false;
  }
  if (pendingPos_ >= pending_.size()) {
    pending_.clear();
    pendingPos_ = 0;
  }
  pending_.insert(pending_.end(), scratch.begin(), scratch.begin() + produced);
  return true;
}

uint32_t ACMStream::Read(void* buffer, uint32_t bytes) {
  if (fileData_.empty() || conversion_ == nullptr) return 0xFFFFFFFFu;
  auto* out = static_cast<uint8_t*>(buffer);
  uint32_t total = 0;
  while (total < bytes) {
    if (pendingPos_ < pending_.size()) {
      const uint32_t n = static_cast<uint32_t>(std::min<size_t>(bytes - total, pending_.size() - pendingPos_));
      std::memcpy(out + total, pending_.data() + pendingPos_, n);
      pendingPos_ += n;
      total += n;
      continue;
    }
    if (!ConvertMore()) break;
  }
  pcmPos_ += total;
  return total;
}
