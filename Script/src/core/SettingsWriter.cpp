// The settings file's writer thread (see SettingsWriter.h).
#include "core/SettingsWriter.h"

#include <windows.h>

#include <cstdint>
#include <vector>

#include "core/AtomicFile.h"
#include "core/Settings.h"

namespace {

// How long a flush waits for the disk, and how long the end of the module
// waits for the thread once nothing is left to write. Both are platform
// waits, measured on the platform's clock (see WaitBounded).
constexpr DWORD kFlushBoundMs = 30000;
constexpr DWORD kJoinBoundMs = 5000;
// Copies are handed to the writer at most this often (a flush hands over at
// once): changes that come faster, scene after scene, gather into one write,
// and the writer takes little of the processor the frames need. Timed on
// the calling thread by the platform's clock (GetTickCount64: virtual time
// on the test API's virtual clock), so the writer never waits on a clock.
constexpr ULONGLONG kHandOverSpacingMs = 200;

// What the calling thread and the writer thread share, under `lock`.
struct Writer {
  CRITICAL_SECTION lock;
  bool ready = false;        // lock and events made
  HANDLE wake = nullptr;     // auto-reset: a copy is pending, or the thread is to end
  HANDLE idle = nullptr;     // manual-reset: set while nothing is pending or being written
  HANDLE thread = nullptr;   // null while no writer thread runs
  DWORD process = 0;         // the process that started the thread
  bool abandoned = false;    // a thread did not end in time: write on the caller from now on
  // The newest copy, and the one being written (the writer thread's alone).
  // Both hold a whole block from the writer's start: a copy is only ever
  // copied and swapped, never allocated, so handing one over leaves the
  // calling thread's heap as it was.
  std::vector<uint8_t> pending;
  std::vector<uint8_t> writing;
  bool hasPending = false;
  // The calling thread's side: a copy queued and not handed over yet, and
  // when the last one was.
  bool heldBack = false;
  bool handedOver = false;
  ULONGLONG lastHandOver = 0;
  bool stopping = false;
  bool lastWriteOk = true;   // the newest finished write succeeded
};
Writer writer;

// Set after a failed write has been reported; a later write that succeeds
// clears it, so a new failure is reported again. Only the one thread that
// writes at a time touches it.
bool WriteFailureReported = false;

void ReportWriteFailure() {
  if (WriteFailureReported) return;
  WriteFailureReported = true;
  MessageBoxW(nullptr,
              u"The settings could not be saved to \"save/config.dat\".\n"
              u"The settings saved before are kept.",
              u"Settings", MB_OK | MB_ICONWARNING);
}

// One whole write of the file, reported when it fails.
bool WriteSettingsFile(const std::vector<uint8_t>& image) {
  // Relative paths name the game folder (the current directory), which the
  // engine's streams read "save/config.dat" from. The folder may exist
  // already; a failure to make it shows at the open.
  CreateDirectoryW(u"save", nullptr);
  const bool ok = ReplaceFileAtomically(kSettingsPath, kSettingsTemporaryPath, image.data(), image.size());
  if (ok)
    WriteFailureReported = false;
  else
    ReportWriteFailure();
  return ok;
}

// Each wake writes the newest copy; a copy that came during a write replaced
// the ones before it.
DWORD WINAPI WriterMain(LPVOID) {
  std::vector<uint8_t>& image = writer.writing;
  for (;;) {
    WaitForSingleObject(writer.wake, INFINITE);
    EnterCriticalSection(&writer.lock);
    if (!writer.hasPending) {
      const bool stop = writer.stopping;
      SetEvent(writer.idle);
      LeaveCriticalSection(&writer.lock);
      if (stop) return 0;
      continue;
    }
    image.swap(writer.pending);
    writer.hasPending = false;
    LeaveCriticalSection(&writer.lock);
    const bool ok = WriteSettingsFile(image);
    EnterCriticalSection(&writer.lock);
    writer.lastWriteOk = ok;
    if (!writer.hasPending) SetEvent(writer.idle);
    LeaveCriticalSection(&writer.lock);
  }
}

// Wakes the writer for the queued copy, unless (`now` false) the last
// copy was handed over too recently: then it waits for a later call.
void HandOver(bool now) {
  const ULONGLONG time = GetTickCount64();
  if (!now && writer.handedOver && time - writer.lastHandOver < kHandOverSpacingMs) {
    writer.heldBack = true;
    return;
  }
  writer.heldBack = false;
  writer.handedOver = true;
  writer.lastHandOver = time;
  SetEvent(writer.wake);
}

bool MakeObjects() {
  if (writer.ready) return true;
  writer.wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  writer.idle = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  if (writer.wake == nullptr || writer.idle == nullptr) {
    if (writer.wake != nullptr) CloseHandle(writer.wake);
    if (writer.idle != nullptr) CloseHandle(writer.idle);
    writer.wake = writer.idle = nullptr;
    return false;
  }
  InitializeCriticalSection(&writer.lock);
  writer.ready = true;
  return true;
}

// True when a writer thread of this process runs (started now if needed,
// with room for copies of `size` bytes).
bool WriterRunning(size_t size) {
  if (writer.abandoned) return false;
  if (writer.thread != nullptr) return writer.process == GetCurrentProcessId();
  if (!MakeObjects()) return false;
  writer.pending.reserve(size);
  writer.writing.reserve(size);
  writer.stopping = false;
  writer.handedOver = false;  // a new writer takes its first copy at once
  writer.thread = CreateThread(nullptr, 0, &WriterMain, nullptr, 0, nullptr);
  if (writer.thread == nullptr) return false;
  writer.process = GetCurrentProcessId();
  return true;
}

// Waits for `object` (the writer idle, or its thread ended) up to `boundMs`
// of the platform's clock, in one platform wait.
// - On the real clock that is real time: only a disk that hangs reaches it.
// - On the test API's virtual clock the writer thread takes part in the run
//   (a thread made by CreateThread) and counts as running while it writes,
//   so the clock cannot pass while the disk works: the wait lasts exactly
//   as long as the write, however slow, and costs no virtual time. The bound
//   is reached only when the writer itself sits in a platform wait that long
//   (a test holding its disk), and then in virtual time, at once. A write
//   stuck outside the platform holds the virtual clock, and every frame with
//   it, until it returns: nothing in the run can move on meanwhile, so no
//   bound of the run's own time could end this wait earlier.
bool WaitBounded(HANDLE object, DWORD boundMs) { return WaitForSingleObject(object, boundMs) == WAIT_OBJECT_0; }

// Keeps this module loaded for a thread that outlives the module's end.
void PinModule() {
  HMODULE self = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                     reinterpret_cast<LPCWSTR>(&WriterMain), &self);
}


}  // namespace

void (*SettingsWriteQueued)() = nullptr;

void QueueSettingsWrite(const void* bytes, size_t size) {
  if (SettingsWriteQueued != nullptr) SettingsWriteQueued();
  const auto* first = static_cast<const uint8_t*>(bytes);
  if (!WriterRunning(size)) {
    // No thread to hand the copy to: written here, as it comes.
    writer.lastWriteOk = WriteSettingsFile(std::vector<uint8_t>(first, first + size));
    return;
  }
  EnterCriticalSection(&writer.lock);
  writer.pending.assign(first, first + size);
  writer.hasPending = true;
  ResetEvent(writer.idle);
  LeaveCriticalSection(&writer.lock);
  HandOver(false);
}

void PollSettingsWrites() {
  if (writer.heldBack && writer.process == GetCurrentProcessId()) HandOver(false);
}

bool FlushSettingsWrites() {
  if (writer.thread == nullptr || writer.abandoned || writer.process != GetCurrentProcessId())
    return writer.lastWriteOk;
  if (writer.heldBack) HandOver(true);
  if (!WaitBounded(writer.idle, kFlushBoundMs)) return false;
  EnterCriticalSection(&writer.lock);
  const bool ok = writer.lastWriteOk;
  LeaveCriticalSection(&writer.lock);
  return ok;
}

void StopSettingsWriter() {
  if (writer.thread == nullptr || writer.abandoned || writer.process != GetCurrentProcessId()) return;
  const bool written = FlushSettingsWrites();
  EnterCriticalSection(&writer.lock);
  writer.stopping = true;
  LeaveCriticalSection(&writer.lock);
  SetEvent(writer.wake);
  if (!WaitBounded(writer.thread, written ? kJoinBoundMs : kFlushBoundMs)) {
    // Stuck on the disk: the thread keeps its objects and this module.
    writer.abandoned = true;
    PinModule();
    OutputDebugStringW(u"Settings: the settings file's writer did not finish; later writes are made at once\n");
    return;
  }
  CloseHandle(writer.thread);
  writer.thread = nullptr;
  writer.stopping = false;
}
