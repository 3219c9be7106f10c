// Critical sections, threads, events and mutexes (local and named across
// processes). Handles are in handles.cpp, waits in wait.cpp.
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "win32/kernel/clock_schedule.h"
#include "win32/kernel/handles.h"
#include "win32/internal.h"

namespace winport {
namespace {

// InitializeCriticalSection writes it last and DeleteCriticalSection clears it, so a second delete
// returns before destroying the mutex again.
constexpr DWORD kSectionMagic = 0x43535431;  // "CST1"

// The kernel's thread id, asked for once per thread. It is never 0, which leaves 0 free to mean
// "no owner" and "not yet published".
DWORD CurrentTid() {
  thread_local DWORD tid = static_cast<DWORD>(syscall(SYS_gettid));
  return tid;
}

// The pseudo handle of GetCurrentThread.
const HANDLE kCurrentThreadPseudo = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));

// The handle table and the running thread both hold this object, so closing the handle does not
// end the thread, and the exit code outlives the thread while a handle is open. Acquire is not
// overridden: once done, the object stays signalled for every later wait.
class ThreadObject : public KernelObject {
 public:
  LPTHREAD_START_ROUTINE start = nullptr;
  LPVOID param = nullptr;
  DWORD tid = 0;
  bool started = false;  // may run: created, or resumed after CREATE_SUSPENDED
  bool done = false;
  DWORD exitCode = STILL_ACTIVE;
  // The start-up handshake between CreateThread/ResumeThread and the new
  // thread (kernel lock held).
  std::condition_variable startCv;
  bool Waitable() const override { return true; }
  bool IsSignaled(DWORD) const override { return done; }
};

class EventObject : public KernelObject {
 public:
  bool manual = false;
  bool signaled = false;
  bool Waitable() const override { return true; }
  bool IsSignaled(DWORD) const override { return signaled; }
  // An auto-reset event is used up by the wait it satisfies; a manual one stays set until
  // ResetEvent.
  void Acquire(DWORD) override {
    if (!manual) signaled = false;
  }
};

class MutexObject : public KernelObject {
 public:
  // 0 exactly when count is 0. Both change under the kernel lock.
  DWORD owner = 0;
  LONG count = 0;
  std::u16string name;
  int lockFd = -1;  // the flock()ed file of a named mutex held by this process
  ~MutexObject() override;
  bool Waitable() const override { return true; }
  // The owner may take the mutex again without blocking; each Acquire adds one to count and needs
  // its own ReleaseMutex.
  bool IsSignaled(DWORD tid) const override { return count == 0 || owner == tid; }
  void Acquire(DWORD tid) override {
    owner = tid;
    ++count;
  }
};

std::mutex g_namedLock;
// Weak entries, so the map keeps no mutex alive: when its last holder lets go, the object dies and
// its file lock is dropped. CreateMutexW replaces an expired entry when the name is next used.
std::map<std::u16string, std::weak_ptr<MutexObject>> g_namedMutexes;

MutexObject::~MutexObject() {
  if (lockFd >= 0) close(lockFd);  // drops the flock
}

thread_local std::shared_ptr<ThreadObject> t_self;

// Marks the thread finished from a destructor, so that it happens both when the start routine
// returns and when ExitThread unwinds the stack through pthread_exit.
struct ThreadDone {
  std::shared_ptr<ThreadObject> self;
  ~ThreadDone() {
    std::lock_guard<std::mutex> lock(KernelLock());
    self->done = true;
    WakeWaiters(*self);
  }
};

void* ThreadTrampoline(void* arg) {
  auto* holder = static_cast<std::shared_ptr<ThreadObject>*>(arg);
  // The heap holder carries a counted reference across pthread_create; from here on this thread
  // owns it and frees it.
  std::shared_ptr<ThreadObject> self = *holder;
  delete holder;
  {
    std::unique_lock<std::mutex> lock(KernelLock());
    // First half of the handshake: CreateThread sleeps until tid is non-zero. The thread then
    // sleeps itself until `started` is set, which for CREATE_SUSPENDED is done by ResumeThread.
    self->tid = CurrentTid();
    self->startCv.notify_all();
    self->startCv.wait(lock, [&] { return self->started; });
  }
  ClockBindThread();  // its record in the clock's schedule goes when it ends
  t_self = self;
  // Must exist before the start routine runs, since that routine may leave through ExitThread. Its
  // destructor runs after exitCode is stored below, so a woken waiter finds the final code.
  ThreadDone done{self};
  DWORD code = self->start(self->param);
  {
    std::lock_guard<std::mutex> lock(KernelLock());
    self->exitCode = code;
  }
  return nullptr;
}

// Two processes meet on a mutex name only when both get the same directory here.
std::string LockDirectory() {
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  struct stat st;
  if (dir && *dir && stat(dir, &st) == 0 && S_ISDIR(st.st_mode) && access(dir, W_OK) == 0) return dir;
  return "/tmp";
}

uint64_t HashName(const std::u16string& name) {
  uint64_t h = 1469598103934665603ull;
  for (char16_t c : name) {
    // Both bytes of each unit count, low byte first: 'A' (0x0041) feeds 0x41, then 0x00.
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
  // The user id keeps users apart in a shared /tmp, and the hash stands for a name that may hold
  // characters unfit for a file name. User 1000 gets "winport-mutex-1000-", 16 hex digits and
  // ".lock".
  std::snprintf(path, sizeof path, "%s/winport-mutex-%u-%016llx.lock", LockDirectory().c_str(),
                static_cast<unsigned>(getuid()), static_cast<unsigned long long>(HashName(name)));
  // A file left from an earlier run is simply opened again, as the lock counts and not the file.
  // O_CLOEXEC keeps a started program from inheriting the descriptor and holding the lock on.
  int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return -2;
  // LOCK_NB returns at once instead of waiting for the other process. The system drops the lock
  // when its holder ends, even by a crash.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace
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
  // Set after the initialisation, which writes 0 here. EnterCriticalSection does not spin by it.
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
  // Succeeds at once for a free section and, the mutex being recursive, for one this thread
  // already holds; only real contention reaches the clock calls.
  if (pthread_mutex_trylock(&cs->Mutex) != 0) {
    if (ClockTakesPart()) {
      // Blocked until the owner leaves: the clock may move meanwhile (the
      // owner may be waiting for it). Said on the real clock too, so that
      // a switch to the virtual clock finds this thread blocked.
      ClockLockWaitBegin(&cs->OwningThread);
      ClockRunHook("section");
      pthread_mutex_lock(&cs->Mutex);
      // The field whose address ClockLockWaitBegin was given names the new owner before the wait
      // is declared over.
      __atomic_store_n(&cs->OwningThread, CurrentTid(), __ATOMIC_RELEASE);
      ClockLockWaitEnd();
    } else {
      pthread_mutex_lock(&cs->Mutex);
    }
  }
  // Atomic because LeaveCriticalSection may read it from a thread that does not hold the section.
  // RecursionCount is raised only with the mutex held.
  __atomic_store_n(&cs->OwningThread, CurrentTid(), __ATOMIC_RELEASE);
  ++cs->RecursionCount;
  ClockSectionTaken();
}
BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION cs) {
  if (!cs || pthread_mutex_trylock(&cs->Mutex) != 0) return FALSE;
  __atomic_store_n(&cs->OwningThread, CurrentTid(), __ATOMIC_RELEASE);
  ++cs->RecursionCount;
  ClockSectionTaken();
  return TRUE;
}
void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION cs) {
  if (!cs) return;
  // Leaving a section the caller does not hold is a caller fault; it is
  // ignored instead of corrupting the lock.
  if (cs->RecursionCount <= 0 || __atomic_load_n(&cs->OwningThread, __ATOMIC_ACQUIRE) != CurrentTid()) return;
  // Cleared before the unlock: afterwards another thread may have written its own id, which this
  // store would wipe out. Entered twice, the first leave takes the count from 2 to 1 and keeps the
  // owner; the second clears it.
  if (--cs->RecursionCount == 0) __atomic_store_n(&cs->OwningThread, DWORD(0), __ATOMIC_RELEASE);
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
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // No one joins these threads; their end is seen through ThreadObject::done.
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  // Smaller requests, 0 included, get the system's default stack: 4096 is ignored, 1048576 is
  // used.
  if (stackSize >= 65536) pthread_attr_setstacksize(&attr, stackSize);
  auto* holder = new std::shared_ptr<ThreadObject>(obj);
  pthread_t th;
  int rc = pthread_create(&th, &attr, ThreadTrampoline, holder);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    // The trampoline never ran, so the holder is still ours to free.
    delete holder;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  DWORD tid;
  {
    std::unique_lock<std::mutex> lock(KernelLock());
    // Waits even for a suspended thread, so that the id is known before the caller gets it or the
    // handle.
    obj->startCv.wait(lock, [&] { return obj->tid != 0; });
    tid = obj->tid;
  }
  if ((flags & CREATE_SUSPENDED) == 0) {
    // It takes part in the run on the virtual clock before it runs, so that
    // the clock cannot move between its creation and its first wait.
    ClockAdoptThread(tid);
    std::lock_guard<std::mutex> lock(KernelLock());
    obj->started = true;
    obj->startCv.notify_all();
  }
  if (threadId) *threadId = tid;
  return AllocateHandle(obj);
}

// Returns the earlier suspend count: 1 for the call that starts the thread, 0 when it already
// runs, -1 for a bad handle. Suspension is a single flag and does not nest.
DWORD WINAPI ResumeThread(HANDLE h) {
  auto t = FindObjectOrFail<ThreadObject>(h);
  if (!t) return static_cast<DWORD>(-1);
  std::lock_guard<std::mutex> lock(KernelLock());
  if (t->started) return 0;
  ClockAdoptThread(t->tid);
  t->started = true;
  t->startCv.notify_all();
  return 1;
}

DWORD WINAPI GetThreadId(HANDLE h) {
  if (h == kCurrentThreadPseudo) return CurrentTid();
  auto t = FindObjectOrFail<ThreadObject>(h);
  if (!t) return 0;
  // Read without the lock: tid was set before CreateThread gave out the handle and does not change
  // afterwards.
  return t->tid;
}

BOOL WINAPI GetExitCodeThread(HANDLE h, LPDWORD code) {
  auto t = FindObjectOrFail<ThreadObject>(h);
  if (!t) return FALSE;
  if (!code) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // ExitThread stores the code before the thread has unwound, so the code is shown only once
  // `done` is set.
  std::lock_guard<std::mutex> lock(KernelLock());
  *code = t->done ? t->exitCode : STILL_ACTIVE;
  return TRUE;
}

void WINAPI ExitThread(DWORD code) {
  // Null on threads that CreateThread did not start, such as the main one; these have no object to
  // carry a code.
  if (t_self) {
    std::lock_guard<std::mutex> lock(KernelLock());
    t_self->exitCode = code;
  }
  // Unwinds the stack back through ThreadTrampoline, where ThreadDone marks the object finished
  // and wakes the waiters. The kernel lock must be free by now, as that destructor takes it.
  pthread_exit(nullptr);
}

BOOL WINAPI SetThreadPriority(HANDLE, int) { return TRUE; }
int WINAPI GetThreadPriority(HANDLE) { return THREAD_PRIORITY_NORMAL; }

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
  auto e = FindObjectOrFail<EventObject>(h);
  if (!e) return FALSE;
  std::lock_guard<std::mutex> lock(KernelLock());
  e->signaled = state;
  // The state is set first because the waits are judged by it. An auto-reset event that completes
  // a wait here is reset again by Acquire before the lock is released. Clearing an event can
  // satisfy no wait, so a reset wakes nobody.
  if (state) WakeWaiters(*e);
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
    // Held from the search to the insertion, so that two threads creating one name end up with one
    // object.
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
      // A descriptor such as 7 is kept and the mutex is new; -1 means it exists elsewhere; -2
      // means no lock file could be made, and the mutex counts as new. The last two store -1, so
      // the destructor closes nothing.
      m->lockFd = fd >= 0 ? fd : -1;
      g_namedMutexes[key] = m;
    }
  } else {
    m = std::make_shared<MutexObject>();
  }
  // Like Windows, initial ownership is only granted when the mutex is new.
  if (initialOwner && !existed) {
    // A named mutex is already in the map here, so another thread may hold it too and the lock is
    // needed.
    std::lock_guard<std::mutex> lock(KernelLock());
    m->owner = CurrentTid();
    m->count = 1;
  }
  HANDLE h = AllocateHandle(m);
  // Set last so that nothing after it changes the code. The handle is valid in both cases; the
  // code alone tells the caller that the name was taken.
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}
HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES sa, BOOL initialOwner, LPCSTR name) {
  if (!name) return CreateMutexW(sa, initialOwner, nullptr);
  return CreateMutexW(sa, initialOwner, ToUtf16(name).c_str());
}
BOOL WINAPI ReleaseMutex(HANDLE h) {
  auto m = FindObjectOrFail<MutexObject>(h);
  if (!m) return FALSE;
  {
    std::lock_guard<std::mutex> lock(KernelLock());
    if (m->count == 0 || m->owner != CurrentTid()) {
      SetLastError(ERROR_NOT_OWNER);
      return FALSE;
    }
    // Only the last release frees the mutex: taken twice, the count goes from 2 to 1 and nobody is
    // woken, then to 0, where the owner is cleared before the waits are judged.
    if (--m->count == 0) {
      m->owner = 0;
      WakeWaiters(*m);
    }
  }
  return TRUE;
}
