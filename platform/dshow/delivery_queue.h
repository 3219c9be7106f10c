#pragma once
// The samples of one output pin on their way downstream: a thread of the
// pin's own delivers them, so that a renderer waiting for one stream's time
// never holds up the demultiplexing of the other stream (used by the
// decoder when both its streams are connected). The queue holds at most
// what the pin's allocator has buffers for.
#include <deque>
#include <mutex>
#include <thread>

#include "dshowbase.h"

namespace winport::dshow {

class DeliveryQueue {
 public:
  explicit DeliveryQueue(CBaseOutputPin* pin) : pin_(pin) {}
  ~DeliveryQueue() { Stop(); }
  void Start();
  // Takes a reference to sample.
  void Push(IMediaSample* sample);
  void PushEndOfStream();
  // Ends the thread (a delivery in progress must be released by a flush
  // downstream first) and drops what is queued.
  void Stop();

 private:
  void Run();
  CBaseOutputPin* pin_;
  std::mutex lock_;
  ClockCondition wake_;
  std::deque<IMediaSample*> samples_;  // null: the end of the stream
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace winport::dshow
