// Without a Japanese font the Japanese face names still get a font, and the
// debugger output says so once. Its own program: fontconfig reads its
// configuration once per process, here one that knows no Japanese font.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <windows.h>
#include <winport/test_core.h>

namespace {

size_t Count(const std::u16string& haystack, const std::u16string& needle) {
  size_t n = 0;
  for (size_t at = haystack.find(needle); at != std::u16string::npos;
       at = haystack.find(needle, at + 1))
    ++n;
  return n;
}

TEST(GdiFontFallback, JapaneseNamesWithoutJapaneseFontsStillMeasureAndSaySoOnce) {
  const std::string dir = testing::TempDir();
  const std::string conf = dir + "/fonts-latin-only.conf";
  std::ofstream(conf) << "<?xml version=\"1.0\"?>\n<fontconfig>\n  <dir>" FALLBACK_FONT_DIR
                         "</dir>\n  <cachedir>"
                      << dir << "/fontconfig-cache</cachedir>\n</fontconfig>\n";
  ASSERT_EQ(setenv("FONTCONFIG_FILE", conf.c_str(), 1), 0);
  WinportTestSetCapture(true);
  WinportTestClearDebugOutput();
  for (const char16_t* face : {u"ＭＳ ゴシック", u"ＭＳ 明朝", u"@ＭＳ ゴシック"}) {
    HFONT font = CreateFontW(-24, 0, 0, 0, 0, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET,
                             OUT_TT_PRECIS, 0, PROOF_QUALITY, FIXED_PITCH | FF_MODERN, face);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICW tm{};
    EXPECT_TRUE(GetTextMetricsW(dc, &tm));
    EXPECT_GT(tm.tmHeight, 0);
    EXPECT_EQ(tm.tmCharSet, ANSI_CHARSET);  // not a Japanese font
    const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    GLYPHMETRICS gm{};
    EXPECT_NE(GetGlyphOutlineW(dc, u'A', GGO_GRAY8_BITMAP, &gm, 0, nullptr, &identity),
              DWORD(GDI_ERROR));
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
  }
  EXPECT_EQ(Count(WinportTestDebugOutput(), u"no installed font covers Japanese"), 1u);
  WinportTestSetCapture(false);
}

}  // namespace
