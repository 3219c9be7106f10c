// The UTF-8 / UTF-16 codec (rules in winport/utf.h).
#include "winport/utf.h"

#include <cstdint>

namespace winport {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

// Decodes one UTF-8 sequence at s[i] and moves i past it; false for an
// invalid part (i then moves past that part).
bool DecodeOne(std::string_view s, size_t& i, uint32_t& cp) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  if (c < 0x80) {
    cp = c;
    ++i;
    return true;
  }
  // n is the number of continuation bytes still to read, and min is the smallest code point that
  // needs a sequence of this length.
  int n;
  uint32_t min;
  if ((c & 0xE0) == 0xC0) n = 1, cp = c & 0x1F, min = 0x80;
  else if ((c & 0xF0) == 0xE0) n = 2, cp = c & 0x0F, min = 0x800;
  else if ((c & 0xF8) == 0xF0) n = 3, cp = c & 0x07, min = 0x10000;
  else {
    ++i;
    return false;
  }
  size_t k = i + 1;
  for (int j = 0; j < n; ++j, ++k) {
    if (k >= s.size() || (b(k) & 0xC0) != 0x80) {
      // The byte that broke the sequence is not skipped, so it is decoded afresh: E2 82 41 gives
      // one failure and then "A".
      i = k;
      return false;
    }
    cp = (cp << 6) | (b(k) & 0x3F);
  }
  i = k;
  // Refuses overlong forms, surrogates and values above the Unicode range. C0 80 decodes to 0,
  // below min 0x80. By now i is past the whole sequence, so it counts as one invalid part.
  return cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
}

void AppendUtf16(std::u16string& out, uint32_t cp) {
  if (cp >= 0x10000) {
    // The remaining 20 bits are split ten and ten: U+1F600 becomes 0xF600, then D83D DE00.
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(cp));
  }
}

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

bool Utf8ToUtf16(std::string_view text, std::u16string& out, UtfInvalid invalid) {
  out.clear();
  // Enough for any input, since no sequence yields more units than it has bytes.
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    uint32_t cp;
    if (!DecodeOne(text, i, cp)) {
      // On failure out keeps what was converted before the invalid part.
      if (invalid == UtfInvalid::Fail) return false;
      cp = kReplacement;
    }
    AppendUtf16(out, cp);
  }
  return true;
}

bool Utf16ToUtf8(std::u16string_view text, std::string& out, UtfInvalid invalid) {
  out.clear();
  // Only a starting size: one unit can need three bytes, as U+20AC does (E2 82 AC).
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      // The loop's own step passes the high surrogate, this one the low.
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      if (invalid == UtfInvalid::Fail) return false;
      cp = kReplacement;
    }
    AppendUtf8(out, cp);
  }
  return true;
}

}  // namespace winport
