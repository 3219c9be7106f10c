// MPEG audio Layer III decoding on libmpg123, fed from memory. The decoder
// takes source bytes only as it needs them to fill the destination; a
// decoded frame that does not fit stays inside libmpg123 and comes out first
// at the next convert. Bytes that are not frames are skipped (libmpg123
// searches for the next frame header without limit).
#include <mpg123.h>

#include <algorithm>
#include <limits>
#include <mutex>

#include "acm/codec.h"

namespace winport::acm {
namespace {

constexpr uint32_t kFeedBytes = 1024;

class MpegDecoder final : public Decoder {
 public:
  MpegDecoder(const WAVEFORMATEX& f)
      : channels_(f.nChannels), rate_(f.nSamplesPerSec), sourceRate_(f.nAvgBytesPerSec) {}
  ~MpegDecoder() override {
    if (handle_) mpg123_delete(handle_);
  }

  bool Open() {
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
    int error = MPG123_OK;
    handle_ = mpg123_new(nullptr, &error);
    if (!handle_) return false;
    mpg123_param(handle_, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    mpg123_param(handle_, MPG123_RESYNC_LIMIT, -1, 0.0);
    mpg123_format_none(handle_);
    if (mpg123_format(handle_, static_cast<long>(rate_), channels_ == 1 ? MPG123_MONO : MPG123_STEREO,
                      MPG123_ENC_SIGNED_16) != MPG123_OK) {
      return false;
    }
    return mpg123_open_feed(handle_) == MPG123_OK;
  }

  void Convert(const uint8_t* src, uint32_t srcLength, uint8_t* dst, uint32_t dstLength, uint32_t* srcUsed,
               uint32_t* dstUsed) override {
    uint32_t fed = 0;
    uint32_t produced = 0;
    int idle = 0;  // calls in a row that neither fed nor produced anything
    // Whole sample frames only.
    dstLength -= dstLength % (2 * channels_);
    while (produced < dstLength && idle < 4) {
      size_t done = 0;
      int r = mpg123_read(handle_, dst + produced, dstLength - produced, &done);
      produced += static_cast<uint32_t>(done);
      if (done > 0) idle = 0;
      if (r == MPG123_NEED_MORE) {
        if (fed == srcLength) break;
        uint32_t n = std::min(kFeedBytes, srcLength - fed);
        if (mpg123_feed(handle_, src + fed, n) != MPG123_OK) break;
        fed += n;
        idle = 0;
      } else if (r == MPG123_OK || r == MPG123_NEW_FORMAT) {
        if (done == 0) ++idle;
      } else {
        break;  // an error of the decoder (not of the data): what it made is kept
      }
    }
    *srcUsed = fed;
    *dstUsed = produced;
  }

  uint32_t PcmForSource(uint32_t bytes) const override {
    uint32_t block = 2 * channels_;
    uint64_t frames = static_cast<uint64_t>(bytes) * rate_ / sourceRate_;
    uint64_t most = std::numeric_limits<uint32_t>::max() / block;
    return static_cast<uint32_t>(std::min(frames, most) * block);
  }
  uint32_t SourceForPcm(uint32_t bytes) const override {
    uint64_t frames = bytes / (2 * channels_);
    uint64_t source = frames * sourceRate_ / rate_;
    return static_cast<uint32_t>(std::min<uint64_t>(source, std::numeric_limits<uint32_t>::max()));
  }

  void Reset() override {
    mpg123_close(handle_);
    mpg123_open_feed(handle_);
  }

 private:
  uint32_t channels_;
  uint32_t rate_;
  uint32_t sourceRate_;
  mpg123_handle* handle_ = nullptr;
};

bool IsMpegRate(DWORD rate) {
  static constexpr DWORD kRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
  return std::find(std::begin(kRates), std::end(kRates), rate) != std::end(kRates);
}

}  // namespace

std::unique_ptr<Decoder> MakeMpegDecoder(const WAVEFORMATEX& f) {
  if (f.wFormatTag != WAVE_FORMAT_MPEGLAYER3) return nullptr;
  if ((f.nChannels != 1 && f.nChannels != 2) || !IsMpegRate(f.nSamplesPerSec) || f.nAvgBytesPerSec == 0) {
    return nullptr;
  }
  auto decoder = std::make_unique<MpegDecoder>(f);
  if (!decoder->Open()) return nullptr;
  return decoder;
}

}  // namespace winport::acm
