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
  std::condition_variable cv;
};

namespace {

std::atomic<uint64_t> g_objectWakeups{0};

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
  for (auto& o : *record.objects) o->waiters.push_back(&record);
}

void Unregister(WaitRecord& record) {
  for (auto& o : *record.objects) Unlink(o->waiters, &record);
}

}  // namespace

std::mutex& KernelLock() {
  static std::mutex* m = new std::mutex;  // never destroyed: used at exit
  return *m;
}

void WakeWaiters(KernelObject& object) {
  // In order of arrival; a record already completed (through another of
  // its objects) is skipped until its thread unregisters it.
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
  const bool virt = ClockIsVirtual();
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
  for (;;) {
    if (record.done) break;
    if (virt && ClockParks(timed)) {
      // Ends when an object completes the wait (WakeWaiters) or, timed,
      // when the scheduler lets the wait go at its deadline.
      if (ClockPark(lock, timed, start, timeout)) break;
      continue;
    }
    if (!timed) {
      record.cv.wait(lock);
      continue;
    }
    // Real time (also what is left of a virtual wait when the virtual clock
    // is switched off meanwhile).
    auto end = realStart + std::chrono::milliseconds(timeout - late);
    if (std::chrono::steady_clock::now() >= end) break;
    record.cv.wait_until(lock, end);
  }
  Unregister(record);
  return record.done ? record.result : WAIT_TIMEOUT;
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
