// The pools the video decoder's pictures come from, and the decoder's
// get_buffer2 that lays a picture's planes out in one pooled buffer.
#include "dshow/decoder_internal.h"

#include <mutex>

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace winport::dshow {

namespace {

// The video decoder's own pictures (the ones it decodes into and predicts
// from) come from pools kept for the life of the process, one per picture
// size, so a movie after the first decodes into memory that is already
// there instead of faulting in fresh pages for every picture of its first
// second. Each picture is one pool buffer holding all its planes; the
// decoder's reference counting returns it to its pool, and a pool that is
// dropped (a third size came along) goes once its last picture is back.
class PicturePools {
 public:
  // A buffer of at least `bytes` bytes; null when there is no memory.
  AVBufferRef* Get(size_t bytes) {
    std::lock_guard lock(lock_);
    Entry* entry = nullptr;
    for (Entry& e : pools_)
      if (e.pool != nullptr && e.bytes == bytes) entry = &e;
    if (entry == nullptr) {
      // The slot used longest ago gives way.
      entry = &pools_[0];
      for (Entry& e : pools_)
        if (e.pool == nullptr || e.used < entry->used) entry = &e;
      if (entry->pool != nullptr) av_buffer_pool_uninit(&entry->pool);
      entry->pool = av_buffer_pool_init(bytes, av_buffer_allocz);
      entry->bytes = bytes;
      if (entry->pool == nullptr) return nullptr;
    }
    entry->used = ++uses_;
    return av_buffer_pool_get(entry->pool);
  }

 private:
  struct Entry {
    AVBufferPool* pool = nullptr;
    size_t bytes = 0;
    uint64_t used = 0;
  };
  std::mutex lock_;
  Entry pools_[2];
  uint64_t uses_ = 0;
};

PicturePools& Pictures() {
  static auto* pools = new PicturePools;  // never destroyed: pictures may outlive static destruction
  return *pools;
}

}  // namespace

// The decoder's get_buffer2: the layout the library's own allocator would
// choose (its dimension and row alignments), with the planes in one pooled
// buffer. Whatever this does not lay out itself goes to the library's own.
int GetPictureBuffer(AVCodecContext* context, AVFrame* frame, int flags) {
  constexpr int kAlign = 64;  // at least the widest vector the library uses
  const auto format = AVPixelFormat(frame->format);
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
  if (!(context->codec->capabilities & AV_CODEC_CAP_DR1) || desc == nullptr ||
      (desc->flags & (AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BITSTREAM)) ||
      frame->width <= 0 || frame->height <= 0 || frame->width > kMaxFrameSide * 2 || frame->height > kMaxFrameSide * 2)
    return avcodec_default_get_buffer2(context, frame, flags);
  int w = frame->width, h = frame->height;
  int strideAlign[AV_NUM_DATA_POINTERS];
  avcodec_align_dimensions2(context, &w, &h, strideAlign);
  int linesize[4];
  for (bool aligned = false; !aligned;) {
    if (av_image_fill_linesizes(linesize, format, w) < 0) return avcodec_default_get_buffer2(context, frame, flags);
    w += w & ~(w - 1);  // a wider row to try next: the next power of two in w's alignment
    aligned = true;
    for (int i = 0; i < 4; ++i)
      if (strideAlign[i] > 0 && linesize[i] % strideAlign[i] != 0) aligned = false;
  }
  ptrdiff_t linesizes[4];
  size_t planeBytes[4];
  for (int i = 0; i < 4; ++i) linesizes[i] = linesize[i];
  if (av_image_fill_plane_sizes(planeBytes, format, h, linesizes) < 0)
    return avcodec_default_get_buffer2(context, frame, flags);
  // Each plane starts aligned and has room behind it for the decoder's
  // reads past its end.
  size_t offsets[4] = {}, total = kAlign;
  for (int i = 0; i < 4; ++i) {
    if (planeBytes[i] == 0) continue;
    offsets[i] = total;
    total += (planeBytes[i] + 16 + kAlign - 1) / kAlign * kAlign;
  }
  AVBufferRef* buffer = Pictures().Get(total);
  if (buffer == nullptr) return AVERROR(ENOMEM);
  const uintptr_t base = (reinterpret_cast<uintptr_t>(buffer->data) + kAlign - 1) / kAlign * kAlign - kAlign;
  frame->buf[0] = buffer;
  for (int i = 0; i < AV_NUM_DATA_POINTERS; ++i) {
    const bool used = i < 4 && planeBytes[i] != 0;
    frame->data[i] = used ? reinterpret_cast<uint8_t*>(base + offsets[i]) : nullptr;
    frame->linesize[i] = used ? linesize[i] : 0;
  }
  frame->extended_data = frame->data;
  return 0;
}

}  // namespace winport::dshow
