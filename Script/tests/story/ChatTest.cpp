// The chat screen on the recording fake engine and the virtual clock:
// scenarios assembled in the test run through the module's whole frame
// (draw, then the mode's update) every 10 ms; the opening, the post column,
// its layout, scrolling, auto mode and the chat log are checked frame by
// frame, and values a save file may hold are kept inside the log.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <windows.h>
#include <winport/test_core.h>

#include "story/Chat.h"
#include "FakeEngine.h"
#include "core/GameContext.h"
#include "host/Host.h"
#include "core/Input.h"
#include "story/Message.h"
#include "fixtures/ModuleTest.h"
#include "scenario/Scenario.h"
#include "scenario/ScenarioContext.h"
#include "fixtures/ScenarioScript.h"
#include "core/ScreenObjects.h"
#include "core/Settings.h"
#include "scenario/SoundChannel.h"
#include "SoundInstance.h"

namespace {

// Default for the clock fields in the case tables below, so only the cases about the clock's wrap
// name a start of their own.
constexpr DWORD kStart = scenetest::ModuleTest::kModuleStart;

using Script = scenetest::ScenarioScript;

// Writes a double-byte Shift-JIS character lead byte first, as scenario text holds it: W(0x82A0)
// gives the bytes 82 A0. A string built with the low byte first would be read as another
// character.
std::string W(uint16_t code) { return std::string{char(code >> 8), char(code & 0xFF)}; }
std::string Repeat(const std::string& piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

const std::string kA = W(0x82A0);       // あ
const std::string kI = W(0x82A2);       // い
const std::string kU = W(0x82A4);       // う
const std::string kMaru = W(0x8142);    // 。
const std::string kDollar = W(0x8190);  // ＄
const std::string kHash = W(0x8194);    // ＃
const std::string kYui = "\x82\xE4\x82\xA2";  // ゆい, poster row 2
// The first character's trail byte is 0x6E, the same byte as the ASCII letter n. That makes this
// name a probe for code that treats trail bytes as letters.
const std::string kHaru = "\x83" "n" "\x83\x8B";  // ハル, poster row 10

// The length argument is in bytes, not characters: kA counts 2. The count comes from the same
// string that is passed as the text, so the two cannot disagree.
Script& Message(Script& s, const std::string& text) { return s.Op(0, 0, int(text.size()), {}, text); }
// A message that starts with ＃ names the poster of the post after it. It takes no entry in the
// chat log and is not waited on, so the tests count only the posts themselves. The name holds for
// one post: a later message without its own poster gets icon 0.
Script& Poster(Script& s, const std::string& name) { return Message(s, kHash + name); }
Script& Post(Script& s, const std::string& name, const std::string& text) {
  return Message(Poster(s, name), text);
}
Script& Voice(Script& s, const std::string& name) {
  // The length of the sound's name travels in the top byte of the first argument: "v01" gives 3 <<
  // 24 = 0x03000000. The shift is done unsigned, so a long name cannot overflow a signed integer.
  return s.Op(39, 0, 0, {int32_t(uint32_t(name.size()) << 24)}, name);
}
// The page number picks the pictures of the side panels: page 1 asks for news001.bmp, page 9 for
// news009.bmp.
Script& ChatOn(Script& s, int page = 1) { return s.Op(74, 0, page); }

// The usual course of a test is to build a Script, open the chat, then repeat
// RunUntil(PostWaiting) and Click once for each post. Tests about loaded values skip the scenario:
// they fill the log by hand, call RestoreChatTextLayer for the layers and then RedrawChatLog.
class ChatTest : public scenetest::ModuleTest {
 protected:
  // Only page 1 has its pictures here, which lets a test ask for page 9 to get missing ones. The
  // handlename sheet is 826 wide: 14 icons of 59 side by side.
  void PutAssets() override {
    fakeengine::PutPicture(u"system/click_wait.png", 105, 35);
    fakeengine::PutPicture(u"bgimage/chat.bmp", 800, 600);
    fakeengine::PutPicture(u"fgimage/handlename.bmp", 826, 72);
    fakeengine::PutPicture(u"fgimage/news001.bmp", 188, 150);
    fakeengine::PutPicture(u"fgimage/tpic001.bmp", 188, 131);
    // All seven variants must exist, because the screen may choose any of them for its fourth
    // sprite.
    for (int i = 1; i <= 7; ++i)
      fakeengine::PutPicture(u"fgimage/pub00" + std::u16string(1, char16_t(u'0' + i)) + u".bmp", 188, 200);
    fakeengine::PutPicture(u"fgimage/comment001.png", 401, 112);
  }
  // Takes the script by value, so the closing opcode 1 is added to a copy and the caller's script
  // stays as it was. Tests that run past their last post then see the title mode.
  void Load(Script script) { LoadScript(script.Op(1), u"chat.s"); }
  // All three parts are needed. A message in the ordinary window uses the same mode but waits at
  // phase 3, and a post that is still being prepared has not reached phase 2.
  bool PostWaiting() const {
    return game->mode == kModeMessage && game->chatMode == 1 && scenario->messagePhase == 2;
  }
  std::string PostText(int k) const { return Utf8(fakeengine::TextOf(scenario->chatPostLayers[k])); }
  // The posts from top to bottom, newest first; a place without a post gives an empty string, so
  // the result has four elements whatever the log holds.
  std::vector<std::string> Column() const {
    std::vector<std::string> out;
    for (int k = 0; k < 4; ++k) out.push_back(PostText(k));
    return out;
  }
  std::vector<int> Icons() const {
    return {scenario->chatIcons[0], scenario->chatIcons[1], scenario->chatIcons[2], scenario->chatIcons[3]};
  }
  // Opens the chat screen and runs its opening to the end.
  void OpenChat(Script& s) {
    Load(s);
    // The mode differs from kModeChatOpen before opcode 74 has run as well, so chatMode is asked
    // for too; otherwise the wait could end before the opening began.
    ASSERT_TRUE(RunUntil([&] { return game->chatMode == 1 && game->mode != kModeChatOpen; }));
  }
};

// ---- Opening and closing ----

TEST_F(ChatTest, ChatOpenBuildsTheScreenBehindATransition) {
  Script s;
  s.Op(64, 1);  // the window shown before
  ChatOn(s, 1);
  Load(s);
  Frame();
  Frame();
  ASSERT_EQ(game->mode, kModeChatOpen);
  EXPECT_EQ(scenario->chatPhase, 1);
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    ASSERT_NE(scenario->chatPostLayers[k], nullptr);
    EXPECT_EQ(fakeengine::ModuleOf(scenario->chatPostLayers[k]), u"Glyphon");
    const std::string name = fakeengine::NameOf(scenario->chatPostLayers[k]);
    // The four post layers are stacked 86 apart: y 0, 86, 172 and 258.
    EXPECT_EQ(fakeengine::CallsWith("SetPosition " + name + " ").at(0),
              "SetPosition " + name + " 266 " + std::to_string(86 * k));
    EXPECT_EQ(fakeengine::CallsWith("Invoke " + name + " SetFont").size(), 1u);
  }
  ASSERT_TRUE(RunUntil([&] { return game->mode != kModeChatOpen; }));
  EXPECT_EQ(fakeengine::CallsWith("BeginTransition").at(0), "BeginTransition 1000");
  EXPECT_EQ(game->chatMode, 1);
  EXPECT_EQ(scenario->windowVisible, 0);
  EXPECT_EQ(scenario->timePanelVisible, 0);
  EXPECT_EQ(Field(game->backgroundName), "chat.bmp");
  EXPECT_EQ(fakeengine::PictureOf(scenario->backgroundLayer), u"bgimage/chat.bmp");
  // The null entry stands for the sprite whose picture varies between runs; its name is checked by
  // pattern and range instead of by value.
  const char* fixed[] = {"handlename.bmp", "news001.bmp", "tpic001.bmp", nullptr, "comment001.png"};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const std::string name = Field(game->spriteNames[i]);
    if (fixed[i] != nullptr) {
      EXPECT_EQ(name, fixed[i]);
    } else {
      ASSERT_EQ(name.size(), 10u);
      EXPECT_EQ(name.substr(0, 5), "pub00");
      EXPECT_GE(name[5], '1');
      EXPECT_LE(name[5], '7');
    }
    EXPECT_EQ(fakeengine::PictureOf(scenario->spriteLayers[i]), u"fgimage/" + std::u16string(name.begin(), name.end()));
  }
  for (int i = 5; i < kSpriteCount; ++i) EXPECT_EQ(scenario->spriteLayers[i], nullptr);

  // The screen's pictures at their places in the next frame.
  fakeengine::ClearCalls();
  Frame();
  const std::string text = fakeengine::CallText();
  // Sprite 0 is left out because it is the icon sheet: it is drawn in 59 x 72 pieces beside the
  // posts, not as a whole picture.
  const struct {
    int sprite, x, y;
  } places[] = {{1, 602, 434}, {2, 602, 293}, {3, 602, 82}, {4, 191, 80}};
  for (const auto& p : places) {
    const std::string draw = "DrawLayerXY root " + fakeengine::NameOf(scenario->spriteLayers[p.sprite]) + " " +
                             std::to_string(p.x) + " " + std::to_string(p.y);
    EXPECT_NE(text.find(draw), std::string::npos) << draw;
  }
}

// The longest wait follows from the start of the transition: it begins at 20 ms, lasts 1000 ms and
// is given 1000 ms more, so the scenario runs again at 2020 ms. A wait that is cut short ends on
// its first frame, at 50 ms.
TEST_F(ChatTest, ChatOpenWaitEndsWithItsTransitionOrOneSecondAfterItsTime) {
  const struct {
    const char* name;
    bool hold;            // a transition that never reports its end by itself
    int buttons;          // held from the start of the wait
    uint8_t shortFades;
    DWORD endsBy;         // the frame the scenario runs again
    DWORD clock = kStart;
  } cases[] = {
      {"without transitions: at once", false, 0, 0, 50},
      {"a transition that never ends: its time + 1 s", true, 0, 0, 2020},
      {"the same across the clock's wrap", true, 0, 0, 2020, 0xFFFFFF00u},
      {"a click cuts it short", true, kButtonLeft, 0, 50},
      {"Control cuts it short", true, kButtonControl, 0, 50},
      {"short fades cut it short", true, 0, 1, 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The wrap case starts 256 ms before the 32-bit clock returns to 0, so the deadline lies on
    // the other side of the wrap. The expected time stays 2020 because now counts from the start
    // of the run, not from the clock's value.
    Fresh(c.clock);
    fakeengine::HoldTransitions(c.hold);
    Settings.shortFades = c.shortFades;
    Script s;
    ChatOn(s);
    Load(s);
    Frame();  // opcode 74 at 10 ms, the transition begins at 20 ms, its wait from 50 ms
    // Stored directly so that the button stays down through the whole opening, until it is cleared
    // after the wait.
    Stored().buttons.store(c.buttons);
    ASSERT_TRUE(RunUntil([&] { return game->mode != kModeChatOpen; }, 400));
    Stored().buttons.store(0);
    EXPECT_EQ(now, c.endsBy);
    EXPECT_EQ(game->mode, kModeScenario);
    EXPECT_EQ(game->chatMode, 1);
  }
}

TEST_F(ChatTest, ChatOpcode75RemovesTheScreenAndTheWindowReturnsAtTheNextSceneChange) {
  Script s;
  ChatOn(s);
  Post(s, kYui, kA);
  s.Op(75);
  s.Op(22, 1, 0, {0x203040});  // a colour background
  s.Op(20, 0, 0, {100});       // the next scene change
  OpenChat(s);
  ASSERT_TRUE(RunUntil([&] { return PostWaiting(); }));
  // The pointers are copied while the screen still stands. Opcode 75 sets the fields to null, and
  // without the copies there would be nothing left to ask whether the layers were destroyed.
  Layer* posts[4];
  std::memcpy(posts, scenario->chatPostLayers, sizeof posts);
  Layer* icons = scenario->spriteLayers[0];
  // The click only ends the post and hands control back to the scenario; the next frame is the one
  // that reaches opcode 75.
  Click();
  Frame();  // opcode 75
  EXPECT_EQ(game->chatMode, 0);
  EXPECT_EQ(game->chatCount, 0);
  EXPECT_EQ(scenario->chatTime, 0);
  EXPECT_EQ(Field(game->chatText[0]), "");
  EXPECT_EQ(Field(game->chatNames[0]), "");
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(scenario->chatPostLayers[k], nullptr);
    EXPECT_TRUE(fakeengine::IsDestroyed(posts[k]));
    EXPECT_EQ(scenario->chatIcons[k], 0);
  }
  EXPECT_TRUE(fakeengine::IsDestroyed(icons));
  for (int i = 0; i < kSpriteCount; ++i) {
    EXPECT_EQ(scenario->spriteLayers[i], nullptr);
    EXPECT_EQ(game->spriteNames[i][0], 0);
    EXPECT_EQ(game->spriteDstW[i], 0);
  }
  EXPECT_EQ(scenario->windowVisible, 0) << "the window waits for the next scene change";
  EXPECT_EQ(scenario->pendingWindowVisible, 1);
  // Opcode 20 is what brings the pending value into effect. Waiting for the window first and the
  // title second keeps the order of the two visible.
  ASSERT_TRUE(RunUntil([&] { return scenario->windowVisible == 1; }));
  ASSERT_TRUE(RunUntil([&] { return game->mode == kModeTitle; }));
  EXPECT_TRUE(WinportTestMessageBoxes().empty());
}

// ---- Posts ----

TEST_F(ChatTest, ChatPostsShowNewestFirstWithTheirPostersIcons) {
  Script s;
  ChatOn(s);
  Post(s, kYui, kA);
  Post(s, "Takumi", kI);
  Message(s, kU);  // no poster
  OpenChat(s);
  const struct {
    std::vector<std::string> column;
    std::vector<int> icons;
  } expected[] = {
      {{"あ", "", "", ""}, {2, 0, 0, 0}},
      {{"い", "あ", "", ""}, {5, 2, 0, 0}},
      {{"う", "い", "あ", ""}, {0, 5, 2, 0}},
  };
  // While a post waits, chatCount is the index of its own entry, and the click raises it. The
  // first post therefore waits at 0 and leaves 1 behind.
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(RunUntil([&] { return PostWaiting(); }));
    EXPECT_EQ(game->chatCount, i);
    EXPECT_EQ(scenario->chatTime, i);
    EXPECT_EQ(Column(), expected[i].column);
    EXPECT_EQ(Icons(), expected[i].icons);
    Click();
    EXPECT_EQ(game->mode, kModeScenario);
    EXPECT_EQ(game->chatCount, i + 1);
  }
  EXPECT_EQ(game->backlogCount, 0) << "posts go to the chat log only";
  EXPECT_EQ(Field(game->chatText[0]), kA);
  EXPECT_EQ(Field(game->chatNames[0]), kYui);
  EXPECT_EQ(Field(game->chatText[1]), kI);
  EXPECT_EQ(Field(game->chatNames[1]), "Takumi");
  EXPECT_EQ(Field(game->chatText[2]), kU);
  EXPECT_EQ(Field(game->chatNames[2]), "");
}

TEST_F(ChatTest, ChatPosterIconsAreDrawnFromTheirSheet) {
  Script s;
  ChatOn(s);
  Post(s, "Stranger", kA);
  Post(s, "SORA", kI);
  OpenChat(s);
  ASSERT_TRUE(RunUntil([&] { return PostWaiting(); }));
  Click();
  ASSERT_TRUE(RunUntil([&] { return PostWaiting(); }));
  EXPECT_EQ(Icons(), (std::vector<int>{11, 14, 0, 0}));
  fakeengine::ClearCalls();
  Frame();
  const std::string sheet = fakeengine::NameOf(scenario->spriteLayers[0]);
  // The source x is (icon - 1) x 59: SORA, icon 11, is cut from 590, and the unknown Stranger,
  // icon 14, from 767. The newest post is at y 202 and the older one 86 below it, at 288. The two
  // empty places have icon 0 and draw nothing, so exactly two calls are expected.
  EXPECT_EQ(fakeengine::CallsWith("DrawLayerXYWH root " + sheet),
            (std::vector<std::string>{"DrawLayerXYWH root " + sheet + " 200 202 59 72 590 0 59 72",
                                      "DrawLayerXYWH root " + sheet + " 200 288 59 72 767 0 59 72"}));
  const std::string top = fakeengine::NameOf(scenario->chatPostLayers[0]);
  EXPECT_EQ(fakeengine::CallsWith("DrawLayerXY root " + top + " ").at(0), "DrawLayerXY root " + top + " 276 203");
}

TEST_F(ChatTest, ChatPosterNamesFoldAsciiCaseOnlyInSingleByteCharacters) {
  // Icons count table rows from 1; a name outside the table gets 14 and an empty one 0. Case may
  // be folded only where a byte is a whole character: 83 6E and 83 4E differ just as n and N do,
  // yet they are two different kana.
  const struct {
    const char* name;
    std::string poster;
    uint8_t icon;
  } cases[] = {
      {"first row", "\x96\xA9" "_minato", 1},
      {"first row, capitals after the kanji", "\x96\xA9" "_MINATO", 1},
      {"kana row", kYui, 2},
      {"ASCII row", "kei_k", 3},
      {"ASCII row in capitals", "KEI_K", 3},
      {"ASCII row mixed", "tAKUMI", 5},
      {"a trail byte that looks like a letter", kHaru, 10},
      {"last row", "\x82\xCB\x82\xB1", 13},
      {"a trail byte n is not N", "\x83" "N" "\x83\x8B", 14},
      {"a trail byte X is not x", "\x93" "x" "\x92\xB7", 14},
      {"a longer name", "sora2", 14},
      {"a shorter name", "sor", 14},
      {"not in the table", "Stranger", 14},
      {"empty", "", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(PosterIconOf(c.poster.c_str(), kTextField), c.icon) << c.name;
  EXPECT_EQ(PosterIconOf(nullptr, kTextField), 0);
  // Each table name must find its own row, which also proves that no two rows hold names that
  // match each other.
  for (int row = 0; row < kPosterNameCount; ++row)
    EXPECT_EQ(PosterIconOf(PosterNameTable[row], kTextField), row + 1) << row;
  // A field without its terminator is read only to its end.
  char field[kTextField];
  // No terminator anywhere in the field, so only the size passed in can stop the comparison.
  std::memset(field, 'a', sizeof field);
  EXPECT_EQ(PosterIconOf(field, sizeof field), kUnknownPosterIcon);
}

// A line is 288 wide: 16 double-byte characters of 18 or 32 single bytes of 9. Two cases go past
// that on purpose. A 。 after 16 characters hangs at the end as the 17th, and after 31 single bytes
// (279) a double-byte character is still placed whole, ending at 297.
TEST_F(ChatTest, ChatPostsAreLaidOutSixteenCharactersALine) {
  const struct {
    const char* name;
    std::string text;
    std::vector<int> lineLengths;  // characters drawn on each line, from y 0 in steps of 18
  } cases[] = {
      {"40 characters: three lines", Repeat(kA, 40), {16, 16, 8}},
      {"16 characters: one line", Repeat(kA, 16), {16}},
      {"a line-end character stays on its line", Repeat(kA, 16) + kMaru + kI, {17, 1}},
      {"＄ breaks the line and is not drawn", kA + kDollar + kI + kU, {1, 2}},
      {"single bytes count one each", std::string(32, 'x') + "yz", {32, 2}},
      {"a character across the line end is kept whole", std::string(31, 'x') + kA + kI, {32, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Script s;
    ChatOn(s);
    Post(s, kYui, c.text);
    OpenChat(s);
    // Cleared after the opening, so the draws read below belong to this post alone.
    fakeengine::ClearCalls();
    ASSERT_TRUE(RunUntil([&] { return PostWaiting(); }));
    std::vector<int> lines;
    // Starting one line above the top makes the first draw, at y 0, count as a new line like the
    // others.
    int x = 0, y = -18;
    for (const std::string& draw : CharacterDraws(scenario->chatPostLayers[0])) {
      int dx = 0, dy = 0;
      ASSERT_EQ(std::sscanf(draw.c_str(), "%d %d", &dx, &dy), 2) << draw;
      if (dy != y) {
        EXPECT_EQ(dy, y + 18) << draw;
        EXPECT_EQ(dx, 0) << draw;
        lines.push_back(0);
        y = dy;
      } else {
        EXPECT_EQ(dx, x) << draw;
      }
      // Works out where the next character has to start. A last byte of 0x80 or more belongs to a
      // multi-byte character, which is 18 wide; a plain ASCII one is 9 wide.
      x = dx + (static_cast<unsigned char>(draw.back()) >= 0x80 ? 18 : 9);
      ++lines.back();
    }
    EXPECT_EQ(lines, c.lineLengths);
  }
}

TEST_F(ChatTest, ChatPostsStepByLeadBytesNeverPastTheirLength) {
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;  // the whole 256-byte field, no terminator when full
    std::string shown;
  } cases[] = {
      {"a full field ends at its last whole character", {}, ""},
      {"a lead byte without a trail ends the text", {'a', 0x82, 0x0A, 'b'}, "a"},
      {"a lead byte before the terminator ends the text", {0x82, 0xA0, 0x82}, "あ"},
      {"a trail byte that looks like ASCII is part of its character", {0x83, 'n', 'x'}, "ハx"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    ASSERT_TRUE(RestoreChatTextLayer(scenario));
    std::string expected = c.shown;
    // An empty byte list stands for the full field: 127 characters fill bytes 0 to 253, z is byte
    // 254 and a lone lead byte is 255. Its trail would lie outside the field, so the text has to
    // end at z.
    if (c.bytes.empty()) {
      // 127 characters and a lead byte in the field's last byte.
      for (int i = 0; i < 127; ++i) {
        game->chatText[0][2 * i] = char(0x82);
        game->chatText[0][2 * i + 1] = char(0xA0);
      }
      game->chatText[0][254] = 'z';
      game->chatText[0][255] = char(0x82);
      expected.clear();
      for (int i = 0; i < 127; ++i) expected += "あ";
      expected += "z";
    } else {
      // Copies no terminator; the text ends where the field's own zero bytes begin, so the entry
      // has to be empty beforehand, which is why each case starts with Fresh.
      std::memcpy(game->chatText[0], c.bytes.data(), c.bytes.size());
    }
    game->chatCount = 0;
    RedrawChatLog(game.get(), scenario, 0);
    EXPECT_EQ(PostText(0), expected);
    // These three bytes are U+FFFD in UTF-8, the character commonly put in place of bytes that
    // cannot be decoded.
    EXPECT_EQ(fakeengine::CallsWith("\xEF\xBF\xBD").size(), 0u) << "no broken character drawn";
  }
}

// ---- Waiting, scrolling and advancing ----

TEST_F(ChatTest, ChatWheelScrollsBackButStopsAt3AndRunsForwardToTheNewest) {
  Script s;
  ChatOn(s);
  const std::string texts[] = {"p0", "p1", "p2", "p3", "p4", "p5"};
  for (const std::string& t : texts) Post(s, kYui, t);
  OpenChat(s);
  // Five posts are clicked away and the sixth is left waiting, so the log holds p0 to p4 and the
  // count is 5.
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(RunUntil([&] { return PostWaiting(); }));
    Click();
  }
  ASSERT_TRUE(RunUntil([&] { return PostWaiting(); }));
  ASSERT_EQ(game->chatCount, 5);
  EXPECT_EQ(Column(), (std::vector<std::string>{"p5", "p4", "p3", "p2"}));
  // chatTime is the index of the post at the top. It stops at 3 because p3 to p0 just fill the
  // four places. On the way forward it moves at once, but the column keeps its old posts until the
  // newest is reached, so 4 is still shown with p3 on top.
  const struct {
    int wheel;
    int chatTime;
    std::vector<std::string> column;
  } steps[] = {
      {120, 4, {"p4", "p3", "p2", "p1"}},
      {120, 3, {"p3", "p2", "p1", "p0"}},
      {120, 3, {"p3", "p2", "p1", "p0"}},  // never fewer than four posts
      {-120, 4, {"p3", "p2", "p1", "p0"}},  // a post a frame, drawn at the newest
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.chatTime);
    Wheel(step.wheel);
    EXPECT_EQ(scenario->chatTime, step.chatTime);
    EXPECT_EQ(Column(), step.column);
    EXPECT_TRUE(PostWaiting()) << "the wheel does not advance";
  }
  // One turn forward stays latched over several frames and moves one post in each. It is used up
  // only when the newest post is reached, and the column is redrawn then.
  ASSERT_TRUE(RunUntil([&] { return Latched().wheel == 0; }, 10));
  EXPECT_EQ(scenario->chatTime, 5);
  EXPECT_EQ(Column(), (std::vector<std::string>{"p5", "p4", "p3", "p2"}));
  EXPECT_TRUE(PostWaiting());
  Click();
  EXPECT_EQ(game->chatCount, 6);
}

TEST_F(ChatTest, ChatWheelWithThreePostsOrFewerIsUsedUpWithoutScrolling) {
  Script s;
  ChatOn(s);
  Post(s, kYui, "p0");
  Post(s, kYui, "p1");
  s.Op(75);
  Message(s, kA);  // a message in the window again
  OpenChat(s);
  ASSERT_TRUE(RunUntil([&] { return PostWaiting(); }));
  Click();
  ASSERT_TRUE(RunUntil([&] { return PostWaiting(); }));
  for (int wheel : {120, -120}) {
    Wheel(wheel);
    EXPECT_EQ(scenario->chatTime, 1);
    EXPECT_EQ(Column(), (std::vector<std::string>{"p1", "p0", "", ""}));
    // The turn is dropped in the same frame in both directions, so nothing of it is left for a
    // later frame to act on.
    EXPECT_EQ(Latched().wheel, 0);
    EXPECT_TRUE(PostWaiting());
  }
}

TEST_F(ChatTest, ChatPostsAdvanceOnClickControlOrSkipAndMarkThemRead) {
  const struct {
    const char* name;
    int buttons;
    uint8_t skip;
  } cases[] = {
      {"click", kButtonLeft, 0},
      {"Control", kButtonControl, 0},
      {"skip", 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    // The post is unread, and without this setting neither Control nor skip would pass it.
    Settings.skipUnread = 1;
    Script s;
    ChatOn(s);
    // Opcode 12 gives the post its read mark, here number 7. The mark stays 0 while the post waits
    // and becomes 1 when it is passed.
    s.Op(12, 0, 0, {7});
    Post(s, kYui, kA);
    OpenChat(s);
    ASSERT_TRUE(RunUntil([&] { return PostWaiting(); }));
    for (int i = 0; i < 30; ++i) Frame();
    EXPECT_TRUE(PostWaiting()) << "the post waits for the player";
    EXPECT_EQ(Settings.readMarks[7], 0);
    // Set only once the post waits; set earlier, skip could pass the post before the test had seen
    // it waiting. For the skip case the Click below presses no button and just lets the frame run.
    scenario->skipMode = c.skip;
    Click(c.buttons);
    EXPECT_EQ(game->mode, kModeScenario);
    EXPECT_EQ(Settings.readMarks[7], 1);
    EXPECT_EQ(scenario->speakerPlate, 0);
    EXPECT_EQ(scenario->speakerName, nullptr);
    EXPECT_EQ(game->chatCount, 1);
  }
}

TEST_F(ChatTest, ChatUnreadPostStopsSkipAndHeldControlPausesIt) {
  const struct {
    const char* name;
    uint8_t skipUnread;
    bool read;
    bool passes;  // a held Control passes the post
  } cases[] = {
      {"unread, skip-unread off: paused", 0, false, false},
      {"read, skip-unread off: passed", 0, true, true},
      {"unread, skip-unread on: passed", 1, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Settings.skipUnread = c.skipUnread;
    // The mark has to be in place before the post is reached, since it decides whether Control may
    // pass it.
    Settings.readMarks[9] = c.read ? 1 : 0;
    Script s;
    ChatOn(s);
    s.Op(12, 0, 0, {9});
    Post(s, kYui, kA);
    OpenChat(s);
    ASSERT_TRUE(RunUntil([&] { return PostWaiting(); }));
    Click(kButtonControl);
    EXPECT_EQ(game->mode == kModeScenario, c.passes);
    if (!c.passes) {
      EXPECT_TRUE(PostWaiting()) << "held Control pauses";
      // Skip and Control are treated differently at an unread post: skip mode is switched off for
      // good, while a held Control is merely ignored.
      scenario->skipMode = 1;
      Frame();
      EXPECT_EQ(scenario->skipMode, 0) << "an unread post stops skip";
      EXPECT_TRUE(PostWaiting());
    }
  }
}

TEST_F(ChatTest, ChatMissingPicturesLeaveTheirLayersEmptyAndThePostsWork) {
  Script s;
  ChatOn(s, 9);  // a page without pictures
  Post(s, "Stranger", kA);
  OpenChat(s);
  ASSERT_TRUE(RunUntil([&] { return PostWaiting(); }));
  // The missing picture's name is still recorded and its layer still exists, only without a
  // picture. The posts do not depend on it, and no message box appears.
  EXPECT_EQ(Field(game->spriteNames[1]), "news009.bmp");
  EXPECT_EQ(fakeengine::PictureOf(scenario->spriteLayers[1]), u"");
  EXPECT_EQ(PostText(0), "あ");
  EXPECT_EQ(scenario->chatIcons[0], kUnknownPosterIcon);
  Click();
  ASSERT_TRUE(RunUntil([&] { return game->mode == kModeTitle; }));
  EXPECT_TRUE(WinportTestMessageBoxes().empty());
}

// The expected times fit (100 - speed) x 30 ms plus one 10 ms frame: speed 50 gives 1500 + 10,
// speed 0 gives 3000 + 10, and speed 100 goes on at the very next frame. In the last case the
// clock wraps 1536 ms after the start, near the end of the post's wait.
TEST_F(ChatTest, ChatAutoModeAdvancesOnItsTimerDespiteAVoice) {
  const struct {
    int autoSpeed;
    DWORD after;  // since the post was shown
    DWORD clock = kStart;
  } cases[] = {{50, 1510}, {0, 3010}, {100, 10}, {50, 1510, 0xFFFFFA00u}};  // the last across the clock's wrap
  for (const auto& c : cases) {
    SCOPED_TRACE(c.autoSpeed);
    Fresh(c.clock);
    // The voice lasts 60 s, far beyond the longest auto time, so it is sure to be playing still
    // when the post goes.
    fakeengine::PutSound(u"voice/v01.ogg", 60000);
    Settings.autoSpeed = c.autoSpeed;
    Script s;
    ChatOn(s);
    Poster(s, kYui);
    Voice(s, "v01");
    Message(s, kA);
    OpenChat(s);
    scenario->autoMode = 1;
    ASSERT_TRUE(RunUntil([&] { return PostWaiting(); }));
    const DWORD shown = now;
    ASSERT_TRUE(RunUntil([&] { return game->mode != kModeMessage; }, 400));
    EXPECT_EQ(now - shown, c.after);
    ASSERT_NE(VoiceChannel, nullptr);
    EXPECT_EQ(VoiceChannel->instance->GetStatus(VoiceChannel->instance), 2) << "the voice still plays";
    EXPECT_EQ(game->chatCount, 1);
  }
}

// Auto mode turned on at a message in the window carries through the chat
// screen's opening and a held Control: each post goes on its timer (Control
// does not hurry it). A click turns auto mode off, and the posts then wait.
TEST_F(ChatTest, ChatAutoModeFromTheWindowRunsThePostsUntilAClickTurnsItOff) {
  // With this on, a held Control would pass unread posts at once. The auto time measured below
  // therefore shows that auto mode takes precedence over it.
  Settings.skipUnread = 1;
  Settings.autoSpeed = 50;  // 1500 ms a post
  Script s;
  Message(s, kA);
  ChatOn(s);
  Post(s, kYui, kA);
  Post(s, kHaru, kI);
  Post(s, kYui, kU);
  Post(s, kHaru, kMaru);
  Load(s);
  ASSERT_TRUE(RunUntil([&] { return game->mode == kModeMessage && scenario->messagePhase == 3; }));
  MoveTo(94, 580);  // the window's auto button
  Click();
  ASSERT_EQ(scenario->autoMode, 1);
  MoveTo(400, 300);

  // Held from before the opening until three posts have gone by, so it covers the opening's wait
  // as well as the posts.
  Stored().buttons.store(kButtonControl);
  for (int post = 0; post < 3; ++post) {
    SCOPED_TRACE(post);
    ASSERT_TRUE(RunUntil([&] { return PostWaiting() && game->chatCount == post; }));
    const DWORD shown = now;
    ASSERT_TRUE(RunUntil([&] { return game->chatCount == post + 1; }));
    EXPECT_GT(now - shown, 1500u) << "the post stays its auto time, Control held or not";
    EXPECT_EQ(scenario->autoMode, 1);
  }
  Stored().buttons.store(0);

  ASSERT_TRUE(RunUntil([&] { return PostWaiting(); }));
  Click();
  EXPECT_EQ(scenario->autoMode, 0);
  EXPECT_TRUE(PostWaiting()) << "the click that turns auto off is used up";
  // 400 frames are 4000 ms, well over the 1500 ms after which auto mode would have moved on.
  for (int i = 0; i < 400; ++i) Frame();
  EXPECT_TRUE(PostWaiting()) << "without auto the post waits for the player";
  EXPECT_EQ(game->chatCount, 3);
}

// ---- Values from a save file ----

TEST_F(ChatTest, ChatCountFromASaveIsBroughtIntoTheLogBeforeUse) {
  // A post waiting after a load, with the log's count and scroll position
  // as a save file may hold them.
  const struct {
    const char* name;
    int32_t count;
    int32_t scrolledTo;  // after one wheel turn back
    int32_t countAfter;  // after the click
    int32_t timeAfter;
  } cases[] = {
      {"far beyond the table", 1000000, 99, 100, 100},
      {"just past the log", 101, 99, 100, 100},
      {"the highest integer", INT32_MAX, 99, 100, 100},
      {"negative", -7, -7, 1, 0},
      {"the lowest integer", INT32_MIN, INT32_MIN, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    // Every entry gets text, so a redraw from any position within the table has something to show.
    for (int i = 0; i < kChatEntries; ++i) std::snprintf(game->chatText[i], kTextField, "t%d", i);
    game->chatMode = 1;
    game->chatCount = c.count;
    scenario->chatTime = c.count;
    ASSERT_TRUE(RestoreChatTextLayer(scenario));
    // Called with the raw count, before anything has corrected it, so the redraw has to limit the
    // index by itself.
    RedrawChatLog(game.get(), scenario, game->chatCount);
    game->mode = kModeMessage;
    Frame();
    ASSERT_TRUE(PostWaiting());
    Wheel(120);
    EXPECT_EQ(scenario->chatTime, c.scrolledTo);
    Click();
    EXPECT_EQ(game->mode, kModeScenario);
    EXPECT_EQ(game->chatCount, c.countAfter);
    EXPECT_EQ(scenario->chatTime, c.timeAfter);
    EXPECT_TRUE(WinportTestMessageBoxes().empty());
  }
  // Redrawing from any position draws only entries of the log.
  for (int32_t newest : {INT32_MIN, -1, 100, 127, 128, INT32_MAX}) {
    SCOPED_TRACE(newest);
    Fresh();
    ASSERT_TRUE(RestoreChatTextLayer(scenario));
    // Texts and names are filled to their last byte, without terminators, so reading has to stop
    // at the field sizes. A negative position shows nothing; one past the end is brought back into
    // the log and still fills all four places with unknown posters.
    std::memset(game->chatText, 'x', sizeof game->chatText);
    std::memset(game->chatNames, 'y', sizeof game->chatNames);
    RedrawChatLog(game.get(), scenario, newest);
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(PostText(k).empty(), newest < 0) << k;
      EXPECT_EQ(scenario->chatIcons[k], newest < 0 ? 0 : kUnknownPosterIcon) << k;
    }
  }
}

TEST_F(ChatTest, ChatRestoredAfterALoadRedrawsTheNewestFourAndWaits) {
  ASSERT_TRUE(RestoreChatTextLayer(scenario));
  EXPECT_EQ(scenario->messagePhase, 2);
  const char* texts[] = {"a0", "a1", "a2", "a3", "a4"};
  for (int i = 0; i < 5; ++i) {
    std::strcpy(game->chatText[i], texts[i]);
    std::strcpy(game->chatNames[i], i % 2 == 0 ? "sora" : "nobody");
  }
  std::strcpy(game->chatText[5], "");  // the waiting post's entry is not yet written
  game->chatCount = 5;
  // The count is 5 but the redraw starts at 4, the last entry already written; the waiting post
  // has no text to show yet.
  RedrawChatLog(game.get(), scenario, 4);
  EXPECT_EQ(Column(), (std::vector<std::string>{"a4", "a3", "a2", "a1"}));
  EXPECT_EQ(Icons(), (std::vector<int>{11, 14, 11, 14}));
  // An entry without text takes no place in the column.
  std::strcpy(game->chatText[3], "");
  RedrawChatLog(game.get(), scenario, 4);
  // The gap closes upwards, but a0 does not move in to fill the last place: the redraw looks only
  // at the four entries from 4 down to 1.
  EXPECT_EQ(Column(), (std::vector<std::string>{"a4", "a2", "a1", ""}));
}

}  // namespace
