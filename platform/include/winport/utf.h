#pragma once
// The platform's one UTF-8 / UTF-16 codec, for the platform layer, the
// engine and the tools alike.
//
// Well-formed text converts exactly, both ways. What is invalid:
//  - in UTF-8: a byte that cannot begin a sequence (0x80-0xBF, 0xF8-0xFF),
//    a sequence cut short by the end or by a byte that is not a
//    continuation byte, an over-long form, a surrogate code point
//    (U+D800-U+DFFF) and anything above U+10FFFF;
//  - in UTF-16: a high surrogate not followed by a low one, and a low
//    surrogate not preceded by a high one.
// With UtfInvalid::Replace every invalid part becomes one U+FFFD and the
// conversion goes on (the result is always true). An invalid UTF-8 part is
// the lead byte with the continuation bytes that followed it up to the
// offending byte, or a whole decoded sequence whose value is refused. With
// UtfInvalid::Fail the conversion stops at the first invalid part and
// returns false; `out` then holds the text converted before it.
#include <string>
#include <string_view>

#include "winport/export.h"

namespace winport {

enum class UtfInvalid { Replace, Fail };

WINAPI_EXPORT bool Utf8ToUtf16(std::string_view text, std::u16string& out,
                               UtfInvalid invalid = UtfInvalid::Replace);
WINAPI_EXPORT bool Utf16ToUtf8(std::u16string_view text, std::string& out,
                               UtfInvalid invalid = UtfInvalid::Replace);

}  // namespace winport
