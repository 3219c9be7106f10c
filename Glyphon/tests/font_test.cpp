// The glyph renderer: layout, clipping and blitting checked pixel by pixel
// against a stub glyph source, and then with a real GDI font.
#include <gtest/gtest.h>

#include <d3d9types.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Font.h"

// Huge allocations must fail (return null) under the sanitizers too.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

// A locked A8R8G8B8 surface with a margin of guard pixels after each row.
struct Target {
  Target(int w, int h, uint32_t fill = 0x12345678) : width(w), height(h), pitch((w + 3) * 4) {
    pixels.assign(size_t(pitch / 4) * h, fill);
  }
  uint32_t At(int x, int y) const { return pixels[size_t(y) * (pitch / 4) + x]; }
  void* Bits() { return pixels.data(); }
  int width, height, pitch;
  std::vector<uint32_t> pixels;
};

// Glyphs with known bits: tmHeight 20, ascent 16, descent 4.
//   'A': 3×2 gray, levels 1 0 3 / 4 5 6, origin (1, 16), advance 5 (vertical: down 5)
//   'W': 9×3, a glyph wider than the buffer the font was made with
//   'b': blank (size 0, black box 1×1), advance 3
//   'E': GDI_ERROR
//   U+20B9F (a surrogate pair): 1×1 level 64, advance 7
class StubFont : public Font {
 public:
  ~StubFont() = default;
  void Begin(HDC) override {
    metrics = TEXTMETRICW{};
    metrics.tmHeight = 20;
    metrics.tmAscent = 16;
    metrics.tmDescent = 4;
    selected = 1;
  }
  void SetVertical(bool v) { vertical = v; }
  void UseBuffer(size_t size) {
    std::free(glyphBuffer);
    glyphBuffer = static_cast<uint8_t*>(std::malloc(size));
    glyphBufferSize = size;
  }
  std::vector<UINT> asked;
  DWORD GetGlyph(HDC, UINT ch, GLYPHMETRICS* gm, uint8_t** buffer, bool gray) override {
    asked.push_back(ch);
    auto put = [&](UINT w, UINT h, LONG ox, LONG oy, SHORT inc, std::vector<uint8_t> rows) {
      *gm = GLYPHMETRICS{w, h, {ox, oy}, SHORT(vertical ? 0 : inc), SHORT(vertical ? inc : 0)};
      if (rows.size() > glyphBufferSize) {  // as Font::GetGlyph does
        std::free(*buffer);
        *buffer = static_cast<uint8_t*>(std::malloc(rows.size()));
        glyphBufferSize = rows.size();
      }
      std::memcpy(*buffer, rows.data(), rows.size());
      return DWORD(rows.size());
    };
    switch (ch) {
      case 'A':
        return gray ? put(3, 2, 1, 16, 5, {1, 0, 3, 0, 4, 5, 6, 0})
                    : put(3, 2, 1, 16, 5, {0xA0, 0, 0, 0, 0x40, 0, 0, 0});
      case 'W': {
        std::vector<uint8_t> rows(12 * 3, 64);
        return put(9, 3, 0, 16, 10, rows);
      }
      case 'b':
        *gm = GLYPHMETRICS{1, 1, {0, 0}, SHORT(vertical ? 0 : 3), SHORT(vertical ? 3 : 0)};
        return 0;
      case 'E':
        *gm = GLYPHMETRICS{0xFFFF, 0, {-5, 99}, 0x7FFF, 0x7FFF};  // undefined after a failure
        return GDI_ERROR;
      case 0x20B9F: return put(1, 1, 0, 16, 7, {64, 0, 0, 0});
      default: return GDI_ERROR;  // not in the stub font
    }
  }
};

constexpr uint32_t kFill = 0x12345678;
constexpr uint32_t kRgb = 0x00ABCDEF;
uint32_t Gray(int level) { return uint32_t(GlyphAlphaTable[level]) << 24 | kRgb; }

struct Fixture : testing::Test {
  Fixture() : target(16, 12) {}
  void Draw(const std::u16string& text, int x, int y, bool vertical = false) {
    font.SetVertical(vertical);
    font.SetTarget(target.Bits(), target.pitch, D3DFMT_A8R8G8B8, target.width, target.height);
    font.Begin(nullptr);
    font.DrawString(advance, x, y, 0x80000000 | kRgb, text.c_str());
    font.End();
  }
  // Pixels that differ from the fill, as (x, y) → pixel.
  std::map<std::pair<int, int>, uint32_t> Drawn() const {
    std::map<std::pair<int, int>, uint32_t> out;
    for (int y = 0; y < target.height; ++y)
      for (int x = 0; x < target.width + 3; ++x)  // the guard pixels too
        if (target.pixels[size_t(y) * (target.pitch / 4) + x] != kFill)
          out[{x, y}] = target.pixels[size_t(y) * (target.pitch / 4) + x];
    return out;
  }
  StubFont font;
  Target target;
  int32_t advance[2] = {-1, -1};
};

TEST(GlyphTables, MatricesAndAlpha) {
  EXPECT_EQ(GlyphAlphaTable[0], 0);
  for (int n = 1; n <= 64; ++n) EXPECT_EQ(GlyphAlphaTable[n], 4 * n - 1);
  auto value = [](FIXED f) { return int32_t(uint32_t(uint16_t(f.value)) << 16 | f.fract); };
  EXPECT_EQ(value(HorizontalGlyphMatrix.eM11), 0x10000);
  EXPECT_EQ(value(HorizontalGlyphMatrix.eM12), 0);
  EXPECT_EQ(value(HorizontalGlyphMatrix.eM21), 0);
  EXPECT_EQ(value(HorizontalGlyphMatrix.eM22), 0x10000);
  EXPECT_EQ(value(VerticalGlyphMatrix.eM11), 0);
  EXPECT_EQ(value(VerticalGlyphMatrix.eM12), -0x10000);
  EXPECT_EQ(value(VerticalGlyphMatrix.eM21), 0x10000);
  EXPECT_EQ(value(VerticalGlyphMatrix.eM22), 0);
}

TEST_F(Fixture, HorizontalGlyphPixelsAndPen) {
  Draw(u"AA", 2, 3);
  // Black box at (2 + 1, 3 + 16 - 16) and (7 + 1, 3); level 0 written too.
  std::map<std::pair<int, int>, uint32_t> want;
  for (int x0 : {3, 8}) {
    want[{x0, 3}] = Gray(1), want[{x0 + 1, 3}] = Gray(0), want[{x0 + 2, 3}] = Gray(3);
    want[{x0, 4}] = Gray(4), want[{x0 + 1, 4}] = Gray(5), want[{x0 + 2, 4}] = Gray(6);
  }
  EXPECT_EQ(Drawn(), want);
  EXPECT_EQ(advance[0], 10);
  EXPECT_EQ(advance[1], 0);
}

TEST_F(Fixture, LayoutOfControlsAndSpaces) {
  struct Case {
    const char16_t* text;
    bool vertical;
    int32_t ax, ay;
  } cases[] = {
      {u"", false, 0, 0},          {u" ", false, 10, 0},       {u"   ", false, 30, 0},
      {u"\t", false, 80, 0},       {u"\x3000", false, 20, 0},  {u"A\r\nA", false, 5, 40},
      {u"A\nA", false, 5, 20},     {u"AA\rA", false, 5, 20},   {u"b", false, 3, 0},
      {u"bEb", false, 6, 0},       {u"\xD842\xDF9F", false, 7, 0},
      {u" ", true, 0, 10},         {u"\t", true, 0, 80},       {u"\x3000", true, 0, 20},
      {u"A\r\nA", true, -40, 5},   {u"AA\nA", true, -20, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)).size() << (c.vertical ? " vertical" : ""));
    font.asked.clear();
    Draw(c.text, 100, 100, c.vertical);  // all outside the target: nothing drawn
    EXPECT_EQ(advance[0], c.ax);
    EXPECT_EQ(advance[1], c.ay);
  }
  EXPECT_TRUE(Drawn().empty());
}

TEST_F(Fixture, SurrogatePairIsOneCharacter) {
  Draw(u"\xD842\xDF9F", 0, 0);
  EXPECT_EQ(font.asked, std::vector<UINT>{0x20B9F});
  EXPECT_EQ(Drawn(), (std::map<std::pair<int, int>, uint32_t>{{{0, 0}, Gray(64)}}));
  // A lone surrogate is drawn as the unit it is.
  font.asked.clear();
  Draw(u"\xD842" u"A", 0, 0);
  ASSERT_EQ(font.asked.size(), 2u);
  EXPECT_EQ(font.asked[0], 0xD842u);
}

TEST_F(Fixture, BlankAndFailedGlyphsDrawNothing) {
  // A blank glyph after a drawn one: the buffer still holds 'A', which must
  // not be drawn again for 'b'; a failed glyph draws nothing either.
  // 'A' lands above the surface; the blank glyph's 1x1 box would be inside.
  Draw(u"AbE", 10, -10);
  EXPECT_TRUE(Drawn().empty());
  EXPECT_EQ(advance[0], 8);
}

TEST_F(Fixture, CrLfStartsLinesAtTheStartX) {
  Draw(u"A\r\nA", 2, -30);  // the second line two lines down at x = 2
  std::map<std::pair<int, int>, uint32_t> want = {{{3, 10}, Gray(1)}, {{4, 10}, Gray(0)},
                                                   {{5, 10}, Gray(3)}, {{3, 11}, Gray(4)},
                                                   {{4, 11}, Gray(5)}, {{5, 11}, Gray(6)}};
  EXPECT_EQ(Drawn(), want);
}

TEST_F(Fixture, VerticalColumnsRunRightToLeftAndShiftByDescent) {
  Draw(u"A\nA", 10, -16, true);
  // The first glyph at (10 + 1 + 4, -16 + 16 - 16) is above the top edge;
  // the second column is 20 to the left: x = -10 + 5 < 0, cut away too.
  EXPECT_TRUE(Drawn().empty());
  Draw(u"A\nA", 30, 0, true);
  // First at (35, 0) off the right edge; second at (15, 0): its first column.
  std::map<std::pair<int, int>, uint32_t> want = {{{15, 0}, Gray(1)}, {{15, 1}, Gray(4)}};
  EXPECT_EQ(Drawn(), want);
}

TEST_F(Fixture, ClippingAtEveryEdge) {
  struct Case {
    const char* edge;
    int x, y;
    std::map<std::pair<int, int>, uint32_t> want;
  } cases[] = {
      {"left", -3, 0, {{{0, 0}, Gray(3)}, {{0, 1}, Gray(6)}}},
      {"right", 14, 0, {{{15, 0}, Gray(1)}, {{15, 1}, Gray(4)}}},
      {"top", 0, -1, {{{1, 0}, Gray(4)}, {{2, 0}, Gray(5)}, {{3, 0}, Gray(6)}}},
      {"bottom", 0, 11, {{{1, 11}, Gray(1)}, {{2, 11}, Gray(0)}, {{3, 11}, Gray(3)}}},
      {"corner", -3, -1, {{{0, 0}, Gray(6)}}},
      {"beyond left", -4, 0, {}},
      {"beyond right", 15, 0, {}},
      {"beyond bottom", 0, 12, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edge);
    target = Target(16, 12);
    Draw(u"A", c.x, c.y);
    EXPECT_EQ(Drawn(), c.want);
  }
}

TEST_F(Fixture, OtherFormatsGetNoPixelsButTheSameAdvance) {
  font.SetTarget(target.Bits(), target.pitch, D3DFMT_X8R8G8B8, target.width, target.height);
  font.Begin(nullptr);
  font.DrawString(advance, 0, 0, kRgb, u"AA");
  font.End();
  EXPECT_TRUE(Drawn().empty());
  EXPECT_EQ(advance[0], 10);
}

TEST_F(Fixture, LaterGlyphOverwritesAndMonoKeepsClearBits) {
  // Boxes at columns 1..3 and 2..4: the second wins in the overlap, its
  // level 0 included.
  font.SetTarget(target.Bits(), target.pitch, D3DFMT_A8R8G8B8, target.width, target.height);
  font.Begin(nullptr);
  font.DrawGlyph(advance, 0, 0, kRgb, 'A');
  font.DrawGlyph(advance, 1, 0, kRgb, 'A');
  EXPECT_EQ(target.At(1, 0), Gray(1));  // the first glyph's own column
  EXPECT_EQ(target.At(2, 0), Gray(1));  // the second glyph's first column
  EXPECT_EQ(target.At(3, 0), Gray(0));  // transparent over the first's level 3
  EXPECT_EQ(target.At(3, 1), Gray(5));
  EXPECT_EQ(advance[0], 5);
  target = Target(16, 12);
  font.SetTarget(target.Bits(), target.pitch, D3DFMT_A8R8G8B8, target.width, target.height);
  font.DrawStringMono(advance, 0, 0, kRgb, u"A");
  font.End();
  // Bits 0xA0 (columns 0, 2) and 0x40 (column 1) set; the rest untouched.
  std::map<std::pair<int, int>, uint32_t> want = {
      {{1, 0}, 0xFF000000 | kRgb}, {{3, 0}, 0xFF000000 | kRgb}, {{2, 1}, 0xFF000000 | kRgb}};
  EXPECT_EQ(Drawn(), want);
}

TEST_F(Fixture, GlyphLargerThanTheBufferIsDrawnWhole) {
  font.UseBuffer(4);
  Draw(u"W", 0, 0);
  int full = 0;
  for (auto& [at, pixel] : Drawn()) full += pixel == Gray(64);
  EXPECT_EQ(full, 27);
}

// With the real GDI font: heights that make a small buffer, wide and
// slanted glyphs, and a failed re-creation that keeps the renderer working.
TEST(GlyphRenderer, RealFontBufferGrowsAndSurvivesAFailedCreate) {
  struct Deleter {
    void operator()(Font* f) const { f->Destroy(); }
  };
  std::unique_ptr<Font, Deleter> font(new Font);
  HDC dc = CreateCompatibleDC(nullptr);
  Target target(200, 80, 0);
  for (int height : {0, 2, -3, 40}) {
    for (bool italic : {false, true}) {
      SCOPED_TRACE(testing::Message() << height << (italic ? " italic" : ""));
      ASSERT_TRUE(font->Create(u"ＭＳ ゴシック", height, italic, true));
      font->SetTarget(target.Bits(), target.pitch, D3DFMT_A8R8G8B8, target.width, target.height);
      font->Begin(dc);
      int32_t adv[2];
      font->DrawString(adv, 0, 0, 0xFFFFFF, u"W漢Ｗ");
      font->End();
      EXPECT_GT(adv[0], 0);
    }
  }
  auto measure = [&] {
    font->SetTarget(target.Bits(), target.pitch, D3DFMT_A8R8G8B8, target.width, target.height);
    font->Begin(dc);
    int32_t adv[2];
    font->DrawString(adv, 0, 0, 0xFFFFFF, u"漢字");
    font->End();
    return adv[0];
  };
  const int32_t before = measure();
  // An impossible size fails and keeps the old buffer and font.
  EXPECT_FALSE(font->Create(u"ＭＳ ゴシック", 0x100000, false, false));   // 4 TiB
  EXPECT_FALSE(font->Create(u"ＭＳ ゴシック", INT32_MIN, false, false));  // beyond size_t
  target = Target(200, 80, 0);
  font->SetTarget(target.Bits(), target.pitch, D3DFMT_A8R8G8B8, target.width, target.height);
  font->Begin(dc);
  int32_t adv[2];
  font->DrawString(adv, 0, 0, 0xFFFFFF, u"漢字");
  font->End();
  EXPECT_EQ(adv[0], before);  // the old font still serves
  int lit = 0;
  for (uint32_t p : target.pixels) lit += (p >> 24) == 255;
  EXPECT_GT(lit, 20);
  DeleteDC(dc);
}

}  // namespace
