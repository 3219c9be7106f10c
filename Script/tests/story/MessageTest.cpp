// The message display on the recording fake engine and the virtual clock:
// scenarios assembled in the test run through the module's whole frame
// (draw, then the mode's update) every 10 ms, with the typing, the layout,
// the waits, the input and the backlog checked frame by frame; hostile
// texts end cleanly and draw nothing outside the text layer.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <windows.h>
#include <winport/test_core.h>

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

namespace {


using Script = scenetest::ScenarioScript;
using scenetest::Halves;

// A two-byte Shift-JIS character.
std::string W(uint16_t code) { return std::string{char(code >> 8), char(code & 0xFF)}; }
// The count is in pieces, not bytes: 23 of kA make 46 bytes. A count of 0 gives an empty string.
std::string Repeat(const std::string& piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

// Written as codes and split high byte first, so 0x82A0 becomes the bytes 82 A0 whatever encoding
// the compiler takes the source to be in. Positions and lengths in the tests count these bytes,
// two to a character.
const std::string kA = W(0x82A0);       // あ
const std::string kI = W(0x82A2);       // い
const std::string kU = W(0x82A4);       // う
const std::string kMaru = W(0x8142);    // 。
const std::string kDollar = W(0x8190);  // ＄
const std::string kHash = W(0x8194);    // ＃
const std::string kAoi = "\x88\xA8";    // 葵, row 8 of the speaker names

// A message command (opcode 0) or backlog text (63) of the text's bytes.
Script& Message(Script& s, const std::string& text, int opcode = 0) {
  // The length operand comes from size(), so a zero inside the text is counted and the bytes
  // behind it travel with the command.
  return s.Op(opcode, 0, int(text.size()), {}, text);
}
// The name's length travels in the top byte of the first argument: "v01" gives 3 << 24,
// 0x03000000. The shift is done unsigned, so that a length of 128 or more does not shift into the
// sign of an int.
Script& Voice(Script& s, const std::string& name) {
  return s.Op(39, 0, 0, {int32_t(uint32_t(name.size()) << 24)}, name);
}
// Sets the number under which the message that follows is looked up and marked in
// Settings.readMarks.
Script& Number(Script& s, int32_t number) { return s.Op(12, 0, 0, {number}); }

// A test fills a Script, hands it to Load and steps the module with Frame, RunUntil or Click.
// Click runs a frame itself, which is why mode and phase can be checked right behind it. Fresh
// starts a case over with a new clock, settings and contexts, so a loop has to set its settings
// after calling it, not before.
class MessageTest : public scenetest::ModuleTest {
 protected:
  // The 105 by 35 pixels hold three pieces of 35 side by side, the most that the icon stacks in
  // its blink.
  void PutAssets() override { fakeengine::PutPicture(u"system/click_wait.png", 105, 35); }
  void SetUp() override {
    ModuleTest::SetUp();
    // An ASSERT in the base SetUp returns from that function alone, so without this check a failed
    // set-up would go on to dereference scenario here.
    if (HasFatalFailure()) return;
    ASSERT_NE(scenario->textLayer, nullptr);
  }
  // The commands and an end command, from the next frame on.
  void Load(Script script) { LoadScript(script.Op(1), u"message.s"); }
  // Both parts are needed: under the backlog or the exit menu the phase stays 3 while the mode is
  // another one.
  bool Waiting() const { return game->mode == kModeMessage && scenario->messagePhase == 3; }
  // The layer's text is turned into UTF-8, so that it compares with the plain literals of the
  // tests. An emptied layer gives "".
  std::string Shown() const { return Utf8(fakeengine::TextOf(scenario->textLayer)); }
  // Each character drawn into the text layer as "x y text".
  std::vector<std::string> TextDraws() const { return CharacterDraws(scenario->textLayer); }

};

// ---- The message command ----

TEST_F(MessageTest, TheMessageCommandKeepsItsTextAndResumesAfterIt) {
  const struct {
    const char* name;
    std::string text;
    std::string copy;  // the message copy: up to the first zero
  } cases[] = {
      {"plain", kA + kI, kA + kI},
      {"embedded zero", kA + std::string(1, '\0') + kI, kA},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Script s;
    // This command takes the first of the two frames below and the message the second. It also
    // puts the message at an offset other than 0, so a resume point counted from the wrong base
    // would show.
    s.Op(35);
    Message(s, c.text);
    // Taken before Load appends the end command, so it is the offset right behind the message's
    // text, where both pointers have to stand.
    const int next = s.Here();
    Load(s);
    Frame();
    Frame();
    EXPECT_EQ(game->mode, kModeMessage);
    EXPECT_EQ(scenario->resumePoint - scenario->scriptBase, next);
    EXPECT_EQ(scenario->commandPointer - scenario->scriptBase, next);
    EXPECT_EQ(std::string(scenario->messageText), c.copy);
    // Read by length, not up to a zero: for the embedded zero 6 bytes are compared, the 5 of the
    // text and the terminator behind them. The copy checked above ends after 2.
    EXPECT_EQ(std::string(scenario->messageBuffer.get(), c.text.size() + 1), c.text + std::string(1, '\0'));
  }
}

// ---- Typing ----

TEST_F(MessageTest, TextSpeedSetsTheTimeBetweenCharacters) {
  // The command runs at 10 ms, the message starts at 20 and the first character comes at 30. From
  // there the gap is 220 ms at speed 0 and 120 ms at speed 50, and the read position moves by 2
  // bytes a character. At speed 0 that gives 30, 30 + 220 = 250, 250 + 220 = 470 and 690.
  const struct {
    int speed;
    std::vector<std::pair<DWORD, int>> steps;  // (ms, read position) whenever it moves
  } cases[] = {
      {0, {{30, 2}, {250, 4}, {470, 6}, {690, 8}}},
      {50, {{30, 2}, {150, 4}, {270, 6}, {390, 8}}},
      {100, {{30, 8}}},  // the whole text on the frame after the start
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("text speed " + std::to_string(c.speed));
    Fresh();
    Settings.textSpeed = c.speed;
    Script s;
    Message(s, kA + kI + kU + kA);
    Load(s);
    std::vector<std::pair<DWORD, int>> steps;
    int last = 0;
    // 100 frames reach 1000 ms, past the slowest last character at 690 ms, so a step too many
    // would be seen.
    for (int i = 0; i < 100; ++i) {
      Frame();
      // The braces are evaluated left to right with the assignment inside them, so the pair holds
      // the new position and last is brought up to it at once.
      if (scenario->messageIndex != last) steps.push_back({now, last = scenario->messageIndex});
    }
    EXPECT_EQ(steps, c.steps);
    EXPECT_EQ(int(scenario->messagePhase), 3);
    EXPECT_EQ(Shown(), "あいうあ");
    EXPECT_EQ(game->mode, kModeMessage);
  }
}

// A full line is 23 two-byte characters, 24 pixels apart from x 0 to 528, and the next line lies
// 32 pixels lower. In bytes, 45 single ones fill a line, while a two-byte character still goes on
// behind 44 and ends the line at 46.
TEST_F(MessageTest, LayoutBreaksLinesAndStepsByCharacter) {
  std::vector<std::string> full;
  for (int i = 0; i < 23; ++i) full.push_back(std::to_string(24 * i) + " 0 あ");
  // Returns a copy with the tail behind it, so full stays the bare 23 draws for the next case.
  const auto with = [&](std::vector<std::string> tail) {
    std::vector<std::string> out = full;
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
  };
  std::vector<std::string> singles;
  for (int i = 0; i < 45; ++i) singles.push_back(std::to_string(12 * i) + " 0 a");
  singles.push_back("0 32 b");
  // penX and penY are where the next character would go: after い at 0 32 the pen is at 24 32. In
  // the mixed row the single byte B1 moves the pen 24 pixels, from 48 to 72, though a and b move
  // it by 12.
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> draws;
    int penX, penY;
  } cases[] = {
      {"the 24th character 。 stays on the line", Repeat(kA, 23) + kMaru + kI, with({"552 0 。", "0 32 い"}), 24, 32},
      {"any other 24th character breaks", Repeat(kA, 23) + kI, with({"0 32 い"}), 24, 32},
      {"＄ breaks at once and is not drawn", kA + kDollar + kI, {"0 0 あ", "0 32 い"}, 24, 32},
      {"＄ after a full line breaks once", Repeat(kA, 23) + kDollar + kI, with({"0 32 い"}), 24, 32},
      {"single bytes count one line byte each", Repeat("a", 45) + "b", singles, 12, 32},
      {"single bytes and two-byte characters mixed", "ab" + kA + "\xB1" + kI,
       {"0 0 a", "12 0 b", "24 0 あ", "48 0 ｱ", "72 0 い"}, 96, 0},
  };
  for (const auto& c : cases) {
    // Speed 100 lays the text out in one frame and speed 0 one character at a time; both ways have
    // to give the same draws and the same pen.
    for (int speed : {100, 0}) {
      SCOPED_TRACE(std::string(c.name) + ", text speed " + std::to_string(speed));
      Fresh();
      Settings.textSpeed = speed;
      Script s;
      Message(s, c.text);
      Load(s);
      // Drops what was recorded while the case was set up, so that TextDraws sees the message's
      // characters alone.
      fakeengine::ClearCalls();
      ASSERT_TRUE(RunUntil([&] { return Waiting(); }));
      EXPECT_EQ(TextDraws(), c.draws);
      EXPECT_EQ(scenario->penX, c.penX);
      EXPECT_EQ(scenario->penY, c.penY);
      EXPECT_EQ(scenario->messageIndex, int(c.text.size()));
    }
  }
}

// Count and list together fix the set: 27 accepted out of 65536 codes, and the 27 different codes
// listed here all accepted, leave no room for another.
TEST_F(MessageTest, LineEndCharactersAreTheTwentySevenThatMayNotBeginALine) {
  const uint16_t accepted[] = {0x8141, 0x8142, 0x8149, 0x816A, 0x8176, 0x8178, 0x8199, 0x81F4, 0x8148,
                               0x829F, 0x82A1, 0x82A3, 0x82A5, 0x82A7, 0x82E1, 0x82E3, 0x82E5, 0x82C1,
                               0x8340, 0x8342, 0x8344, 0x8346, 0x8348, 0x8383, 0x8385, 0x8387, 0x8362};
  int count = 0;
  // The counter is wider than the codes: a uint16_t would wrap from 0xFFFF to 0 and the loop would
  // not end.
  for (uint32_t code = 0; code <= 0xFFFF; ++code) count += IsLineEndCharacter(uint16_t(code)) ? 1 : 0;
  EXPECT_EQ(count, 27);
  for (uint16_t code : accepted) EXPECT_TRUE(IsLineEndCharacter(code)) << std::hex << code;
}

// ---- Hostile texts ----

TEST_F(MessageTest, HostileTextsEndAtTheFirstUnreadableByteAndStayInTheLayer) {
  // The lone lead byte at the end is the 255th byte; the message is cut in front of it, at 127 * 2
  // = 254.
  const std::string dollars = Repeat(kDollar, 127) + "\x81";  // 255 bytes
  // length is the number of bytes kept: the text is cut in front of the first lead byte without a
  // valid trail. In Shift-JIS a trail is 40 to 7E or 80 to FC, so 20 and 7F both fail, and the
  // good い behind them is lost too. Of the 127 ＄ seven are shown, as many as there are lines from
  // y 0 to 192.
  const struct {
    const char* name;
    std::string text;
    int length;
    std::string shown;
  } cases[] = {
      {"lone lead byte at the end", kA + "\x81", 2, "あ"},
      {"lead byte before a bad trail", kA + "\x81\x20" + kI, 2, "あ"},
      {"lead byte before a trail of 0x7F", kA + "\x82\x7F" + kI, 2, "あ"},
      {"odd length", "ab" + kA + "\x82", 4, "abあ"},
      {"embedded zero", kA + std::string(1, '\0') + kI, 2, "あ"},
      {"only a lead byte", "\xE0", 0, ""},
      {"255 bytes of ＄: lines far below the layer", dollars, 254, Repeat("＄", 7)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int speed : {100, 0}) {
      Fresh();
      Settings.textSpeed = speed;
      Script s;
      Message(s, c.text);
      Load(s);
      fakeengine::ClearCalls();
      ASSERT_TRUE(RunUntil([&] { return Waiting(); }));
      EXPECT_EQ(scenario->messageLength, c.length);
      EXPECT_EQ(Shown(), c.shown);
      for (const std::string& draw : TextDraws()) {
        // A draw reads "x y text": behind the first space stoi takes the y and stops at the next
        // space.
        const int y = std::stoi(draw.substr(draw.find(' ') + 1));
        EXPECT_LT(y, 200) << draw;
      }
      // A cut text still has to end in the wait and let the player go on, even one that shows no
      // character.
      Click();
      EXPECT_EQ(game->mode, kModeScenario);
    }
  }
  // The 255-byte text is kept whole in the message copy and the backlog.
  EXPECT_EQ(std::strlen(scenario->messageText), 255u);
  // These last two checks read what the final pass of the loop left behind, so the 255-byte case
  // has to stay last in the table.
  EXPECT_EQ(Field(game->backlogText[0]), dollars);
}

// A ＄ follows each あ, so the eight あ stand at y 0 to 224 and the z comes at 8 * 32 = 256. The あ at
// 224 and the z give no draw, but the pen counts them, which leaves it at x 12 behind the z.
TEST_F(MessageTest, TextBelowTheLayerMovesThePenWithoutDrawing) {
  Settings.textSpeed = 100;
  Script s;
  Message(s, Repeat(kA + kDollar, 8) + "z");
  Load(s);
  fakeengine::ClearCalls();
  ASSERT_TRUE(RunUntil([&] { return Waiting(); }));
  EXPECT_EQ(TextDraws().size(), 7u);  // pen y 0 to 192
  EXPECT_EQ(scenario->penY, 256);
  EXPECT_EQ(scenario->penX, 12);
}

// ---- Auto mode ----

TEST_F(MessageTest, AutoModeAdvancesOnItsTimerOrWhenTheVoiceEnds) {
  // Played has its file under voice/. MissingFile and VoicesOff leave the voice command without a
  // sound. NeverStarted leaves a channel in VoiceChannel that was made but not played, and auto
  // mode must not wait for its end.
  enum class VoiceSetup { Played, MissingFile, VoicesOff, NeverStarted };
  // The timer counts from 40 ms and has to be exceeded, not just reached: at speed 50, 40 + 1500 =
  // 1540 does not advance yet and the frame at 1550 does. The waits of 3000, 1500 and 0 ms fall by
  // 30 ms for a point of speed. A played voice replaces the timer: started at 10 ms and 2500 ms
  // long it ends at 2510, before the 3050 of speed 0 and long after the 50 of speed 100.
  const struct {
    const char* name;
    int autoSpeed;
    VoiceSetup voice;
    DWORD advanceAt;  // the message is shown whole at 40 ms
  } cases[] = {
      {"speed 50, no voice file: just after 1500 ms", 50, VoiceSetup::MissingFile, 1550},
      {"speed 100: the next frame", 100, VoiceSetup::MissingFile, 50},
      {"speed 0: just after 3000 ms", 0, VoiceSetup::VoicesOff, 3050},
      {"voices off: the timer, the name still cleared", 50, VoiceSetup::VoicesOff, 1550},
      {"a voiced line at speed 100 waits for its voice", 100, VoiceSetup::Played, 2510},
      {"a voiced line at speed 0 ends with its voice", 0, VoiceSetup::Played, 2510},
      {"a voice never started (no device) does not hold auto", 100, VoiceSetup::NeverStarted, 50},
      {"a voice never started, speed 50", 50, VoiceSetup::NeverStarted, 1550},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Settings.textSpeed = 100;
    Settings.autoSpeed = c.autoSpeed;
    if (c.voice == VoiceSetup::Played) fakeengine::PutSound(u"voice/v01.ogg", 2500);
    if (c.voice == VoiceSetup::VoicesOff) Settings.voiceOff = 1;
    // Under se/ the voice command at 10 ms does not find the file, but PlaySoundEffect below does.
    if (c.voice == VoiceSetup::NeverStarted) fakeengine::PutSound(u"se/v01.ogg", 2500);
    scenario->autoMode = 1;
    Script s;
    Voice(s, "v01");  // at 10 ms
    Message(s, kA + kI);
    Load(s);
    // The voice command has to run first, so that it does not touch the channel made by hand on
    // the next line.
    Frame();
    if (c.voice == VoiceSetup::NeverStarted) PlaySoundEffect("v01", VoiceChannel);  // made, not played
    ASSERT_TRUE(RunUntil([&] { return Waiting(); }));
    // Voice command at 10 ms, message command at 20, start at 30, whole text at 40. The times in
    // advanceAt rest on this.
    EXPECT_EQ(now, 40u);
    // The name is set even where no sound can be played.
    EXPECT_EQ(Field(scenario->voiceName), "v01");
    ASSERT_TRUE(RunUntil([&] { return game->mode != kModeMessage; }, 400));
    EXPECT_EQ(now, c.advanceAt);
    EXPECT_EQ(game->mode, kModeScenario);
    EXPECT_EQ(VoiceChannel, nullptr);
    EXPECT_EQ(scenario->voiceName[0], 0);
    // An auto advance leaves auto mode on, unlike a player's click.
    EXPECT_EQ(scenario->autoMode, 1);
  }
}

TEST_F(MessageTest, APlayersAdvanceStopsTheVoiceOnlyWhenSetButAlwaysForgetsItsName) {
  for (uint8_t stop : {uint8_t(1), uint8_t(0)}) {
    SCOPED_TRACE("stop voice on advance " + std::to_string(stop));
    Fresh();
    Settings.textSpeed = 100;
    Settings.stopVoiceOnAdvance = stop;
    // 9000 ms outlast the test, so a channel that is gone was stopped by the advance and did not
    // just run out.
    fakeengine::PutSound(u"voice/v01.ogg", 9000);
    Script s;
    Voice(s, "v01");
    Message(s, kA);
    Load(s);
    ASSERT_TRUE(RunUntil([&] { return Waiting(); }));
    ASSERT_NE(VoiceChannel, nullptr);
    Click();
    EXPECT_EQ(game->mode, kModeScenario);
    EXPECT_EQ(VoiceChannel == nullptr, stop == 1);
    // Cleared in both passes, so the next line's backlog entry cannot carry this voice even while
    // it is still heard.
    EXPECT_EQ(scenario->voiceName[0], 0);
  }
}

// ---- Skip, Control and clicks ----

// Message 5 is read, message 6 is not.
Script ReadThenUnread() {
  // Whether message 5 counts as read is up to the caller, who sets Settings.readMarks[5]; the
  // script itself just gives the numbers.
  Script s;
  Number(s, 5);
  Message(s, kA + kI);
  Number(s, 6);
  Message(s, kU + kA);
  return s;
}

// Message 5 is passed both times. At message 6 skip mode ends if skip unread is off: the message
// types and waits, and stays unmarked because the mark is written on the advance. With the setting
// on, message 6 is passed and marked and the story runs on to the title.
TEST_F(MessageTest, SkipStopsAtTheFirstUnreadMessageUnlessSkipUnreadIsOn) {
  for (uint8_t skipUnread : {uint8_t(0), uint8_t(1)}) {
    SCOPED_TRACE("skip unread " + std::to_string(skipUnread));
    Fresh();
    Settings.textSpeed = 0;
    Settings.skipUnread = skipUnread;
    Settings.readMarks[5] = 1;
    scenario->skipMode = 1;
    Load(ReadThenUnread());
    // Up to the end of the story (the title's arrival resets the scenario).
    for (int i = 0; i < 300 && game->mode != kModeTitle; ++i) Frame();
    if (skipUnread == 0) {
      EXPECT_EQ(game->mode, kModeMessage);
      EXPECT_EQ(scenario->messageNumber, 6);
      EXPECT_EQ(scenario->skipMode, 0);
      EXPECT_EQ(Shown(), "うあ");  // typed at its own speed, then waiting
      EXPECT_EQ(Settings.readMarks[6], 0);
    } else {
      EXPECT_EQ(game->mode, kModeTitle);  // both passed, then the end
      EXPECT_EQ(scenario->skipMode, 1);
      EXPECT_EQ(Settings.readMarks[6], 1);
    }
    // A message enters the backlog when it starts, read or not, and both messages were started in
    // both passes.
    EXPECT_EQ(game->backlogCount, 2);
  }
}

// Unlike skip mode, which drops out at the unread message, held Control keeps it back before its
// start. Nothing is typed and nothing enters the backlog until the key is let go.
TEST_F(MessageTest, HeldControlPassesReadMessagesAndPausesOnUnreadOnes) {
  Settings.textSpeed = 0;
  Settings.readMarks[5] = 1;
  Load(ReadThenUnread());
  // Held: the key repeats send the mask again every frame.
  int framesToUnread = 0;
  for (; framesToUnread < 50 && scenario->messageNumber != 6; ++framesToUnread) {
    Stored().buttons.store(kButtonControl);
    Frame();
  }
  // Number 5 takes one frame, message 5 three and number 6 one more, 5 together; the bound leaves
  // one to spare.
  EXPECT_LE(framesToUnread, 6);
  for (int i = 0; i < 100; ++i) {
    Stored().buttons.store(kButtonControl);
    Frame();
  }
  EXPECT_EQ(game->mode, kModeMessage);
  EXPECT_EQ(int(scenario->messagePhase), 0) << "not even started";
  EXPECT_EQ(game->backlogCount, 1);
  EXPECT_EQ(Shown(), "");
  // Released: the message types and waits.
  Stored().buttons.store(0);
  // At text speed 0 the second character comes 220 ms after the first, so 1000 ms are ample for
  // both and the wait.
  for (int i = 0; i < 100; ++i) Frame();
  EXPECT_TRUE(Waiting());
  EXPECT_EQ(Shown(), "うあ");
}

TEST_F(MessageTest, WithSkipUnreadOnHeldControlPassesUnreadMessagesToo) {
  Settings.textSpeed = 0;
  Settings.skipUnread = 1;
  Settings.readMarks[5] = 1;
  Load(ReadThenUnread());
  int frames = 0;
  for (; frames < 50 && game->mode != kModeTitle; ++frames) {
    Stored().buttons.store(kButtonControl);
    Frame();
  }
  // Two numbers, two messages of three frames and the end command make 9; two are left for the
  // change to the title.
  EXPECT_LE(frames, 11);  // three frames a message, one a command
  EXPECT_EQ(game->mode, kModeTitle);
  EXPECT_EQ(Settings.readMarks[6], 1);
  EXPECT_EQ(game->backlogCount, 2);
}

TEST_F(MessageTest, AClickWhileAutoOrSkipIsOnOnlyTurnsItOff) {
  const struct {
    const char* name;
    uint8_t skip, autoMode;
  } cases[] = {{"auto", 0, 1}, {"skip", 1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Settings.textSpeed = 0;
    Settings.autoSpeed = 0;
    // Without this the message, which is unread, would end skip mode by itself and the click would
    // have nothing to turn off.
    Settings.skipUnread = 1;
    scenario->skipMode = c.skip;
    scenario->autoMode = c.autoMode;
    Script s;
    Message(s, kA + kI + kU);
    Load(s);
    Frame();  // the message command
    Frame();  // the message starts
    Click();
    EXPECT_EQ(scenario->skipMode, 0);
    EXPECT_EQ(scenario->autoMode, 0);
    // Two bytes, so one character: the click was used up by turning the mode off. A click in plain
    // typing would have moved the index to 6.
    EXPECT_EQ(scenario->messageIndex, 2) << "typing goes on one character at a time";
    ASSERT_TRUE(RunUntil([&] { return Waiting(); }));
    // 4 s exceed the 3000 ms that auto mode waits at speed 0, so an auto mode still on would have
    // advanced here.
    for (int i = 0; i < 400; ++i) Frame();
    EXPECT_TRUE(Waiting()) << "no auto advance after 4 s";
    Click();
    EXPECT_EQ(game->mode, kModeScenario);
  }
}

TEST_F(MessageTest, WheelAndClicksWhileTypingAndWaiting) {
  // mode, phase and index are those expected right after the input. Phase 2 is the pause between
  // characters, 3 the wait for the player and 0 what an advance leaves. index counts bytes: 2 is
  // the first character, 6 the whole text.
  const struct {
    const char* name;
    bool waiting;  // else in the pause after the first character
    int wheel, buttons;
    uint8_t mode, phase;
    int index;
  } cases[] = {
      {"wheel away while typing opens the backlog", false, 120, 0, kModeBacklog, 2, 2},
      {"wheel away while waiting opens the backlog", true, 120, 0, kModeBacklog, 3, 6},
      {"wheel towards the player while typing shows all", false, -120, 0, kModeMessage, 3, 6},
      {"wheel towards the player while waiting advances", true, -120, 0, kModeScenario, 0, 6},
      {"left while typing shows all", false, 0, kButtonLeft, kModeMessage, 3, 6},
      {"left while waiting advances", true, 0, kButtonLeft, kModeScenario, 0, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Settings.textSpeed = 0;
    Script s;
    Message(s, kA + kI + kU);
    Load(s);
    // Command at 10 ms, start at 20, first character at 30: the message now stands in the 220 ms
    // before its second character.
    for (int i = 0; i < 3; ++i) Frame();
    ASSERT_EQ(int(scenario->messagePhase), 2);
    if (c.waiting) {
      ASSERT_TRUE(RunUntil([&] { return Waiting(); }));
    }
    // Stored before Click, because Click runs the frame that reads it. With buttons 0 that frame
    // sees the wheel alone.
    Stored().wheel.store(c.wheel);
    Click(c.buttons);
    EXPECT_EQ(game->mode, c.mode);
    EXPECT_EQ(int(scenario->messagePhase), int(c.phase));
    EXPECT_EQ(scenario->messageIndex, c.index);
    if (c.mode == kModeBacklog) {
      EXPECT_EQ(game->returnMode, kModeMessage);
      // Closed with the right button, the screen hands the game back and the
      // message goes on where it stood.
      ASSERT_TRUE(RunUntil([&] {
        // The object is looked up again on each try, since it may not exist yet when the mode has
        // changed. The right button waits until the screen has reached state 2.
        const ScreenObject* backlog = ScreenObjectOf(kScreenBacklog);
        return backlog != nullptr && backlog->state == 2;
      }));
      Click(kButtonRight);
      ASSERT_TRUE(RunUntil([&] { return game->mode == kModeMessage; }));
      ASSERT_TRUE(RunUntil([&] { return Waiting(); }));
      EXPECT_EQ(Shown(), "あいう");
    }
    // The frame takes the wheel step out, so one turn does not act again on the next frame.
    EXPECT_EQ(Stored().wheel.load(), 0);
  }
}

TEST_F(MessageTest, RightClickHidesTheWindowAndAClickShowsItWithoutAdvancing) {
  const struct {
    const char* name;
    int buttons, wheel;
    uint8_t shown;
  } reveals[] = {
      {"left", kButtonLeft, 0, 1},
      {"right", kButtonRight, 0, 1},
      {"wheel towards the player", 0, -120, 1},
      {"wheel away does nothing", 0, 120, 0},
  };
  for (const auto& r : reveals) {
    SCOPED_TRACE(r.name);
    Fresh();
    Settings.textSpeed = 100;
    Script s;
    Message(s, kA);
    Load(s);
    ASSERT_TRUE(RunUntil([&] { return Waiting(); }));
    Click(kButtonRight);
    EXPECT_EQ(scenario->overlaysVisible, 0);
    EXPECT_TRUE(Waiting());
    for (int i = 0; i < 30; ++i) Frame();
    EXPECT_EQ(scenario->overlaysVisible, 0);
    Stored().wheel.store(r.wheel);
    Click(r.buttons);
    EXPECT_EQ(scenario->overlaysVisible, r.shown);
    EXPECT_TRUE(Waiting()) << "showing the window does not advance";
    // Leaves a frame without input between the two clicks, so that the second is a press of its
    // own.
    ClearInput();
    Frame();
    Click();
    // If the window came back, this second click is the one that advances. After the wheel turned
    // away the window is still hidden, so the same click has no message to advance and the mode
    // stays.
    EXPECT_EQ(game->mode, r.shown == 1 ? kModeScenario : kModeMessage);
  }
}

TEST_F(MessageTest, TheClickWaitIconBlinksWhileWaitingForTheClick) {
  Settings.textSpeed = 100;
  Script s;
  Message(s, kA);
  Load(s);
  ASSERT_TRUE(RunUntil([&] { return Waiting(); }));
  const std::string icon = fakeengine::NameOf(scenario->clickWaitLayer);
  ASSERT_NE(icon, "null");
  std::vector<std::pair<int, size_t>> seen;  // (blink phase, pieces drawn) when the phase changes
  int phase = -1;
  for (int i = 0; i < 90; ++i) {
    fakeengine::ClearCalls();
    Frame();
    // The name and the target, 741 547 and 35 by 35, pick out this layer's pieces and leave the
    // source open, so a stack of three counts as 3.
    const size_t pieces = fakeengine::CallsWith(" " + icon + " 741 547 35 35 ").size();
    // Just the changes are kept, and starting from -1 makes phase 0 the first entry. The 90
    // frames, 900 ms, hold one round: 0, 1, 2, 3 and back to 0.
    if (scenario->clickWaitFrame != phase) seen.push_back({phase = scenario->clickWaitFrame, pieces});
  }
  // The pieces drawn are those of the phase before the step (drawn first).
  const std::vector<std::pair<int, size_t>> expected = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {0, 3}};
  EXPECT_EQ(seen, expected);
}

TEST_F(MessageTest, AWindowMenuButtonOpensItsScreenEvenWithControlHeld) {
  Settings.textSpeed = 100;
  Settings.skipUnread = 1;  // Control does not pause on the unread message
  Script s;
  Message(s, kA);
  Load(s);
  ASSERT_TRUE(RunUntil([&] { return Waiting(); }));
  // The click on the exit button clears the buttons but not the held key.
  Stored().x.store(550);
  Stored().y.store(580);
  // Both bits arrive in one frame: the menu takes the click, and Control, which would otherwise
  // pass the waiting message, must not carry it on as well.
  Click(kButtonLeft | kButtonControl);
  EXPECT_EQ(game->mode, 12) << "the exit menu, not an advance";
  EXPECT_EQ(game->returnMode, kModeMessage);
  EXPECT_EQ(int(scenario->messagePhase), 3) << "the message waits where it stood";
  // No number command ran, so an advance would have set entry 0.
  EXPECT_EQ(Settings.readMarks[0], 0);
}

// ---- Advancing ----

TEST_F(MessageTest, AdvancingFinishesMotionsThatDoNotLoopAndMarksTheMessageRead) {
  Settings.textSpeed = 100;
  Script s;
  // Slot 2 carries the loop flag and slot 1 does not; apart from that the two motions are given
  // the same values, so what differs after the click comes from the flag.
  for (int slot : {1, 2}) {
    s.Op(110, 0, slot, {Halves(0, 0), Halves(100, 100), Halves(255, slot == 2 ? 1 : 0), Halves(0, 90)});
    s.Op(111, slot, 1, {Halves(300, 0), Halves(100, 100), 255, 60000});
  }
  s.Op(112);
  Number(s, 7);
  Message(s, kA);
  Load(s);
  ASSERT_TRUE(RunUntil([&] { return Waiting(); }));
  ASSERT_EQ(scenario->spriteMotion.running[1], 1);
  ASSERT_EQ(scenario->spriteMotion.running[2], 1);
  // The mark comes with the advance: a message that is merely shown still counts as unread.
  EXPECT_EQ(Settings.readMarks[7], 0);
  Click();
  EXPECT_EQ(game->mode, kModeScenario);
  EXPECT_EQ(scenario->spriteMotion.running[1], 0);
  // The motion is put at its end, not left halfway: x is the target 300 less the anchor.
  EXPECT_EQ(game->spriteDstX[1], 300 - scenario->spriteMotion.anchor[1]);
  EXPECT_EQ(scenario->spriteMotion.running[2], 1) << "a looping motion goes on";
  EXPECT_EQ(Settings.readMarks[7], 1);
  EXPECT_EQ(Shown(), "");
}

TEST_F(MessageTest, ReadMarksOutsideTheTableAreNeitherReadNorWritten) {
  // The first index past the table, the one before it, and both ends of the int range.
  const int32_t numbers[] = {kReadMarkEntries, -1, INT32_MIN, INT32_MAX};
  for (int32_t number : numbers) {
    SCOPED_TRACE(number);
    Fresh();
    Settings.textSpeed = 100;
    Settings.skipUnread = 0;
    // A read at -1 would land on one of these ones and take the message for read. Skip mode would
    // then stay on and the check below would fail.
    std::memset(Settings.choiceSeen, 1, sizeof Settings.choiceSeen);  // the bytes before the marks
    scenario->skipMode = 1;
    Script s;
    Message(s, kA);
    Load(s);
    Frame();
    // Set between the command and the start, because the start is where skip mode looks up whether
    // the message is read.
    scenario->messageNumber = number;  // as a save file may hold it
    ASSERT_TRUE(RunUntil([&] { return Waiting(); }));
    EXPECT_EQ(scenario->skipMode, 0) << "a number outside the table is unread";
    Click();
    EXPECT_EQ(game->mode, kModeScenario);
    EXPECT_EQ(Settings.musicHeard[0], 0);
    EXPECT_EQ(Settings.choiceSeen[127][2], 1);
  }
}

// ---- Backlog and chat log ----

TEST_F(MessageTest, TheBacklogRecordsTextSpeakerAndVoiceButNotNameLines) {
  Settings.textSpeed = 100;
  fakeengine::PutSound(u"voice/v07.ogg", 100);
  Script s;
  // A message that opens with ＃ names the speaker of the next one; it neither waits nor fills an
  // entry. That is why the loop below finds three waits for five messages.
  Message(s, kHash + kAoi);
  Voice(s, "v07");
  Message(s, kA);
  // Not in the name table, so the plate is 0, but the name still goes into the backlog.
  Message(s, kHash + "Stranger");
  Message(s, kI);
  Message(s, kU);
  Load(s);
  std::vector<int> plates;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(RunUntil([&] { return Waiting(); }));
    plates.push_back(scenario->speakerPlate);
    Click();
  }
  EXPECT_EQ(plates, (std::vector<int>{8, 0, 0}));
  ASSERT_EQ(game->backlogCount, 3);
  // Speaker and voice hold for one message: the second entry no longer has the voice, and the
  // third has neither.
  const struct {
    std::string text, speaker, voice;
  } expected[] = {{kA, kAoi, "v07"}, {kI, "Stranger", ""}, {kU, "", ""}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Field(game->backlogText[i]), expected[i].text);
    EXPECT_EQ(Field(game->backlogSpeaker[i]), expected[i].speaker);
    EXPECT_EQ(Field(game->backlogVoice[i]), expected[i].voice);
  }
}

TEST_F(MessageTest, SpeakerNamesMatchTheTableFoldingOnlySingleByteLetters) {
  // The plate is the table row counted from 1, and 0 means no plate. Folding has to go by
  // character: 7A and 5A are z and Z as single bytes, 41 and 61 are A and a. A fold byte by byte
  // would match 99 5A with row 10 and 83 61 with row 6.
  const struct {
    const char* name;
    const char* speaker;
    uint8_t plate;
  } cases[] = {
      {"first row", "\x96\xA9", 1},
      {"katakana row", "\x83\x41\x83\x69\x83\x45\x83\x93\x83\x58", 6},
      {"row 10", "\x99\x7A", 10},
      {"row 14", "\x8F\xAD\x94\x4E", 14},
      {"ASCII row", "Mika", 15},
      {"ASCII row in capitals", "MIKA", 15},
      {"ASCII row in small letters", "mika", 15},
      {"a trail byte z is not Z", "\x99\x5A", 0},
      {"a trail byte A is not a", "\x83\x61\x83\x69\x83\x45\x83\x93\x83\x58", 0},
      {"a longer name", "\x96\xA9\x96\xA9", 0},
      {"a shorter name", "Mik", 0},
      {"empty", "", 0},
      {"none", nullptr, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(SpeakerPlateOf(c.speaker), c.plate) << c.name;
  // Runs the table itself through the search, so a row hidden by an equal one before it would
  // fail.
  for (int row = 0; row < kSpeakerNameCount; ++row) EXPECT_EQ(SpeakerPlateOf(SpeakerNameTable[row]), row + 1);
}

TEST_F(MessageTest, The251stBacklogEntryDropsTheOldest) {
  Settings.textSpeed = 100;
  // The log is full at 250. The numbered entries show how far the columns move: entry i takes what
  // i + 1 held, up to 248, and the new text goes to 249.
  game->backlogCount = 250;
  for (int i = 0; i < 250; ++i) {
    std::snprintf(game->backlogText[i], kTextField, "text %d", i);
    std::snprintf(game->backlogSpeaker[i], kTextField, "speaker %d", i);
    std::snprintf(game->backlogVoice[i], kTextField, "voice %d", i);
  }
  Script s;
  Message(s, kA);
  Load(s);
  ASSERT_TRUE(RunUntil([&] { return Waiting(); }));
  EXPECT_EQ(game->backlogCount, 250);
  EXPECT_EQ(Field(game->backlogText[0]), "text 1");
  EXPECT_EQ(Field(game->backlogSpeaker[0]), "speaker 1");
  EXPECT_EQ(Field(game->backlogVoice[0]), "voice 1");
  EXPECT_EQ(Field(game->backlogText[248]), "text 249");
  EXPECT_EQ(Field(game->backlogText[249]), kA);
  EXPECT_EQ(Field(game->backlogSpeaker[249]), "");
  // Column 250 lies behind the last entry and has to stay empty.
  EXPECT_EQ(Field(game->backlogText[250]), "");
}

TEST_F(MessageTest, CountsFromASaveAreBroughtIntoRangeBeforeAWrite) {
  // The count is brought into range first and the entry written then: -5 becomes 0, so the text
  // goes to entry 0 and the count to 1. 1000 becomes 250, the oldest entry is dropped and the text
  // goes to 249. In chat mode the message command does not raise the count, so -3 ends at 0 and
  // 5000 at 99, the index of the text.
  const struct {
    const char* name;
    uint8_t chat;
    int32_t count;
    int entry;  // where the text goes
    int32_t countAfter;
  } cases[] = {
      {"negative backlog count", 0, -5, 0, 1},
      {"backlog count past its columns", 0, 1000, 249, 250},
      {"backlog count just past the limit", 0, 251, 249, 250},
      {"negative chat count", 1, -3, 0, 0},
      {"chat count past its columns", 1, 5000, 99, 99},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Settings.textSpeed = 100;
    game->chatMode = c.chat;
    (c.chat ? game->chatCount : game->backlogCount) = c.count;
    Script s;
    Message(s, kA);
    Load(s);
    // One frame would do for the chat log, but the backlog entry is written when the message
    // starts, a frame after its command.
    for (int i = 0; i < 5; ++i) Frame();
    if (c.chat) {
      EXPECT_EQ(Field(game->chatText[c.entry]), kA);
      EXPECT_EQ(game->chatCount, c.countAfter);
    } else {
      EXPECT_EQ(Field(game->backlogText[c.entry]), kA);
      EXPECT_EQ(game->backlogCount, c.countAfter);
    }
  }
}

TEST_F(MessageTest, BacklogTextIsRecordedInChatModeTooAndContinuesAtOnce) {
  for (uint8_t chat : {uint8_t(0), uint8_t(1)}) {
    SCOPED_TRACE("chat mode " + std::to_string(chat));
    Fresh();
    game->chatMode = chat;
    Script s;
    // Opcode 63 fills the backlog without entering message mode, so a single frame is enough and
    // the story already stands behind the text.
    Message(s, "aside", 63);
    const int next = s.Here();
    Load(s);
    Frame();
    EXPECT_EQ(game->mode, kModeScenario);
    EXPECT_EQ(scenario->commandPointer - scenario->scriptBase, next);
    EXPECT_EQ(game->backlogCount, 1);
    EXPECT_EQ(Field(game->backlogText[0]), "aside");
    EXPECT_EQ(game->chatCount, 0);
    EXPECT_EQ(scenario->messageText[0], 0) << "the message copy stays";
  }
}

TEST_F(MessageTest, InChatModeAMessageGoesToTheChatLogAndThe101stDropsTheOldest) {
  game->chatMode = 1;
  // A full log: the oldest post goes, the count falls to 99 and the new post is written at index
  // 99, behind the counted ones.
  game->chatCount = 100;
  for (int i = 0; i < 100; ++i) {
    std::snprintf(game->chatText[i], kTextField, "post %d", i);
    std::snprintf(game->chatNames[i], kTextField, "poster %d", i);
  }
  // The poster, as a name line before the post names it.
  scenario->speakerName = std::make_unique<char[]>(5);
  // Four letters and the closing zero.
  std::memcpy(scenario->speakerName.get(), "Mika", 5);
  Script s;
  Message(s, kA);
  Load(s);
  Frame();
  EXPECT_EQ(game->mode, kModeMessage);
  EXPECT_EQ(game->chatCount, 99) << "raised by the chat display";
  EXPECT_EQ(Field(game->chatText[0]), "post 1");
  EXPECT_EQ(Field(game->chatNames[0]), "poster 1");
  EXPECT_EQ(Field(game->chatText[98]), "post 99");
  EXPECT_EQ(Field(game->chatText[99]), kA);
  EXPECT_EQ(Field(game->chatNames[99]), "Mika");
  EXPECT_EQ(game->backlogCount, 0);
  EXPECT_EQ(Field(game->backlogText[0]), "");
}

}  // namespace
