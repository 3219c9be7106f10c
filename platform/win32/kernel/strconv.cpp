// MultiByteToWideChar / WideCharToMultiByte for UTF-8 (also the ANSI code
// page here) and code page 932 (iconv "CP932").
#include <errno.h>
#include <iconv.h>

#include <cstring>
#include <string>

#include "win32/internal.h"
#include "winport/utf.h"

namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool IsUtf8Page(UINT cp) { return cp == CP_ACP || cp == CP_OEMCP || cp == CP_THREAD_ACP || cp == CP_UTF8; }

// One iconv descriptor per thread and direction.
struct Converter {
  iconv_t cd = reinterpret_cast<iconv_t>(-1);
  Converter(const char* to, const char* from) { cd = iconv_open(to, from); }
  ~Converter() {
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  }
  bool ok() const { return cd != reinterpret_cast<iconv_t>(-1); }
};

// Decodes CP932 bytes into UTF-16; false on an invalid byte when strict.
bool Cp932ToUtf16(const char* src, size_t n, bool strict, std::u16string& out) {
  thread_local Converter conv("UTF-16LE", "CP932");
  if (!conv.ok()) return false;
  iconv(conv.cd, nullptr, nullptr, nullptr, nullptr);
  out.clear();
  char* in = const_cast<char*>(src);
  size_t inLeft = n;
  char16_t buffer[512];
  while (inLeft > 0) {
    char* o = reinterpret_cast<char*>(buffer);
    size_t oLeft = sizeof buffer;
    size_t r = iconv(conv.cd, &in, &inLeft, &o, &oLeft);
    out.append(buffer, (sizeof buffer - oLeft) / 2);
    if (r == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL (truncated double-byte character).
      if (strict) return false;
      out.push_back(kReplacement);
      ++in;
      --inLeft;
      iconv(conv.cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  return true;
}

// Encodes UTF-16 into CP932; unmappable characters become the default
// character.
bool Utf16ToCp932(const char16_t* src, size_t n, const std::string& defaultChar, bool& usedDefault,
                  std::string& out) {
  thread_local Converter conv("CP932", "UTF-16LE");
  if (!conv.ok()) return false;
  iconv(conv.cd, nullptr, nullptr, nullptr, nullptr);
  out.clear();
  char* in = reinterpret_cast<char*>(const_cast<char16_t*>(src));
  size_t inLeft = n * 2;
  char buffer[1024];
  while (inLeft > 0) {
    char* o = buffer;
    size_t oLeft = sizeof buffer;
    size_t r = iconv(conv.cd, &in, &inLeft, &o, &oLeft);
    out.append(buffer, sizeof buffer - oLeft);
    if (r == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      usedDefault = true;
      out += defaultChar;
      // Skip one character (a surrogate pair counts as one).
      char16_t c = *reinterpret_cast<char16_t*>(in);
      size_t skip = (c >= 0xD800 && c <= 0xDBFF && inLeft >= 4) ? 4 : 2;
      if (skip > inLeft) skip = inLeft;
      in += skip;
      inLeft -= skip;
      iconv(conv.cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  return true;
}

// The argument rules both directions share: a source, a length that is -1
// or positive, and an output of the length given unless it is a size query.
template <typename From, typename To>
bool ArgumentsValid(const From* src, int srcLen, const To* dst, int dstLen) {
  return src && srcLen != 0 && srcLen >= -1 && dstLen >= 0 && (dstLen == 0 || dst);
}

// Hands the converted text to the caller: its size for a size query (an
// output length of 0), else a copy when it fits, else 0 with
// ERROR_INSUFFICIENT_BUFFER.
template <typename Char>
int Deliver(const std::basic_string<Char>& out, Char* dst, int dstLen) {
  if (dstLen == 0) return static_cast<int>(out.size());
  if (out.size() > static_cast<size_t>(dstLen)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(dst, out.data(), out.size() * sizeof(Char));
  return static_cast<int>(out.size());
}

}  // namespace

using namespace winport;

UINT WINAPI GetACP(void) { return CP_UTF8; }
UINT WINAPI GetOEMCP(void) { return CP_UTF8; }

int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int srcLen, LPWSTR dst, int dstLen) {
  if (!ArgumentsValid(src, srcLen, dst, dstLen)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (flags & ~(MB_PRECOMPOSED | MB_ERR_INVALID_CHARS)) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  const size_t n = srcLen == -1 ? std::strlen(src) + 1 : static_cast<size_t>(srcLen);
  const bool strict = (flags & MB_ERR_INVALID_CHARS) != 0;
  std::u16string out;
  if (IsUtf8Page(codePage)) {
    if (!Utf8ToUtf16(std::string_view(src, n), out, strict ? UtfInvalid::Fail : UtfInvalid::Replace)) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
  } else if (codePage == 932) {
    if (!Cp932ToUtf16(src, n, strict, out)) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
  } else {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return Deliver(out, dst, dstLen);
}

int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src, int srcLen, LPSTR dst, int dstLen,
                               LPCSTR defaultChar, LPBOOL usedDefaultChar) {
  if (!ArgumentsValid(src, srcLen, dst, dstLen)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const size_t n = srcLen == -1 ? WStrLen(src) + 1 : static_cast<size_t>(srcLen);
  std::string out;
  bool usedDefault = false;
  if (IsUtf8Page(codePage)) {
    // Windows refuses a default character for UTF-8.
    if (defaultChar || usedDefaultChar) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    const UtfInvalid invalid = (flags & WC_ERR_INVALID_CHARS) ? UtfInvalid::Fail : UtfInvalid::Replace;
    if (!Utf16ToUtf8(std::u16string_view(src, n), out, invalid)) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
  } else if (codePage == 932) {
    std::string def = defaultChar ? std::string(defaultChar) : std::string("?");
    if (!Utf16ToCp932(src, n, def, usedDefault, out)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    if (usedDefaultChar) *usedDefaultChar = usedDefault ? TRUE : FALSE;
  } else {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return Deliver(out, dst, dstLen);
}
