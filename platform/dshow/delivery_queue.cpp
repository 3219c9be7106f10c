// The delivery queue's thread: samples go downstream in the order they were
// pushed; once downstream refuses one, the rest wait for Stop to drop them.
#include "dshow/delivery_queue.h"
#include "win32/kernel/clock_schedule.h"

namespace winport::dshow {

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
