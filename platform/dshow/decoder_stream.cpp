// The decoder's streaming thread: packets read from the container, decoded,
// timed against the segment and converted (pictures to bottom-up RGB32,
// sound to 16-bit PCM) into samples delivered to the output pins, straight
// or through their delivery queues.
#include "dshow/decoder.h"
#include "dshow/decoder_internal.h"
#include "dshow/delivery_queue.h"

#include <algorithm>
#include <utility>

namespace winport::dshow {

HRESULT MediaDecoder::DeliverVideo(REFERENCE_TIME start, double rate) {
  DecoderState& s = *state_;
  if (video_ == nullptr || !video_->IsConnected()) return S_OK;
  if (s.frame->width != s.width || s.frame->height != s.height || s.frame->format != s.video->pix_fmt)
    return S_OK;  // a frame that does not match the announced type is skipped
  IMediaSample* sample = nullptr;
  HRESULT hr = video_->GetDeliveryBuffer(&sample);
  if (FAILED(hr)) return hr;
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  const int stride = s.width * 4;
  // Bottom-up: the first row written is the picture's bottom row.
  uint8_t* dst[4] = {data + size_t(s.height - 1) * stride, nullptr, nullptr, nullptr};
  int dstStride[4] = {-stride, 0, 0, 0};
  sws_scale(s.scaler, s.frame->data, s.frame->linesize, 0, s.height, dst, dstStride);
  REFERENCE_TIME end = start + REFERENCE_TIME(double(s.frameTime) / rate);
  sample->SetTime(&start, &end);
  sample->SetActualDataLength(stride * s.height);
  sample->SetSyncPoint(TRUE);
  hr = S_OK;
  if (queued_)
    videoQueue_->Push(sample);
  else
    hr = video_->Deliver(sample);
  sample->Release();
  return hr;
}

HRESULT MediaDecoder::DeliverAudio(REFERENCE_TIME start, double rate) {
  DecoderState& s = *state_;
  if (audio_ == nullptr || !audio_->IsConnected()) return S_OK;
  // A frame whose layout changed within the stream (damaged or odd files)
  // would make the resampler read planes that are not there.
  if (s.frame->format != s.inFormat || s.frame->ch_layout.nb_channels != s.inChannels ||
      s.frame->sample_rate != s.sampleRate || s.frame->nb_samples <= 0 || s.frame->extended_data == nullptr)
    return S_OK;
  const int blockAlign = s.channels * 2;
  int remaining = swr_get_out_samples(s.resampler, s.frame->nb_samples);
  bool first = true;
  while (remaining > 0 || first) {
    IMediaSample* sample = nullptr;
    HRESULT hr = audio_->GetDeliveryBuffer(&sample);
    if (FAILED(hr)) return hr;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    const int capacity = sample->GetSize() / blockAlign;
    uint8_t* out[1] = {data};
    const int converted = first ? swr_convert(s.resampler, out, capacity, const_cast<const uint8_t**>(s.frame->extended_data),
                                              s.frame->nb_samples)
                                : swr_convert(s.resampler, out, capacity, nullptr, 0);
    first = false;
    if (converted <= 0) {
      sample->Release();
      return S_OK;
    }
    REFERENCE_TIME end = start + REFERENCE_TIME(converted * 10000000.0 / s.sampleRate / rate);
    sample->SetTime(&start, &end);
    sample->SetActualDataLength(converted * blockAlign);
    hr = S_OK;
    if (queued_)
      audioQueue_->Push(sample);
    else
      hr = audio_->Deliver(sample);
    sample->Release();
    if (hr != S_OK) return hr;
    start = end;
    remaining -= converted;
  }
  return S_OK;
}

void MediaDecoder::Stream(double segmentStart, double rate, bool seek) {
  DecoderState& s = *state_;
  if (seek) {
    // A second early, so that the demuxer's search lands before the key
    // picture the wanted one depends on; the frames before the segment's
    // start are decoded and not shown.
    const int64_t target = s.startTime + std::max<int64_t>(0, int64_t((segmentStart - 1.0) * AV_TIME_BASE));
    avformat_seek_file(s.format, -1, INT64_MIN, target, target, 0);
    if (s.video != nullptr) avcodec_flush_buffers(s.video);
    if (s.audio != nullptr) avcodec_flush_buffers(s.audio);
    if (s.resampler != nullptr) swr_init(s.resampler);
  }
  for (auto* pin : {video_.get(), audio_.get()})
    if (pin != nullptr && pin->IsConnected()) pin->GetConnected()->NewSegment(0, 0, rate);

  // The sample time of a decoded frame: media time minus the segment's start,
  // divided by the rate; frames before the segment's start are skipped.
  // A frame without a time stamp (some muxers stamp only some packets, and
  // the last pictures of a stream may have none) follows the frame before it
  // in its stream; with none before it, it starts the segment.
  constexpr REFERENCE_TIME kNoTime = INT64_MIN;
  REFERENCE_TIME nextVideo = kNoTime, nextAudio = kNoTime;
  auto streamTime = [&](int index) -> REFERENCE_TIME {
    int64_t pts = s.frame->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE) pts = s.frame->pts;
    if (pts == AV_NOPTS_VALUE) return kNoTime;
    const AVRational base = s.format->streams[index]->time_base;
    const double seconds = double(pts) * base.num / base.den - double(s.startTime) / AV_TIME_BASE;
    return REFERENCE_TIME((seconds - segmentStart) / rate * 10000000.0);
  };
  auto drain = [&](AVCodecContext* codec, int index) -> bool {
    for (;;) {
      const int r = avcodec_receive_frame(codec, s.frame);
      if (r < 0) return true;
      REFERENCE_TIME start = streamTime(index);
      REFERENCE_TIME& next = codec == s.video ? nextVideo : nextAudio;
      if (start == kNoTime) start = next;
      if (start == kNoTime)
        start = codec == s.video ? 0 : -1;  // nothing before it to follow
      else if (codec == s.video)
        next = start + REFERENCE_TIME(double(s.frameTime) / rate);
      else if (s.frame->sample_rate > 0)
        next = start + REFERENCE_TIME(s.frame->nb_samples * 10000000.0 / s.frame->sample_rate / rate);
      HRESULT hr = S_OK;
      // A frame that ends before the segment starts is not shown.
      if (start >= -REFERENCE_TIME(double(s.frameTime) / rate) || codec == s.audio)
        hr = codec == s.video ? DeliverVideo(std::max<REFERENCE_TIME>(0, start), rate)
                              : (start >= 0 ? DeliverAudio(start, rate) : S_OK);
      av_frame_unref(s.frame);
      if (hr != S_OK || stopping_) return false;
    }
  };
  while (!stopping_) {
    const int r = av_read_frame(s.format, s.packet);
    if (r < 0) break;  // the end, or a stream we can read no further
    AVCodecContext* codec = s.packet->stream_index == s.videoIndex ? s.video
                            : s.packet->stream_index == s.audioIndex ? s.audio
                                                                     : nullptr;
    if (codec != nullptr) {
      avcodec_send_packet(codec, s.packet);  // errors: the packet is dropped
      if (!drain(codec, s.packet->stream_index)) {
        av_packet_unref(s.packet);
        return;
      }
    }
    av_packet_unref(s.packet);
  }
  if (stopping_) return;
  for (AVCodecContext* codec : {s.video, s.audio}) {
    if (codec == nullptr) continue;
    avcodec_send_packet(codec, nullptr);
    if (!drain(codec, codec == s.video ? s.videoIndex : s.audioIndex)) return;
    avcodec_flush_buffers(codec);
  }
  if (stopping_) return;
  for (auto [pin, queue] : {std::pair{video_.get(), videoQueue_.get()}, std::pair{audio_.get(), audioQueue_.get()}}) {
    if (pin == nullptr || !pin->IsConnected()) continue;
    if (queued_)
      queue->PushEndOfStream();
    else
      pin->DeliverEndOfStream();
  }
}

}  // namespace winport::dshow
