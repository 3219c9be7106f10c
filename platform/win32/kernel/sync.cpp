// Critical sections, threads, events, mutexes (local and named across
// processes), handles and waits.
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "win32/kernel/handles.h"
#include "win32/internal.h"

namespace winport {
namespace {

constexpr DWORD kSectionMagic = 0x43535431;  // "CST1"

std::mutex& KLock() {
  static std::mutex* m = new std::mutex;  // never destroyed: used at exit
  return *m;
}
std::condition_variable& KCv() {
  static std::condition_variable* cv = new std::condition_variable;
  return *cv;
}

struct HandleTable {
  std::mutex lock;
  std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> entries;
  uintptr_t next = 0x1000;
};
HandleTable& Handles() {
  static HandleTable* t = new HandleTable;
  return *t;
}

DWORD CurrentTid() {
  thread_local DWORD tid = static_cast<DWORD>(syscall(SYS_gettid));
  return tid;
}

// The pseudo handle of GetCurrentThread.
const HANDLE kCurrentThreadPseudo = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));

class ThreadObject : public KernelObject {
 public:
  LPTHREAD_START_ROUTINE start = nullptr;
  LPVOID param = nullptr;
  DWORD tid = 0;
  bool started = false;  // resumed (CREATE_SUSPENDED waits for it)
  bool done = false;
  DWORD exitCode = STILL_ACTIVE;
  bool Waitable() const override { return true; }
  bool IsSignaled(DWORD) const override { return done; }
};

class EventObject : public KernelObject {
 public:
  bool manual = false;
  bool signaled = false;
  bool Waitable() const override { return true; }
  bool IsSignaled(DWORD) const override { return signaled; }
  void Acquire(DWORD) override {
    if (!manual) signaled = false;
  }
};

class MutexObject : public KernelObject {
 public:
  DWORD owner = 0;
  LONG count = 0;
  std::u16string name;
  int lockFd = -1;  // the flock()ed file of a named mutex held by this process
  ~MutexObject() override;
  bool Waitable() const override { return true; }
  bool IsSignaled(DWORD tid) const override { return count == 0 || owner == tid; }
  void Acquire(DWORD tid) override {
    owner = tid;
    ++count;
  }
};

std::mutex g_namedLock;
std::map<std::u16string, std::weak_ptr<MutexObject>> g_namedMutexes;

MutexObject::~MutexObject() {
  if (lockFd >= 0) close(lockFd);  // drops the flock
}

thread_local std::shared_ptr<ThreadObject> t_self;

struct ThreadDone {
  std::shared_ptr<ThreadObject> self;
  ~ThreadDone() {
    {
      std::lock_guard<std::mutex> lock(KLock());
      self->done = true;
    }
    KCv().notify_all();
  }
};

void* ThreadTrampoline(void* arg) {
  auto* holder = static_cast<std::shared_ptr<ThreadObject>*>(arg);
  std::shared_ptr<ThreadObject> self = *holder;
  delete holder;
  {
    std::unique_lock<std::mutex> lock(KLock());
    self->tid = CurrentTid();
    KCv().notify_all();
    KCv().wait(lock, [&] { return self->started; });
  }
  t_self = self;
  ThreadDone done{self};
  DWORD code = self->start(self->param);
  {
    std::lock_guard<std::mutex> lock(KLock());
    self->exitCode = code;
  }
  return nullptr;
}

std::string LockDirectory() {
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  struct stat st;
  if (dir && *dir && stat(dir, &st) == 0 && S_ISDIR(st.st_mode) && access(dir, W_OK) == 0) return dir;
  return "/tmp";
}

uint64_t HashName(const std::u16string& name) {
  uint64_t h = 1469598103934665603ull;
  for (char16_t c : name) {
    h ^= static_cast<uint8_t>(c & 0xFF);
    h *= 1099511628211ull;
    h ^= static_cast<uint8_t>(c >> 8);
    h *= 1099511628211ull;
  }
  return h;
}

// Tries to take the process-wide name; returns the locked descriptor or -1
// when another process holds it (or the lock file cannot be made: then the
// name is treated as free, -2).
int TakeNamedLock(const std::u16string& name) {
  char path[512];
  std::snprintf(path, sizeof path, "%s/winport-mutex-%u-%016llx.lock", LockDirectory().c_str(),
                static_cast<unsigned>(getuid()), static_cast<unsigned long long>(HashName(name)));
  int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return -2;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

DWORD Wait(const std::vector<std::shared_ptr<KernelObject>>& objs, bool all, DWORD timeout) {
  const DWORD tid = CurrentTid();
  const bool virt = ClockIsVirtual();
  const DWORD start = ClockNow();
  const auto realStart = std::chrono::steady_clock::now();
  std::unique_lock<std::mutex> lock(KLock());
  for (;;) {
    if (all) {
      bool ok = true;
      for (auto& o : objs) ok = ok && o->IsSignaled(tid);
      if (ok) {
        for (auto& o : objs) o->Acquire(tid);
        return WAIT_OBJECT_0;
      }
    } else {
      for (size_t i = 0; i < objs.size(); ++i) {
        if (objs[i]->IsSignaled(tid)) {
          objs[i]->Acquire(tid);
          return WAIT_OBJECT_0 + static_cast<DWORD>(i);
        }
      }
    }
    if (timeout == 0) return WAIT_TIMEOUT;
    if (timeout == INFINITE) {
      KCv().wait(lock);
      continue;
    }
    if (virt && ClockIsVirtual()) {
      if (ClockDeadlinePassed(start, timeout)) return WAIT_TIMEOUT;
      auto stallEnd = realStart + std::chrono::milliseconds(ClockStallMs());
      if (std::chrono::steady_clock::now() >= stallEnd) {
        lock.unlock();
        ClockAdvanceTo(start, timeout);
        return WAIT_TIMEOUT;
      }
      KCv().wait_until(lock, stallEnd);
    } else {
      auto end = realStart + std::chrono::milliseconds(timeout);
      if (std::chrono::steady_clock::now() >= end) return WAIT_TIMEOUT;
      KCv().wait_until(lock, end);
    }
  }
}

}  // namespace

void ClockNotifyWaiters() {
  { std::lock_guard<std::mutex> lock(KLock()); }
  KCv().notify_all();
}

HANDLE AllocateHandle(std::shared_ptr<KernelObject> object) {
  auto& t = Handles();
  std::lock_guard<std::mutex> lock(t.lock);
  uintptr_t value = t.next;
  t.next += 4;
  t.entries.emplace(value, std::move(object));
  return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> LookupHandle(HANDLE handle) {
  auto& t = Handles();
  std::lock_guard<std::mutex> lock(t.lock);
  auto it = t.entries.find(reinterpret_cast<uintptr_t>(handle));
  return it == t.entries.end() ? nullptr : it->second;
}

bool ReleaseHandle(HANDLE handle) {
  std::shared_ptr<KernelObject> doomed;  // destroyed outside the table lock
  auto& t = Handles();
  std::lock_guard<std::mutex> lock(t.lock);
  auto it = t.entries.find(reinterpret_cast<uintptr_t>(handle));
  if (it == t.entries.end()) return false;
  doomed = std::move(it->second);
  t.entries.erase(it);
  return true;
}

void KernelLockAcquire() { KLock().lock(); }
void KernelLockRelease() { KLock().unlock(); }
void KernelNotify() { KCv().notify_all(); }

}  // namespace winport

using namespace winport;

// ---- Critical sections ----
void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION cs) {
  if (!cs) return;
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&cs->Mutex, &attr);
  pthread_mutexattr_destroy(&attr);
  cs->OwningThread = 0;
  cs->RecursionCount = 0;
  cs->SpinCount = 0;
  cs->Magic = kSectionMagic;
}
BOOL WINAPI InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD spin) {
  InitializeCriticalSection(cs);
  if (cs) cs->SpinCount = spin;
  return cs ? TRUE : FALSE;
}
void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION cs) {
  if (!cs || cs->Magic != kSectionMagic) return;
  pthread_mutex_destroy(&cs->Mutex);
  cs->Magic = 0;
}
void WINAPI EnterCriticalSection(LPCRITICAL_SECTION cs) {
  if (!cs) return;
  pthread_mutex_lock(&cs->Mutex);
  cs->OwningThread = CurrentTid();
  ++cs->RecursionCount;
}
BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION cs) {
  if (!cs || pthread_mutex_trylock(&cs->Mutex) != 0) return FALSE;
  cs->OwningThread = CurrentTid();
  ++cs->RecursionCount;
  return TRUE;
}
void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION cs) {
  if (!cs) return;
  // Leaving a section the caller does not hold is a caller fault; it is
  // ignored instead of corrupting the lock.
  if (cs->RecursionCount <= 0 || cs->OwningThread != CurrentTid()) return;
  if (--cs->RecursionCount == 0) cs->OwningThread = 0;
  pthread_mutex_unlock(&cs->Mutex);
}

// ---- Threads ----
DWORD WINAPI GetCurrentThreadId(void) { return CurrentTid(); }
DWORD WINAPI GetCurrentProcessId(void) { return static_cast<DWORD>(getpid()); }
HANDLE WINAPI GetCurrentThread(void) { return kCurrentThreadPseudo; }

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, LPVOID param,
                           DWORD flags, LPDWORD threadId) {
  if (!start) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (ShouldFail("CreateThread")) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto obj = std::make_shared<ThreadObject>();
  obj->start = start;
  obj->param = param;
  obj->started = (flags & CREATE_SUSPENDED) == 0;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  if (stackSize >= 65536) pthread_attr_setstacksize(&attr, stackSize);
  auto* holder = new std::shared_ptr<ThreadObject>(obj);
  pthread_t th;
  int rc = pthread_create(&th, &attr, ThreadTrampoline, holder);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete holder;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  {
    std::unique_lock<std::mutex> lock(KLock());
    KCv().wait(lock, [&] { return obj->tid != 0; });
  }
  if (threadId) *threadId = obj->tid;
  return AllocateHandle(obj);
}

DWORD WINAPI ResumeThread(HANDLE h) {
  auto t = LookupHandleAs<ThreadObject>(h);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return static_cast<DWORD>(-1);
  }
  DWORD previous;
  {
    std::lock_guard<std::mutex> lock(KLock());
    previous = t->started ? 0 : 1;
    t->started = true;
  }
  KCv().notify_all();
  return previous;
}

DWORD WINAPI GetThreadId(HANDLE h) {
  if (h == kCurrentThreadPseudo) return CurrentTid();
  auto t = LookupHandleAs<ThreadObject>(h);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return t->tid;
}

BOOL WINAPI GetExitCodeThread(HANDLE h, LPDWORD code) {
  auto t = LookupHandleAs<ThreadObject>(h);
  if (!t || !code) {
    SetLastError(t ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(KLock());
  *code = t->done ? t->exitCode : STILL_ACTIVE;
  return TRUE;
}

void WINAPI ExitThread(DWORD code) {
  if (t_self) {
    std::lock_guard<std::mutex> lock(KLock());
    t_self->exitCode = code;
  }
  pthread_exit(nullptr);
}

BOOL WINAPI SetThreadPriority(HANDLE, int) { return TRUE; }
int WINAPI GetThreadPriority(HANDLE) { return THREAD_PRIORITY_NORMAL; }

BOOL WINAPI CloseHandle(HANDLE h) {
  if (h == kCurrentThreadPseudo) return TRUE;
  if (!ReleaseHandle(h)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

// ---- Events ----
HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manual, BOOL initial, LPCWSTR) {
  if (ShouldFail("CreateEventW")) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto e = std::make_shared<EventObject>();
  e->manual = manual != FALSE;
  e->signaled = initial != FALSE;
  SetLastError(ERROR_SUCCESS);
  return AllocateHandle(e);
}
HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES sa, BOOL manual, BOOL initial, LPCSTR) {
  return CreateEventW(sa, manual, initial, nullptr);
}
static BOOL SetEventState(HANDLE h, bool state) {
  auto e = LookupHandleAs<EventObject>(h);
  if (!e) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  {
    std::lock_guard<std::mutex> lock(KLock());
    e->signaled = state;
  }
  if (state) KCv().notify_all();
  return TRUE;
}
BOOL WINAPI SetEvent(HANDLE h) { return SetEventState(h, true); }
BOOL WINAPI ResetEvent(HANDLE h) { return SetEventState(h, false); }

// ---- Mutexes ----
HANDLE WINAPI CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR name) {
  if (ShouldFail("CreateMutexW")) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  std::shared_ptr<MutexObject> m;
  bool existed = false;
  if (name && *name) {
    std::u16string key(name);
    std::lock_guard<std::mutex> lock(g_namedLock);
    auto it = g_namedMutexes.find(key);
    if (it != g_namedMutexes.end()) m = it->second.lock();
    if (m) {
      existed = true;
    } else {
      m = std::make_shared<MutexObject>();
      m->name = key;
      int fd = TakeNamedLock(key);
      if (fd == -1) existed = true;  // held by another process
      m->lockFd = fd >= 0 ? fd : -1;
      g_namedMutexes[key] = m;
    }
  } else {
    m = std::make_shared<MutexObject>();
  }
  // Like Windows, initial ownership is only granted when the mutex is new.
  if (initialOwner && !existed) {
    std::lock_guard<std::mutex> lock(KLock());
    m->owner = CurrentTid();
    m->count = 1;
  }
  HANDLE h = AllocateHandle(m);
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}
HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES sa, BOOL initialOwner, LPCSTR name) {
  if (!name) return CreateMutexW(sa, initialOwner, nullptr);
  return CreateMutexW(sa, initialOwner, ToUtf16(name).c_str());
}
BOOL WINAPI ReleaseMutex(HANDLE h) {
  auto m = LookupHandleAs<MutexObject>(h);
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  {
    std::lock_guard<std::mutex> lock(KLock());
    if (m->count == 0 || m->owner != CurrentTid()) {
      SetLastError(ERROR_NOT_OWNER);
      return FALSE;
    }
    if (--m->count == 0) m->owner = 0;
  }
  KCv().notify_all();
  return TRUE;
}

// ---- Waits ----
DWORD WINAPI WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD timeout) {
  if (!handles || count == 0 || count > MAXIMUM_WAIT_OBJECTS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::vector<std::shared_ptr<KernelObject>> objs;
  objs.reserve(count);
  for (DWORD i = 0; i < count; ++i) {
    auto o = LookupHandle(handles[i]);
    if (!o || !o->Waitable()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    objs.push_back(std::move(o));
  }
  return Wait(objs, waitAll != FALSE, timeout);
}
DWORD WINAPI WaitForSingleObject(HANDLE h, DWORD timeout) { return WaitForMultipleObjects(1, &h, FALSE, timeout); }
