#pragma once
// Small services shared by the engine and the modules it loads:
//  - RecursiveLock: a re-entrant lock that remembers its owner thread and
//    its entry depth, with ScopedRecursiveLock as its guard. Both are
//    header-only, so every module that includes this header (the sound
//    module, for instance) gets its own copy of the same type.
//  - ModuleLoader: loads a module file and resolves its entry points by
//    wide name. Implemented in the engine library and exported from it.
#include <atomic>
#include <cstdint>

#include <windows.h>

#include "velmoria/Export.h"

#if defined(VELMORIA_BUILD)
#define VELMORIA_CLASS __attribute__((visibility("default")))
#else
#define VELMORIA_CLASS
#endif

// A critical section with the id of the thread that last entered it (-1 when
// free) and the number of entries not yet left. The owner and depth are kept
// for inspection only; no operation depends on them.
class RecursiveLock {
 public:
  RecursiveLock() { InitializeCriticalSection(&section_); }
  ~RecursiveLock() { DeleteCriticalSection(&section_); }
  RecursiveLock(const RecursiveLock&) = delete;
  RecursiveLock& operator=(const RecursiveLock&) = delete;

  void Enter() {
    EnterCriticalSection(&section_);
    owner_.store(static_cast<int32_t>(GetCurrentThreadId()), std::memory_order_relaxed);
    ++depth_;
  }

  void Leave() {
    // Only the owner thread gets here, so depth needs no atomics; the owner
    // field is read by other threads (tests, diagnostics) and is atomic.
    if (depth_ == 1) owner_.store(-1, std::memory_order_relaxed);
    --depth_;
    LeaveCriticalSection(&section_);
  }

  int32_t Owner() const { return owner_.load(std::memory_order_relaxed); }
  // Meaningful only on the owner thread.
  int32_t Depth() const { return depth_; }

 private:
  CRITICAL_SECTION section_;
  std::atomic<int32_t> owner_{-1};
  int32_t depth_ = 0;
};

// Enters the lock once at construction; Enter adds entries; Release leaves
// the lock as often as this guard entered it. Releasing twice does nothing
// the second time, and the destructor releases what is still held, so an
// exception leaving the guarded block never keeps the lock.
class ScopedRecursiveLock {
 public:
  explicit ScopedRecursiveLock(RecursiveLock* lock) : lock_(lock) { Enter(); }
  ~ScopedRecursiveLock() { Release(); }
  ScopedRecursiveLock(const ScopedRecursiveLock&) = delete;
  ScopedRecursiveLock& operator=(const ScopedRecursiveLock&) = delete;

  void Enter() {
    if (lock_ == nullptr) return;
    lock_->Enter();
    ++count_;
  }

  void Release() {
    if (lock_ == nullptr) return;
    for (; count_ > 0; --count_) lock_->Leave();
  }

  // Entries this guard still holds.
  int32_t Count() const { return count_; }

 private:
  RecursiveLock* lock_;
  int32_t count_ = 0;
};

// The record through which the engine loads a module and binds its entry
// points by name.
class VELMORIA_CLASS ModuleLoader {
 public:
  ModuleLoader() = default;
  ~ModuleLoader();
  ModuleLoader(const ModuleLoader&) = delete;
  ModuleLoader& operator=(const ModuleLoader&) = delete;

  // Frees a module already held (whatever freeOnDestroy says), then loads
  // `path`. True when a module is now held; a failed load leaves none.
  bool Load(const WCHAR* path);
  // The entry point `name`, or null (no module, null or unconvertible name:
  // the last two also set ERROR_INVALID_PARAMETER).
  FARPROC GetProc(const WCHAR* name) const;
  // Frees the module when freeOnDestroy is set and one is held.
  void Unload();
  // Frees a held module whatever freeOnDestroy says.
  void ForceUnload();

  HMODULE Module() const { return module_; }
  bool IsLoaded() const { return module_ != nullptr; }
  const WCHAR* Path() const { return path_; }
  bool FreeOnDestroy() const { return freeOnDestroy_ != 0; }
  void SetFreeOnDestroy(bool value) { freeOnDestroy_ = value ? 1 : 0; }

 private:
  void Forget();

  HMODULE module_ = nullptr;
  uint8_t freeOnDestroy_ = 1;
  WCHAR* path_ = nullptr;
};

// An entry point as the function type it is called through.
template <typename Proc>
inline Proc EntryPointCast(FARPROC address) {
  return reinterpret_cast<Proc>(reinterpret_cast<void*>(address));
}

// Longest path ModuleLoader keeps a copy of, in wide characters.
constexpr int kModulePathLimit = 1024;
