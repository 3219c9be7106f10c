// Shift-JIS conversion of the game's text and names, and text runs drawn
// into a real font layer made by the engine from the built plug-ins.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <windows.h>
#include <winport/test_core.h>
#include <winport/test_d3d9.h>

#include <velmoria/DebugInfo.h>
#include <velmoria/Layers.h>

#include "LayerEnvironment.h"
#include "core/Text.h"

namespace {

// Each row drives two functions. `text` is what ToWideString must give, and also what ToWidePath
// must store when `pathOk` is true; on a refusal the stored path must be empty.
struct ConversionCase {
  const char* name;
  std::string narrow;
  std::u16string text;  // what ToWideString gives
  bool pathOk;          // whether ToWidePath accepts it
};

// Bad bytes become U+FFFD and conversion goes on: in "a\x81\x20z" the space is no valid trail
// byte, so only 0x81 is replaced and the space survives. A lone lead byte at the end is dropped
// instead, and does not make ToWidePath refuse the name.
TEST(ToWideString, ConvertsTextAndRefusesBrokenNames) {
  std::string longText;
  std::u16string longWide;
  // Each pass adds three bytes and two UTF-16 units, 900 and 600 in all. The kana of pass 85 sits
  // on bytes 255 and 256, so cutting the input at 256 bytes would split it.
  for (int i = 0; i < 300; ++i) {  // more than one 256-character buffer
    longText += "\x82\xa0";  // HIRAGANA A
    longWide += u"\u3042";
    longText += 'a' + (i % 26);
    longWide += char16_t(u'a' + (i % 26));
  }
  const ConversionCase cases[] = {
      {"empty", "", u"", true},
      {"ascii", "start.s", u"start.s", true},
      {"backslash stays a backslash", "a\\b", u"a\\b", true},
      {"two-byte", "\x93\xfa\x96\x7b", u"\u65e5\u672c", true},
      {"half-width katakana", "\xb1", u"\uff71", true},
      {"long", longText, longWide, true},
      {"invalid trail byte", "a\x81\x20z", u"a\ufffd z", false},
      {"undefined lead byte", "x\xa0y", u"x\ufffdy", false},
      {"trailing half character", "ab\x82", u"ab", true},
      {"only a half character", "\x93", u"", true},
  };
  for (const ConversionCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ToWideString(c.narrow.c_str()), c.text);
    // Starts non-empty so that a refusal which leaves the output untouched fails the check below.
    std::u16string path = u"stale";
    EXPECT_EQ(ToWidePath(c.narrow.c_str(), &path), c.pathOk);
    EXPECT_EQ(path, c.pathOk ? c.text : u"");
  }
  EXPECT_EQ(ToWideString(nullptr), u"");
}

// Names the scenario and sound folders open: kept inside their folder, and
// checked as characters, not bytes ("\x83\x5c" is KATAKANA SO, whose trail
// byte is a backslash).
TEST(ToWideNameInFolder, KeepsNamesInsideTheirFolder) {
  const struct {
    const char* narrow;
    // A lone "\x93" is refused here, like the empty name, although ToWidePath accepts it as an
    // empty path.
    const char16_t* wide;  // null: refused
  } cases[] = {
      {"start.s", u"start.s"},       {"\x83\x5c.s", u"\u30bd.s"},  {"sub/next.s", u"sub/next.s"},
      {"", nullptr},                 {"../save/config", nullptr},    {"a/../../x", nullptr},
      {"/start.s", nullptr},         {"\\start.s", nullptr},          {"a\\b.s", nullptr},
      {"c:start.s", nullptr},        {"a\x81\x20z", nullptr},        {"\x93", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.narrow);
    std::u16string name = u"stale";
    EXPECT_EQ(ToWideNameInFolder(c.narrow, &name), c.wide != nullptr);
    EXPECT_EQ(name, c.wide != nullptr ? c.wide : u"");
  }
}

// The last byte alone does not decide: in "a\x82\x82" the final 0x82 is the trail of a pair, so
// all 3 bytes count, while in "\x82\xa0\x82" it starts a new character and 2 remain.
TEST(WholeCharacterLength, DropsOnlyAFinalLeadByte) {
  const struct {
    const char* bytes;
    size_t whole;
  } cases[] = {{"abc", 3}, {"\x82\xa0", 2}, {"\x82\xa0\x82", 2}, {"a\x82\x82", 3}, {"\xe0", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(WholeCharacterLength(c.bytes, std::string(c.bytes).size()), c.whole);
  }
}

TEST(DrawTextRun, WithoutALayerOnlySetsThePen) {
  TextPen pen{-1, -1};
  EXPECT_EQ(DrawTextRun(nullptr, &pen, 12, 34, 0xFFFFFFFF, u"abc"), &pen);
  EXPECT_EQ(pen.x, 12);
  EXPECT_EQ(pen.y, 34);
  TextPen again{0, 0};
  DrawTextAt("\x82", &again, nullptr, 0, 5, 6);  // a half character draws nothing, fails nothing
  EXPECT_EQ(again.x, 5);
}

int IgnoreLog(const WCHAR*, const WCHAR*) { return 0; }

class FontLayerText : public testing::Test {
 protected:
  void SetUp() override {
    WinportTestReset();
    WinportTestD3d9Reset();
    // Kept before the first ASSERT, because TearDown also runs after a failed SetUp and puts this
    // value back.
    savedCatcher_ = SetErrorCatcher(&IgnoreLog);
    env_ = std::make_unique<glyphontest::LayerEnvironment>(PLUGIN_FOLDER u"/");
    ASSERT_TRUE(env_->ok);
    layer_ = CreateLayer(u"Glyphon", 0, 0, 400, 64);
    ASSERT_NE(layer_, nullptr);
  }
  void TearDown() override {
    // The layer goes before the environment it was created in; it is null when SetUp stopped
    // early.
    if (layer_) DestroyLayer(layer_);
    env_.reset();
    SetErrorCatcher(savedCatcher_);
  }
  // Invoke returns the string's address as an integer, so the tests check it for null before
  // building a string from it.
  const char16_t* Text() { return reinterpret_cast<const char16_t*>(layer_->Invoke(layer_, u"GetText", 0, 0)); }

  std::unique_ptr<glyphontest::LayerEnvironment> env_;
  Layer* layer_ = nullptr;
  ErrorCatcher savedCatcher_ = nullptr;
};

TEST_F(FontLayerText, ARunContinuesTheLineFromThePenItReturns) {
  TextPen pen{0, 0};
  DrawTextAt("\x93\xfa", &pen, layer_, 0xFFFFFFFF, 10, 20);
  EXPECT_GT(pen.x, 10) << "the pen advanced past the first character";
  EXPECT_EQ(pen.y, 20);
  // A copy, since the next call overwrites `pen`.
  const TextPen afterFirst = pen;
  DrawTextAt("\x96\x7b", &pen, layer_, 0xFFFFFFFF, pen.x, pen.y);
  EXPECT_GT(pen.x, afterFirst.x) << "the second character went after the first";
  EXPECT_EQ(pen.y, 20);
  ASSERT_NE(Text(), nullptr);
  EXPECT_EQ(std::u16string(Text()), u"\u65e5\u672c");
  // The cast keeps the low 32 bits, so a sign-extended result still compares equal.
  EXPECT_EQ(static_cast<uint32_t>(layer_->Invoke(layer_, u"GetTextColor", 0, 0)), 0xFFFFFFFFu);
}

TEST_F(FontLayerText, BrokenTextDrawsAsReplacementCharacters) {
  TextPen pen{0, 0};
  DrawTextAt("a\x81\x20", &pen, layer_, 0xFF00FF00, 0, 0);
  ASSERT_NE(Text(), nullptr);
  EXPECT_EQ(std::u16string(Text()), u"a\ufffd ");
}

}  // namespace
