#include <atomic>

#include "scripter/Scripter.h"
#include "velmoria/DebugInfo.h"

namespace {

std::atomic<DWORD> JoinTimeoutMs{kThreadJoinTimeoutMs};

}  // namespace

void SetThreadJoinTimeout(DWORD timeoutMs) { JoinTimeoutMs.store(timeoutMs); }
DWORD ThreadJoinTimeout() { return JoinTimeoutMs.load(); }

Thread::~Thread() = default;

DWORD WINAPI Thread::ThreadProc(LPVOID object) {
  static_cast<Thread*>(object)->RunWithHooks();
  return 0;
}

void Thread::RunWithHooks() {
  OnBegin();
  Run();
  OnEnd();
}

int Thread::Start() {
  if (Stop() != 0) return 1;
  // Running is set before the thread exists, so a stop requested right after
  // Start is never lost.
  keepRunning_.store(true);
  handle_ = CreateThread(nullptr, 0, &Thread::ThreadProc, this, 0, nullptr);
  if (handle_ == nullptr) {
    keepRunning_.store(false);
    return 1;
  }
  return 0;
}

int Thread::Stop() {
  if (runningOn_.load() == GetCurrentThreadId()) {
    // Asked from inside the thread itself: it ends after its current pass;
    // waiting for it here could never succeed.
    RequestStop();
    return 1;
  }
  if (handle_ == nullptr) return 0;
  RequestStop();
  const DWORD timeoutMs = ThreadJoinTimeout();
  if (WaitForSingleObject(handle_, timeoutMs) != WAIT_OBJECT_0) {
    joinTimedOut_.store(true);
    ThrowErrorMessage(u"Velmoria.Velmoria.Thread",
                      u"スレッドが %u ミリ秒以内に終了しませんでした。待機を打ち切ります。\n",
                      static_cast<unsigned>(timeoutMs));
    OutputDebugStringW(u"Velmoria: a thread did not end in time; it is left running.\n");
    return 1;
  }
  CloseHandle(handle_);
  handle_ = nullptr;
  joinTimedOut_.store(false);
  return 0;
}

int Thread::RunInline() {
  keepRunning_.store(true);
  RunWithHooks();
  return 0;
}

void Thread::RequestStop() { keepRunning_.store(false); }
bool Thread::IsAlive() const { return alive_.load(); }
bool Thread::KeepRunning() const { return keepRunning_.load(); }
void Thread::OnBegin() {
  runningOn_.store(GetCurrentThreadId());
  alive_.store(true);
}
void Thread::OnEnd() {
  alive_.store(false);
  runningOn_.store(0);
}
