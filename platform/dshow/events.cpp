// The graph's event queue.
#include "dshow/events.h"

namespace winport::dshow {

// Keeps events in a first-in, first-out list and mirrors whether it is empty in a manual-reset
// event. Post, Get and Clear change both under one lock, so no Post can slip in between emptying
// the list and resetting the event.
EventQueue::EventQueue() : signal_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

EventQueue::~EventQueue() {
  if (signal_ != nullptr) CloseHandle(signal_);
}

void EventQueue::Post(long code, LONG_PTR param1, LONG_PTR param2) {
  std::lock_guard lock(lock_);
  events_.push_back({code, param1, param2});
  if (signal_ != nullptr) SetEvent(signal_);
}

HRESULT EventQueue::Get(long* code, LONG_PTR* param1, LONG_PTR* param2, long timeoutMs) {
  if (code == nullptr || param1 == nullptr || param2 == nullptr) return E_POINTER;
  *code = 0;
  *param1 = *param2 = 0;
  // The first pass takes what is queued; otherwise one wait, unlimited when timeoutMs is negative,
  // precedes a second and last look. The lock is released before waiting so that Post can get in.
  for (int attempt = 0; attempt < 2; ++attempt) {
    {
      std::lock_guard lock(lock_);
      if (!events_.empty()) {
        const Event e = events_.front();
        events_.pop_front();
        if (events_.empty() && signal_ != nullptr) ResetEvent(signal_);
        *code = e.code;
        *param1 = e.param1;
        *param2 = e.param2;
        return S_OK;
      }
    }
    if (attempt == 1 || timeoutMs == 0 || signal_ == nullptr) break;
    WaitForSingleObject(signal_, timeoutMs < 0 ? INFINITE : DWORD(timeoutMs));
  }
  return E_ABORT;
}

void EventQueue::Clear() {
  std::lock_guard lock(lock_);
  events_.clear();
  if (signal_ != nullptr) ResetEvent(signal_);
}

}  // namespace winport::dshow
