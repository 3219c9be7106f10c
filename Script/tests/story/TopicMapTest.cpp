// The topic selection (mode 8) and the map selection (mode 6) on the
// recording fake engine and the virtual clock: scenarios assembled in the
// test run through the module's whole frame (draw, then the mode's update)
// every 10 ms; the fades, picks, blinks, sounds, results, jumps, levels and
// the backlog line are checked frame by frame, and every command that would
// open a screen without a way out ends the scenario with one message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <windows.h>
#include <winport/test_core.h>

#include "FakeEngine.h"
#include "core/GameContext.h"
#include "host/Host.h"
#include "core/Input.h"
#include "core/LayerRules.h"
#include "story/Message.h"
#include "fixtures/ModuleTest.h"
#include "scenario/Scenario.h"
#include "scenario/ScenarioContext.h"
#include "fixtures/ScenarioScript.h"
#include "core/ScreenObjects.h"
#include "story/Selection.h"
#include "core/Settings.h"
#include "scenario/SoundChannel.h"

namespace {

constexpr int kFrameMs = scenetest::ModuleTest::kModuleFrameMs;

using Script = scenetest::ScenarioScript;

// Centres of the ten topic rectangles and of the destinations of both maps.
const POINT kTopicCentres[10] = {{91, 206},  {227, 206}, {367, 206}, {502, 206}, {636, 206},
                                 {161, 344}, {297, 344}, {437, 344}, {572, 344}, {706, 344}};
// Indexed by map number less one, then destination less one. Map 1 has no sixth destination, so
// its last entry is a point off the 800 x 600 screen that can hit nothing.
const POINT kMapCentres[2][6] = {
    {{146, 447}, {481, 287}, {333, 207}, {481, 73}, {346, 469}, {-100, -100}},
    {{339, 64}, {450, 42}, {285, 194}, {385, 215}, {545, 275}, {215, 298}},
};
// Parking place for the pointer, away from the centres above, so that a frame run between two
// steps neither hovers nor picks.
const POINT kNowhere = {790, 20};

// Opcode 24's two dwords: the map number and the six destinations' characters.
std::vector<int32_t> MapOperands(int number, const std::vector<int>& characters) {
  // Byte 0 stays 0, byte 1 is the map number and bytes 2 to 7 are the characters of destinations 1
  // to 6. MapOperands(2, {1, 1, 1, 1, 1, 1}) gives 0x01010200 and 0x01010101.
  uint8_t bytes[8] = {0, uint8_t(number)};
  // A short list leaves the remaining destinations at 0, which means no character there; entries
  // after the sixth are dropped.
  for (size_t i = 0; i < characters.size() && i < 6; ++i) bytes[2 + i] = uint8_t(characters[i]);
  int32_t d1 = 0, d2 = 0;
  // Runs from the high byte down so that the lowest index ends in the lowest bits, as in a
  // little-endian file. The shift is done on uint32_t because shifting a set bit into the sign of
  // an int32_t is not portable.
  for (int i = 3; i >= 0; --i) {
    d1 = int32_t(uint32_t(d1) << 8 | bytes[i]);
    d2 = int32_t(uint32_t(d2) << 8 | bytes[4 + i]);
  }
  return {d1, d2};
}

// Drives both screens through their phases. Topics: 0 sets up, 1 fades in, 2 waits for a pick, 3
// blinks, 4 fades out, 5 leaves. The map: 0 sets up, 1 waits for the opening transition, 2 waits
// for a pick, 3 blinks, 4 waits for the transition to black. The tests read these numbers straight
// from the scenario, so renumbering a phase in the module breaks them.
class TopicMapTest : public scenetest::ModuleTest {
 protected:
  // The sizes bound the source rectangles expected below. The topic sheet has room for eleven
  // columns and two rows of 105 x 105, and the taken mark at x 1050 is its last column. The map
  // sheet is three rows of 82 high.
  void PutAssets() override {
    fakeengine::PutPicture(u"system/topics.bmp", 800, 600);
    fakeengine::PutPicture(u"system/topics_p.png", 1155, 210);
    fakeengine::PutPicture(u"system/map_base01.png", 800, 600);
    fakeengine::PutPicture(u"system/map_base02.png", 800, 600);
    fakeengine::PutPicture(u"system/map_p.png", 1017, 246);
    fakeengine::PutSound(u"se/se102.ogg", 200);
    fakeengine::PutSound(u"se/se01.ogg", 300);
  }
  void Configure() override { MoveTo(kNowhere); }
  // The commands and an end command, from the next frame on.
  void Load(Script script) { LoadScript(script.Op(1), u"select.s"); }
  // The mode is checked as well as the phase, because the phase alone says nothing about which
  // screen is running.
  bool TopicsWaiting() const { return game->mode == kModeTopics && scenario->selectPhase == 2; }
  bool MapWaiting() const { return game->mode == kModeMap && scenario->mapPhase == 2; }
  // Points at the topic, clicks it and runs until the scenario has it.
  void PickTopic(int topic) {
    // A click during the fade-in would only end the fade, so the pick starts once the screen
    // waits. The frame after the move gives the update one pass with the pointer on the topic
    // before the button goes down. The pointer is then parked, so that a following topic screen
    // does not open with it on the same topic.
    ASSERT_TRUE(RunUntil([&] { return TopicsWaiting(); }));
    MoveTo(kTopicCentres[topic - 1]);
    Frame();
    Click();
    MoveTo(kNowhere);
    ASSERT_TRUE(RunUntil([&] { return game->mode != kModeTopics; }));
  }
  void PickDestination(int destination) {
    // Must come before the centre is looked up: mapNumber is only set once the script's map
    // command has run, and it has to be 1 or 2 to index the table.
    ASSERT_TRUE(RunUntil([&] { return MapWaiting(); }));
    MoveTo(kMapCentres[scenario->mapNumber - 1][destination - 1]);
    Frame();
    Click();
    MoveTo(kNowhere);
    ASSERT_TRUE(RunUntil([&] { return game->mode != kModeMap; }));
  }
  // Covers the calls recorded since the last ClearCalls, so a test that wants the sounds or draws
  // of one step clears the record just before it.
  int Count(const std::string& part) const { return int(fakeengine::CallsWith(part).size()); }
  // The draws of a layer onto the root in the calls recorded so far.
  std::vector<std::string> DrawsOf(Layer* layer) const {
    // The space after the name keeps a layer whose name merely begins with this one's from
    // matching too.
    return fakeengine::CallsWith("DrawLayerXYWHAlpha root " + fakeengine::NameOf(layer) + " ");
  }
};

// ---- Bad commands ----

struct HostileCase {
  // Label for SCOPED_TRACE, which tells the failing case of a table apart.
  const char* name;
  // Appends the bad command to an empty script; Load adds the end command behind it.
  std::function<void(Script&)> build;
  // Puts the scenario into the state the command needs to go wrong, such as a result flag that
  // makes a jump be taken.
  std::function<void(ScenarioContext*)> prepare;
  // Only the beginning of the expected message; what follows it in the box is not compared.
  std::u16string text;
};

TEST_F(TopicMapTest, TopicMapCommandsWithoutAWayOutShowOneMessageAndEnd) {
  // A callable that does nothing, since calling an empty std::function would throw.
  const auto none = [](ScenarioContext*) {};
  // The jump cases set the flag to the value the command compares with, otherwise the target would
  // not be used. Target 12 of the last case is the tightest one: command 171 with its operand
  // takes 8 bytes and the end command 4, so 12 is the first offset behind the file.
  const HostileCase cases[] = {
      {"topic round 0", [](Script& s) { s.Op(114, 0, 0); }, none, u"Topic round out of range"},
      {"topic round 4", [](Script& s) { s.Op(114, 0, 4); }, none, u"Topic round out of range"},
      {"topic round 255", [](Script& s) { s.Op(114, 0, 255); }, none, u"Topic round out of range"},
      {"every topic of round 2 taken", [](Script& s) { s.Op(114, 0, 2); },
       [](ScenarioContext* c) { std::memset(c->topicMarks[1], 1, 10); }, u"Every topic of the round is taken"},
      {"map 0", [](Script& s) { s.Op(24, 0, 0, MapOperands(0, {1, 2, 3})); }, none, u"Map number out of range"},
      {"map 3", [](Script& s) { s.Op(24, 0, 0, MapOperands(3, {1, 2, 3})); }, none, u"Map number out of range"},
      {"map 2 without characters", [](Script& s) { s.Op(24, 0, 0, MapOperands(2, {})); }, none,
       u"No character on the map"},
      {"map 1 with its only character at destination 6",
       [](Script& s) { s.Op(24, 0, 0, MapOperands(1, {0, 0, 0, 0, 0, 2})); }, none, u"No character on the map"},
      {"map result jump before the file", [](Script& s) { s.Op(170, 0, 2, {-4}); },
       [](ScenarioContext* c) { c->mapFlag = 2; }, u"Jump target outside the scenario file"},
      {"map result jump past the file", [](Script& s) { s.Op(170, 0, 2, {4096}); },
       [](ScenarioContext* c) { c->mapFlag = 2; }, u"Jump target outside the scenario file"},
      {"topic result jump past the file", [](Script& s) { s.Op(171, 0, 7, {12}); },
       [](ScenarioContext* c) { c->topicFlag = 7; }, u"Jump target outside the scenario file"},
  };
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    // After Fresh, which would undo it, and before Load, so that the state is in place when the
    // command runs.
    c.prepare(scenario);
    Script s;
    c.build(s);
    Load(s);
    // Runs a fixed 2000 ms instead of stopping at the title, so that a message repeated in later
    // frames would show up as a second box.
    for (int frame = 0; frame < 200; ++frame) Frame();
    EXPECT_EQ(game->mode, kModeTitle);
    const auto boxes = WinportTestMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    // rfind with start 0 can match only at the beginning, which makes this a prefix test. The
    // narrowing copy to char is just for the failure output.
    EXPECT_EQ(boxes[0].text.rfind(c.text, 0), 0u) << std::string(boxes[0].text.begin(), boxes[0].text.end());
  }
}

TEST_F(TopicMapTest, TopicMapResultJumpsWithTargetsOutsideTheFileAreHarmlessWhenNotTaken) {
  Script s;
  // Both jumps have impossible targets but compare with 2 and 3, while the flags set below are 1
  // and 4. The range check therefore has to wait until a jump is really taken.
  s.Op(170, 0, 2, {4096}).Op(171, 0, 3, {-1}).Op(4, 5, 0, {9});
  scenario->mapFlag = 1;
  scenario->topicFlag = 4;
  Load(s);
  // Up to the end of the file (the title's arrival resets the variables).
  for (int frame = 0; frame < 10 && game->mode != kModeTitle; ++frame) Frame();
  // The 9 is written by the command after both jumps, so it proves that the script ran on through
  // them.
  EXPECT_EQ(game->variables[5], 9);
  EXPECT_TRUE(WinportTestMessageBoxes().empty());
}

// ---- Topics ----

TEST_F(TopicMapTest, TopicMapFadesFollowAQuarterSine) {
  Script s;
  s.Op(114, 0, 1);
  Load(s);
  Frame();  // the command
  ASSERT_EQ(game->mode, kModeTopics);
  Frame();  // state 0 at the start of the fade
  // The clock still shows the time the module saw in the frame just run, so the offsets below are
  // exact elapsed times.
  const DWORD start = now;
  // Alpha is 255 x sin(90 degrees x t / 500), cut to an integer. At 100 ms the angle is 18
  // degrees: 255 x 0.309 = 78.8, so 78. At 250 ms it is 45 degrees: 180.3, so 180.
  const struct {
    DWORD at;
    int32_t alpha;
  } fadeIn[] = {{100, 78}, {250, 180}, {400, 242}, {490, 254}};
  for (const auto& c : fadeIn) {
    SCOPED_TRACE(c.at);
    while (now < start + c.at) Frame();
    EXPECT_EQ(scenario->selectPhase, 1);
    EXPECT_EQ(scenario->topicAlpha, c.alpha);
  }
  // The board is drawn with the alpha of the last update.
  fakeengine::ClearCalls();
  // This frame falls on 500 ms. Drawing comes first and still uses the 254 of 490 ms; the update
  // then finishes the fade and sets 255.
  Frame();
  const auto board = DrawsOf(scenario->topicBaseLayer);
  ASSERT_EQ(board.size(), 1u);
  EXPECT_NE(board[0].find(" 0 0 800 600 0 0 800 600 254"), std::string::npos) << board[0];
  EXPECT_EQ(scenario->selectPhase, 2);
  EXPECT_EQ(scenario->topicAlpha, 255);

  MoveTo(kTopicCentres[0]);
  Frame();
  Click();
  ASSERT_TRUE(RunUntil([&] { return scenario->selectPhase == 4; }));
  const DWORD out = now;  // the blink ended in this frame
  // The way out is 255 x (1 - sin), cut only at the end: at 100 ms 255 - 78.8 = 176.2 gives 176,
  // where subtracting the already cut 78 would give 177.
  const struct {
    DWORD at;
    int32_t alpha;
  } fadeOut[] = {{100, 176}, {250, 74}, {490, 0}};
  for (const auto& c : fadeOut) {
    SCOPED_TRACE(c.at);
    while (now < out + c.at) Frame();
    EXPECT_EQ(scenario->selectPhase, 4);
    EXPECT_EQ(scenario->topicAlpha, c.alpha);
  }
  // At 500 ms the fade is over and the board is hidden. Up to then topicsVisible has to stay set,
  // or there would be nothing to fade.
  Frame();
  EXPECT_EQ(scenario->selectPhase, 5);
  EXPECT_EQ(scenario->topicsVisible, 0);
}

TEST_F(TopicMapTest, TopicMapFadeInEndsAfterALongPauseInsteadOfWrapping) {
  // 47721859 x 90 is 14 past 2^32: a 32-bit product would start the fade again.
  for (DWORD pause : {DWORD(47721859), DWORD(0x7FFFFFFF), DWORD(0xFFFFFFF0)}) {
    // Besides the product that wraps, the list holds the largest positive signed value and one
    // that would read as -16 if the elapsed time were taken as signed.
    SCOPED_TRACE(pause);
    Fresh();
    Script s;
    s.Op(114, 0, 1);
    Load(s);
    Frame();
    Frame();
    ASSERT_EQ(scenario->selectPhase, 1);
    // One single frame with the whole pause in it, so the fade sees the jump in time at once and
    // not in steps.
    Frame(pause);
    EXPECT_EQ(scenario->selectPhase, 2);
    EXPECT_EQ(scenario->topicAlpha, 255);
  }
}

TEST_F(TopicMapTest, TopicMapFadesEndAtOnceOnClickControlShortFadesOrSkip) {
  const struct {
    const char* name;
    int buttons;
    bool shortFades;
  } cases[] = {
      {"click", kButtonLeft, false},
      {"Control", kButtonControl, false},
      {"short fades", 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    // Written for both outcomes, so that no case depends on the setting the case before it left
    // behind.
    Settings.shortFades = c.shortFades ? 1 : 0;
    Script s;
    s.Op(114, 0, 1);
    Load(s);
    Frame();
    Frame();
    ASSERT_EQ(scenario->selectPhase, 1);
    // With no button, as in the short fades case, this is just a plain frame. The fade is only
    // about 10 ms old here, so reaching phase 2 cannot be the work of its normal end.
    Click(c.buttons);
    EXPECT_EQ(scenario->selectPhase, 2);
    EXPECT_EQ(scenario->topicAlpha, 255);
  }
}

TEST_F(TopicMapTest, TopicMapTopicTakenInRoundOneIsFreeInRoundTwo) {
  Script s;
  // Three screens in a row, the first two on the same round. Marks are kept by round and topic,
  // both counted from 0, so topic 3 of round 1 is topicMarks[0][2].
  s.Op(114, 0, 1).Op(114, 0, 1).Op(114, 0, 2);
  Load(s);
  PickTopic(3);
  EXPECT_EQ(scenario->topicFlag, 3);
  EXPECT_EQ(scenario->topicMarks[0][2], 1);

  // Round 1 again: topic 3 shows the taken mark and cannot be hovered or picked.
  ASSERT_TRUE(RunUntil([&] { return TopicsWaiting(); }));
  // Taken before the record is cleared. That it is above 0 shows that hovering topic 3 did sound
  // the first time, which gives the zero counts further down their meaning.
  const int se102 = Count("CreateSound se/se102.ogg");
  MoveTo(kTopicCentres[2]);
  fakeengine::ClearCalls();
  Frame();
  Click();
  Frame();
  EXPECT_EQ(scenario->hoverIndex, 0);
  EXPECT_EQ(scenario->selectPhase, 2);
  EXPECT_EQ(Count("CreateSound se/se102.ogg"), 0);
  EXPECT_EQ(Count("CreateSound se/se01.ogg"), 0);
  // Destination, size, source, size and alpha of the taken mark on topic 3. Its corner is the
  // centre (367, 206) less 52, half of 105 rounded down: (315, 154).
  const std::string mark = " 315 154 105 105 1050 0 105 105 255";
  const auto icons = DrawsOf(scenario->topicIconsLayer);
  EXPECT_TRUE(std::any_of(icons.begin(), icons.end(),
                          [&](const std::string& d) { return d.find(mark) != std::string::npos; }));
  EXPECT_GT(se102, 0);
  MoveTo(kNowhere);
  PickTopic(5);
  EXPECT_EQ(scenario->topicFlag, 5);

  // Round 2: topic 3 is free.
  ASSERT_TRUE(RunUntil([&] { return TopicsWaiting(); }));
  fakeengine::ClearCalls();
  MoveTo(kTopicCentres[2]);
  Frame();
  // The same pointer position that gave 0 in round 1 now hovers, because round 2 reads its own row
  // of marks.
  EXPECT_EQ(scenario->hoverIndex, 3);
  EXPECT_EQ(Count("CreateSound se/se102.ogg"), 1);
  const auto round2 = DrawsOf(scenario->topicIconsLayer);
  EXPECT_FALSE(std::any_of(round2.begin(), round2.end(),
                           [&](const std::string& d) { return d.find(mark) != std::string::npos; }));
  MoveTo(kNowhere);
  PickTopic(3);
  EXPECT_EQ(scenario->topicFlag, 3);
  EXPECT_EQ(scenario->topicMarks[1][2], 1);
  EXPECT_TRUE(RunUntil([&] { return game->mode == kModeTitle; }));  // the end command runs
}

TEST_F(TopicMapTest, TopicMapHoverSoundsOncePerChangeAndTheClickPlaysThePickSound) {
  Script s;
  s.Op(114, 0, 1);
  Load(s);
  ASSERT_TRUE(RunUntil([&] { return TopicsWaiting(); }));
  fakeengine::ClearCalls();
  // The sound counts add up over the steps. Staying on topic 1 adds nothing, leaving it is silent,
  // and coming back to it sounds again. x 150 lies in the gap between the first icon, which ends
  // at 144, and the second, which begins at 175.
  const struct {
    POINT at;
    int hovered;
    int se102;  // sounds so far
  } steps[] = {
      {kTopicCentres[0], 1, 1}, {kTopicCentres[0], 1, 1}, {{150, 206}, 0, 1},
      {kTopicCentres[1], 2, 2}, {kTopicCentres[0], 1, 3},
  };
  for (const auto& step : steps) {
    MoveTo(step.at);
    Frame();
    EXPECT_EQ(scenario->hoverIndex, step.hovered);
    EXPECT_EQ(Count("CreateSound se/se102.ogg"), step.se102);
  }
  // The pointer is still on topic 1 from the last step, so this click is a pick and leads to the
  // blink.
  Click();
  EXPECT_EQ(scenario->selectPhase, 3);
  EXPECT_EQ(Count("CreateSound se/se01.ogg"), 1);
}

// While a screen waits for a pick the window menu answers: a screen it opens
// hands back to the waiting board or map, and its skip button does not react.
TEST_F(TopicMapTest, TopicMapWindowMenuOpensItsScreensFromTheWaitingScreens) {
  const struct {
    const char* name;
    int opcode;
    std::vector<int32_t> operands;
    uint8_t mode;
  } cases[] = {
      {"topics", 114, {}, kModeTopics},
      {"map", 24, MapOperands(2, {1, 1, 1, 1, 1, 1}), kModeMap},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Script s;
    // The 1 is the round for command 114. The map command takes its number from the two dwords, so
    // the same argument serves both cases.
    s.Op(c.opcode, 0, 1, c.operands);
    Load(s);
    ASSERT_TRUE(RunUntil([&] { return TopicsWaiting() || MapWaiting(); }));
    // Read from the scenario after the screen has come to wait, and clicked in the middle, so the
    // test does not depend on where the menu is laid out.
    const RECT backlog = scenario->menuHitRects[7];
    MoveTo(POINT{(backlog.left + backlog.right) / 2, (backlog.top + backlog.bottom) / 2});
    Click();
    EXPECT_EQ(game->mode, 13);
    // The return mode has to be the waiting screen's own mode; with another one, closing the
    // backlog would leave the topics or the map without a pick.
    EXPECT_EQ(game->returnMode, c.mode);
    // The backlog opens; closed with the right button it hands the game back.
    ASSERT_TRUE(RunUntil([&] {
      const ScreenObject* screen = ScreenObjectOf(kScreenBacklog);
      return screen != nullptr && screen->state == 2;
    }));
    Click(kButtonRight);
    ASSERT_TRUE(RunUntil([&] { return game->mode == c.mode; }));
    EXPECT_TRUE(TopicsWaiting() || MapWaiting());
    // The pointer still rests on the menu button after the return, so neither screen may have kept
    // or found a hover.
    EXPECT_EQ(scenario->hoverIndex, 0);
    EXPECT_EQ(scenario->mapHover, 0);

    // Unlike the backlog button, this one must change nothing: skip stays off and the screen goes
    // on waiting for a pick.
    const RECT skip = scenario->menuHitRects[0];
    MoveTo(POINT{(skip.left + skip.right) / 2, (skip.top + skip.bottom) / 2});
    Click();
    EXPECT_EQ(scenario->skipMode, 0);
    EXPECT_EQ(game->mode, c.mode);
  }
}

// Values a save block may hold for a screen being restored: each screen
// starts again and still has a way out, reading nothing outside its tables.
TEST_F(TopicMapTest, TopicMapScreensRestoredFromOddValuesStillEndWithAPick) {
  // The odd map number is expected to behave as map 2, which is why its pick uses the second map's
  // sixth centre. The cases for the map also set a character, since without one there would be
  // nothing to click.
  const struct {
    const char* name;
    uint8_t mode;
    std::function<void(ScenarioContext*)> prepare;
    POINT pick;
  } cases[] = {
      {"topic round 200", kModeTopics, [](ScenarioContext* c) { c->topicRound = 200; }, kTopicCentres[9]},
      {"topic state 77", kModeTopics, [](ScenarioContext* c) { c->selectPhase = 77; }, kTopicCentres[0]},
      {"map number 9", kModeMap,
       [](ScenarioContext* c) {
         c->mapNumber = 9;
         c->mapCharacters[5] = 2;
       },
       kMapCentres[1][5]},
      {"map state 200", kModeMap,
       [](ScenarioContext* c) {
         c->mapNumber = 1;
         c->mapCharacters[0] = 1;
         c->mapPhase = 200;
       },
       kMapCentres[0][0]},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Script s;
    // The script does not open a screen. It only sets variable 5, which can happen once the
    // restored screen has handed control back to the scenario.
    s.Op(4, 5, 0, {1});
    Load(s);
    c.prepare(scenario);
    // Sets the mode directly after Load and so goes past the opening commands, whose range checks
    // would otherwise stop such values with a message.
    game->mode = c.mode;
    ASSERT_TRUE(RunUntil([&] { return TopicsWaiting() || MapWaiting(); }));
    MoveTo(c.pick);
    Frame();
    Click();
    ASSERT_TRUE(RunUntil([&] { return game->mode == kModeTitle; }));
    EXPECT_EQ(game->variables[5], 1);
    EXPECT_TRUE(WinportTestMessageBoxes().empty());
    // A pick stores its number, counted from 1, in the flag of its own screen, so a nonzero sum
    // shows that one was recorded in either case.
    EXPECT_NE(scenario->topicFlag + scenario->mapFlag, 0);
  }
}

TEST_F(TopicMapTest, TopicMapBlinkLastsAbout900MsAndControlEndsIt) {
  for (bool control : {false, true}) {
    SCOPED_TRACE(control ? "Control" : "left alone");
    Fresh();
    Script s;
    s.Op(114, 0, 1);
    Load(s);
    ASSERT_TRUE(RunUntil([&] { return TopicsWaiting(); }));
    MoveTo(kTopicCentres[6]);
    Frame();
    Click();
    ASSERT_EQ(scenario->selectPhase, 3);
    const DWORD start = now;
    if (control) {
      // One plain frame and one with Control make 20 ms, far below the 900 ms of the blink, so
      // only the key can have ended it.
      Frame();
      Click(kButtonControl);
      EXPECT_EQ(scenario->selectPhase, 4);
      EXPECT_LE(now - start, 20u);
      continue;
    }
    ASSERT_TRUE(RunUntil([&] { return scenario->selectPhase != 3; }));
    EXPECT_GE(now - start, 900u);
    EXPECT_LE(now - start, 1000u);
    // The board is still shown when the blink is over, because the fade-out that follows has to
    // draw it.
    EXPECT_EQ(scenario->topicsVisible, 1);
  }
}

TEST_F(TopicMapTest, TopicMapPickLeavesItsNameInTheBacklogWithoutSpeakerOrVoice) {
  Script s;
  s.Op(114, 0, 1);
  Load(s);
  // Speaker and voice are filled in beforehand so that the empty fields checked below show that
  // the pick does not take over those of the last message.
  scenario->speakerName = std::make_unique<char[]>(8);
  std::strcpy(scenario->speakerName.get(), "Mika");
  std::strcpy(scenario->voiceName, "mik_001");
  // With four entries present the pick must land at index 4 and raise the count to 5.
  game->backlogCount = 4;
  PickTopic(4);
  EXPECT_EQ(game->backlogCount, 5);
  // The entry is the name between two four-byte ends whose byte pairs mirror each other. Topic 4
  // is index 3 of the table.
  EXPECT_EQ(Field(game->backlogText[4]), std::string("\x81\xA6\x81\x40") + TopicNameTable[3] + "\x81\x40\x81\xA6");
  EXPECT_EQ(Field(game->backlogSpeaker[4]), "");
  EXPECT_EQ(Field(game->backlogVoice[4]), "");
  // The screen gave back the window and the time panel and freed its layers.
  EXPECT_EQ(scenario->windowVisible, 1);
  EXPECT_EQ(scenario->timePanelVisible, 1);
  EXPECT_EQ(scenario->topicBaseLayer, nullptr);
  EXPECT_EQ(scenario->topicIconsLayer, nullptr);
  EXPECT_EQ(SystemSeChannel, nullptr);
}

TEST_F(TopicMapTest, TopicMapTopicNamesAreShortShiftJisTexts) {
  for (int i = 0; i < kTopicCount; ++i) {
    SCOPED_TRACE(i + 1);
    const char* name = TopicNameTable[i];
    const int32_t length = int32_t(std::strlen(name));
    EXPECT_GT(length, 0);
    // With the eight bytes put round it in the backlog, the longest name makes a line of 24 bytes.
    EXPECT_LE(length, 16);
    EXPECT_EQ(MessageTextLength(name, kTextField), length) << "every lead byte has its trail";
  }
}

TEST_F(TopicMapTest, TopicMapJumpOnTopicResultJumpsOnlyForTheTopicPicked) {
  // Besides the topic the jump asks for, its neighbours on both sides are picked, so a comparison
  // that is off by one would be caught.
  const struct {
    int picked;
    int32_t result;  // variable 5 after the scenario
  } cases[] = {{3, 33}, {2, 22}, {4, 22}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.picked);
    Fresh();
    // 114 at 0, 171 at 4, the two variable commands at 12 and 24 round the end at 20.
    Script full;
    // Picking 3 jumps over the first assignment and the end at 20 to the second assignment, giving
    // 33. Another pick falls through to 22 and stops at 20, so the second assignment cannot
    // overwrite it.
    full.Op(114, 0, 1).Op(171, 0, 3, {24}).Op(4, 5, 0, {22}).Op(1);
    // The jump target 24 is written before the script has reached that offset; this check fails if
    // a change in the commands moves it.
    ASSERT_EQ(full.Here(), 24);
    full.Op(4, 5, 0, {33});
    Load(full);
    PickTopic(c.picked);
    ASSERT_TRUE(RunUntil([&] { return game->mode == kModeTitle; }));
    EXPECT_EQ(game->variables[5], c.result);
    EXPECT_TRUE(WinportTestMessageBoxes().empty());
  }
}

TEST_F(TopicMapTest, TopicMapClearTopicMarksFreesEveryRound) {
  // With all marks set, opening round 3 would end in the message that the round is used up, so the
  // screen can only appear if command 115 has cleared them first.
  std::memset(scenario->topicMarks, 1, sizeof scenario->topicMarks);
  Script s;
  s.Op(115).Op(114, 0, 3);
  Load(s);
  Frame();
  Frame();
  EXPECT_EQ(game->mode, kModeTopics);
  for (int round = 0; round < 3; ++round)
    for (int i = 0; i < 10; ++i) EXPECT_EQ(scenario->topicMarks[round][i], 0);
  // The script counts rounds from 1, the scenario from 0.
  EXPECT_EQ(scenario->topicRound, 2);
}

TEST_F(TopicMapTest, TopicMapWaitingDotsStepEvery500MsAndAreDrawnInTheirTable) {
  Script s;
  s.Op(114, 0, 1);
  Load(s);
  ASSERT_TRUE(RunUntil([&] { return TopicsWaiting(); }));
  const DWORD start = now;
  EXPECT_EQ(scenario->dotsFrame, 0);
  // A step needs more than 500 ms, so with 10 ms frames it comes at 510 and the next at 1020. Each
  // of the three dots, 23 apart from x 190, passes through alpha 48, 160 and 255 in three
  // successive frames and then vanishes. The second starts one frame later and the third two,
  // which fills frames 1 to 5 and leaves 0 empty.
  const struct {
    DWORD at;
    int frame;
    std::vector<std::string> dots;  // "x alpha" of each dot drawn
  } steps[] = {
      {500, 0, {}},
      {510, 1, {"190 48"}},
      {1020, 2, {"190 160", "213 48"}},
      {1530, 3, {"190 255", "213 160", "236 48"}},
      {2040, 4, {"213 255", "236 160"}},
      {2550, 5, {"236 255"}},
      {3060, 0, {}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.at);
    while (now < start + step.at) Frame();
    EXPECT_EQ(scenario->dotsFrame, step.frame);
    // The update that stepped the frame ran after that frame's draw, so one more frame is recorded
    // to see the dots in their new state.
    fakeengine::ClearCalls();
    Frame();
    std::vector<std::string> drawn;
    for (const std::string& d : DrawsOf(scenario->topicIconsLayer)) {
      // Size, source place and size again identify a dot; other draws from the same sheet, such as
      // the topic icons, are passed over.
      if (d.find(" 17 22 1060 120 17 22 ") == std::string::npos) continue;
      std::istringstream fields(d);
      std::string call, root, layer, x, y;
      fields >> call >> root >> layer >> x >> y;
      drawn.push_back(x + " " + d.substr(d.rfind(' ') + 1));
    }
    EXPECT_EQ(drawn, step.dots);
  }
}

// ---- Map ----

TEST_F(TopicMapTest, TopicMapOpeningAMapSetsItsPictureAndPlace) {
  const struct {
    int number;
    const char* picture;
    int place;
  } cases[] = {{1, "map_base01.png", 11}, {2, "map_base02.png", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    Fresh();
    // Sprite, window and time panel start out opposite to what the map must leave behind, so that
    // each check below sees a real change and not a default.
    std::strcpy(game->spriteNames[2], "ch01a.png");
    scenario->spriteLayers[2] = CreatePictureLayer("fgimage/ch01a.png");
    game->spriteDstX[2] = 40;
    scenario->windowVisible = 1;
    scenario->timePanelVisible = 0;
    Script s;
    s.Op(24, 0, 0, MapOperands(c.number, {1, 2, 3, 1, 2, 3}));
    Load(s);
    Frame();
    ASSERT_EQ(game->mode, kModeMap);
    // The first frame runs the command and switches the mode; the setup itself happens in phase 0
    // of this second one.
    Frame();
    EXPECT_EQ(Field(game->backgroundName), c.picture);
    EXPECT_EQ(scenario->place, c.place);
    EXPECT_EQ(fakeengine::PictureOf(scenario->backgroundLayer), u"system/" + std::u16string(c.picture, c.picture + std::strlen(c.picture)));
    EXPECT_EQ(fakeengine::PictureOf(scenario->mapIconsLayer), u"system/map_p.png");
    EXPECT_EQ(Field(game->spriteNames[2]), "");
    EXPECT_EQ(scenario->spriteLayers[2], nullptr);
    EXPECT_EQ(game->spriteDstX[2], 0);
    EXPECT_EQ(scenario->windowVisible, 0);
    EXPECT_EQ(scenario->timePanelVisible, 1);
    EXPECT_EQ(scenario->mapVisible, 1);
    EXPECT_EQ(Count("BeginTransition 500"), 1);
  }
}

TEST_F(TopicMapTest, TopicMapMapOneDestinationSixAndCharacterZeroAreNeverPicked) {
  Script s;
  s.Op(24, 0, 0, MapOperands(1, {1, 0, 2, 3, 1, 2}));
  Load(s);
  ASSERT_TRUE(RunUntil([&] { return MapWaiting(); }));
  fakeengine::ClearCalls();
  // Destination 2 (no character) and where map 2's sixth one would be.
  for (POINT p : {kMapCentres[0][1], kMapCentres[1][5], POINT{0, 0}}) {
    // Both the hover and the click are tried, since a point that does not light up must not be
    // pickable either.
    MoveTo(p);
    Frame();
    EXPECT_EQ(scenario->mapHover, 0);
    Click();
    EXPECT_EQ(scenario->mapPhase, 2);
  }
  EXPECT_EQ(Count("CreateSound se/"), 0);
  // Character 0's icon would come from above the sheet: nothing is drawn there.
  for (const std::string& d : DrawsOf(scenario->mapIconsLayer))
    EXPECT_EQ(d.find(" 440 246 82 82 "), std::string::npos) << d;
  // Counter-check on a destination that has a character: the screen does react, so the silence
  // before was due to the points chosen.
  MoveTo(kMapCentres[0][0]);
  Frame();
  EXPECT_EQ(scenario->mapHover, 1);
  EXPECT_EQ(Count("CreateSound se/se102.ogg"), 1);
}

TEST_F(TopicMapTest, TopicMapLevelsFollowTheCharactersVariables) {
  // The steps are: 0 or less gives level 0, 1 to 19 gives 1, 20 to 59 gives 2, and 60 or more
  // gives 3. The values sit on both sides of these borders.
  const struct {
    int32_t value;
    int level;
  } cases[] = {{20, 2}, {60, 3}, {-5, 0}, {0, 0}, {1, 1}, {19, 1}, {59, 2}, {INT32_MAX, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    Fresh();
    game->variables[110] = c.value;
    Script s;
    s.Op(24, 0, 0, MapOperands(1, {1}));
    Load(s);
    ASSERT_TRUE(RunUntil([&] { return MapWaiting(); }));
    fakeengine::ClearCalls();
    Frame();
    const auto draws = DrawsOf(scenario->mapIconsLayer);
    // The icon of 82 x 82 is centred on destination 1: (146 - 41, 447 - 41) = (105, 406). The
    // level picks the column, so level 2 is read from x 164, and character 1 uses the row at y 0.
    const std::string icon = " 105 406 82 82 " + std::to_string(82 * c.level) + " 0 82 82 255";
    EXPECT_TRUE(std::any_of(draws.begin(), draws.end(),
                            [&](const std::string& d) { return d.find(icon) != std::string::npos; }))
        << fakeengine::CallText();
  }
}

TEST_F(TopicMapTest, TopicMapLevelsReadVariablesOnlyForCharactersOneToThree) {
  // Character n reads variable 100 + 10 x n. For 0 and 4 the variable that rule would give is set
  // to 60, which would mean level 3, so the expected 0 shows that it is not read.
  const struct {
    int character;
    int variable;
    int32_t value;
    int level;
  } cases[] = {
      {1, 110, 20, 2}, {2, 120, 60, 3}, {3, 130, 5, 1}, {3, 130, -5, 0},
      {0, 100, 60, 0}, {4, 140, 60, 0}, {255, 250, 60, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.character);
    game->variables[c.variable] = c.value;
    EXPECT_EQ(CharacterLevel(game.get(), c.character), c.level);
    // The cases share one game, so the value is taken back before the next character is tried.
    game->variables[c.variable] = 0;
  }
}

TEST_F(TopicMapTest, TopicMapTransitionWaitsEndByTheirTimeAndASecondOrAtOnce) {
  const struct {
    const char* name;
    bool hold;        // the engine never reports the transition done
    bool shortFades;
    DWORD endsBy;     // ms after the transition began
    DWORD notBefore;
  } cases[] = {
      {"engine done", false, false, 10, 0},
      {"never done", true, false, 1510, 1500},
      {"never done, short fades", true, true, 10, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    fakeengine::HoldTransitions(c.hold);
    Settings.shortFades = c.shortFades ? 1 : 0;
    Script s;
    // Only the sixth destination has a character, which also shows that on map 2, unlike map 1, it
    // can be picked.
    s.Op(24, 0, 0, MapOperands(2, {0, 0, 0, 0, 0, 3}));
    Load(s);
    Frame();
    Frame();  // state 0: the transition begins
    ASSERT_EQ(scenario->mapPhase, 1);
    const DWORD begun = now;
    // When the engine never reports the end, the wait gives up after 1500 ms: the 500 of the
    // transition and a second more. Without that limit the screen would hang here.
    ASSERT_TRUE(RunUntil([&] { return scenario->mapPhase != 1; }, 1000));
    EXPECT_LE(now - begun, c.endsBy);
    EXPECT_GE(now - begun, c.notBefore);
    EXPECT_EQ(scenario->mapPhase, 2);

    // The pick, the blink and the second transition to black.
    MoveTo(kMapCentres[1][5]);
    Frame();
    Click();
    ASSERT_TRUE(RunUntil([&] { return scenario->mapPhase == 4; }, 1000));
    const DWORD second = now;  // the second transition began in this frame
    EXPECT_EQ(Count("FillRectLayer " + fakeengine::NameOf(scenario->backgroundLayer) + " 0 0 800 600 FF000000"), 1);
    EXPECT_EQ(scenario->timePanelVisible, 0);
    ASSERT_TRUE(RunUntil([&] { return game->mode != kModeMap; }, 1000));
    // One frame more than for the first transition, because here the end is read from the mode,
    // which changes after the wait itself is over.
    EXPECT_LE(now - second, c.endsBy + kFrameMs);
    EXPECT_GE(now - second, c.notBefore);
    EXPECT_EQ(scenario->mapFlag, 6);
  }
}

TEST_F(TopicMapTest, TopicMapTransitionsAreCutByClickControlOrSkip) {
  const struct {
    const char* name;
    int buttons;
    bool skip;
  } cases[] = {{"click", kButtonLeft, false}, {"Control", kButtonControl, false}, {"skip", 0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    // With the engine never done, the wait would last 1500 ms, so a phase change in the very next
    // frame must come from the click, the key or skip.
    fakeengine::HoldTransitions(true);
    Settings.skipUnread = 1;
    Script s;
    s.Op(24, 0, 0, MapOperands(1, {2}));
    Load(s);
    Frame();
    Frame();
    ASSERT_EQ(scenario->mapPhase, 1);
    fakeengine::ClearCalls();
    scenario->skipMode = c.skip ? 1 : 0;
    Click(c.buttons);
    EXPECT_EQ(scenario->mapPhase, 2);
    // Cutting the wait must also tell the engine to finish, once; otherwise its transition would
    // go on under the waiting map.
    EXPECT_EQ(Count("EndTransition"), 1);
  }
}

TEST_F(TopicMapTest, TopicMapBlinkLastsAbout700MsAndTheResultJumps) {
  // 24 at 0, 170 at 12, the two variable commands at 20 and 32 round the end at 28.
  Script full;
  // Destination 2 is picked and command 170 compares with 2, so the jump goes to 32 and variable 5
  // becomes 2. A jump not taken would leave 1 and stop at 28.
  full.Op(24, 0, 0, MapOperands(2, {1, 2, 3, 0, 0, 0})).Op(170, 0, 2, {32}).Op(4, 5, 0, {1}).Op(1);
  // Guards the target 32, which is written into the script before that offset is reached.
  ASSERT_EQ(full.Here(), 32);
  full.Op(4, 5, 0, {2});
  Load(full);
  ASSERT_TRUE(RunUntil([&] { return MapWaiting(); }));
  MoveTo(kMapCentres[1][1]);
  Frame();
  Click();
  ASSERT_EQ(scenario->mapPhase, 3);
  const DWORD start = now;
  ASSERT_TRUE(RunUntil([&] { return scenario->mapPhase != 3; }));
  EXPECT_GE(now - start, 700u);
  EXPECT_LE(now - start, 800u);
  ASSERT_TRUE(RunUntil([&] { return game->mode == kModeTitle; }));
  EXPECT_EQ(scenario->mapFlag, 2);
  EXPECT_EQ(game->variables[5], 2);
  EXPECT_TRUE(WinportTestMessageBoxes().empty());
}

TEST_F(TopicMapTest, TopicMapBlinkEndsAtOnceOnControlOrShortFades) {
  const struct {
    const char* name;
    int buttons;
    bool shortFades;
  } cases[] = {{"Control", kButtonControl, false}, {"short fades", 0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Script s;
    s.Op(24, 0, 0, MapOperands(1, {3, 3}));
    Load(s);
    ASSERT_TRUE(RunUntil([&] { return MapWaiting(); }));
    MoveTo(kMapCentres[0][1]);
    Frame();
    Click();
    ASSERT_EQ(scenario->mapPhase, 3);
    // Changed only now, in mid-blink, so that the opening and the start of the blink run in the
    // normal way first.
    Settings.shortFades = c.shortFades ? 1 : 0;
    Click(c.buttons);
    EXPECT_EQ(scenario->mapPhase, 4);
    // The map's icons are hidden as soon as the blink ends, while the topic board stays visible
    // through its fade-out.
    EXPECT_EQ(scenario->mapVisible, 0);
    // One transition from opening the map and one from leaving it; a third would mean that phase 4
    // began twice.
    EXPECT_EQ(Count("BeginTransition 500"), 2);
  }
}

TEST_F(TopicMapTest, TopicMapDropMapLayersFreesTheIconSheet) {
  Script s;
  s.Op(24, 0, 0, MapOperands(1, {1})).Op(172);
  Load(s);
  PickDestination(1);
  // The sheet outlives the map screen, unlike the topic layers, which their screen frees itself.
  // Releasing it is left to command 172.
  ASSERT_NE(scenario->mapIconsLayer, nullptr);
  // Keeps the address, since the scenario's pointer is cleared and the fake engine still has to be
  // asked whether this layer was destroyed.
  Layer* icons = scenario->mapIconsLayer;
  Frame();
  EXPECT_EQ(scenario->mapIconsLayer, nullptr);
  EXPECT_TRUE(fakeengine::IsDestroyed(icons));
  EXPECT_EQ(scenario->mapVisible, 0);
}

}  // namespace
