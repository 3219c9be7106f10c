#pragma once
// A condition variable for the platform's own threads that keeps the
// virtual clock's rules (winport/test_core.h, VIRTUAL CLOCK): with the clock
// virtual, a thread that takes part in the run and waits on it counts as
// blocked, and counts as running again from the moment it is notified. A
// wait begun on the real clock looks again when the clock is switched to
// virtual.
#include <condition_variable>
#include <mutex>
#include <vector>

#include "winport/export.h"
#include "winport/types.h"

namespace winport {

class ClockConditions;

class ClockCondition {
 public:
  WINAPI_EXPORT ClockCondition();
  WINAPI_EXPORT ~ClockCondition();
  ClockCondition(const ClockCondition&) = delete;
  ClockCondition& operator=(const ClockCondition&) = delete;

  // One wait; `lock` (the lock that guards the condition) is held. It may
  // end spuriously.
  WINAPI_EXPORT void Wait(std::unique_lock<std::mutex>& lock);
  template <typename Done>
  void Wait(std::unique_lock<std::mutex>& lock, Done done) {
    while (!done()) Wait(lock);
  }
  // Wakes every waiter; called with the condition's lock held.
  WINAPI_EXPORT void NotifyAll();

 private:
  friend class ClockConditions;  // the switch to the virtual clock wakes cv_
  // Held by a waiter on the real clock from before it lets the caller's
  // lock go until it sleeps, and by whatever wakes it: no wake-up is lost.
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<DWORD> parked_;  // threads parked on the clock's scheduler
};

}  // namespace winport
