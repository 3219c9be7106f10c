// 16-bit string helpers, the UTF-8 helpers of winport/wstr.h and the wide
// formatter.
#include <cstdio>
#include <cstring>
#include <string>

#include "win32/internal.h"
#include "winport/utf.h"

namespace winport {
namespace {

// Maps one unit to lower case without consulting a locale, for lstrcmpiW. Each of the three ranges
// lies exactly 32 below its small letters, for example 0xC9 to 0xE9. 0xD7 is the multiplication
// sign inside the Latin-1 range and has no small form. Everything else comes back unchanged, so
// letters of other scripts compare by case.
char16_t FoldCase(char16_t c) {
  if (c >= u'A' && c <= u'Z') return c + 32;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;  // Latin-1 capitals
  if (c >= 0xFF21 && c <= 0xFF3A) return c + 32;           // full-width A-Z
  return c;
}

// Output sink of the formatter: counts everything, stores what fits.
struct Sink {
  std::u16string* grow = nullptr;  // unbounded mode
  WCHAR* buf = nullptr;
  size_t cap = 0;  // characters that may be stored (without terminator)
  size_t len = 0;  // characters produced
  void Put(char16_t c) {
    if (grow) grow->push_back(c);
    else if (len < cap) buf[len] = c;
    // Counted even when nothing was stored, which is how FormatBounded learns that the text did
    // not fit.
    ++len;
  }
  void Fill(char16_t c, int n) {
    for (int i = 0; i < n; ++i) Put(c);
  }
};

struct Spec {
  bool left = false, zero = false, plus = false, space = false, alt = false;
  int width = 0;
  // -1 means that no precision was given, which differs from 0: it lets the zero flag work in
  // EmitInteger and leaves strings uncut.
  int precision = -1;
};

// Pads text with spaces only; the zero flag has no effect here. A body longer than the width is
// written whole.
void EmitPadded(Sink& s, const Spec& sp, const std::u16string& body) {
  int pad = sp.width > static_cast<int>(body.size()) ? sp.width - static_cast<int>(body.size()) : 0;
  if (!sp.left) s.Fill(u' ', pad);
  for (char16_t c : body) s.Put(c);
  if (sp.left) s.Fill(u' ', pad);
}

// Builds sign or base prefix, precision zeros and digits separately, because the padding goes in a
// different place for each mode. The caller passes the magnitude and the sign apart, so the
// smallest 64-bit value needs no special case here.
void EmitInteger(Sink& s, const Spec& sp, uint64_t magnitude, bool negative, unsigned base, bool upper,
                 bool isSigned) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  char tmp[72];
  int n = 0;
  // Zero with an explicit precision of 0 produces no digits at all, though a sign and the padding
  // are still written.
  if (!(magnitude == 0 && sp.precision == 0)) {
    do {
      // Digits come out lowest first, so tmp is read backwards below. The longest case, 64 bits in
      // octal, takes 22 characters.
      tmp[n++] = digits[magnitude % base];
      magnitude /= base;
    } while (magnitude);
  }
  std::u16string number;
  int precisionZeros = sp.precision > n ? sp.precision - n : 0;
  std::u16string prefix;
  if (isSigned) {
    if (negative) prefix = u"-";
    else if (sp.plus) prefix = u"+";
    else if (sp.space) prefix = u" ";
  }
  // Only a nonzero value gets a base prefix. In octal, precision zeros already supply the leading
  // 0, so no other is added.
  if (sp.alt && n > 0 && !(n == 1 && tmp[0] == '0')) {
    if (base == 16) prefix += upper ? u"0X" : u"0x";
    else if (base == 8 && precisionZeros == 0) prefix += u"0";
  }
  for (int i = 0; i < precisionZeros; ++i) number += u'0';
  for (int i = n - 1; i >= 0; --i) number += static_cast<char16_t>(tmp[i]);
  int total = static_cast<int>(prefix.size() + number.size());
  int pad = sp.width > total ? sp.width - total : 0;
  if (sp.left) {
    for (char16_t c : prefix) s.Put(c);
    for (char16_t c : number) s.Put(c);
    s.Fill(u' ', pad);
  } else if (sp.zero && sp.precision < 0) {
    for (char16_t c : prefix) s.Put(c);
    // The zeros go between prefix and digits: "%#08x" with 255 has a total of 4 and a pad of 4,
    // giving 0x0000ff.
    s.Fill(u'0', pad);
    for (char16_t c : number) s.Put(c);
  } else {
    s.Fill(u' ', pad);
    for (char16_t c : prefix) s.Put(c);
    for (char16_t c : number) s.Put(c);
  }
}

enum class Size { Default, Short, Long, LongLong, Ptr, Wide, Narrow };

// Walks the format once, reading flags, width, precision, size and conversion in that order, and
// takes each argument from ap as it meets it. Each conversion must read exactly the type its size
// calls for, or all later arguments are misread. No terminator is written; that is left to
// FormatBounded.
void FormatArguments(Sink& s, const WCHAR* f, va_list ap) {
  if (!f) return;
  while (*f) {
    if (*f != u'%') {
      s.Put(*f++);
      continue;
    }
    // Kept so that an incomplete or unknown specification can be written out as it stands.
    const WCHAR* start = f++;
    if (*f == u'%') {
      s.Put(u'%');
      ++f;
      continue;
    }
    Spec sp;
    for (;; ++f) {
      if (*f == u'-') sp.left = true;
      else if (*f == u'0') sp.zero = true;
      else if (*f == u'+') sp.plus = true;
      else if (*f == u' ') sp.space = true;
      else if (*f == u'#') sp.alt = true;
      else break;
    }
    if (*f == u'*') {
      sp.width = va_arg(ap, int);
      if (sp.width < 0) {
        sp.left = true;
        // INT32_MIN has no positive counterpart in an int, so it counts as no width.
        sp.width = sp.width == INT32_MIN ? 0 : -sp.width;
      }
      ++f;
    } else {
      while (*f >= u'0' && *f <= u'9') {
        // Stops growing once it reaches 100000, so the value stays at or below 999999 and cannot
        // overflow; further digits are still consumed.
        if (sp.width < 100000) sp.width = sp.width * 10 + (*f - u'0');
        ++f;
      }
    }
    if (*f == u'.') {
      ++f;
      sp.precision = 0;
      if (*f == u'*') {
        sp.precision = va_arg(ap, int);
        // A negative precision argument counts as none given.
        if (sp.precision < 0) sp.precision = -1;
        ++f;
      } else {
        while (*f >= u'0' && *f <= u'9') {
          if (sp.precision < 100000) sp.precision = sp.precision * 10 + (*f - u'0');
          ++f;
        }
      }
    }
    Size size = Size::Default;
    // I64 and I32 must be tested before the plain I, which would otherwise match first and leave
    // the digits as the conversion. The same holds for ll and hh before l and h.
    if (f[0] == u'I' && f[1] == u'6' && f[2] == u'4') {
      size = Size::LongLong;
      f += 3;
    } else if (f[0] == u'I' && f[1] == u'3' && f[2] == u'2') {
      size = Size::Default;
      f += 3;
    } else if (f[0] == u'I') {
      size = Size::Ptr;
      f += 1;
    } else if (f[0] == u'l' && f[1] == u'l') {
      size = Size::LongLong;
      f += 2;
    } else if (f[0] == u'h' && f[1] == u'h') {
      size = Size::Short;
      f += 2;
    } else if (f[0] == u'l') {
      // Matters for characters and strings only. The integer conversions read an int for it, as
      // long has 32 bits on Windows.
      size = Size::Long;
      ++f;
    } else if (f[0] == u'h') {
      size = Size::Short;
      ++f;
    } else if (f[0] == u'w') {
      size = Size::Wide;
      ++f;
    } else if (f[0] == u'z' || f[0] == u't' || f[0] == u'j') {
      size = f[0] == u'j' ? Size::LongLong : Size::Ptr;
      ++f;
    } else if (f[0] == u'L') {
      size = Size::LongLong;
      ++f;
    }
    const WCHAR conv = *f;
    if (!conv) {
      // The format ended inside a specification: its text is written literally, so "50%" stays
      // "50%".
      for (const WCHAR* p = start; p < f; ++p) s.Put(*p);
      break;
    }
    ++f;
    switch (conv) {
      case u'd':
      case u'i': {
        int64_t v;
        if (size == Size::LongLong) v = va_arg(ap, long long);
        else if (size == Size::Ptr) v = va_arg(ap, intptr_t);
        else v = va_arg(ap, int);
        // Short arguments arrive promoted to int, so the value is cut back here: 65535 under "%hd"
        // prints -1.
        if (size == Size::Short) v = static_cast<short>(v);
        // Negating in unsigned arithmetic keeps the smallest int64_t defined; its magnitude does
        // not fit the signed type.
        uint64_t mag = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
        EmitInteger(s, sp, mag, v < 0, 10, false, true);
        break;
      }
      case u'u':
      case u'x':
      case u'X':
      case u'o': {
        uint64_t v;
        if (size == Size::LongLong) v = va_arg(ap, unsigned long long);
        else if (size == Size::Ptr) v = va_arg(ap, uintptr_t);
        else v = va_arg(ap, unsigned int);
        if (size == Size::Short) v = static_cast<unsigned short>(v);
        unsigned base = conv == u'u' ? 10 : conv == u'o' ? 8 : 16;
        EmitInteger(s, sp, v, false, base, conv == u'X', false);
        break;
      }
      case u'p': {
        Spec p = sp;
        // Pointers are always padded to 16 upper-case digits, so 0x1234 prints as
        // 0000000000001234. Setting a precision also makes the zero flag irrelevant.
        p.precision = 16;
        p.alt = false;
        EmitInteger(s, p, reinterpret_cast<uintptr_t>(va_arg(ap, void*)), false, 16, true, false);
        break;
      }
      case u'c':
      case u'C': {
        // The lower-case letter means wide unless h is given; the capital means narrow unless l or
        // w is given. The strings below follow the same rule.
        bool narrow = (conv == u'c') ? (size == Size::Short) : (size != Size::Long && size != Size::Wide);
        int v = va_arg(ap, int);
        std::u16string body;
        // One byte is decoded as a complete UTF-8 text, so a value of 0x80 or above becomes
        // U+FFFD.
        if (narrow) body = ToUtf16(std::string(1, static_cast<char>(v)));
        else body.push_back(static_cast<char16_t>(v));
        if (body.empty()) body.push_back(u'?');
        EmitPadded(s, sp, body);
        break;
      }
      case u's':
      case u'S': {
        bool narrow = (conv == u's') ? (size == Size::Short) : (size != Size::Long && size != Size::Wide);
        std::u16string body;
        if (narrow) {
          const char* str = va_arg(ap, const char*);
          // With a precision, strnlen keeps the read within that many bytes, so the source needs
          // no terminator.
          if (!str) body = u"(null)";
          else if (sp.precision >= 0) body = ToUtf16(std::string_view(str, strnlen(str, sp.precision)));
          else body = ToUtf16(str);
        } else {
          const WCHAR* str = va_arg(ap, const WCHAR*);
          if (!str) body = u"(null)";
          else {
            size_t n = 0;
            while (str[n] && (sp.precision < 0 || n < static_cast<size_t>(sp.precision))) ++n;
            body.assign(str, n);
          }
        }
        // Only "(null)" can still be too long here: "%.3s" with a null pointer prints "(nu". Real
        // strings were already limited above.
        if (sp.precision >= 0 && body.size() > static_cast<size_t>(sp.precision)) body.resize(sp.precision);
        EmitPadded(s, sp, body);
        break;
      }
      case u'e':
      case u'E':
      case u'f':
      case u'F':
      case u'g':
      case u'G':
      case u'a':
      case u'A': {
        double v = va_arg(ap, double);
        // The specification is rebuilt in narrow characters for snprintf, with width and precision
        // passed as arguments. At most 11 characters are used, terminator included.
        char fmt[32];
        int k = 0;
        fmt[k++] = '%';
        if (sp.left) fmt[k++] = '-';
        if (sp.zero) fmt[k++] = '0';
        if (sp.plus) fmt[k++] = '+';
        if (sp.space) fmt[k++] = ' ';
        if (sp.alt) fmt[k++] = '#';
        fmt[k++] = '*';
        fmt[k++] = '.';
        fmt[k++] = '*';
        fmt[k++] = static_cast<char>(conv);
        fmt[k] = 0;
        char out[512];
        // The limits do not rule out truncation: 1e308 under "%.300f" needs more than 600
        // characters, and snprintf returns that full length. The loop therefore also stops at the
        // 511 characters that out can hold.
        int n = std::snprintf(out, sizeof out, fmt, sp.width > 400 ? 400 : sp.width,
                              sp.precision < 0 ? 6 : (sp.precision > 300 ? 300 : sp.precision), v);
        for (int i = 0; i < n && i < static_cast<int>(sizeof out) - 1; ++i) s.Put(static_cast<char16_t>(out[i]));
        break;
      }
      case u'n':
        (void)va_arg(ap, void*);  // refused: writes nothing
        break;
      default:
        // An unknown conversion is echoed and takes no argument of its own, though a * in it has
        // already taken one.
        for (const WCHAR* p = start; p < f; ++p) s.Put(*p);
        break;
    }
  }
}

// Formats into `s` from a copy of `args`, which the caller may use again.
void FormatInto(Sink& s, const WCHAR* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  FormatArguments(s, format, copy);
  va_end(copy);
}

// The common end of the bounded printf functions. count includes the terminator, so a count of 4
// holds "abc" and returns 3, while "abcd" leaves "abc" terminated and returns -1. A null buffer or
// a count of 0 also gives -1, with nothing written.
int FormatBounded(WCHAR* buffer, size_t count, const WCHAR* format, va_list ap) {
  if (!buffer || count == 0) return -1;
  Sink s;
  s.buf = buffer;
  s.cap = count - 1;
  FormatInto(s, format, ap);
  if (s.len > s.cap) {
    buffer[s.cap] = 0;
    return -1;
  }
  buffer[s.len] = 0;
  return static_cast<int>(s.len);
}

// lstrcpyn's rules for either width: at most max-1 characters and always a
// terminator when max > 0; max <= 0 writes nothing and returns the buffer (as
// Windows does for 0). A null source (Windows reports the fault it takes
// there with NULL) gives NULL and an empty, terminated buffer.
template <typename Char>
Char* CopyBounded(Char* d, const Char* s, int max) {
  if (!d) return nullptr;
  if (max <= 0) return d;
  if (!s) {
    d[0] = 0;
    return nullptr;
  }
  int i = 0;
  // One place is held back for the terminator: max 4 turns "hello" into "hel".
  for (; i < max - 1 && s[i]; ++i) d[i] = s[i];
  d[i] = 0;
  return d;
}

// lstrcmp's rules for either width: a null string sorts before any other,
// and the result is -1, 0 or 1 whatever `compare` returns.
template <typename Char, typename Compare>
int CompareStrings(const Char* a, const Char* b, Compare compare) {
  if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
  const int r = compare(a, b);
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

// Compares wide strings unit by unit after `fold`.
template <typename Fold>
int CompareWide(const WCHAR* a, const WCHAR* b, Fold fold) {
  while (*a && fold(*a) == fold(*b)) ++a, ++b;
  // The loop stopped at the first difference or at the end of a. A string that is a prefix of the
  // other has its terminator here, and 0 sorts first.
  const char16_t x = fold(*a), y = fold(*b);
  return x < y ? -1 : x > y ? 1 : 0;
}

char16_t SameCase(char16_t c) { return c; }

}  // namespace

size_t WStrLen(const WCHAR* s) {
  if (!s) return 0;
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

std::u16string VFormatW(const WCHAR* format, va_list args) {
  std::u16string out;
  Sink s;
  // With grow set, Put never touches buf or cap, so the length is unlimited.
  s.grow = &out;
  FormatInto(s, format, args);
  return out;
}

std::u16string FormatW(const WCHAR* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::u16string r = VFormatW(format, ap);
  va_end(ap);
  return r;
}

std::string ToUtf8(std::u16string_view text) {
  std::string out;
  // The result can be ignored because the conversion returns false only under UtfInvalid::Fail. A
  // lone surrogate becomes U+FFFD.
  Utf16ToUtf8(text, out, UtfInvalid::Replace);
  return out;
}

std::string ToUtf8(const WCHAR* text) {
  if (!text) return {};
  return ToUtf8(std::u16string_view(text, WStrLen(text)));
}

std::u16string ToUtf16(std::string_view text) {
  std::u16string out;
  Utf8ToUtf16(text, out, UtfInvalid::Replace);
  return out;
}

std::u16string ToUtf16(const char* text) {
  if (!text) return {};
  // The explicit view selects the overload above; passing the pointer itself would call this
  // function again without end.
  return ToUtf16(std::string_view(text));
}

}  // namespace winport

using namespace winport;

int WINAPI lstrlenW(LPCWSTR s) { return static_cast<int>(WStrLen(s)); }
LPWSTR WINAPI lstrcpyW(LPWSTR d, LPCWSTR s) {
  if (!d || !s) return nullptr;
  size_t i = 0;
  // The test reads the unit just copied, so the terminator is copied before the loop ends. No
  // length is checked: d must have room for all of s and its terminator.
  do d[i] = s[i];
  while (s[i++]);
  return d;
}
LPWSTR WINAPI lstrcpynW(LPWSTR d, LPCWSTR s, int max) { return CopyBounded(d, s, max); }
LPWSTR WINAPI lstrcatW(LPWSTR d, LPCWSTR s) {
  if (!d || !s) return nullptr;
  // Copying starts on the terminator of d and overwrites it, so d must already be a terminated
  // string with room for both.
  lstrcpyW(d + WStrLen(d), s);
  return d;
}
int WINAPI lstrcmpW(LPCWSTR a, LPCWSTR b) {
  // SameCase leaves units as they are, so the order is by code unit: "B" (0x42) sorts before "a"
  // (0x61).
  return CompareStrings(a, b, [](LPCWSTR x, LPCWSTR y) { return CompareWide(x, y, SameCase); });
}
int WINAPI lstrcmpiW(LPCWSTR a, LPCWSTR b) {
  return CompareStrings(a, b, [](LPCWSTR x, LPCWSTR y) { return CompareWide(x, y, FoldCase); });
}
int WINAPI lstrlenA(LPCSTR s) { return s ? static_cast<int>(std::strlen(s)) : 0; }
LPSTR WINAPI lstrcpyA(LPSTR d, LPCSTR s) { return d && s ? std::strcpy(d, s) : nullptr; }
LPSTR WINAPI lstrcpynA(LPSTR d, LPCSTR s, int max) { return CopyBounded(d, s, max); }
LPSTR WINAPI lstrcatA(LPSTR d, LPCSTR s) { return d && s ? std::strcat(d, s) : nullptr; }
int WINAPI lstrcmpA(LPCSTR a, LPCSTR b) { return CompareStrings(a, b, [](LPCSTR x, LPCSTR y) { return std::strcmp(x, y); }); }
// Case folding here is that of strcasecmp and the C locale, not FoldCase, so the narrow and wide
// versions can differ outside ASCII.
int WINAPI lstrcmpiA(LPCSTR a, LPCSTR b) { return CompareStrings(a, b, [](LPCSTR x, LPCSTR y) { return strcasecmp(x, y); }); }

int WINAPI wvsprintfW(LPWSTR buffer, LPCWSTR format, va_list args) {
  if (!buffer) return 0;
  int r = FormatBounded(buffer, 1024, format, args);
  // The buffer and count are valid here, so a negative result can only mean truncation. The 1023
  // characters stored are then reported instead of -1.
  return r < 0 ? 1023 : r;
}
int WINAPIV wsprintfW(LPWSTR buffer, LPCWSTR format, ...) {
  va_list ap;
  va_start(ap, format);
  int r = wvsprintfW(buffer, format, ap);
  va_end(ap);
  return r;
}
int _vsnwprintf(WCHAR* buffer, size_t count, const WCHAR* format, va_list args) {
  return FormatBounded(buffer, count, format, args);
}
int _snwprintf(WCHAR* buffer, size_t count, const WCHAR* format, ...) {
  va_list ap;
  va_start(ap, format);
  int r = FormatBounded(buffer, count, format, ap);
  va_end(ap);
  return r;
}
int vswprintf_s(WCHAR* buffer, size_t size, const WCHAR* format, va_list args) {
  return FormatBounded(buffer, size, format, args);
}
int swprintf_s(WCHAR* buffer, size_t size, const WCHAR* format, ...) {
  va_list ap;
  va_start(ap, format);
  int r = FormatBounded(buffer, size, format, ap);
  va_end(ap);
  return r;
}
