#pragma once
// Inside the decoder filter (not part of its interface): what the filter
// (decoder.cpp), its streaming thread (decoder_stream.cpp) and the picture
// pool (picture_pool.cpp) share. The FFmpeg side of one opened stream lives
// in DecoderState; the filter owns it while its input is open.
#include "dshowbase.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace winport::dshow {

// The largest picture side a stream may announce.
constexpr int kMaxFrameSide = 4096;

struct DecoderState {
  IAsyncReader* reader = nullptr;  // counted
  LONGLONG length = 0;
  LONGLONG position = 0;
  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  int videoIndex = -1, audioIndex = -1;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  SwsContext* scaler = nullptr;
  SwrContext* resampler = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  int width = 0, height = 0;
  REFERENCE_TIME frameTime = 400000;  // 25 frames a second unless the stream says
  int sampleRate = 0, channels = 0;  // the output's
  // The input the resampler was set up for; frames that differ are skipped.
  AVSampleFormat inFormat = AV_SAMPLE_FMT_NONE;
  int inChannels = 0;
  double duration = 0;
  int64_t startTime = 0;  // AV_TIME_BASE units

  ~DecoderState() {
    sws_freeContext(scaler);
    swr_free(&resampler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    avformat_close_input(&format);
    if (io != nullptr) {
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
    if (reader != nullptr) reader->Release();
  }

  // The custom I/O: reads are cut at the end of the stream and a short read
  // is reported as the count that was read.
  static int ReadPacket(void* opaque, uint8_t* buffer, int size) {
    auto* s = static_cast<DecoderState*>(opaque);
    if (size <= 0) return 0;
    const LONGLONG left = s->length - s->position;
    if (left <= 0) return AVERROR_EOF;
    const LONG count = LONG(std::min<LONGLONG>(left, size));
    const HRESULT hr = s->reader->SyncRead(s->position, count, buffer);
    if (FAILED(hr)) return AVERROR(EIO);
    s->position += count;
    return count;
  }
  static int64_t Seek(void* opaque, int64_t offset, int whence) {
    auto* s = static_cast<DecoderState*>(opaque);
    int64_t target;
    switch (whence & ~AVSEEK_FORCE) {
      case AVSEEK_SIZE: return s->length;
      case SEEK_SET: target = offset; break;
      case SEEK_CUR: target = s->position + offset; break;
      case SEEK_END: target = s->length + offset; break;
      default: return AVERROR(EINVAL);
    }
    if (target < 0 || target > s->length) return AVERROR(EINVAL);
    s->position = target;
    return target;
  }
};

// The video decoder's get_buffer2 (picture_pool.cpp): its pictures come from
// pools kept for the life of the process.
int GetPictureBuffer(AVCodecContext* context, AVFrame* frame, int flags);

}  // namespace winport::dshow
