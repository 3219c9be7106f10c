#pragma once
// Kernel-object handles shared by every family of the platform layer
// (threads, events, mutexes, files, searches). A HANDLE is a small number
// naming a table entry (handles.cpp); CloseHandle drops the entry and the
// object lives on while anything else still holds it.
//
// Waits (wait.cpp): every waitable object keeps the list of the waits
// registered on it. A thread that has to sleep registers one record on each
// object it waits on and sleeps on the record's own condition variable. A
// change of an object that may satisfy waits calls WakeWaiters(object) with
// the kernel lock held: the waits it completes are completed there (in
// order of arrival, those begun at one instant of the virtual clock in
// their threads' rank order; the objects acquired for the waiter), and only
// their threads are woken. Nothing else sleeps on an object's change.
#include <windows.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace winport {

struct WaitRecord;

// The base of every object a HANDLE can name. Waitable objects override
// IsSignaled/Acquire; both are called with the kernel lock held.
class KernelObject {
 public:
  virtual ~KernelObject() = default;
  virtual bool Waitable() const { return false; }
  virtual bool IsSignaled(DWORD threadId) const { return false; }
  // Called when a wait is satisfied by this object (auto-reset events reset,
  // mutexes are taken).
  virtual void Acquire(DWORD threadId) {}

  // The waits sleeping on this object (kernel lock held).
  std::vector<WaitRecord*> waiters;
};

HANDLE AllocateHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);
// Removes the entry; false when the handle is not open.
bool ReleaseHandle(HANDLE handle);
template <typename T>
std::shared_ptr<T> LookupHandleAs(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(LookupHandle(handle));
}
// The object of kind T behind the handle; null, with ERROR_INVALID_HANDLE
// set, when the handle is not open or names another kind of object.
template <typename T>
std::shared_ptr<T> FindObjectOrFail(HANDLE handle) {
  std::shared_ptr<T> object = LookupHandleAs<T>(handle);
  if (!object) SetLastError(ERROR_INVALID_HANDLE);
  return object;
}

// The one lock of all waitable state.
std::mutex& KernelLock();
// With the kernel lock held, after `object` changed: completes the waits on
// it that can complete now and wakes exactly their threads.
void WakeWaiters(KernelObject& object);

// Waits for the objects (all of them, or the first signalled) on the
// calling thread; the WAIT_* result.
DWORD WaitForObjects(const std::vector<std::shared_ptr<KernelObject>>& objects, bool all, DWORD timeout);
// As WaitForObjects, with the time-out counted from `start` (a reading of
// the platform clock) instead of from the call: the deadline is start +
// timeout however late the call comes, also on the virtual clock. For the
// platform's own schedulers, which compute a time-out from a clock reading.
DWORD WaitForObjectsSince(const std::vector<std::shared_ptr<KernelObject>>& objects, bool all, DWORD start,
                          DWORD timeout);
DWORD WaitForSingleObjectSince(HANDLE handle, DWORD start, DWORD timeout);

}  // namespace winport
