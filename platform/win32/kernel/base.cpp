// Thread error codes, system message texts, debugger output, failure
// injection and a few process-wide services.
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "win32/internal.h"
#include "winport/test_core.h"

namespace winport {
namespace {

thread_local DWORD t_lastError = ERROR_SUCCESS;

std::mutex g_captureLock;
std::atomic<bool> g_capture{false};
std::u16string g_debugOutput;

std::mutex g_failLock;
std::map<std::string, int> g_failures;

struct MessageText {
  DWORD code;
  const char16_t* text;
};
// The platform layer's own texts for the codes it reports.
const MessageText kMessages[] = {
    {ERROR_SUCCESS, u"The operation completed successfully.\r\n"},
    {ERROR_INVALID_FUNCTION, u"Incorrect function.\r\n"},
    {ERROR_FILE_NOT_FOUND, u"The system cannot find the file specified.\r\n"},
    {ERROR_PATH_NOT_FOUND, u"The system cannot find the path specified.\r\n"},
    {ERROR_TOO_MANY_OPEN_FILES, u"The system cannot open the file.\r\n"},
    {ERROR_ACCESS_DENIED, u"Access is denied.\r\n"},
    {ERROR_INVALID_HANDLE, u"The handle is invalid.\r\n"},
    {ERROR_NOT_ENOUGH_MEMORY, u"Not enough memory resources are available to process this command.\r\n"},
    {ERROR_BAD_FORMAT, u"An attempt was made to load a program with an incorrect format.\r\n"},
    {ERROR_INVALID_DATA, u"The data is invalid.\r\n"},
    {ERROR_OUTOFMEMORY, u"Not enough memory resources are available to complete this operation.\r\n"},
    {ERROR_INVALID_DRIVE, u"The system cannot find the drive specified.\r\n"},
    {ERROR_NO_MORE_FILES, u"There are no more files.\r\n"},
    {ERROR_NOT_READY, u"The device is not ready.\r\n"},
    {ERROR_WRITE_FAULT, u"The system cannot write to the specified device.\r\n"},
    {ERROR_READ_FAULT, u"The system cannot read from the specified device.\r\n"},
    {ERROR_SHARING_VIOLATION, u"The process cannot access the file because it is being used by another process.\r\n"},
    {ERROR_HANDLE_EOF, u"Reached the end of the file.\r\n"},
    {ERROR_NOT_SUPPORTED, u"The request is not supported.\r\n"},
    {ERROR_FILE_EXISTS, u"The file exists.\r\n"},
    {ERROR_INVALID_PARAMETER, u"The parameter is incorrect.\r\n"},
    {ERROR_BROKEN_PIPE, u"The pipe has been ended.\r\n"},
    {ERROR_DISK_FULL, u"There is not enough space on the disk.\r\n"},
    {ERROR_CALL_NOT_IMPLEMENTED, u"This function is not supported on this system.\r\n"},
    {ERROR_INSUFFICIENT_BUFFER, u"The data area passed to a system call is too small.\r\n"},
    {ERROR_INVALID_NAME, u"The filename, directory name, or volume label syntax is incorrect.\r\n"},
    {ERROR_MOD_NOT_FOUND, u"The specified module could not be found.\r\n"},
    {ERROR_PROC_NOT_FOUND, u"The specified procedure could not be found.\r\n"},
    {ERROR_DIR_NOT_EMPTY, u"The directory is not empty.\r\n"},
    {ERROR_BUSY, u"The requested resource is in use.\r\n"},
    {ERROR_ALREADY_EXISTS, u"Cannot create a file when that file already exists.\r\n"},
    {ERROR_BAD_EXE_FORMAT, u"The file is not a valid application for this system.\r\n"},
    {ERROR_ENVVAR_NOT_FOUND, u"The system could not find the environment option that was entered.\r\n"},
    {ERROR_FILENAME_EXCED_RANGE, u"The filename or extension is too long.\r\n"},
    {WAIT_TIMEOUT, u"The wait operation timed out.\r\n"},
    {ERROR_NO_MORE_ITEMS, u"No more data is available.\r\n"},
    {ERROR_DIRECTORY, u"The directory name is invalid.\r\n"},
    {ERROR_NOT_OWNER, u"Attempt to release mutex not owned by caller.\r\n"},
    {ERROR_INVALID_ADDRESS, u"Attempt to access invalid address.\r\n"},
    {ERROR_ARITHMETIC_OVERFLOW, u"Arithmetic result exceeded 32 bits.\r\n"},
    {ERROR_OPERATION_ABORTED, u"The I/O operation has been aborted.\r\n"},
    {ERROR_NOACCESS, u"Invalid access to memory location.\r\n"},
    {ERROR_INVALID_FLAGS, u"Invalid flags.\r\n"},
    {ERROR_NO_UNICODE_TRANSLATION, u"No mapping for the Unicode character exists in the target multi-byte code page.\r\n"},
    {ERROR_INVALID_WINDOW_HANDLE, u"Invalid window handle.\r\n"},
    {ERROR_CANNOT_FIND_WND_CLASS, u"Cannot find window class.\r\n"},
    {ERROR_CLASS_ALREADY_EXISTS, u"Class already exists.\r\n"},
    {ERROR_CLASS_DOES_NOT_EXIST, u"Class does not exist.\r\n"},
    {ERROR_INVALID_INDEX, u"Invalid index.\r\n"},
    {ERROR_INVALID_THREAD_ID, u"Invalid thread identifier.\r\n"},
    {ERROR_TIMEOUT, u"This operation returned because the timeout period expired.\r\n"},
    {ERROR_RESOURCE_NAME_NOT_FOUND, u"The specified resource name cannot be found in the image file.\r\n"},
};

const char16_t* FindMessage(DWORD code) {
  for (const auto& m : kMessages)
    if (m.code == code) return m.text;
  return nullptr;
}

}  // namespace

bool CaptureEnabled() { return g_capture.load(); }

void CaptureDebugOutput(const std::u16string& text) {
  std::lock_guard<std::mutex> lock(g_captureLock);
  // Keep the capture bounded: a runaway producer must not eat the memory.
  if (g_debugOutput.size() > (16u << 20)) g_debugOutput.erase(0, g_debugOutput.size() / 2);
  g_debugOutput += text;
}

bool ShouldFail(const char* function) {
  if (!function) return false;
  std::lock_guard<std::mutex> lock(g_failLock);
  if (g_failures.empty()) return false;
  auto it = g_failures.find(function);
  if (it == g_failures.end() || it->second <= 0) return false;
  if (--it->second == 0) g_failures.erase(it);
  return true;
}

}  // namespace winport

using namespace winport;

DWORD WINAPI GetLastError(void) { return t_lastError; }
void WINAPI SetLastError(DWORD code) { t_lastError = code; }

DWORD WINAPI FormatMessageW(DWORD flags, LPCVOID source, DWORD id, DWORD lang, LPWSTR buffer, DWORD size,
                            va_list*) {
  const char16_t* text = nullptr;
  if (flags & FORMAT_MESSAGE_FROM_STRING) {
    text = static_cast<const char16_t*>(source);
  } else if (flags & FORMAT_MESSAGE_FROM_SYSTEM) {
    text = FindMessage(id);
  } else {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const bool allocate = (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) != 0;
  if (!buffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (!allocate && size > 0) buffer[0] = 0;
  if (!text) {
    SetLastError(ERROR_MR_MID_NOT_FOUND);
    return 0;
  }
  std::u16string out(text);
  const DWORD maxWidth = flags & FORMAT_MESSAGE_MAX_WIDTH_MASK;
  if (maxWidth == FORMAT_MESSAGE_MAX_WIDTH_MASK) {
    // Line breaks are dropped; the text ends without one.
    std::u16string flat;
    for (char16_t c : out)
      if (c != u'\r' && c != u'\n') flat += c;
    out = flat;
  }
  if (allocate) {
    auto* block = static_cast<WCHAR*>(std::malloc((out.size() + 1) * sizeof(WCHAR)));
    if (!block) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    std::memcpy(block, out.c_str(), (out.size() + 1) * sizeof(WCHAR));
    *reinterpret_cast<LPWSTR*>(buffer) = block;
    return static_cast<DWORD>(out.size());
  }
  if (out.size() + 1 > size) {
    if (size > 0) buffer[0] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(buffer, out.c_str(), (out.size() + 1) * sizeof(WCHAR));
  return static_cast<DWORD>(out.size());
}

HLOCAL WINAPI LocalFree(HLOCAL mem) {
  std::free(mem);
  return nullptr;
}

namespace winport {

// Debugger output reaches only an attached debugger on Windows: here it goes
// to standard error when WINPORT_DEBUG_OUTPUT=1 asks for it, and nowhere
// otherwise, so a player's terminal is not flooded. Read once.
bool DebugOutputToStderr() {
  static const bool wanted = [] {
    const char* value = std::getenv("WINPORT_DEBUG_OUTPUT");
    return value != nullptr && std::strcmp(value, "1") == 0;
  }();
  return wanted;
}

void WriteStderr(const std::string& utf8) {
  ssize_t ignored = ::write(2, utf8.data(), utf8.size());
  (void)ignored;
}

void TellPlayer(const std::string& line) {
  if (CaptureEnabled()) {
    CaptureDebugOutput(ToUtf16(line.c_str()));
    return;
  }
  WriteStderr(line);
}

}  // namespace winport

void WINAPI OutputDebugStringW(LPCWSTR text) {
  if (!text) return;
  if (CaptureEnabled()) {
    CaptureDebugOutput(text);
    return;
  }
  if (DebugOutputToStderr()) WriteStderr(ToUtf8(text));
}

void WINAPI OutputDebugStringA(LPCSTR text) {
  if (!text) return;
  OutputDebugStringW(ToUtf16(text).c_str());
}

LONG WINAPI InterlockedIncrement(LONG volatile* p) { return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST); }
LONG WINAPI InterlockedDecrement(LONG volatile* p) { return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST); }
LONG WINAPI InterlockedExchange(LONG volatile* p, LONG v) { return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST); }
LONG WINAPI InterlockedCompareExchange(LONG volatile* p, LONG exchange, LONG comparand) {
  LONG expected = comparand;
  __atomic_compare_exchange_n(p, &expected, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return expected;
}
LONG WINAPI InterlockedExchangeAdd(LONG volatile* p, LONG v) { return __atomic_fetch_add(p, v, __ATOMIC_SEQ_CST); }

void WINAPI ExitProcess(UINT code) {
  std::fflush(nullptr);
  std::exit(static_cast<int>(code));
}

BOOL WINAPI GlobalMemoryStatusEx(LPMEMORYSTATUSEX status) {
  if (!status || status->dwLength != sizeof(MEMORYSTATUSEX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  uint64_t total = 0, avail = 0, swapTotal = 0, swapFree = 0;
  if (FILE* f = std::fopen("/proc/meminfo", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
      unsigned long long kb = 0;
      if (std::sscanf(line, "MemTotal: %llu kB", &kb) == 1) total = kb * 1024;
      else if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) avail = kb * 1024;
      else if (std::sscanf(line, "SwapTotal: %llu kB", &kb) == 1) swapTotal = kb * 1024;
      else if (std::sscanf(line, "SwapFree: %llu kB", &kb) == 1) swapFree = kb * 1024;
    }
    std::fclose(f);
  }
  status->dwMemoryLoad = total ? static_cast<DWORD>(100 - avail * 100 / total) : 0;
  status->ullTotalPhys = total;
  status->ullAvailPhys = avail;
  status->ullTotalPageFile = total + swapTotal;
  status->ullAvailPageFile = avail + swapFree;
  // The user address space of x86-64 (128 TiB), or the process's address-
  // space limit when one is set; available is what the process has not
  // mapped yet (its virtual size from /proc/self/statm).
  uint64_t totalVirtual = 1ull << 47;
  struct rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < totalVirtual)
    totalVirtual = limit.rlim_cur;
  uint64_t mapped = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    unsigned long long pages = 0;
    if (std::fscanf(f, "%llu", &pages) == 1) mapped = pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    std::fclose(f);
  }
  status->ullTotalVirtual = totalVirtual;
  status->ullAvailVirtual = mapped < totalVirtual ? totalVirtual - mapped : 0;
  status->ullAvailExtendedVirtual = 0;
  return TRUE;
}

// ---- Test API: capture and failures ----
void WinportTestSetCapture(bool capture) { g_capture.store(capture); }
std::u16string WinportTestDebugOutput() {
  std::lock_guard<std::mutex> lock(g_captureLock);
  return g_debugOutput;
}
void WinportTestClearDebugOutput() {
  std::lock_guard<std::mutex> lock(g_captureLock);
  g_debugOutput.clear();
}
void WinportTestFailNext(const char* function, int count) {
  if (!function) return;
  std::lock_guard<std::mutex> lock(g_failLock);
  if (count <= 0)
    g_failures.erase(function);
  else
    g_failures[function] = count;
}
void WinportTestClearFailures() {
  std::lock_guard<std::mutex> lock(g_failLock);
  g_failures.clear();
}
bool WinportTestShouldFail(const char* function) { return ShouldFail(function); }
