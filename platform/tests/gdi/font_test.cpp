// GDI fonts on FreeType: logical fonts, text metrics, glyph bitmaps in GDI's
// formats, checked against FreeType's own answers for the same file.
#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <functional>
#include <string>
#include <vector>

#include <windows.h>

namespace {

// Planted with SetLastError just before a call under test. A success must leave it in place and a
// failure must replace it, so one value shows both whether a code was set and whether a stale one
// was left behind.
constexpr DWORD kSentinel = 0xdeadbeef;

// Builds a MAT2 from whole numbers. FIXED holds the fraction first and the integer part second, so
// v goes into the second member: 1 becomes {0, 1}, which is 1.0, while {1, 0} would be a tiny
// fraction.
MAT2 Matrix(int m11, int m12, int m21, int m22) {
  auto fixed = [](int v) { return FIXED{0, SHORT(v)}; };
  return MAT2{fixed(m11), fixed(m12), fixed(m21), fixed(m22)};
}
const MAT2 kIdentity = Matrix(1, 0, 0, 1);
const MAT2 kQuarterTurn = Matrix(0, -1, 1, 0);  // text running downward

// A memory DC with a font selected; restores and deletes both.
struct FontDc {
  // Takes over the font: the destructor deletes it, so a caller must not. The object that was
  // selected before is kept because the font has to leave the DC before it can be deleted.
  explicit FontDc(HFONT f) : font(f) {
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, font);
  }
  // The sign of height matters: a negative value asks for that em height, a positive one for that
  // cell height. Weight 0 leaves the weight to the font mapper.
  FontDc(int height, const char16_t* face, BYTE charset = SHIFTJIS_CHARSET)
      : FontDc(CreateFontW(height, 0, 0, 0, 0, FALSE, FALSE, FALSE, charset, OUT_TT_PRECIS, 0,
                           PROOF_QUALITY, FIXED_PITCH | FF_MODERN, face)) {}
  // The order counts: a font still selected in a DC is refused by DeleteObject, so the old object
  // goes back in first.
  ~FontDc() {
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
  }
  // A failing call is recorded but does not stop the test; the caller then gets the zeroed
  // structure.
  TEXTMETRICW Metrics() const {
    TEXTMETRICW tm{};
    EXPECT_TRUE(GetTextMetricsW(dc, &tm));
    return tm;
  }
  // One answer of GetGlyphOutlineW. size is the result of the size query and may be GDI_ERROR or
  // 0; in both cases bits stays empty, so check size before indexing into bits.
  struct Glyph {
    DWORD size = 0;
    GLYPHMETRICS gm{};
    std::vector<uint8_t> bits;
  };
  // Asks twice, as the API expects: a null buffer of size 0 yields the byte count, then a buffer
  // of exactly that size is filled. gm is written by both calls, and the second must report the
  // same count as the first.
  Glyph Get(UINT ch, UINT format, const MAT2& m = kIdentity) const {
    Glyph g;
    g.size = GetGlyphOutlineW(dc, ch, format, &g.gm, 0, nullptr, &m);
    if (g.size == GDI_ERROR || g.size == 0) return g;
    // The filler is 0xCD, or 205, which is above the highest GRAY8 level of 64. A byte the call
    // fails to write therefore shows up in the layout test's range check.
    g.bits.assign(g.size, 0xCD);
    EXPECT_EQ(GetGlyphOutlineW(dc, ch, format, &g.gm, g.size, g.bits.data(), &m), g.size);
    return g;
  }
  HFONT font;
  HDC dc;
  HGDIOBJ old;
};

// A bold request on a face that has no bold style (the Japanese gothic) is
// drawn emboldened: heavier glyphs, a wider advance.
TEST(GdiFont, BoldIsSynthesisedForAFaceWithoutABoldStyle) {
  HDC dc = CreateCompatibleDC(nullptr);
  // Measures how heavy the glyph is by adding up its grey levels, and hands back the advance from
  // the same metrics. If the size query fails or finds no bitmap, the sum stays 0 and the check
  // that the regular weight has ink fails.
  auto ink = [&](int weight, int* advance) {
    HFONT f = CreateFontW(-32, 0, 0, 0, weight, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET, OUT_TT_PRECIS, 0,
                          PROOF_QUALITY, FIXED_PITCH | FF_MODERN, u"ＭＳ ゴシック");
    HGDIOBJ old = SelectObject(dc, f);
    const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    GLYPHMETRICS gm{};
    long sum = 0;
    const DWORD size = GetGlyphOutlineW(dc, u'猫', GGO_GRAY8_BITMAP, &gm, 0, nullptr, &identity);
    if (size != GDI_ERROR && size > 0) {
      std::vector<uint8_t> bits(size);
      GetGlyphOutlineW(dc, u'猫', GGO_GRAY8_BITMAP, &gm, size, bits.data(), &identity);
      for (uint8_t b : bits) sum += b;
    }
    *advance = gm.gmCellIncX;
    // The font must be out of the DC before the next line, or it would not be deleted.
    SelectObject(dc, old);
    DeleteObject(f);
    return sum;
  };
  int regularAdvance = 0, boldAdvance = 0;
  const long regular = ink(FW_NORMAL, &regularAdvance), bold = ink(FW_BOLD, &boldAdvance);
  EXPECT_GT(regular, 0);
  // Asks for clearly more than a rounding difference: with a regular sum of 10000, bold has to
  // exceed 11000.
  EXPECT_GT(bold, regular + regular / 10);
  EXPECT_GT(boldAdvance, regularAdvance);
  DeleteDC(dc);
}

TEST(GdiFont, LogFontKeepsTheRequestAndATerminatedName) {
  // 47 characters, more than the LF_FACESIZE limit of 32 that includes the terminator. Creation
  // still has to give a usable handle.
  const char16_t* longName = u"An Extremely Long Face Name Of Forty Characters";
  HFONT f = CreateFontW(-20, 0, 0, 0, FW_BOLD, TRUE, FALSE, FALSE, SHIFTJIS_CHARSET, OUT_TT_PRECIS,
                        0, PROOF_QUALITY, FIXED_PITCH | FF_MODERN, longName);
  ASSERT_NE(f, nullptr);
  // The handle is a font that a DC takes in place of its default one.
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ stock = SelectObject(dc, f);
  EXPECT_EQ(stock, GetStockObject(SYSTEM_FONT));
  EXPECT_FALSE(DeleteObject(f));  // still selected
  // Selecting the old font back returns f and frees it for deletion. The first DeleteObject after
  // that succeeds, and the second fails because the handle is gone.
  EXPECT_EQ(SelectObject(dc, stock), f);
  EXPECT_TRUE(DeleteObject(f));
  EXPECT_FALSE(DeleteObject(f));

  // A LOGFONTW whose name fills the field without a terminator is cut.
  LOGFONTW lf{};
  lf.lfHeight = -16;
  // Fills all 32 places. The name is the last member of LOGFONTW, so a reader looking for a
  // terminator would run past the end of the structure.
  for (int i = 0; i < LF_FACESIZE; ++i) lf.lfFaceName[i] = u'A';
  SetLastError(kSentinel);
  HFONT g = CreateFontIndirectW(&lf);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(GetLastError(), kSentinel);
  // The result can be dropped: the default font was put back above, so stock is still the right
  // object to restore.
  SelectObject(dc, g);
  TEXTMETRICW tm{};
  EXPECT_TRUE(GetTextMetricsW(dc, &tm));  // served by some font, name read safely
  SelectObject(dc, stock);
  DeleteObject(g);
  DeleteDC(dc);

  SetLastError(kSentinel);
  EXPECT_EQ(CreateFontIndirectW(nullptr), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST(GdiFont, HeightRulesAndMetrics) {
  // Pairs both signs of height with different faces, one of them an "@" face and one a Latin face,
  // so that the same rules are checked for each.
  struct Case {
    int height;
    const char16_t* face;
  } cases[] = {{-32, u"ＭＳ ゴシック"}, {-17, u"ＭＳ 明朝"}, {32, u"MS UI Gothic"},
               {24, u"@ＭＳ ゴシック"}, {-12, u"DejaVu Sans"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.height);
    FontDc f(c.height, c.face);
    // Set after the font has been created and selected, so that only the metrics call is judged by
    // it.
    SetLastError(kSentinel);
    TEXTMETRICW tm = f.Metrics();
    EXPECT_EQ(GetLastError(), kSentinel);
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    EXPECT_GT(tm.tmAscent, tm.tmDescent);
    EXPECT_GE(tm.tmInternalLeading, 0);
    // For height 32 the whole cell, ascent plus descent, must be 32. For -32 the cell may be
    // taller, but without its internal leading it must come to 32.
    if (c.height > 0) EXPECT_EQ(tm.tmHeight, c.height);  // the cell height
    else EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, -c.height);  // the em height
    EXPECT_GT(tm.tmAveCharWidth, 0);
    EXPECT_GE(tm.tmMaxCharWidth, tm.tmAveCharWidth);
    EXPECT_EQ(tm.tmBreakChar, u' ');
    // Only this bit is tested, since the field also carries the pitch and family bits.
    EXPECT_TRUE(tm.tmPitchAndFamily & TMPF_TRUETYPE);
  }
  // The Japanese names land on a Japanese font (the install script adds them).
  FontDc jp(-32, u"ＭＳ ゴシック");
  EXPECT_EQ(jp.Metrics().tmCharSet, SHIFTJIS_CHARSET);
  // The reported range has to reach from the space or earlier up to katakana at least.
  EXPECT_LE(jp.Metrics().tmFirstChar, u' ');
  EXPECT_GE(jp.Metrics().tmLastChar, u'ア');
}

TEST(GdiFont, GlyphOutlineErrorsSetTheirCodeAndSuccessKeepsTheSentinel) {
  FontDc f(-24, u"ＭＳ ゴシック");
  GLYPHMETRICS gm{};
  // Four bytes hold at most one padded row of four pixels, far too little for a 24-pixel kanji.
  uint8_t small[4];
  int junk = 0;
  // The address of an ordinary int: readable memory that is no DC. The call has to recognise that
  // it never handed this value out.
  HDC bad = reinterpret_cast<HDC>(&junk);
  // One call per row, with its arguments and the expected last error. A row with error 0 must
  // succeed and leave the sentinel alone.
  struct Case {
    const char* what;
    HDC dc;
    UINT format;
    GLYPHMETRICS* gm;
    DWORD size;
    void* buffer;
    const MAT2* matrix;
    DWORD error;  // 0: succeeds
  } cases[] = {
      {"size query", f.dc, GGO_GRAY8_BITMAP, &gm, 0, nullptr, &kIdentity, 0},
      {"metrics", f.dc, GGO_METRICS, &gm, 0, nullptr, &kIdentity, 0},
      {"bad dc", bad, GGO_GRAY8_BITMAP, &gm, 0, nullptr, &kIdentity, ERROR_INVALID_HANDLE},
      {"no dc", nullptr, GGO_BITMAP, &gm, 0, nullptr, &kIdentity, ERROR_INVALID_HANDLE},
      {"no matrix", f.dc, GGO_GRAY8_BITMAP, &gm, 0, nullptr, nullptr, ERROR_INVALID_PARAMETER},
      {"no metrics", f.dc, GGO_GRAY8_BITMAP, nullptr, 0, nullptr, &kIdentity,
       ERROR_INVALID_PARAMETER},
      {"outline format", f.dc, GGO_NATIVE, &gm, 0, nullptr, &kIdentity, ERROR_INVALID_PARAMETER},
      {"buffer too small", f.dc, GGO_GRAY8_BITMAP, &gm, sizeof small, small, &kIdentity,
       ERROR_INSUFFICIENT_BUFFER},
      {"glyph index out of range", f.dc, GGO_GRAY8_BITMAP | GGO_GLYPH_INDEX, &gm, 0, nullptr,
       &kIdentity, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Planted anew for each row; otherwise the code left by one failing row could satisfy the
    // next.
    SetLastError(kSentinel);
    // With GGO_GLYPH_INDEX the argument is a glyph number, not a character. 0x7FFFFFF is far
    // beyond the 65535 glyphs a TrueType font can number.
    UINT ch = (c.format & GGO_GLYPH_INDEX) ? 0x7FFFFFF : u'漢';
    DWORD r = GetGlyphOutlineW(c.dc, ch, c.format, c.gm, c.size, c.buffer, c.matrix);
    if (c.error) {
      EXPECT_EQ(r, DWORD(GDI_ERROR));
      EXPECT_EQ(GetLastError(), c.error);
    } else {
      EXPECT_NE(r, DWORD(GDI_ERROR));
      EXPECT_EQ(GetLastError(), kSentinel);
    }
  }
}

TEST(GdiFont, OtherFunctionsSetTheirErrorCodes) {
  FontDc f(-24, u"ＭＳ ゴシック");
  int junk = 0;
  HDC bad = reinterpret_cast<HDC>(&junk);
  TEXTMETRICW tm;
  // One entry per character of the inclusive range 'a' to 'c', the longest range asked for below.
  ABC abc[3];
  // Wrapping each call in a function lets APIs with different parameters share one loop. The
  // lambdas capture by reference, so f, tm and abc have to outlive the table.
  struct Case {
    const char* what;
    std::function<BOOL()> call;
    DWORD error;  // 0: succeeds
  } cases[] = {
      {"metrics", [&] { return GetTextMetricsW(f.dc, &tm); }, 0},
      {"metrics of a bad dc", [&] { return GetTextMetricsW(bad, &tm); }, ERROR_INVALID_HANDLE},
      {"metrics into null", [&] { return GetTextMetricsW(f.dc, nullptr); },
       ERROR_INVALID_PARAMETER},
      {"abc", [&] { return GetCharABCWidthsW(f.dc, 'a', 'c', abc); }, 0},
      {"abc of a bad dc", [&] { return GetCharABCWidthsW(bad, 'a', 'a', abc); },
       ERROR_INVALID_HANDLE},
      {"abc range reversed", [&] { return GetCharABCWidthsW(f.dc, 'b', 'a', abc); },
       ERROR_INVALID_PARAMETER},
      {"abc into null", [&] { return GetCharABCWidthsW(f.dc, 'a', 'a', nullptr); },
       ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetLastError(kSentinel);
    BOOL r = c.call();
    EXPECT_EQ(r != FALSE, c.error == 0);
    EXPECT_EQ(GetLastError(), c.error ? c.error : kSentinel);
  }
}

// Rows of GDI glyph bitmaps are DWORD-aligned; GRAY8 has 65 levels.
TEST(GdiFont, GlyphBitmapsHaveGdiLayout) {
  FontDc f(-32, u"ＭＳ ゴシック");
  // Mixes wide, narrow and small glyphs so that different row paddings occur. The last one lies
  // outside the 16-bit range and is passed as a single code point, not as a surrogate pair.
  for (UINT ch : {UINT(u'漢'), UINT(u'A'), UINT(u'i'), UINT(u'。'), UINT(0x20B9F) /* 𠮟 */}) {
    SCOPED_TRACE(ch);
    FontDc::Glyph gray = f.Get(ch, GGO_GRAY8_BITMAP);
    ASSERT_NE(gray.size, DWORD(GDI_ERROR));
    ASSERT_GT(gray.size, 0u);
    // One byte per pixel, rows rounded up to four: a box 29 wide takes 32 bytes a row.
    EXPECT_EQ(gray.size, ((gray.gm.gmBlackBoxX + 3) & ~3u) * gray.gm.gmBlackBoxY);
    uint8_t top = 0;
    for (uint8_t v : gray.bits) {
      ASSERT_LE(v, 64);
      top = std::max(top, v);
    }
    EXPECT_EQ(top, 64);  // solid strokes reach full coverage
    FontDc::Glyph mono = f.Get(ch, GGO_BITMAP);
    ASSERT_NE(mono.size, DWORD(GDI_ERROR));
    // One bit per pixel, rows rounded up to 32 bits: a box 29 wide takes 4 bytes a row, one 33
    // wide takes 8.
    EXPECT_EQ(mono.size, (mono.gm.gmBlackBoxX + 31) / 32 * 4 * mono.gm.gmBlackBoxY);
    EXPECT_EQ(mono.gm.gmCellIncX, gray.gm.gmCellIncX);
    EXPECT_EQ(gray.gm.gmCellIncY, 0);
  }
  // A blank glyph: no bits, a 1x1 black box, still an advance.
  for (UINT format : {UINT(GGO_GRAY8_BITMAP), UINT(GGO_BITMAP)}) {
    GLYPHMETRICS gm{};
    uint8_t buffer[16];
    SetLastError(kSentinel);
    // Here 0 means there is nothing to copy, not an error, so the sentinel has to survive both the
    // size query and the call with a buffer.
    EXPECT_EQ(GetGlyphOutlineW(f.dc, u' ', format, &gm, 0, nullptr, &kIdentity), 0u);
    EXPECT_EQ(GetGlyphOutlineW(f.dc, u' ', format, &gm, sizeof buffer, buffer, &kIdentity), 0u);
    EXPECT_EQ(GetLastError(), kSentinel);
    EXPECT_EQ(gm.gmBlackBoxX, 1u);
    EXPECT_EQ(gm.gmBlackBoxY, 1u);
    EXPECT_EQ(gm.gmCellIncX, 16);  // half of the em
  }
}

// The path and index of the file fontconfig gives for a pattern.
std::pair<std::string, int> FontFile(const char* pattern) {
  FcPattern* p = FcNameParse(reinterpret_cast<const FcChar8*>(pattern));
  // Fontconfig needs both substitutions, the configured rules and then the defaults, before it
  // matches; without them the result could differ from the font normally chosen.
  FcConfigSubstitute(nullptr, p, FcMatchPattern);
  FcDefaultSubstitute(p);
  FcResult r;
  FcPattern* m = FcFontMatch(nullptr, p, &r);
  FcChar8* file = nullptr;
  int index = 0;
  FcPatternGetString(m, FC_FILE, 0, &file);
  FcPatternGetInteger(m, FC_INDEX, 0, &index);
  // The file name belongs to the matched pattern, so it is copied into a string before that
  // pattern is destroyed.
  std::pair<std::string, int> result{reinterpret_cast<const char*>(file), index};
  FcPatternDestroy(m);
  FcPatternDestroy(p);
  return result;
}

TEST(GdiFont, GlyphMetricsAgreeWithFreeType) {
  FontDc f(-32, u"ＭＳ ゴシック");
  // The comparison makes sense only while this pattern and the Japanese face name lead to the same
  // font file.
  auto [path, index] = FontFile("sans-serif:lang=ja");
  FT_Library lib;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  FT_Face face;
  ASSERT_EQ(FT_New_Face(lib, path.c_str(), index, &face), 0);
  // A width of 0 means the same as the height, giving a 32-pixel em to match the height of -32
  // above.
  ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, 32), 0);
  for (char16_t ch : std::u16string(u"あ漢Ag。")) {
    SCOPED_TRACE(int(ch));
    // Embedded bitmaps are left out, so FreeType renders the outline with 256 grey levels.
    ASSERT_EQ(FT_Load_Char(face, ch, FT_LOAD_RENDER | FT_LOAD_NO_BITMAP), 0);
    FT_GlyphSlot s = face->glyph;
    FontDc::Glyph g = f.Get(ch, GGO_GRAY8_BITMAP);
    // FreeType's advance is in 1/64 pixel: 2048 >> 6 is 32.
    EXPECT_EQ(g.gm.gmCellIncX, s->advance.x >> 6);
    EXPECT_EQ(g.gm.gmBlackBoxX, s->bitmap.width);
    EXPECT_EQ(g.gm.gmBlackBoxY, s->bitmap.rows);
    EXPECT_EQ(g.gm.gmptGlyphOrigin.x, s->bitmap_left);
    EXPECT_EQ(g.gm.gmptGlyphOrigin.y, s->bitmap_top);
    // Same coverage, in 65 levels.
    const UINT pitch = (g.gm.gmBlackBoxX + 3) & ~3u;
    int worst = 0;
    // Each side is indexed with its own row length. A level v is scaled by 255 / 64, so 32 becomes
    // 127 and 64 becomes 255; one level is worth about 4, which is the tolerance. The loops stop
    // at the smaller box, so a size mismatch does not lead past either bitmap.
    for (UINT y = 0; y < g.gm.gmBlackBoxY && y < s->bitmap.rows; ++y)
      for (UINT x = 0; x < g.gm.gmBlackBoxX && x < s->bitmap.width; ++x)
        worst = std::max(worst, std::abs(int(g.bits[y * pitch + x]) * 255 / 64 -
                                         int(s->bitmap.buffer[y * s->bitmap.pitch + x])));
    EXPECT_LE(worst, 4);
    ABC abc{};
    ASSERT_TRUE(GetCharABCWidthsW(f.dc, ch, ch, &abc));
    // abcB is unsigned while the side bearings may be negative, hence the cast before adding.
    EXPECT_EQ(abc.abcA + int(abc.abcB) + abc.abcC, g.gm.gmCellIncX);
    EXPECT_EQ(abc.abcA, g.gm.gmptGlyphOrigin.x);
    EXPECT_EQ(abc.abcB, g.gm.gmBlackBoxX);
  }
  // The face goes before the library that it was opened from.
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
}

// The quarter-turn matrix turns a glyph clockwise; "@" faces turn their
// full-width glyphs the other way first, so they come out upright.
TEST(GdiFont, QuarterTurnAndVerticalFaces) {
  // The two fonts differ only in the "@" prefix, so any difference between their glyphs comes from
  // the vertical handling.
  FontDc plain(-32, u"ＭＳ ゴシック");
  FontDc vertical(-32, u"@ＭＳ ゴシック");
  // Half-width: identical in both faces; turned, the black box swaps sides
  // and the advance goes down.
  FontDc::Glyph a = plain.Get(u'A', GGO_GRAY8_BITMAP);
  FontDc::Glyph turned = plain.Get(u'A', GGO_GRAY8_BITMAP, kQuarterTurn);
  EXPECT_EQ(turned.gm.gmBlackBoxX, a.gm.gmBlackBoxY);
  EXPECT_EQ(turned.gm.gmBlackBoxY, a.gm.gmBlackBoxX);
  EXPECT_EQ(turned.gm.gmCellIncX, 0);
  EXPECT_EQ(turned.gm.gmCellIncY, a.gm.gmCellIncX);
  FontDc::Glyph va = vertical.Get(u'A', GGO_GRAY8_BITMAP, kQuarterTurn);
  EXPECT_EQ(va.bits, turned.bits);
  // Full-width: the "@" face under the quarter turn gives the upright glyph.
  FontDc::Glyph kanji = plain.Get(u'漢', GGO_GRAY8_BITMAP);
  // The face's own turn and the matrix cancel out, so box and bits must equal the plain glyph;
  // only the advance moves from x to y.
  FontDc::Glyph vkanji = vertical.Get(u'漢', GGO_GRAY8_BITMAP, kQuarterTurn);
  EXPECT_EQ(vkanji.gm.gmBlackBoxX, kanji.gm.gmBlackBoxX);
  EXPECT_EQ(vkanji.gm.gmBlackBoxY, kanji.gm.gmBlackBoxY);
  EXPECT_EQ(vkanji.bits, kanji.bits);
  EXPECT_EQ(vkanji.gm.gmCellIncY, kanji.gm.gmCellIncX);
  // Characters with a vertical alternate use it: not the upright glyph.
  for (char16_t ch : {u'「', u'ー', u'、', u'ぁ'}) {
    SCOPED_TRACE(int(ch));
    FontDc::Glyph upright = plain.Get(ch, GGO_GRAY8_BITMAP);
    FontDc::Glyph alternate = vertical.Get(ch, GGO_GRAY8_BITMAP, kQuarterTurn);
    EXPECT_NE(alternate.bits, upright.bits);
    EXPECT_EQ(alternate.gm.gmCellIncY, upright.gm.gmCellIncX);
  }
  // ... and lying on its side without the turn.
  FontDc::Glyph side = vertical.Get(u'漢', GGO_GRAY8_BITMAP);
  // A sideways glyph is as wide as the upright one is tall.
  EXPECT_EQ(side.gm.gmBlackBoxX, kanji.gm.gmBlackBoxY);
  EXPECT_NE(side.bits, kanji.bits);
}

}  // namespace
