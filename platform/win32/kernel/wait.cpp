// Waits on kernel objects: one wait record per sleeping thread, registered
// on each object it waits on (see handles.h). On the virtual clock a wait
// that blocks parks with the clock's scheduler (clock_schedule.h).
#include <algorithm>
#include <atomic>
#include <chrono>

#include "win32/internal.h"
#include "win32/kernel/clock_schedule.h"
#include "win32/kernel/handles.h"
#include "winport/test_core.h"

namespace winport {

// One sleeping wait. Lives on the waiting thread's stack while registered.
struct WaitRecord {
  const std::vector<std::shared_ptr<KernelObject>>* objects = nullptr;
  bool all = false;
  DWORD threadId = 0;
  bool done = false;          // completed by WakeWaiters: result holds the outcome
  DWORD result = WAIT_TIMEOUT;
  // Its place among the waits of an object (Before).
  bool onVirtual = false;  // began on the virtual clock
  DWORD since = 0;         // ... at this virtual time
  uint64_t rank = 0;       // ... by a thread of this rank
  uint64_t arrival = 0;    // the order of arrival
  std::condition_variable cv;
};

namespace {

std::atomic<uint64_t> g_objectWakeups{0};
uint64_t g_arrivals = 0;  // kernel lock held

// Every registered wait (kernel lock held): a switch to the virtual clock
// wakes them all.
std::vector<WaitRecord*>& AllWaits() {
  static auto* all = new std::vector<WaitRecord*>;  // never destroyed: used at exit
  return *all;
}

// Whether `a` is completed before `b` when an object can satisfy only one
// of them (an auto-reset event, a mutex). Waits begun on the virtual clock
// go by the virtual time they began and, among those begun at the same
// instant, by their threads' rank: threads woken together reach their next
// wait in whatever order the host runs them, and that order must not
// decide. Otherwise the order of arrival.
bool Before(const WaitRecord& a, const WaitRecord& b) {
  if (a.onVirtual && b.onVirtual) {
    if (a.since != b.since) return static_cast<int32_t>(a.since - b.since) < 0;
    return a.rank < b.rank;
  }
  return a.arrival < b.arrival;
}

// Completes the wait when its objects allow it now: takes what it waits
// for and records the result. Kernel lock held.
bool TryComplete(const std::vector<std::shared_ptr<KernelObject>>& objects, bool all, DWORD threadId,
                 DWORD& result) {
  if (all) {
    for (auto& o : objects)
      if (!o->IsSignaled(threadId)) return false;
    for (auto& o : objects) o->Acquire(threadId);
    result = WAIT_OBJECT_0;
    return true;
  }
  // Like Windows, the lowest index among the signalled objects wins.
  for (size_t i = 0; i < objects.size(); ++i) {
    if (objects[i]->IsSignaled(threadId)) {
      objects[i]->Acquire(threadId);
      result = WAIT_OBJECT_0 + static_cast<DWORD>(i);
      return true;
    }
  }
  return false;
}

void Unlink(std::vector<WaitRecord*>& list, WaitRecord* record) {
  auto it = std::find(list.begin(), list.end(), record);
  if (it != list.end()) list.erase(it);
}

void Register(WaitRecord& record) {
  record.onVirtual = ClockIsVirtual();
  if (record.onVirtual) {
    record.since = ClockNow();
    record.rank = ClockRank();
  }
  record.arrival = ++g_arrivals;
  AllWaits().push_back(&record);
  for (auto& o : *record.objects) {
    auto at = o->waiters.end();
    while (at != o->waiters.begin() && Before(record, **(at - 1))) --at;
    o->waiters.insert(at, &record);
  }
}

void Unregister(WaitRecord& record) {
  Unlink(AllWaits(), &record);
  for (auto& o : *record.objects) Unlink(o->waiters, &record);
}

}  // namespace

std::mutex& KernelLock() {
  static std::mutex* m = new std::mutex;  // never destroyed: used at exit
  return *m;
}

void WakeWaiters(KernelObject& object) {
  // In their order (Before); a record already completed (through another
  // of its objects) is skipped until its thread unregisters it.
  for (WaitRecord* w : object.waiters) {
    if (w->done) continue;
    if (TryComplete(*w->objects, w->all, w->threadId, w->result)) {
      w->done = true;
      g_objectWakeups.fetch_add(1, std::memory_order_relaxed);
      w->cv.notify_one();
      ClockWake(w->threadId);
    }
  }
}

DWORD WaitForObjects(const std::vector<std::shared_ptr<KernelObject>>& objects, bool all, DWORD timeout) {
  return WaitForObjectsSince(objects, all, ClockNow(), timeout);
}

DWORD WaitForSingleObjectSince(HANDLE handle, DWORD start, DWORD timeout) {
  auto o = LookupHandle(handle);
  if (!o || !o->Waitable()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  return WaitForObjectsSince({std::move(o)}, false, start, timeout);
}

DWORD WaitForObjectsSince(const std::vector<std::shared_ptr<KernelObject>>& objects, bool all, DWORD start,
                          DWORD timeout) {
  const DWORD threadId = GetCurrentThreadId();
  const bool timed = timeout != INFINITE;
  const auto realStart = std::chrono::steady_clock::now();
  // The part of the time-out that passed before the call.
  const DWORD late = timed ? std::min<DWORD>(DWORD(ClockNow() - start), timeout) : 0;
  std::unique_lock<std::mutex> lock(KernelLock());
  DWORD result = WAIT_TIMEOUT;
  if (TryComplete(objects, all, threadId, result)) return result;
  if (timeout == 0 || (timed && late >= timeout)) return WAIT_TIMEOUT;

  WaitRecord record;
  record.objects = &objects;
  record.all = all;
  record.threadId = threadId;
  Register(record);
  // The deadline on the clock the wait is on now: start + timeout on the
  // virtual clock; realEnd in real time, counted from the call (also when
  // the virtual clock was switched off meanwhile).
  bool onVirtual = record.onVirtual;
  DWORD virtualStart = start;
  DWORD virtualTimeout = timeout;
  const auto realEnd = realStart + std::chrono::milliseconds(timeout - late);
  for (;;) {
    if (record.done) break;
    // Read on every pass: the clock may have been switched since the last
    // one (a switch to the virtual clock wakes every wait: WakeRealWaits).
    const bool virt = ClockIsVirtual();
    if (virt != onVirtual) {
      onVirtual = virt;
      if (virt && timed) {
        // Begun on the real clock: what is left of the time-out runs on the
        // virtual clock from now.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(realEnd - std::chrono::steady_clock::now()).count();
        if (left <= 0) break;
        virtualStart = ClockNow();
        virtualTimeout = static_cast<DWORD>(std::min<int64_t>(left, INFINITE - 1));
      }
    }
    if (virt && ClockParks(timed)) {
      // Ends when an object completes the wait (WakeWaiters) or, timed,
      // when the scheduler lets the wait go at its deadline.
      if (ClockPark(lock, timed, virtualStart, virtualTimeout)) break;
      continue;
    }
    if (!timed) {
      record.cv.wait(lock);
      continue;
    }
    if (std::chrono::steady_clock::now() >= realEnd) break;
    record.cv.wait_until(lock, realEnd);
  }
  Unregister(record);
  return record.done ? record.result : WAIT_TIMEOUT;
}

void WakeRealWaits() {
  std::lock_guard<std::mutex> lock(KernelLock());
  for (WaitRecord* w : AllWaits()) w->cv.notify_one();
}

}  // namespace winport

using namespace winport;

DWORD WINAPI WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD timeout) {
  if (!handles || count == 0 || count > MAXIMUM_WAIT_OBJECTS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::vector<std::shared_ptr<KernelObject>> objects;
  objects.reserve(count);
  for (DWORD i = 0; i < count; ++i) {
    auto o = LookupHandle(handles[i]);
    if (!o || !o->Waitable()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    objects.push_back(std::move(o));
  }
  return WaitForObjects(objects, waitAll != FALSE, timeout);
}

DWORD WINAPI WaitForSingleObject(HANDLE h, DWORD timeout) { return WaitForMultipleObjects(1, &h, FALSE, timeout); }

// ---- Test API: waits ----
int WinportTestWaiterCount(HANDLE handle) {
  auto o = LookupHandle(handle);
  if (!o) return -1;
  std::lock_guard<std::mutex> lock(KernelLock());
  return static_cast<int>(o->waiters.size());
}

uint64_t WinportTestObjectWakeups() { return g_objectWakeups.load(); }
