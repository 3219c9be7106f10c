/*
 * Turns code page 932 bytes into UTF-16 and passes drawn text to a font layer. Both kinds of
 * caller share Convert, and its flags decide the outcome: drawing passes 0 and tolerates bad
 * bytes, while names pass MB_ERR_INVALID_CHARS and fail on them. Folder names then get a further
 * check on the converted result.
 */
#include "core/Text.h"

#include <cstring>

namespace {

constexpr UINT kCodePageJapanese = 932;

// 0xA1-0xDF, between the two ranges, are single-byte half-width katakana.
bool IsLeadByte(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

bool Convert(const char* text, DWORD flags, std::u16string* out) {
  out->clear();
  if (text == nullptr) return true;
  const size_t whole = WholeCharacterLength(text, std::strlen(text));
  // MultiByteToWideChar rejects a zero length, so empty text succeeds here with `out` empty.
  if (whole == 0) return true;
  if (whole > 0x7FFFFFFF) return false;
  const int length = static_cast<int>(whole);
  const int needed = MultiByteToWideChar(kCodePageJapanese, flags, text, length, nullptr, 0);
  if (needed <= 0) return false;
  out->resize(static_cast<size_t>(needed));
  const int written = MultiByteToWideChar(kCodePageJapanese, flags, text, length, out->data(), needed);
  if (written <= 0) {
    out->clear();
    return false;
  }
  out->resize(static_cast<size_t>(written));
  return true;
}

}  // namespace

size_t WholeCharacterLength(const char* text, size_t length) {
  size_t i = 0;
  // Walks from the start because a trail byte can also lie in the lead range: 41 82 gives 1, 41 82
  // A0 gives 3.
  while (i < length) {
    if (IsLeadByte(static_cast<uint8_t>(text[i]))) {
      if (i + 1 >= length) return i;
      i += 2;
    } else {
      ++i;
    }
  }
  return length;
}

std::u16string ToWideString(const char* text) {
  std::u16string out;
  if (!Convert(text, 0, &out)) out.clear();
  return out;
}

bool ToWidePath(const char* text, std::u16string* out) {
  if (Convert(text, MB_ERR_INVALID_CHARS, out)) return true;
  out->clear();
  return false;
}

bool ToWideNameInFolder(const char* text, std::u16string* out) {
  if (!ToWidePath(text, out)) return false;
  const std::u16string& name = *out;
  // Any ".." is refused, even in "a..b"; a later '/' is allowed.
  const bool inside = !name.empty() && name[0] != u'/' && name.find_first_of(u"\\:") == std::u16string::npos &&
                      name.find(u"..") == std::u16string::npos;
  if (!inside) out->clear();
  return inside;
}

TextPen* DrawTextRun(Layer* fontLayer, TextPen* pen, int x, int y, uint32_t color, const WCHAR* text) {
  // Set before the layer check, so the caller gets a valid pen without a layer.
  pen->x = x;
  pen->y = y;
  if (fontLayer == nullptr || fontLayer->Invoke == nullptr) return pen;
  fontLayer->Invoke(fontLayer, u"SetTextPos", x, y);
  fontLayer->Invoke(fontLayer, u"SetTextColor", static_cast<intptr_t>(color), 0);
  fontLayer->Invoke(fontLayer, u"AddText", reinterpret_cast<intptr_t>(text), 0);
  int penX = x, penY = y;
  fontLayer->Invoke(fontLayer, u"GetTextPos", reinterpret_cast<intptr_t>(&penX),
                    reinterpret_cast<intptr_t>(&penY));
  pen->x = penX;
  pen->y = penY;
  return pen;
}

TextPen* DrawTextAt(const char* text, TextPen* pen, Layer* fontLayer, uint32_t color, int x, int y) {
  const std::u16string wide = ToWideString(text);
  return DrawTextRun(fontLayer, pen, x, y, color, wide.c_str());
}
