#pragma once
// Kernel-object handles shared by every family of the platform layer
// (threads, events, mutexes here; files and others elsewhere). A HANDLE is
// a small number naming a table entry; CloseHandle drops the entry and the
// object lives on while anything else still holds it.
#include <windows.h>

#include <memory>

namespace winport {

// The base of every object a HANDLE can name. Waitable objects override
// IsSignaled/Acquire; both are called with the kernel lock held
// (KernelLock()), and a change that may satisfy a wait must be followed by
// KernelNotify() (with or without the lock).
class KernelObject {
 public:
  virtual ~KernelObject() = default;
  virtual bool Waitable() const { return false; }
  virtual bool IsSignaled(DWORD threadId) const { return false; }
  // Called when a wait is satisfied by this object (auto-reset events reset,
  // mutexes are taken).
  virtual void Acquire(DWORD threadId) {}
};

HANDLE AllocateHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);
// Removes the entry; false when the handle is not open.
bool ReleaseHandle(HANDLE handle);
template <typename T>
std::shared_ptr<T> LookupHandleAs(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(LookupHandle(handle));
}

class KernelLockGuard;
// The one lock of all waitable state, and the notification of a change.
void KernelLockAcquire();
void KernelLockRelease();
void KernelNotify();

}  // namespace winport
