// Wide strings, the wide formatter and code-page conversion.
#include <gtest/gtest.h>
#include <winport_test.h>

#include <functional>
#include <string>
#include <winport/utf.h>

namespace {

// Runs a format through _vsnwprintf with a fixed buffer of 1024 units. The arguments pass through
// C varargs unchecked, so each one must have the type its conversion reads. A negative result, as
// the bounded formatters give for text that does not fit, fails the calling test.
std::u16string Fmt(const WCHAR* format, ...) {
  WCHAR buffer[1024];
  va_list ap;
  va_start(ap, format);
  int n = _vsnwprintf(buffer, 1024, format, ap);
  va_end(ap);
  EXPECT_GE(n, 0);
  // The return type makes a std::u16string copy up to the terminator, so nothing points into the
  // local buffer afterwards.
  return buffer;
}

TEST(Formatter, WindowsConversionsTable) {
  const char16_t wide[] = u"ウィンドウ";
  EXPECT_EQ(Fmt(u"%s:%s", u"Texture::Create", u"ok"), u"Texture::Create:ok");
  // The size prefixes follow the Windows rule for wide formats: plain %s and %ls read wide text,
  // while %hs and %S read narrow text.
  EXPECT_EQ(Fmt(u"%hs|%ls|%S", "narrow", wide, "nS"), u"narrow|ウィンドウ|nS");
  EXPECT_EQ(Fmt(u"%c%c%hc", u'ω', u'A', 'z'), u"ωAz");
  EXPECT_EQ(Fmt(u"%d %i %u", -42, 7, 4000000000u), u"-42 7 4000000000");
  EXPECT_EQ(Fmt(u"hr=%08x", 0x8876086cu), u"hr=8876086c");
  EXPECT_EQ(Fmt(u"%08X|%x|%#x|%#o", 0xABCu, 255u, 255u, 8u), u"00000ABC|ff|0xff|010");
  // I64 is the Microsoft spelling of the 64-bit prefix. The last value is 2^64-1, which would come
  // out wrong if it were read as 32 bits or as signed.
  EXPECT_EQ(Fmt(u"%I64d %lld %I64u", -1234567890123LL, 9000000000LL, 18446744073709551615ULL),
            u"-1234567890123 9000000000 18446744073709551615");
  // As on Windows, l stands for a 32-bit LONG or DWORD here, even where the compiler's own long
  // has 64 bits.
  EXPECT_EQ(Fmt(u"%ld %lu %lx", static_cast<LONG>(-5), static_cast<DWORD>(6), static_cast<DWORD>(0xBEEF)),
            u"-5 6 beef");
  EXPECT_EQ(Fmt(u"[%5d][%-5d][%05d][%+d][% d]", 42, 42, 42, 42, 42), u"[   42][42   ][00042][+42][ 42]");
  // Precision sets the least number of digits and leaves the sign out: -7 with .3 becomes -007,
  // and the width of 8 then adds four spaces in front.
  EXPECT_EQ(Fmt(u"[%.3d][%8.3d][%-8.3d]", 7, -7, 7), u"[007][    -007][007     ]");
  // Each * takes its width from the argument before the value: 4, 1 prints 1 in four columns, and
  // 3, 2 prints 2 left-aligned in three.
  EXPECT_EQ(Fmt(u"[%5s][%-5s][%.2s][%*d][%-*d]", u"ab", u"ab", u"abcdef", 4, 1, 3, 2), u"[   ab][ab   ][ab][   1][2  ]");
  EXPECT_EQ(Fmt(u"%3d%%", 50), u" 50%");
  EXPECT_EQ(Fmt(u"FPS=%3d/%3d : CPU=%3d%%", 240, 240, 12), u"FPS=240/240 : CPU= 12%");
  EXPECT_EQ(Fmt(u"%s", static_cast<const WCHAR*>(nullptr)), u"(null)");
  EXPECT_EQ(Fmt(u"%p", reinterpret_cast<void*>(0x12AB)), u"00000000000012AB");
  EXPECT_EQ(Fmt(u"%.2f|%e|%g", 3.14159, 1000.0, 0.5), u"3.14|1.000000e+03|0.5");
  EXPECT_EQ(Fmt(u"%04X-%04X", 0x1234u, 0xABCDu), u"1234-ABCD");
  // The h prefix keeps the low 16 bits: 70000 - 65536 = 4464, which is below 32768 and so reads
  // the same signed and unsigned.
  EXPECT_EQ(Fmt(u"%hd %hu", 70000, 70000), u"4464 4464");
  EXPECT_EQ(Fmt(u"%c:\\", 'A' + 2), u"C:\\");
  // A lone % at the end and an unknown conversion are copied to the output as they stand, without
  // failing the call.
  EXPECT_EQ(Fmt(u"trailing %"), u"trailing %");
  EXPECT_EQ(Fmt(u"%k unknown"), u"%k unknown");
}

TEST(Formatter, TruncationWritesCountMinusOneAndTerminates) {
  WCHAR buf[8];
  for (auto& c : buf) c = u'#';
  // Seven characters and the terminator fill the eight units exactly, so this is the longest text
  // that still reports its length.
  EXPECT_EQ(_snwprintf(buf, 8, u"%s", u"1234567"), 7);
  EXPECT_EQ(std::u16string(buf), u"1234567");
  // One character more gives -1, yet the first seven are kept and terminated. Callers can use the
  // cut text but can't learn the full length from the result.
  EXPECT_EQ(_snwprintf(buf, 8, u"%s", u"12345678"), -1);
  EXPECT_EQ(std::u16string(buf), u"1234567");
  EXPECT_EQ(swprintf_s(buf, 4, u"%d", 123456), -1);
  EXPECT_EQ(std::u16string(buf), u"123");
  // A count of 0 leaves no room even for a terminator, so the result is -1.
  EXPECT_EQ(_snwprintf(buf, 0, u"x"), -1);
  EXPECT_EQ(swprintf_s(buf, u"%s", u"ab"), 2);  // array overload
}

TEST(Formatter, WsprintfLimitsTo1023Characters) {
  std::u16string longText(1500, u'x');
  // The eight units beyond 1024 are guard space: filled with '#', they show a write past the
  // limit.
  WCHAR buf[1024 + 8];
  for (auto& c : buf) c = u'#';
  // 1500 characters are cut to 1023, and the terminator goes to buf[1023]. That makes buf[1024]
  // the first unit that must stay untouched.
  int n = wsprintfW(buf, u"%s", longText.c_str());
  EXPECT_EQ(n, 1023);
  EXPECT_EQ(winport::WStrLen(buf), 1023u);
  EXPECT_EQ(buf[1024], u'#');  // nothing past the 1024 characters
  EXPECT_EQ(wsprintfW(buf, u"system/mail%03d.png", 7), 18);
  EXPECT_EQ(std::u16string(buf), u"system/mail007.png");
}

TEST(Formatter, FormatWGrowsWithoutLimit) {
  std::u16string longText(5000, u'y');
  // 5000 characters and the two brackets give 5002, well past the 1023 at which wsprintfW stops.
  EXPECT_EQ(winport::FormatW(u"<%s>", longText.c_str()).size(), 5002u);
}

TEST(WideStrings, LstrFamily) {
  WCHAR buf[16];
  // The limit of 4 counts the terminator, so three characters are copied.
  lstrcpynW(buf, u"abcdef", 4);
  EXPECT_EQ(std::u16string(buf), u"abc");
  lstrcatW(buf, u"XY");
  EXPECT_EQ(std::u16string(buf), u"abcXY");
  EXPECT_EQ(lstrlenW(buf), 5);
  EXPECT_EQ(lstrlenW(nullptr), 0);
  EXPECT_LT(lstrcmpW(u"abc", u"abd"), 0);
  EXPECT_GT(lstrcmpW(u"abc", u"ab"), 0);
  EXPECT_EQ(lstrcmpiW(u"Script.DLL", u"script.dll"), 0);
  EXPECT_NE(lstrcmpiW(u"Script.DLL", u"script.dl"), 0);
  char nb[260] = "./plugin/";
  lstrcatA(nb, "Velmoria.dll");
  EXPECT_STREQ(nb, "./plugin/Velmoria.dll");
}

TEST(WideStrings, Utf8RoundTripAndBadInput) {
  std::u16string text = u"systemω ウィンドウ 😀";
  EXPECT_EQ(winport::ToUtf16(winport::ToUtf8(text)), text);
  // The literal is split because the hex escape would otherwise take the letter a as another
  // digit.
  EXPECT_EQ(winport::ToUtf16("\xff" "a"), u"\uFFFDa");
  EXPECT_EQ(winport::ToUtf8(u"\xD800x"), "\xEF\xBF\xBDx");  // lone surrogate
  EXPECT_EQ(winport::ToUtf8(static_cast<const WCHAR*>(nullptr)), "");
}

// The one codec of the platform: valid text both ways, invalid parts
// replaced (one U+FFFD each) or refused.
TEST(Utf, ConversionTable) {
  // An invalid sequence gives one U+FFFD as a whole, not one per byte: the four bytes F4 90 80 80
  // become a single mark. A sequence cut short by ASCII keeps that character, so E3 82 41 gives
  // the mark and then A.
  struct Case {
    const char* what;
    std::string utf8;
    std::u16string replaced;  // Utf8ToUtf16 with Replace
    bool valid;               // Utf8ToUtf16 with Fail succeeds
  };
  const Case cases[] = {
      {"ASCII", "Save01.dat", u"Save01.dat", true},
      {"two bytes", "syst\xC3\xA9m", u"systém", true},
      {"three bytes", "\xE3\x82\xA6\xE3\x82\xA3", u"ウィ", true},
      {"four bytes", "\xF0\x9F\x98\x80!", u"\U0001F600!", true},
      {"empty", "", u"", true},
      {"stray continuation", "a\x80" "b", u"a\uFFFDb", false},
      {"lead byte F8", "\xF8" "a", u"\uFFFDa", false},
      {"cut short by the end", "a\xE3\x82", u"a\uFFFD", false},
      {"cut short by ASCII", "\xE3\x82" "A", u"\uFFFDA", false},
      {"over-long slash", "\xC0\xAF", u"\uFFFD", false},
      {"over-long three bytes", "\xE0\x80\xAF", u"\uFFFD", false},
      {"surrogate", "\xED\xA0\x80", u"\uFFFD", false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD", false},
  };
  // Each row runs in replacing mode, through ToUtf16, and in refusing mode. Only valid rows are
  // converted back, since a replaced part no longer holds its source bytes.
  for (const Case& c : cases) {
    std::u16string out;
    EXPECT_TRUE(winport::Utf8ToUtf16(c.utf8, out)) << c.what;
    EXPECT_EQ(out, c.replaced) << c.what;
    EXPECT_EQ(winport::ToUtf16(c.utf8), c.replaced) << c.what;
    EXPECT_EQ(winport::Utf8ToUtf16(c.utf8, out, winport::UtfInvalid::Fail), c.valid) << c.what;
    if (c.valid) {
      std::string back;
      EXPECT_TRUE(winport::Utf16ToUtf8(c.replaced, back, winport::UtfInvalid::Fail)) << c.what;
      EXPECT_EQ(back, c.utf8) << c.what;
    }
  }
  struct WideCase {
    const char* what;
    std::u16string utf16;
    std::string replaced;
  };
  // Each unpaired surrogate gets its own mark. In the reversed pair the low half comes first and
  // the high half has nothing after it, so two marks result.
  const WideCase wide[] = {
      {"lone high surrogate", u"\xD800x", "\xEF\xBF\xBDx"},
      {"lone low surrogate", u"x\xDC00", "x\xEF\xBF\xBD"},
      {"high surrogate at the end", u"\xD83D", "\xEF\xBF\xBD"},
      {"reversed pair", u"\xDE00\xD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const WideCase& c : wide) {
    std::string out;
    EXPECT_TRUE(winport::Utf16ToUtf8(c.utf16, out)) << c.what;
    EXPECT_EQ(out, c.replaced) << c.what;
    EXPECT_FALSE(winport::Utf16ToUtf8(c.utf16, out, winport::UtfInvalid::Fail)) << c.what;
  }
}

// lstrcpynW copies at most n-1 characters and always terminates when n>0.
TEST(WideStrings, LstrcpynBoundsEveryCopy) {
  struct Case {
    const char16_t* source;
    int max;
    std::u16string expected;  // the buffer's text afterwards
    bool returnsBuffer;
  };
  const Case cases[] = {
      {u"abcdef", 4, u"abc", true},
      {u"abc", 4, u"abc", true},
      {u"abc", 3, u"ab", true},
      {u"abc", 1, u"", true},
      {u"", 8, u"", true},
      {u"abcdef", 0, u"########", true},  // nothing written
      {nullptr, 4, u"", false},           // no source: refused, still terminated
  };
  for (const Case& c : cases) {
    // The ninth unit is a fixed terminator outside the largest limit used, 8. It lets the buffer
    // be read as a string even when a limit of 0 leaves all eight '#' in place.
    WCHAR buffer[9];
    for (auto& unit : buffer) unit = u'#';
    buffer[8] = 0;
    // The sentinel shows that lstrcpynW leaves the thread's error code alone, even when it refuses
    // a null source.
    SetLastError(0xdeadbeef);
    LPWSTR r = lstrcpynW(buffer, c.source, c.max);
    EXPECT_EQ(r == buffer, c.returnsBuffer) << c.max;
    if (!c.returnsBuffer) {
      EXPECT_EQ(r, nullptr);
    }
    EXPECT_EQ(std::u16string(buffer), c.expected) << c.max;
    EXPECT_EQ(buffer[8], 0);
    EXPECT_EQ(GetLastError(), 0xdeadbeefu);
  }
  EXPECT_EQ(lstrcpynW(nullptr, u"abc", 4), nullptr);
}

// Converts in two calls, first asking for the size and then filling a string of exactly that size;
// both must report the same count. A size of 0 returns the marker "<fail>" without a test failure,
// so the caller can go on to check GetLastError.
std::u16string Cp932ToWide(const std::string& bytes, DWORD flags = 0) {
  int n = MultiByteToWideChar(932, flags, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  if (n == 0) return u"<fail>";
  std::u16string out(n, u'\0');
  EXPECT_EQ(MultiByteToWideChar(932, flags, bytes.data(), static_cast<int>(bytes.size()), out.data(), n), n);
  return out;
}

TEST(CodePages, Cp932RoundTripKeepsBackslash) {
  // "表示\bg" : 0x95 0x5C is a double-byte character whose second byte is
  // 0x5C; a lone 0x5C is the backslash (not a yen sign).
  std::string sjis = "\x95\x5C\x8E\xA6\x5C" "bg";
  std::u16string wide = Cp932ToWide(sjis);
  EXPECT_EQ(wide, u"表示\\bg");
  int n = WideCharToMultiByte(932, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  ASSERT_EQ(n, static_cast<int>(sjis.size()));
  std::string back(n, '\0');
  // Starts as TRUE so that the later check proves the call cleared it.
  BOOL usedDefault = TRUE;
  WideCharToMultiByte(932, 0, wide.data(), static_cast<int>(wide.size()), back.data(), n, nullptr, &usedDefault);
  EXPECT_EQ(back, sjis);
  EXPECT_FALSE(usedDefault);
  // Half-width katakana and the wave dash of CP932.
  EXPECT_EQ(Cp932ToWide("\xB1\x81\x60"), u"ｱ～");
}

TEST(CodePages, InvalidInputAndSizeQueries) {
  // A truncated double-byte character.
  EXPECT_EQ(Cp932ToWide("a\x82", MB_ERR_INVALID_CHARS), u"<fail>");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
  EXPECT_EQ(Cp932ToWide("a\x82"), u"a\uFFFD");
  // -1 counts the terminator.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, nullptr, 0), 4);
  WCHAR small[2];
  // A buffer that is too small gives 0 and an error, not a cut text with its length as the
  // formatters leave.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, small, 2), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\xC3", 2, nullptr, 0), 0);
  EXPECT_EQ(MultiByteToWideChar(12345, 0, "a", 1, nullptr, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // CP_ACP is UTF-8 here: the engine's export names convert unchanged.
  char name[32];
  // Eleven letters and the terminator, counted because the length is -1, make 12 bytes.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"UpdateFrame", -1, name, sizeof name, nullptr, nullptr), 12);
  EXPECT_STREQ(name, "UpdateFrame");
  EXPECT_EQ(GetACP(), static_cast<UINT>(CP_UTF8));
  // Unmappable characters become the default character.
  BOOL used = FALSE;
  char out[8] = {};
  // The emoji is a surrogate pair, so the source has 3 units, but the pair is replaced as one
  // character: a and ? make 2 bytes.
  EXPECT_EQ(WideCharToMultiByte(932, 0, u"a😀", 3, out, sizeof out, nullptr, &used), 2);
  EXPECT_TRUE(used);
  EXPECT_EQ(std::string(out, 2), "a?");
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, u"\xDC00", 1, nullptr, 0, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
}

// Failures set the right code; successes leave the thread's code alone.
TEST(CodePages, ErrorCodesTable) {
  // The table's lambdas capture these by reference and share them, so a row may find what an
  // earlier one wrote. Only the return value and the error code are checked.
  WCHAR wide[8];
  char narrow[8];
  BOOL used = FALSE;
  struct Case {
    const char* what;
    std::function<int()> call;
    bool succeeds;
    DWORD error;  // when it fails
  };
  const Case cases[] = {
      {"UTF-8 size query", [&] { return MultiByteToWideChar(CP_UTF8, 0, "abc", -1, nullptr, 0); }, true, 0},
      {"UTF-8 into a buffer", [&] { return MultiByteToWideChar(CP_UTF8, 0, "ab", 2, wide, 8); }, true, 0},
      {"UTF-8 invalid, replaced", [&] { return MultiByteToWideChar(CP_UTF8, 0, "a\xC3", 2, wide, 8); }, true, 0},
      {"UTF-8 invalid, refused",
       [&] { return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\xC3", 2, wide, 8); }, false,
       ERROR_NO_UNICODE_TRANSLATION},
      {"UTF-8 buffer too small", [&] { return MultiByteToWideChar(CP_UTF8, 0, "abc", 3, wide, 2); }, false,
       ERROR_INSUFFICIENT_BUFFER},
      {"no source length", [&] { return MultiByteToWideChar(CP_UTF8, 0, "abc", 0, wide, 8); }, false,
       ERROR_INVALID_PARAMETER},
      {"null source", [&] { return MultiByteToWideChar(CP_UTF8, 0, nullptr, 3, wide, 8); }, false,
       ERROR_INVALID_PARAMETER},
      {"unknown page", [&] { return MultiByteToWideChar(12345, 0, "a", 1, wide, 8); }, false,
       ERROR_INVALID_PARAMETER},
      {"unknown flags", [&] { return MultiByteToWideChar(CP_UTF8, 0x400, "a", 1, wide, 8); }, false,
       ERROR_INVALID_FLAGS},
      {"CP932 to UTF-16", [&] { return MultiByteToWideChar(932, 0, "\x95\x5C", 2, wide, 8); }, true, 0},
      {"UTF-16 to UTF-8", [&] { return WideCharToMultiByte(CP_UTF8, 0, u"ab", 2, narrow, 8, nullptr, nullptr); },
       true, 0},
      {"UTF-16 to CP932",
       [&] { return WideCharToMultiByte(932, 0, u"表", 1, narrow, 8, nullptr, &used); }, true, 0},
      {"lone surrogate refused",
       [&] { return WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, u"\xDC00", 1, narrow, 8, nullptr, nullptr); },
       false, ERROR_NO_UNICODE_TRANSLATION},
      {"default character for UTF-8",
       [&] { return WideCharToMultiByte(CP_UTF8, 0, u"a", 1, narrow, 8, "?", nullptr); }, false,
       ERROR_INVALID_PARAMETER},
      {"UTF-8 output too small",
       [&] { return WideCharToMultiByte(CP_UTF8, 0, u"abc", 3, narrow, 2, nullptr, nullptr); }, false,
       ERROR_INSUFFICIENT_BUFFER},
  };
  // The sentinel is set again before each call, so a code left by an earlier row can't pass for
  // this one's. A successful row must still show it, and its error column is not used.
  for (const Case& c : cases) {
    SetLastError(0xdeadbeef);
    const int n = c.call();
    EXPECT_EQ(n != 0, c.succeeds) << c.what;
    EXPECT_EQ(GetLastError(), c.succeeds ? 0xdeadbeefu : c.error) << c.what;
  }
}

}  // namespace
