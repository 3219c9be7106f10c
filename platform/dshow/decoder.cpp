// The demultiplexer and decoder filter on libavformat, libavcodec,
// libswscale and libswresample. The bytes come from the upstream pin's
// IAsyncReader through a custom AVIOContext, so the file may live anywhere
// the source filter can read (an archive of the game data, for example).
// Everything read from the stream is hostile: sizes are checked before use,
// probing is bounded and every decoding error ends the stream cleanly.
// Here: the filter, its pins and the opening of its input; the streaming
// thread is in decoder_stream.cpp, the pools of the decoded pictures in
// picture_pool.cpp.
#include "dshow/decoder.h"
#include "dshow/decoder_internal.h"
#include "dshow/delivery_queue.h"
#include "win32/kernel/clock_schedule.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace winport::dshow {

namespace {

constexpr int kIoBufferBytes = 32 * 1024;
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

}  // namespace winport::dshow
