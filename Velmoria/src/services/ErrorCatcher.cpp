// The error catcher: one replaceable callback through which the engine and
// the layer plug-ins report failures as wide text.
#include <cstdarg>

#include <windows.h>

#include "services/ExportGuard.h"
#include "services/Globals.h"
#include "velmoria/DebugInfo.h"

namespace {

constexpr int kMessageChars = 1024;     // formatted message, terminator included
constexpr int kSystemErrorChars = 2048; // last system error text

std::atomic<ErrorCatcher> CurrentCatcher{&DefaultErrorCatcher};

WCHAR SystemErrorText[kSystemErrorChars];

// Formats into `buffer` of `capacity` characters, writing at most
// capacity - 1 characters and always a terminator; longer output is cut.
void FormatCut(WCHAR* buffer, int capacity, const WCHAR* format, va_list args) {
  buffer[0] = 0;
  if (format == nullptr) return;
  _vsnwprintf(buffer, static_cast<size_t>(capacity), format, args);
  buffer[capacity - 1] = 0;
}

void FormatCutArgs(WCHAR* buffer, int capacity, const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  FormatCut(buffer, capacity, format, args);
  va_end(args);
}

}  // namespace

int DefaultErrorCatcher(const WCHAR* source, const WCHAR* text) {
  WCHAR line[kMessageChars];
  FormatCutArgs(line, kMessageChars, u"%s:%s", source ? source : u"", text ? text : u"");
  int length = lstrlenW(line);
  if (length >= 2 && line[length - 1] != u'\r' && line[length - 1] != u'\n' &&
      length < kMessageChars - 1) {
    line[length] = u'\n';
    line[length + 1] = 0;
  }
  OutputDebugStringW(line);
  return 0;
}

VELMORIA_API ErrorCatcher SetErrorCatcher(ErrorCatcher catcher) {
  CurrentCatcher.store(catcher, std::memory_order_release);
  return catcher;
}

VELMORIA_API ErrorCatcher GetErrorCatcher() {
  return CurrentCatcher.load(std::memory_order_acquire);
}

VELMORIA_API int ThrowErrorMessage(const WCHAR* source, const WCHAR* format, ...) {
  ErrorCatcher catcher = CurrentCatcher.load(std::memory_order_acquire);
  if (catcher == nullptr) return 0;
  WCHAR message[kMessageChars];
  va_list args;
  va_start(args, format);
  FormatCut(message, kMessageChars, format, args);
  va_end(args);
  // The catcher is the host's code: whatever it throws stays here.
  try {
    return catcher(source, message);
  } catch (...) {
    return 0;
  }
}

void ReportExportException(const WCHAR* source, const WCHAR* exportName, const char* what) {
  WCHAR detail[256] = u"";
  if (what != nullptr) MultiByteToWideChar(CP_UTF8, 0, what, -1, detail, 256);
  detail[255] = 0;
  ThrowErrorMessage(source, u"%s: 例外が発生しました (%s)\n", exportName,
                    what != nullptr ? detail : u"unknown");
}

VELMORIA_API const WCHAR* GetLastErrorMessage() {
  // Nothing here throws: FormatMessageW writes into the static buffer.
  DWORD code = GetLastError();
  for (WCHAR& c : SystemErrorText) c = 0;
  FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                 LANG_USER_DEFAULT, SystemErrorText, kSystemErrorChars, nullptr);
  SystemErrorText[kSystemErrorChars - 1] = 0;
  return SystemErrorText;
}
