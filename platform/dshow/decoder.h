#pragma once
// The graph's demultiplexer and decoder: one filter that pulls the bytes of
// a stream through IAsyncReader (custom I/O of libavformat), decodes the
// first video stream to RGB32 (bottom-up, as Windows decoders deliver it)
// and the first audio stream to 16-bit PCM, and pushes them from its
// streaming thread to its output pins "Video" and "Audio".
#include <atomic>
#include <memory>
#include <thread>

#include "dshowbase.h"

namespace winport::dshow {

struct DecoderState;  // the FFmpeg side, in decoder_internal.h
class DeliveryQueue;  // delivery_queue.h

class MediaDecoder final : public CBaseFilter {
 public:
  // Made with one reference.
  static MediaDecoder* Create();

  int GetPinCount() override;
  CBasePin* GetPin(int n) override;
  HRESULT STDMETHODCALLTYPE Stop() override;
  HRESULT STDMETHODCALLTYPE Pause() override;

  // The length of the opened stream in seconds (0 when unknown).
  double Duration() const;
  // Where the next start reads from (seconds) and the playback rate: the
  // samples' times are (media time - start) / rate. Stopped only.
  void SetSegment(double start, double rate);
  CBasePin* VideoPin();
  CBasePin* AudioPin();

  // Called by the input pin.
  HRESULT OpenInput(IAsyncReader* reader, const CMediaType& type);
  void CloseInput();

 private:
  MediaDecoder();
  ~MediaDecoder() override;
  void Stream(double segmentStart, double rate, bool seek);
  void StopStreaming();

  HRESULT DeliverVideo(REFERENCE_TIME start, double rate);
  HRESULT DeliverAudio(REFERENCE_TIME start, double rate);

  std::unique_ptr<CBasePin> input_;
  std::unique_ptr<CBaseOutputPin> video_, audio_;  // while the input is open
  std::unique_ptr<DeliveryQueue> videoQueue_, audioQueue_;
  bool queued_ = false;  // samples go through the queues (both streams connected)
  std::unique_ptr<DecoderState> state_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  double segmentStart_ = 0;
  double rate_ = 1.0;
  bool seekPending_ = false;
};

}  // namespace winport::dshow
