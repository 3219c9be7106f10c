#pragma once
// The graph's event queue: events posted by filters (or by the graph for
// completion), taken by the application with IMediaEvent::GetEvent. The
// queue's event handle is signalled while the queue is not empty.
#include <deque>
#include <mutex>

#include "dshow.h"

namespace winport::dshow {

class EventQueue {
 public:
  EventQueue();
  ~EventQueue();
  EventQueue(const EventQueue&) = delete;
  EventQueue& operator=(const EventQueue&) = delete;

  void Post(long code, LONG_PTR param1, LONG_PTR param2);
  // E_ABORT when no event arrives within timeoutMs (0: no wait).
  HRESULT Get(long* code, LONG_PTR* param1, LONG_PTR* param2, long timeoutMs);
  void Clear();
  HANDLE Handle() const { return signal_; }

 private:
  struct Event {
    long code;
    LONG_PTR param1, param2;
  };
  std::mutex lock_;
  std::deque<Event> events_;
  HANDLE signal_;  // manual reset: set while events are queued
};

}  // namespace winport::dshow
