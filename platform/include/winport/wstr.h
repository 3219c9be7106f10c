#pragma once
// 16-bit (UTF-16) string helpers and the wide formatter with Windows rules.
//
// Format rules (the same for every function below): in a wide format, %s
// and %ls/%ws take a wide (const WCHAR*) string, %hs and %S a narrow UTF-8
// string; %c/%lc/%wc a wide character, %hc/%C a narrow one. %d %i %u %x %X
// %o take 32-bit values (an 'l' prefix is still 32 bits: LONG and DWORD are
// 32 bits); %I64d/%lld/%I64u/%llx take 64-bit values; %Id/%Iu/%zu/%Ix take
// pointer-sized ones; %p prints a pointer as 16 upper-case hex digits.
// %e %f %g %E %G %a take a double. Flags '-', '0', '+', ' ', '#', a width
// and a precision (each may be '*') work as in C. A null %s prints "(null)".
// %n is refused (prints nothing). An unknown conversion is copied as is.
//
// Truncation: every bounded function writes at most count-1 characters and
// always a terminator (when count > 0), and returns -1 when the output did
// not fit; otherwise it returns the number of characters written, without
// the terminator. (Windows' _vsnwprintf leaves the buffer unterminated on
// truncation; this layer always terminates, which is the sound choice.)
// wvsprintfW/wsprintfW write at most 1023 characters plus the terminator,
// as Windows does, and return the number written (cut output included).
#include <cstdarg>
#include <string>
#include <string_view>

#include "winport/types.h"

WINBASEAPI int WINAPI lstrlenW(LPCWSTR lpString);
WINBASEAPI LPWSTR WINAPI lstrcpyW(LPWSTR lpString1, LPCWSTR lpString2);
WINBASEAPI LPWSTR WINAPI lstrcpynW(LPWSTR lpString1, LPCWSTR lpString2, int iMaxLength);
WINBASEAPI LPWSTR WINAPI lstrcatW(LPWSTR lpString1, LPCWSTR lpString2);
WINBASEAPI int WINAPI lstrcmpW(LPCWSTR lpString1, LPCWSTR lpString2);
WINBASEAPI int WINAPI lstrcmpiW(LPCWSTR lpString1, LPCWSTR lpString2);
WINBASEAPI int WINAPI lstrlenA(LPCSTR lpString);
WINBASEAPI LPSTR WINAPI lstrcpyA(LPSTR lpString1, LPCSTR lpString2);
WINBASEAPI LPSTR WINAPI lstrcpynA(LPSTR lpString1, LPCSTR lpString2, int iMaxLength);
WINBASEAPI LPSTR WINAPI lstrcatA(LPSTR lpString1, LPCSTR lpString2);
WINBASEAPI int WINAPI lstrcmpA(LPCSTR lpString1, LPCSTR lpString2);
WINBASEAPI int WINAPI lstrcmpiA(LPCSTR lpString1, LPCSTR lpString2);

// Windows-style formatting into a 1024-character buffer (at most 1023
// characters written).
WINBASEAPI int WINAPI wvsprintfW(LPWSTR buffer, LPCWSTR format, va_list args);
WINBASEAPI int WINAPIV wsprintfW(LPWSTR buffer, LPCWSTR format, ...);
// Bounded formatting: see the truncation rule above.
WINBASEAPI int _vsnwprintf(WCHAR* buffer, size_t count, const WCHAR* format, va_list args);
WINBASEAPI int _snwprintf(WCHAR* buffer, size_t count, const WCHAR* format, ...);
// Like _snwprintf, with the buffer size in characters.
WINBASEAPI int swprintf_s(WCHAR* buffer, size_t sizeInWords, const WCHAR* format, ...);
WINBASEAPI int vswprintf_s(WCHAR* buffer, size_t sizeInWords, const WCHAR* format, va_list args);

template <size_t N>
inline int swprintf_s(WCHAR (&buffer)[N], const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  int r = vswprintf_s(buffer, N, format, args);
  va_end(args);
  return r;
}

// Helpers of the platform layer's own (not Windows functions).
namespace winport {
// Length of a terminated 16-bit string (0 for null).
WINAPI_EXPORT size_t WStrLen(const WCHAR* s);
// Formats into a std::u16string without a length limit.
WINAPI_EXPORT std::u16string FormatW(const WCHAR* format, ...);
WINAPI_EXPORT std::u16string VFormatW(const WCHAR* format, va_list args);
// UTF-16 <-> UTF-8. Unpaired surrogates and invalid UTF-8 become U+FFFD.
WINAPI_EXPORT std::string ToUtf8(std::u16string_view text);
WINAPI_EXPORT std::string ToUtf8(const WCHAR* text);  // null gives ""
WINAPI_EXPORT std::u16string ToUtf16(std::string_view text);
WINAPI_EXPORT std::u16string ToUtf16(const char* text);  // null gives u""
}  // namespace winport
