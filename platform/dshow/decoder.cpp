// The demultiplexer and decoder filter on libavformat, libavcodec,
// libswscale and libswresample. The bytes come from the upstream pin's
// IAsyncReader through a custom AVIOContext, so the file may live anywhere
// the source filter can read (an archive of the game data, for example).
// Everything read from the stream is hostile: sizes are checked before use,
// probing is bounded and every decoding error ends the stream cleanly.
#include "dshow/decoder.h"
#include "win32/kernel/clock_schedule.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/buffer.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace winport::dshow {

namespace {

constexpr int kIoBufferBytes = 32 * 1024;
constexpr int kMaxFrameSide = 4096;
constexpr int64_t kProbeBytes = 2 * 1024 * 1024;
constexpr LONG kAudioBufferBytes = 16 * 1024;
// About a second of sound may be decoded ahead of the pictures (and of the
// clock) for the interleaving of the streams in the file.
constexpr LONG kAudioBuffers = 48;
// The renderer may keep the newest picture until it is drawn: one more
// than the pictures in flight.
constexpr LONG kVideoBuffers = 4;

// The container a media subtype names; null for a subtype we do not read.
const char* ContainerFor(const GUID& subtype) {
  if (subtype == MEDIASUBTYPE_MPEG1System || subtype == MEDIASUBTYPE_MPEG1VideoCD) return "mpeg";
  if (subtype == MEDIASUBTYPE_MPEG1Video) return "mpegvideo";
  if (subtype == MEDIASUBTYPE_MPEG1Audio) return "mp3";
  if (subtype == MEDIASUBTYPE_Avi) return "avi";
  if (subtype == MEDIASUBTYPE_QTMovie) return "mov";
  if (subtype == MEDIASUBTYPE_WAVE) return "wav";
  return nullptr;
}

}  // namespace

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

namespace {

class DecoderInputPin final : public CBasePin {
 public:
  explicit DecoderInputPin(MediaDecoder* decoder) : CBasePin(u"Input", decoder, PINDIR_INPUT), decoder_(decoder) {}
  HRESULT CheckMediaType(const CMediaType* pmt) override {
    return pmt->majortype == MEDIATYPE_Stream && ContainerFor(pmt->subtype) != nullptr ? S_OK : S_FALSE;
  }
  HRESULT CompleteConnect(IPin* pin) override {
    IAsyncReader* reader = nullptr;
    HRESULT hr = pin->QueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(&reader));
    if (FAILED(hr)) return hr;
    hr = decoder_->OpenInput(reader, m_mt);
    reader->Release();
    return hr;
  }
  HRESULT BreakConnect() override {
    decoder_->CloseInput();
    return S_OK;
  }

 private:
  MediaDecoder* decoder_;
};

// An output pin that offers one media type, set when the input opened.
class DecoderOutputPin final : public CBaseOutputPin {
 public:
  DecoderOutputPin(const WCHAR* name, MediaDecoder* decoder, const CMediaType& type, LONG bufferBytes, LONG buffers)
      : CBaseOutputPin(name, decoder), type_(type), bufferBytes_(bufferBytes), buffers_(buffers) {}
  HRESULT CheckMediaType(const CMediaType* pmt) override {
    return pmt->majortype == type_.majortype && pmt->subtype == type_.subtype &&
                   pmt->formattype == type_.formattype && pmt->cbFormat == type_.cbFormat &&
                   std::memcmp(pmt->pbFormat, type_.pbFormat, type_.cbFormat) == 0
               ? S_OK
               : S_FALSE;
  }
  HRESULT GetMediaType(int position, CMediaType* pmt) override {
    if (position != 0) return S_FALSE;
    *pmt = type_;
    return S_OK;
  }
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES*) override {
    ALLOCATOR_PROPERTIES request{buffers_, bufferBytes_, 1, 0}, actual{};
    const HRESULT hr = allocator->SetProperties(&request, &actual);
    if (FAILED(hr)) return hr;
    return actual.cbBuffer >= bufferBytes_ ? S_OK : E_FAIL;
  }

 private:
  CMediaType type_;
  LONG bufferBytes_;
  LONG buffers_;
};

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

AVCodecContext* OpenCodec(AVStream* stream) {
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (codec == nullptr) return nullptr;
  AVCodecContext* context = avcodec_alloc_context3(codec);
  if (context == nullptr) return nullptr;
  context->thread_count = 1;  // the same frames on every run
  if (codec->type == AVMEDIA_TYPE_VIDEO) context->get_buffer2 = &GetPictureBuffer;
  if (avcodec_parameters_to_context(context, stream->codecpar) < 0 || avcodec_open2(context, codec, nullptr) < 0)
    avcodec_free_context(&context);
  return context;
}

}  // namespace

MediaDecoder::MediaDecoder() : CBaseFilter(u"Decoder", GUID_NULL) {}

MediaDecoder::~MediaDecoder() {
  StopStreaming();
  CloseInput();
}

MediaDecoder* MediaDecoder::Create() {
  // The libraries' own messages about damaged streams are not printed: a
  // damaged movie ends early or shows damaged pictures, as the caller sees.
  static std::once_flag quiet;
  std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
  auto* decoder = new (std::nothrow) MediaDecoder;
  if (decoder == nullptr) return nullptr;
  decoder->input_.reset(new (std::nothrow) DecoderInputPin(decoder));
  if (decoder->input_ == nullptr) {
    decoder->Release();
    return nullptr;
  }
  return decoder;
}

int MediaDecoder::GetPinCount() { return 1 + (video_ != nullptr) + (audio_ != nullptr); }

CBasePin* MediaDecoder::GetPin(int n) {
  if (n == 0) return input_.get();
  if (n == 1) return video_ != nullptr ? static_cast<CBasePin*>(video_.get()) : audio_.get();
  if (n == 2 && video_ != nullptr) return audio_.get();
  return nullptr;
}

CBasePin* MediaDecoder::VideoPin() { return video_.get(); }
CBasePin* MediaDecoder::AudioPin() { return audio_.get(); }

double MediaDecoder::Duration() const { return state_ != nullptr ? state_->duration : 0; }

void MediaDecoder::SetSegment(double start, double rate) {
  std::lock_guard lock(m_Lock);
  segmentStart_ = std::max(0.0, start);
  rate_ = rate > 0 ? rate : 1.0;
  seekPending_ = true;
}

HRESULT MediaDecoder::OpenInput(IAsyncReader* reader, const CMediaType& type) {
  CloseInput();
  auto state = std::unique_ptr<DecoderState>(new (std::nothrow) DecoderState);
  if (state == nullptr) return E_OUTOFMEMORY;
  state->reader = reader;
  reader->AddRef();
  LONGLONG available = 0;
  if (FAILED(reader->Length(&state->length, &available)) || state->length <= 0) return VFW_E_INVALID_FILE_FORMAT;
  const AVInputFormat* container = av_find_input_format(ContainerFor(type.subtype));
  if (container == nullptr) return VFW_E_UNSUPPORTED_STREAM;
  auto* ioBuffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
  if (ioBuffer == nullptr) return E_OUTOFMEMORY;
  state->io = avio_alloc_context(ioBuffer, kIoBufferBytes, 0, state.get(), &DecoderState::ReadPacket, nullptr,
                                 &DecoderState::Seek);
  if (state->io == nullptr) {
    av_free(ioBuffer);
    return E_OUTOFMEMORY;
  }
  state->format = avformat_alloc_context();
  if (state->format == nullptr) return E_OUTOFMEMORY;
  state->format->pb = state->io;
  state->format->flags |= AVFMT_FLAG_CUSTOM_IO;
  state->format->probesize = kProbeBytes;
  state->format->max_analyze_duration = 2 * AV_TIME_BASE;
  if (avformat_open_input(&state->format, nullptr, container, nullptr) < 0) {
    state->format = nullptr;  // freed by the failed open
    return VFW_E_INVALID_FILE_FORMAT;
  }
  if (avformat_find_stream_info(state->format, nullptr) < 0) return VFW_E_INVALID_FILE_FORMAT;
  state->startTime = state->format->start_time != AV_NOPTS_VALUE ? state->format->start_time : 0;
  if (state->format->duration != AV_NOPTS_VALUE && state->format->duration > 0)
    state->duration = double(state->format->duration) / AV_TIME_BASE;

  state->videoIndex = av_find_best_stream(state->format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (state->videoIndex >= 0) {
    AVStream* stream = state->format->streams[state->videoIndex];
    const int w = stream->codecpar->width, h = stream->codecpar->height;
    if (w > 0 && h > 0 && w <= kMaxFrameSide && h <= kMaxFrameSide) state->video = OpenCodec(stream);
    if (state->video != nullptr) {
      state->width = w;
      state->height = h;
      const AVRational rate = av_guess_frame_rate(state->format, stream, nullptr);
      if (rate.num > 0 && rate.den > 0) state->frameTime = std::max<REFERENCE_TIME>(1, 10000000LL * rate.den / rate.num);
    } else {
      state->videoIndex = -1;
    }
  }
  state->audioIndex = av_find_best_stream(state->format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (state->audioIndex >= 0) {
    AVStream* stream = state->format->streams[state->audioIndex];
    state->audio = OpenCodec(stream);
    const int rate = state->audio != nullptr ? state->audio->sample_rate : 0;
    const int channels = state->audio != nullptr ? state->audio->ch_layout.nb_channels : 0;
    if (rate >= 8000 && rate <= 192000 && channels > 0) {
      state->sampleRate = rate;
      state->channels = std::min(channels, 2);
      AVChannelLayout outLayout;
      av_channel_layout_default(&outLayout, state->channels);
      if (swr_alloc_set_opts2(&state->resampler, &outLayout, AV_SAMPLE_FMT_S16, rate, &state->audio->ch_layout,
                              state->audio->sample_fmt, rate, 0, nullptr) < 0 ||
          swr_init(state->resampler) < 0) {
        swr_free(&state->resampler);
      }
    }
    if (state->resampler != nullptr) {
      state->inFormat = state->audio->sample_fmt;
      state->inChannels = channels;
    }
    if (state->resampler == nullptr) {
      avcodec_free_context(&state->audio);
      state->audioIndex = -1;
    }
  }
  if (state->video == nullptr && state->audio == nullptr) return VFW_E_UNSUPPORTED_STREAM;
  state->frame = av_frame_alloc();
  state->packet = av_packet_alloc();
  if (state->frame == nullptr || state->packet == nullptr) return E_OUTOFMEMORY;

  if (state->video != nullptr) {
    // A damaged file can name a pixel format the scaler cannot read (or none
    // at all); the scaler would abort the process on it.
    if (state->video->pix_fmt == AV_PIX_FMT_NONE || sws_isSupportedInput(state->video->pix_fmt) == 0)
      return VFW_E_UNSUPPORTED_STREAM;
    state->scaler = sws_getContext(state->width, state->height, state->video->pix_fmt, state->width, state->height,
                                   AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (state->scaler == nullptr) return VFW_E_UNSUPPORTED_STREAM;
    CMediaType mt;
    mt.majortype = MEDIATYPE_Video;
    mt.subtype = MEDIASUBTYPE_RGB32;
    mt.formattype = FORMAT_VideoInfo;
    mt.lSampleSize = ULONG(state->width) * ULONG(state->height) * 4;
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    if (info == nullptr) return E_OUTOFMEMORY;
    info->rcSource = info->rcTarget = RECT{0, 0, state->width, state->height};
    info->AvgTimePerFrame = state->frameTime;
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = state->width;
    info->bmiHeader.biHeight = state->height;  // bottom-up
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = 32;
    info->bmiHeader.biSizeImage = mt.lSampleSize;
    video_.reset(new (std::nothrow) DecoderOutputPin(u"Video", this, mt, LONG(mt.lSampleSize), kVideoBuffers));
    if (video_ == nullptr) return E_OUTOFMEMORY;
    videoQueue_.reset(new (std::nothrow) DeliveryQueue(video_.get()));
    if (videoQueue_ == nullptr) return E_OUTOFMEMORY;
  }
  if (state->audio != nullptr) {
    CMediaType mt;
    mt.majortype = MEDIATYPE_Audio;
    mt.subtype = MEDIASUBTYPE_PCM;
    mt.formattype = FORMAT_WaveFormatEx;
    auto* wave = reinterpret_cast<WAVEFORMATEX*>(mt.AllocFormatBuffer(sizeof(WAVEFORMATEX)));
    if (wave == nullptr) return E_OUTOFMEMORY;
    wave->wFormatTag = WAVE_FORMAT_PCM;
    wave->nChannels = WORD(state->channels);
    wave->nSamplesPerSec = DWORD(state->sampleRate);
    wave->wBitsPerSample = 16;
    wave->nBlockAlign = WORD(state->channels * 2);
    wave->nAvgBytesPerSec = wave->nSamplesPerSec * wave->nBlockAlign;
    mt.lSampleSize = wave->nBlockAlign;
    audio_.reset(new (std::nothrow) DecoderOutputPin(u"Audio", this, mt, kAudioBufferBytes, kAudioBuffers));
    if (audio_ == nullptr) return E_OUTOFMEMORY;
    audioQueue_.reset(new (std::nothrow) DeliveryQueue(audio_.get()));
    if (audioQueue_ == nullptr) return E_OUTOFMEMORY;
  }
  state_ = std::move(state);
  seekPending_ = false;
  segmentStart_ = 0;
  return S_OK;
}

void MediaDecoder::CloseInput() {
  // Output pins that are still connected are disconnected from their peers.
  for (auto* pin : {video_.get(), audio_.get()}) {
    if (pin == nullptr || !pin->IsConnected()) continue;
    pin->GetConnected()->Disconnect();
    pin->Disconnect();
  }
  videoQueue_.reset();
  audioQueue_.reset();
  video_.reset();
  audio_.reset();
  state_.reset();
}

HRESULT MediaDecoder::Pause() {
  std::lock_guard lock(m_Lock);
  const bool starting = m_State == State_Stopped;
  const HRESULT hr = CBaseFilter::Pause();
  if (FAILED(hr) || !starting || state_ == nullptr) return hr;
  stopping_ = false;
  // With both streams connected each gets a thread of its own; one stream
  // alone is delivered straight from the demultiplexing thread.
  queued_ = video_ != nullptr && video_->IsConnected() && audio_ != nullptr && audio_->IsConnected();
  if (queued_) {
    videoQueue_->Start();
    audioQueue_->Start();
  }
  const double start = segmentStart_, rate = rate_;
  const bool seek = seekPending_;
  seekPending_ = false;
  thread_ = StartTakingPartThread([this, start, rate, seek] { Stream(start, rate, seek); });
  return hr;
}

void MediaDecoder::StopStreaming() {
  stopping_ = true;
  // Flushing downstream releases a renderer waiting for a sample's time.
  for (auto* pin : {video_.get(), audio_.get()})
    if (pin != nullptr && pin->IsConnected()) pin->DeliverBeginFlush();
  if (thread_.joinable()) thread_.join();
  if (videoQueue_ != nullptr) videoQueue_->Stop();
  if (audioQueue_ != nullptr) audioQueue_->Stop();
  for (auto* pin : {video_.get(), audio_.get()})
    if (pin != nullptr && pin->IsConnected()) pin->DeliverEndFlush();
}

HRESULT MediaDecoder::Stop() {
  std::lock_guard lock(m_Lock);
  if (m_State == State_Stopped) return S_OK;
  stopping_ = true;
  // Decommitting the allocators releases a thread waiting for a buffer.
  for (auto* pin : {video_.get(), audio_.get()})
    if (pin != nullptr && pin->IsConnected()) pin->Inactive();
  StopStreaming();
  return CBaseFilter::Stop();
}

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

void DeliveryQueue::Start() {
  Stop();
  stopping_ = false;
  thread_ = StartTakingPartThread([this] { Run(); });
}

void DeliveryQueue::Push(IMediaSample* sample) {
  sample->AddRef();
  std::lock_guard lock(lock_);
  samples_.push_back(sample);
  wake_.NotifyAll();
}

void DeliveryQueue::PushEndOfStream() {
  std::lock_guard lock(lock_);
  samples_.push_back(nullptr);
  wake_.NotifyAll();
}

void DeliveryQueue::Stop() {
  {
    std::lock_guard lock(lock_);
    stopping_ = true;
    wake_.NotifyAll();
  }
  if (thread_.joinable()) thread_.join();
  std::lock_guard lock(lock_);
  for (IMediaSample* s : samples_)
    if (s != nullptr) s->Release();
  samples_.clear();
}

void DeliveryQueue::Run() {
  for (;;) {
    IMediaSample* sample;
    {
      std::unique_lock lock(lock_);
      wake_.Wait(lock, [&] { return stopping_ || !samples_.empty(); });
      if (stopping_) return;
      sample = samples_.front();
      samples_.pop_front();
    }
    if (sample == nullptr) {
      pin_->DeliverEndOfStream();
      continue;
    }
    const HRESULT hr = pin_->Deliver(sample);
    sample->Release();
    if (FAILED(hr)) {
      // Downstream refuses more: drop what comes until the queue is stopped.
      std::unique_lock lock(lock_);
      wake_.Wait(lock, [&] { return stopping_; });
      return;
    }
  }
}

}  // namespace winport::dshow
