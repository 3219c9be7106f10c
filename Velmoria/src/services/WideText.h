#pragma once
// Wide-text helpers of the engine: bounded copies and comparisons of names
// and paths (module paths, class identifiers) and the ASCII case fold of
// file extensions.
#include <cstddef>
#include <cstring>

#include <windows.h>

// 'A' to 'Z' as 'a' to 'z'; every other unit as it is.
inline char16_t AsciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; }

// Length of text, counting at most limit characters.
inline size_t BoundedLength(const WCHAR* text, size_t limit) {
  size_t n = 0;
  while (n < limit && text[n] != 0) ++n;
  return n;
}

// Equal over at most limit characters, case mattering; false when either
// is null.
inline bool BoundedEqual(const WCHAR* a, const WCHAR* b, size_t limit) {
  if (a == nullptr || b == nullptr) return false;
  for (size_t i = 0; i < limit; ++i) {
    if (a[i] != b[i]) return false;
    if (a[i] == 0) return true;
  }
  return true;
}

// A new[] copy of the first limit characters of text, terminated (with one
// spare character); null for a null or empty text.
inline WCHAR* BoundedCopy(const WCHAR* text, size_t limit) {
  if (text == nullptr) return nullptr;
  const size_t length = BoundedLength(text, limit);
  if (length == 0) return nullptr;
  WCHAR* copy = new WCHAR[length + 2]();
  std::memcpy(copy, text, length * sizeof(WCHAR));
  return copy;
}
