// The choice screen on the recording fake engine and the virtual clock:
// scenarios assembled in the test run through the module's whole frame
// (draw, then the mode's update) every 10 ms. The list commands, the text
// layers and their layout, the hover sound and the sparkles, the flash, the
// result (jump, seen mark, settings file, backlog line), the message window
// while choosing, and hostile lists that end the scenario with one message.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <windows.h>
#include <testsupport/TempFolder.h>
#include <winport/test_core.h>

#include "story/Choice.h"
#include "FakeEngine.h"
#include "core/GameContext.h"
#include "core/Input.h"
#include "fixtures/ModuleTest.h"
#include "fixtures/ScenarioScript.h"
#include "scenario/Scenario.h"
#include "scenario/ScenarioContext.h"
#include "story/Message.h"
#include "story/SceneDraw.h"
#include "core/ScreenObjects.h"
#include "core/Settings.h"
#include "core/SettingsWriter.h"
#include "host/Host.h"
#include "scenario/SoundChannel.h"

namespace {

constexpr DWORD kStart = scenetest::ModuleTest::kModuleStart;
// The expected volume in the hover test. Configure puts it in the settings, and the test looks for
// this same number in the SetVolume call made for the effect channel.
constexpr int kSeVolume = 60;

using Script = scenetest::ScenarioScript;
using List = std::vector<std::string>;

// A two-byte Shift-JIS character.
std::string W(uint16_t code) { return std::string{char(code >> 8), char(code & 0xFF)}; }
// A count of 0 gives an empty string. The count is in pieces, not bytes, so Repeat(kA, 127) is 254
// bytes long.
std::string Repeat(const std::string& piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}
const std::string kA = W(0x82A0);      // あ
const std::string kI = W(0x82A2);      // い
const std::string kU = W(0x82A4);      // う
const std::string kE = W(0x82A6);      // え
const std::string kMark = W(0x81A6);   // ※
const std::string kSpace = W(0x8140);  // full-width space
// These three are built from the constants above, which are set up at run time in the order they
// are defined, so they have to stay below them. Their different lengths let a test tell the
// choices apart by length as well as by content.
const std::string kYes = kA + kI;            // 4 bytes
const std::string kNo = kI + kI + kE;        // 6 bytes
const std::string kMaybe = kU + kA + kI + kU;  // 8 bytes

// A point inside each panel.
constexpr POINT kOnPanel[3] = {{140, 253}, {662, 253}, {401, 336}};

// A story: commands before the list, the list (28, one 29 a text, 27) and,
// for choice j, "variable 0 = j + 1" and the end.
struct Story {
  Script script;
  // Byte offsets from the start of the script, one for each text, where that choice's branch
  // begins. They compare directly with commandPointer and resumePoint once scriptBase is
  // subtracted.
  std::vector<int32_t> targets;
  // Offset of command 28, which is also where the resume point must stay while the choice is open.
  int clearAt = 0;
  // Offset just past command 27. The first choice's branch starts here, so it equals targets[0]
  // when there is at least one text.
  int afterShow = 0;
};
// The targets lie behind the list that names them, so the script is built twice. The first pass
// uses base 0 and serves to measure where the list ends; the second writes the real targets. This
// works because a target takes four bytes whatever its value, so both passes have the same layout.
// The before callback therefore runs twice and must add the same commands both times.
Story ChoiceStory(const std::vector<std::string>& texts, int group = 0,
                  const std::function<void(Script&)>& before = {}) {
  Story story;
  int base = 0;
  for (int pass = 0; pass < 2; ++pass) {
    Script s;
    if (before) before(s);
    story.clearAt = s.Here();
    s.Op(28);
    story.targets.clear();
    for (size_t j = 0; j < texts.size(); ++j) {
      // A branch is 12 bytes: command 4 with one 32-bit value takes 8 and command 1 takes 4. With
      // the list ending at offset 40, the three targets would be 40, 52 and 64. Changing what a
      // branch contains means changing this 12 too.
      story.targets.push_back(base + 12 * int(j));
      s.Op(29, int(texts[j].size()), 0, {story.targets.back()}, texts[j]);
    }
    s.Op(27, group);
    story.afterShow = base = s.Here();
    // Storing j + 1 rather than j keeps the first choice distinct from a variable that still holds
    // 0.
    for (size_t j = 0; j < texts.size(); ++j) s.Op(4, 0, 0, {int32_t(j + 1)}).Op(1);
    story.script = s;
  }
  return story;
}

// Runs each test with a temporary folder as the current directory, so the settings file can be
// read back from disk, and offers helpers that bring a story to the waiting choice, hover a panel
// and take it.
class ChoiceTest : public scenetest::ModuleTest {
 public:
  void PutAssets() override {
    // The picture is 242 wide and 511 high: one panel's width, with room for 164-pixel panel
    // images above and the 11 by 11 sparkle image that starts at row 500.
    fakeengine::PutPicture(u"system/select_p.png", 242, 511);
    fakeengine::PutSound(u"se/se102.ogg", 80);
    fakeengine::PutSound(u"se/se01.ogg", 300);
  }
  void Configure() override { Settings.seVolume = kSeVolume; }
  void SetUp() override {
    // The settings file is written in the game folder (the current directory).
    char* previous = getcwd(nullptr, 0);
    // With a null buffer getcwd allocates the string itself, which is why it is copied into back
    // and then freed.
    ASSERT_NE(previous, nullptr);
    back = previous;
    free(previous);
    // The change of directory comes before the base SetUp, so the module already runs in the
    // temporary folder when it starts.
    ASSERT_EQ(chdir(folder.path().c_str()), 0);
    ModuleTest::SetUp();
  }
  void TearDown() override {
    // The module is shut down while the temporary folder is still current. Going back comes after
    // that and before the folder member is destroyed, which happens once TearDown is over.
    ModuleTest::TearDown();
    EXPECT_EQ(chdir(back.c_str()), 0);
  }
  void Load(const Script& script, const std::u16string& name = u"choice.s") { LoadScript(script, name); }
  // Phase 2 is the one that takes the player's input. The mode alone is not enough, because the
  // frames that build and show the screen already run in kModeChoice.
  bool Choosing() const { return game->mode == kModeChoice && scenario->selectPhase == 2; }
  // The story loaded and run until its choices wait for the player.
  void Open(const Story& story) {
    // A failed ASSERT in this helper leaves the helper but not the test that called it, so later
    // failures in the same test may just follow from this one.
    Load(story.script);
    ASSERT_TRUE(RunUntil([&] { return Choosing(); }, 50));
  }
  void Hover(int panel) {
    // Moving the pointer changes nothing in the scenario by itself; hoverIndex follows in the
    // frame run after it.
    MoveTo(kOnPanel[panel].x, kOnPanel[panel].y);
    Frame();
  }
  // Hovers the panel, clicks it and runs until the scenario goes on.
  void Choose(int panel) {
    Hover(panel);
    Click();
    // 200 frames are 2 seconds of virtual time, about twice what the whole flash needs before the
    // result leaves the choice mode.
    ASSERT_TRUE(RunUntil([&] { return game->mode != kModeChoice; }, 200));
  }

  // Counts how often the sound was created since the calls were last cleared, so a test that
  // expects an exact number clears them first.
  static size_t Sounds(const char* name) { return fakeengine::CallsWith("CreateSound se/" + std::string(name)).size(); }

  testsupport::TempFolder folder{"choice-test"};
  std::string back;
};

// ---- Commands ----

TEST_F(ChoiceTest, TheCommandsBuildTheListAndOpenTheScreen) {
  // Command 35 in front moves the clear command away from offset 0. Otherwise a resume point left
  // at the start of the script would pass for one set by command 28.
  const Story story = ChoiceStory({kYes, kNo, kMaybe}, 9, [](Script& s) { s.Op(35); });
  Load(story.script);
  Frame();  // 35
  Frame();  // 28
  EXPECT_EQ(game->mode, kModeScenario);
  EXPECT_EQ(scenario->resumePoint - scenario->scriptBase, story.clearAt) << "a save here builds the list again";
  for (int i = 0; i < 3; ++i) Frame();  // the three 29
  EXPECT_EQ(game->mode, kModeScenario);
  ASSERT_EQ(scenario->choiceCount, 3);
  const std::string texts[3] = {kYes, kNo, kMaybe};
  for (int j = 0; j < 3; ++j) {
    SCOPED_TRACE(j);
    ASSERT_NE(scenario->choiceTexts[j], nullptr);
    // The comparison takes one byte more than the text, so it also checks the terminating zero
    // that the stored copy must have.
    EXPECT_EQ(std::string(scenario->choiceTexts[j].get(), texts[j].size() + 1), texts[j] + std::string(1, '\0'));
    EXPECT_EQ(scenario->choiceLengths[j], texts[j].size());
    EXPECT_EQ(scenario->choiceTargets[j], story.targets[j]);
  }
  Frame();  // 27
  EXPECT_EQ(game->mode, kModeChoice);
  EXPECT_EQ(scenario->choiceGroup, 9);
  EXPECT_EQ(scenario->commandPointer - scenario->scriptBase, story.afterShow);
  // Adding choices and opening the screen must not move the resume point. If it stood after
  // command 28, loading a save would start with an incomplete list.
  EXPECT_EQ(scenario->resumePoint - scenario->scriptBase, story.clearAt);
  EXPECT_TRUE(WinportTestMessageBoxes().empty());
}

TEST_F(ChoiceTest, ClearingTheListFreesTheTextsAndNullsThem) {
  const struct {
    const char* name;
    std::function<void(ChoiceTest*)> clear;
  } cases[] = {
      {"a second clear command", [](ChoiceTest* t) {
         Script s;
         s.Op(28).Op(1);
         t->Load(s, u"again.s");
         t->Frame();
       }},
      {"a scene reset", [](ChoiceTest* t) { ResetScene(t->game.get(), t->scenario); }},
  };
  // Both ways of clearing start from the same state: a fresh module with two stored texts, reached
  // after one frame for command 28 and one for each command 29.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Script s;
    s.Op(28).Op(29, 4, 0, {0}, kYes).Op(29, 6, 0, {0}, kNo).Op(1);
    Load(s);
    for (int i = 0; i < 3; ++i) Frame();
    ASSERT_EQ(scenario->choiceCount, 2);
    c.clear(this);
    EXPECT_EQ(scenario->choiceCount, 0);
    for (const auto& text : scenario->choiceTexts) EXPECT_EQ(text, nullptr);
    // Entry 1 held the 6-byte text, so the zero shows that the length is reset along with the
    // pointer and the count.
    EXPECT_EQ(scenario->choiceLengths[1], 0);
    EXPECT_EQ(scenario->choiceTargets[1], 0);
  }
}

// ---- Building the screen ----

TEST_F(ChoiceTest, TextIsCentredForFullWidthCharactersAndDrawnOneCharacterAtATime) {
  // The start is worked out from the stored byte length at 12 pixels a byte in a layer 242 wide: 4
  // bytes take 48 pixels, and (242 - 48) / 2 = 97. The length counts even when drawing stops
  // early, so the 6-byte text with the bad trail starts at 85 though one character is drawn. A
  // two-byte character advances by 24 pixels and a single byte by 12.
  const struct {
    const char* name;
    std::string text;
    List draws;  // "x y character"
  } cases[] = {
      {"two characters (4 bytes) start at 97", kYes, {"97 0 あ", "121 0 い"}},
      {"three characters (6 bytes) start at 85", kNo, {"85 0 い", "109 0 い", "133 0 え"}},
      {"one character (2 bytes) starts at 109", kU, {"109 0 う"}},
      {"single bytes step one at a time", "ab" + kA, {"97 0 a", "109 0 b", "121 0 あ"}},
      {"a lead byte without its trail ends the text", kA + "\x81", {"109 0 あ"}},
      {"a lead byte before a bad trail ends the text", kA + "\x81\x20" + kI, {"85 0 あ"}},
      {"a zero byte ends the text", kA + std::string(1, '\0') + kI, {"85 0 あ"}},
      {"an empty text draws nothing", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Open(ChoiceStory({c.text}));
    const Layer* layer = scenario->choiceTextLayers[0];
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(CharacterDraws(layer), c.draws);
  }
}

TEST_F(ChoiceTest, EachChoiceGetsAFontLayerOverItsPanelShownOnTheStepAfterTheBuild) {
  const struct {
    int buffering;
    const char* module;  // of the text layers, null for none
  } cases[] = {{1, "Tolva"}, {2, "Tolva"}, {3, "Glyphon"}, {0, nullptr}};
  // All three are 242 by 164. The right and bottom values are one past the last pixel, and
  // kOnPanel holds their middles: (19 + 261) / 2 = 140 and (171 + 335) / 2 = 253 for the first.
  const RECT panels[3] = {{19, 171, 261, 335}, {541, 171, 783, 335}, {280, 254, 522, 418}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.buffering);
    Fresh();
    fakeengine::SetBufferingMode(c.buffering);
    Load(ChoiceStory({kYes, kNo, kMaybe}).script);
    ASSERT_TRUE(RunUntil([&] { return game->mode == kModeChoice; }, 20));
    fakeengine::ClearCalls();
    Frame();  // build
    // Building and showing take separate frames: this one makes the layers and leaves them hidden
    // in phase 1, and the next makes them visible and moves on to phase 2.
    EXPECT_EQ(scenario->selectPhase, 1);
    EXPECT_EQ(scenario->choiceVisible, 0);
    for (int j = 0; j < 3; ++j) {
      SCOPED_TRACE(j);
      EXPECT_EQ(scenario->choiceRects[j].left, panels[j].left);
      EXPECT_EQ(scenario->choiceRects[j].top, panels[j].top);
      EXPECT_EQ(scenario->choiceRects[j].right, panels[j].right);
      EXPECT_EQ(scenario->choiceRects[j].bottom, panels[j].bottom);
      const Layer* layer = scenario->choiceTextLayers[j];
      // Buffering mode 0 gives no text layer at all. The rest of the test still runs for it, since
      // the panels must stay usable without text.
      if (c.module == nullptr) {
        EXPECT_EQ(layer, nullptr);
        continue;
      }
      ASSERT_NE(layer, nullptr);
      const std::string name = fakeengine::NameOf(layer);
      // The order matters here: the layer is made, cleared to transparent, placed 68 pixels below
      // the panel's top and hidden before the font is set as the fifth call. For panel 1 that
      // position is 19, 239.
      const List expected = {
          "CreateLayer " + std::string(c.module) + " 0 0 242 26 -> " + name,
          "FillRectLayer " + name + " null 00000000",
          "SetPosition " + name + " " + std::to_string(panels[j].left) + " " + std::to_string(panels[j].top + 68),
          "SetVisible " + name + " 0",
      };
      const List made = fakeengine::CallsWith(" " + name);
      ASSERT_GE(made.size(), 5u);
      EXPECT_EQ(List(made.begin(), made.begin() + 4), expected);
      EXPECT_EQ(made[4].rfind("Invoke " + name + " SetFont -24 128 ", 0), 0u) << made[4];
      EXPECT_TRUE(fakeengine::CallsWith("SetVisible " + name + " 1").empty());
    }
    fakeengine::ClearCalls();
    Frame();  // show
    EXPECT_EQ(scenario->selectPhase, 2);
    EXPECT_EQ(scenario->choiceVisible, 1);
    for (int j = 0; j < 3 && c.module != nullptr; ++j)
      EXPECT_EQ(fakeengine::CallsWith("SetVisible " + fakeengine::NameOf(scenario->choiceTextLayers[j]) + " 1").size(),
                1u);
    if (scenario->choicePanelLayer != nullptr) {
      EXPECT_EQ(fakeengine::CallsWith("SetVisible " + fakeengine::NameOf(scenario->choicePanelLayer) + " 1").size(), 1u);
    }
    // Without text the panels still take the player's choice.
    Choose(1);
    Frame();
    EXPECT_EQ(game->variables[0], 2);
  }
}

// ---- Seen marks ----

TEST_F(ChoiceTest, AChoiceTakenOnceIsGreyInLaterVisitsEvenAfterARestart) {
  const Story story = ChoiceStory({kYes, kNo}, 5);
  Open(story);
  Choose(1);
  EXPECT_EQ(Settings.choiceSeen[5][1], 1);
  // Settings are written in the background of the game's frames, so the write has to be flushed
  // before the file is read.
  ASSERT_TRUE(FlushSettingsWrites());
  const std::vector<uint8_t> saved = folder.Read("save/config.dat");
  ASSERT_EQ(saved.size(), sizeof(SettingsBlock));
  // The seen table holds three bytes for each group, one per choice. Choice 2 of group 5 is
  // therefore byte 5 * 3 + 1 = 16 of the table, and byte 15 beside it must stay 0.
  EXPECT_EQ(saved[offsetof(SettingsBlock, choiceSeen) + 5 * 3 + 1], 1);
  EXPECT_EQ(saved[offsetof(SettingsBlock, choiceSeen) + 5 * 3 + 0], 0);

  // A new run: the settings come back from the file.
  Fresh();
  // Shows that the fresh run starts without the mark, so the grey text below can come from nothing
  // but the loaded file.
  EXPECT_EQ(Settings.choiceSeen[5][1], 0);
  // The module wrote to the real folder, but LoadConfig reads through the fake engine, so the
  // saved bytes are handed over to it here.
  fakeengine::PutFile(u"save/config.dat", saved);
  LoadConfig();
  const struct {
    const char* name;
    int group;
    std::vector<int64_t> colors;  // of choices 1 and 2
  } cases[] = {
      {"the same group: the taken choice is grey", 5, {0xFFFFFF, 0x7F7F7F}},
      {"another group is all new", 6, {0xFFFFFF, 0xFFFFFF}},
  };
  // There is no Fresh between the cases, as that would drop the loaded marks. Taking choice 1 at
  // the end of the first case marks it in group 5, which must not show in group 6.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fakeengine::ClearCalls();
    Open(ChoiceStory({kYes, kNo}, c.group));
    for (int j = 0; j < 2; ++j) {
      const List colors = fakeengine::CallsWith("Invoke " + fakeengine::NameOf(scenario->choiceTextLayers[j]) +
                                                " SetTextColor ");
      ASSERT_FALSE(colors.empty());
      for (const std::string& call : colors) EXPECT_NE(call.find(" " + std::to_string(c.colors[j]) + " "), std::string::npos) << call;
    }
    Choose(0);
  }
}

// ---- Hover, sound and sparkles ----

TEST_F(ChoiceTest, EachHoverChangePlaysSe102AndReseedsTheSparkles) {
  Open(ChoiceStory({kYes, kNo, kMaybe}));
  // The steps form one path, and each expectation depends on the panel hovered in the step before.
  // Leaving a panel counts as a change and reseeds the sparkles but makes no sound. A panel
  // contains its left and top edges but not its right and bottom ones, so x = 522 is outside panel
  // 3 and the point (280, 254) is inside.
  const struct {
    const char* name;
    int x, y;
    uint8_t hover;
    size_t sounds;
    bool reseeded;
  } steps[] = {
      {"off every panel", 5, 5, 0, 0, false},
      {"onto panel 1", 140, 253, 1, 1, true},
      {"still on panel 1", 150, 260, 1, 0, false},
      {"to panel 2", 662, 253, 2, 1, true},
      {"off the panels", 400, 100, 0, 0, true},
      {"onto panel 3", 401, 336, 3, 1, true},
      {"the right edge of panel 3 is outside", 522, 300, 0, 0, true},
      {"its top-left corner is inside", 280, 254, 3, 1, true},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    fakeengine::ClearCalls();
    MoveTo(step.x, step.y);
    Frame();
    EXPECT_EQ(scenario->hoverIndex, step.hover);
    EXPECT_EQ(Sounds("se102"), step.sounds);
    // A reseed stamps the table with the current time. Staying on a panel for one more frame does
    // not, because 10 ms are too few for an ordinary step.
    EXPECT_EQ(ChoiceSparkles.updateTime == start + now, step.reseeded);
    if (step.sounds != 0) {
      ASSERT_NE(SystemSeChannel, nullptr);
      EXPECT_EQ(fakeengine::CallsWith("SetVolume ").back(),
                "SetVolume " + fakeengine::NameOf(SystemSeChannel->instance) + " " + std::to_string(kSeVolume));
    }
  }
  // Off the panels the sparkles stand still.
  MoveTo(5, 5);
  Frame();
  const SparkleTable still = ChoiceSparkles;
  // These 300 ms would hold four steps if the sparkles still moved, so the comparison of the whole
  // table would notice.
  for (int i = 0; i < 30; ++i) Frame();
  EXPECT_EQ(std::memcmp(&still, &ChoiceSparkles, sizeof still), 0);
  EXPECT_EQ(Sounds("se01"), 0u);
}

// Every sparkle value stays in its range, seeded or stepped, wherever the
// clock stands (the products wrap as unsigned values).
TEST_F(ChoiceTest, SparklesStayInTheirRangesAtAnyClock) {
  // The second start lies 4096 ms before the tick count reaches its top bit and the third 4096 ms
  // before it wraps to 0, so the 6 seconds of the loop carry the clock across both places.
  const DWORD starts[] = {kStart, 0x7FFFF000u, 0xFFFFF000u};
  for (DWORD at : starts) {
    SCOPED_TRACE(at);
    start = at;
    Fresh();
    Open(ChoiceStory({kYes, kNo}));
    // Counts the frames that changed the time stamp, by a seeding or a step. In 150 frames on one
    // panel there is one seeding and then a step every seventh frame, 22 changes in all, so four
    // such stretches give about 88.
    int steps = 0;
    for (int i = 0; i < 600; ++i) {
      // The pointer changes panels every 150 frames, which mixes freshly seeded values with ones
      // that have been stepped for a while.
      MoveTo(kOnPanel[(i / 150) % 2].x, kOnPanel[(i / 150) % 2].y);
      const uint32_t before = ChoiceSparkles.updateTime;
      Frame();
      steps += ChoiceSparkles.updateTime != before ? 1 : 0;
      for (const Sparkle& s : ChoiceSparkles.sparkles) {
        ASSERT_LT(s.x, 160);
        ASSERT_LE(s.life, 100);
        ASSERT_GE(s.life, 0);
        ASSERT_GE(s.size, 5);
        ASSERT_LE(s.size, 10);
        ASSERT_GE(s.drift, -8);
        ASSERT_LE(s.drift, 7);
        ASSERT_GE(s.speed, 1);
        ASSERT_LE(s.speed, 3);
        ASSERT_GE(s.angle, 0);
        ASSERT_LT(s.angle, 180);
      }
    }
    // A step every 70 ms over 6 s, across the clock's wrap too.
    EXPECT_GE(steps, 80);
  }
  start = kStart;
}

TEST_F(ChoiceTest, WhileHoveredEverySparkleStepsOnceMoreThan60msHavePassed) {
  Open(ChoiceStory({kYes, kNo}));
  Hover(0);
  // The step after the seeding: life down one, the angle on by the speed.
  const struct {
    const char* name;
    Sparkle before;
    int16_t life;
    int32_t angle;
    bool renewed;
  } cases[] = {
      {"a living sparkle", {20, 50, 6, -3, 3, 10}, 49, 13, false},
      {"the angle turns back to 0 at 180", {20, 30, 6, -3, 2, 178}, 29, 0, false},
      {"the angle just under 180", {20, 30, 6, -3, 1, 178}, 29, 179, false},
      {"life 1 ends and is renewed", {20, 1, 6, -3, 1, 40}, 100, 0, true},
      {"life 0 (seeded so) is renewed", {20, 0, 6, -3, 1, 40}, 100, 0, true},
  };
  for (size_t i = 0; i < std::size(cases); ++i) ChoiceSparkles.sparkles[i] = cases[i].before;
  // The hover has already stamped the table, so the stamp is set again after the sparkles are
  // replaced to start the 60 ms from a known moment.
  ChoiceSparkles.updateTime = start + now;
  for (int i = 0; i < 6; ++i) Frame();  // 60 ms: not yet
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(ChoiceSparkles.sparkles[i].life, cases[i].before.life);
  Frame();  // 70 ms
  // The step has to take the current time as its new stamp, or the next frame would step again at
  // once.
  EXPECT_EQ(ChoiceSparkles.updateTime, start + now);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    const Sparkle& s = ChoiceSparkles.sparkles[i];
    EXPECT_EQ(s.life, cases[i].life);
    EXPECT_EQ(s.angle, cases[i].angle);
    if (!cases[i].renewed) {
      EXPECT_EQ(s.x, cases[i].before.x);
      EXPECT_EQ(s.size, cases[i].before.size);
      EXPECT_EQ(s.drift, cases[i].before.drift);
      EXPECT_EQ(s.speed, cases[i].before.speed);
    }
  }
}

TEST_F(ChoiceTest, SparklesAreDrawnOverTheHoveredPanelSwingingByTheirDrift) {
  Open(ChoiceStory({kYes, kNo}));
  Hover(1);  // panel 2 at (541, 171)
  // The position is the panel's corner plus (38, 28), plus the sparkle's x and its life, with
  // drift times the sine of the angle added across. The second case gives 541 + 38 + 10 - 8 = 581
  // and 171 + 28 + 100 = 299. Since life counts down, a sparkle rises as it ages.
  const struct {
    Sparkle sparkle;
    int x, y;
  } cases[] = {
      {{0, 0, 5, 7, 1, 0}, 579, 199},
      {{10, 100, 10, -8, 1, 90}, 581, 299},
      {{159, 50, 6, 7, 1, 45}, 742, 249},   // 4.95 truncated to 4
      {{0, 99, 7, -8, 1, 45}, 574, 298},    // -5.66 truncated toward zero to -5
      {{20, 1, 8, -8, 1, 135}, 594, 200},
  };
  // The cases are repeated until the table is full, because the number of draws is compared with
  // the number of sparkles.
  for (int k = 0; k < kSparkleCount; ++k) ChoiceSparkles.sparkles[k] = cases[k % std::size(cases)].sparkle;
  fakeengine::ClearCalls();
  // The scene is drawn directly instead of through Frame, so no update can step the sparkles
  // placed above.
  DrawScene(game.get(), scenario);
  const std::string panel = fakeengine::NameOf(scenario->choicePanelLayer);
  // The source rectangle of the sparkle image tells these draws from the panel draws, which use
  // the same layer. The target size is the sparkle's own, so the image is scaled.
  const List draws = fakeengine::CallsWith(" 0 500 11 11");
  ASSERT_EQ(draws.size(), size_t(kSparkleCount));
  for (int k = 0; k < kSparkleCount; ++k) {
    const auto& c = cases[k % std::size(cases)];
    const std::string size = std::to_string(c.sparkle.size);
    EXPECT_EQ(draws[k], "DrawLayerXYWH root " + panel + " " + std::to_string(c.x) + " " + std::to_string(c.y) + " " +
                            size + " " + size + " 0 500 11 11");
  }
  // Nothing hovered: no sparkles.
  MoveTo(5, 5);
  Frame();
  fakeengine::ClearCalls();
  DrawScene(game.get(), scenario);
  EXPECT_TRUE(fakeengine::CallsWith(" 0 500 11 11").empty());
}

// ---- Click and flash ----

TEST_F(ChoiceTest, AClickPlaysSe01AndTheChosenPanelFlashesForAbout900ms) {
  const struct {
    const char* name;
    int controlAfterMs;  // Control pressed this long after the click, -1 never
    uint8_t shortFades;
    int endsMin, endsMax;  // ms after the click when the flash ends
  } cases[] = {
      {"the whole flash", -1, 0, 900, 1000},
      {"Control ends it", 300, 0, 310, 310},
      {"short fades end it at once", -1, 1, 10, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Settings.shortFades = c.shortFades;
    Open(ChoiceStory({kYes, kNo}));
    Hover(1);
    fakeengine::ClearCalls();
    Click();
    EXPECT_EQ(scenario->selectPhase, 3);
    EXPECT_EQ(Sounds("se01"), 1u);
    EXPECT_EQ(Stored().buttons.load(), 0) << "the click is consumed";
    // Times are measured from here, after the click has been handled. Control is set once 300 ms
    // have passed and takes effect in the frame that follows, hence 310.
    const DWORD clicked = now;
    // Picks out the draw of the lit image for panel 2: a 242 by 164 rectangle at (541, 171) taken
    // from row 328 of the picture, which is two panel heights down.
    const std::string chosen = " " + fakeengine::NameOf(scenario->choicePanelLayer) + " 541 171 242 164 0 328 ";
    std::vector<int> blinks;  // flash counts whose frame drew the chosen panel
    // The limit of 2000 ms keeps the test from hanging when the flash does not end; the time check
    // below then fails instead.
    while (scenario->selectPhase == 3 && now - clicked < 2000) {
      if (c.controlAfterMs >= 0 && now - clicked >= DWORD(c.controlAfterMs)) Stored().buttons.store(kButtonControl);
      fakeengine::ClearCalls();
      // The count is read before the frame because drawing comes before the update, so this is the
      // value the draw will see.
      const uint8_t count = scenario->blinkCounter;
      Frame();
      if (!fakeengine::CallsWith(chosen).empty()) blinks.push_back(count);
    }
    Stored().buttons.store(0);
    const DWORD ended = now - clicked;
    EXPECT_GE(ended, DWORD(c.endsMin));
    EXPECT_LE(ended, DWORD(c.endsMax));
    EXPECT_EQ(scenario->choiceVisible, 1);
    for (int count : blinks) EXPECT_EQ(count % 2, 1) << "drawn only while the count is odd";
    if (c.controlAfterMs < 0 && c.shortFades == 0) {
      EXPECT_EQ(scenario->blinkCounter, 9);
      EXPECT_GT(blinks.size(), 20u);
    }
    // The end of the flash leaves the choices visible and the mode unchanged. The result is
    // carried out one frame later.
    Frame();
    EXPECT_EQ(game->mode, kModeScenario);
  }
}

// ---- Result ----

TEST_F(ChoiceTest, TheResultJumpsMarksTheChoiceWritesTheSettingsAndTheBacklog) {
  const std::string texts[3] = {kYes, kNo, kMaybe};
  for (int chosen = 0; chosen < 3; ++chosen) {
    SCOPED_TRACE(chosen);
    Fresh();
    const Story story = ChoiceStory({kYes, kNo, kMaybe}, 42);
    Open(story);
    // A speaker and a voice left from the message before.
    scenario->speakerName = std::make_unique<char[]>(5);
    // Five bytes are the four letters and the zero. The speaker and the voice are set so that the
    // empty backlog fields checked below prove they were not copied from the last message.
    std::memcpy(scenario->speakerName.get(), "Mika", 5);
    std::strcpy(scenario->voiceName, "v01");
    game->backlogCount = 3;
    // The pointers are kept because the scenario's own are nulled by the result, and the test must
    // still ask whether each layer was destroyed.
    Layer* layers[3] = {scenario->choiceTextLayers[0], scenario->choiceTextLayers[1], scenario->choiceTextLayers[2]};
    Hover(chosen);
    fakeengine::ClearCalls();
    Click();
    ASSERT_TRUE(RunUntil([&] { return game->mode != kModeChoice; }, 200));
    EXPECT_EQ(game->mode, kModeScenario);
    EXPECT_EQ(scenario->commandPointer - scenario->scriptBase, story.targets[chosen]);
    // The resume point moves along with the jump, so a save made after the choice continues in the
    // chosen branch and does not ask again.
    EXPECT_EQ(scenario->resumePoint - scenario->scriptBase, story.targets[chosen]);
    EXPECT_EQ(Settings.choiceSeen[42][chosen], 1);
    for (int j = 0; j < 3; ++j) EXPECT_EQ(Settings.choiceSeen[42][j], j == chosen ? 1 : 0);
    ASSERT_TRUE(FlushSettingsWrites());
    const std::vector<uint8_t> saved = folder.Read("save/config.dat");
    ASSERT_EQ(saved.size(), sizeof(SettingsBlock));
    EXPECT_EQ(std::memcmp(saved.data(), &Settings, sizeof(SettingsBlock)), 0) << "the whole block";
    EXPECT_EQ(game->backlogCount, 4);
    // With three entries before, the new line goes to index 3. It has the mark and a full-width
    // space on both sides of the text.
    EXPECT_EQ(Field(game->backlogText[3]), kMark + kSpace + texts[chosen] + kSpace + kMark);
    EXPECT_EQ(Field(game->backlogSpeaker[3]), "");
    EXPECT_EQ(Field(game->backlogVoice[3]), "");
    for (Layer* layer : layers) EXPECT_TRUE(fakeengine::IsDestroyed(layer));
    for (Layer* layer : scenario->choiceTextLayers) EXPECT_EQ(layer, nullptr);
    EXPECT_EQ(fakeengine::CallsWith("SetVisible " + fakeengine::NameOf(scenario->choicePanelLayer) + " 0").size(), 1u);
    EXPECT_EQ(SystemSeChannel, nullptr);
    EXPECT_EQ(scenario->choiceVisible, 0);
    EXPECT_EQ(scenario->selectPhase, 0);
    // The jump has set the command pointer but run nothing yet. This frame executes the branch's
    // first command, which stores the number of the choice.
    Frame();
    EXPECT_EQ(game->variables[0], chosen + 1);
    EXPECT_TRUE(WinportTestMessageBoxes().empty());
  }
}

TEST_F(ChoiceTest, TheBacklogLineFitsItsFieldCutAtACharacter) {
  // A line holds at most 255 bytes and its zero. Mark and space take 4, so 125 two-byte characters
  // make 254, and the next one would need a byte too many. With a single byte in front the line
  // comes to exactly 255. In both cases the closing space and mark are left out, while a text that
  // merely ends in half a character still gets them.
  const struct {
    const char* name;
    std::string text;
    int32_t countBefore;
    std::string line;
    int entry;
  } cases[] = {
      {"a long text cut before a character that would not fit", Repeat(kA, 127) + "a", 0,
       kMark + kSpace + Repeat(kA, 125), 0},
      {"a long text cut after a single byte", "a" + Repeat(kA, 127), 0, kMark + kSpace + "a" + Repeat(kA, 125), 0},
      {"a broken last character is left out", kA + "\x81", 0, kMark + kSpace + kA + kSpace + kMark, 0},
      {"a full backlog drops its oldest entry", kYes, 250, kMark + kSpace + kYes + kSpace + kMark, 249},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Open(ChoiceStory({c.text}));
    game->backlogCount = c.countBefore;
    for (int i = 0; i < c.countBefore; ++i) std::snprintf(game->backlogText[i], kTextField, "text %d", i);
    Choose(0);
    EXPECT_LT(strnlen(game->backlogText[c.entry], kTextField), size_t(kTextField)) << "terminated";
    EXPECT_EQ(Field(game->backlogText[c.entry]), c.line);
    EXPECT_EQ(game->backlogCount, c.entry + 1);
    // The backlog holds 250 entries. When it is full the others move down by one, so "text 1" is
    // now first and the new line takes index 249.
    if (c.countBefore == 250) {
      EXPECT_EQ(Field(game->backlogText[0]), "text 1");
    }
  }
}

// ---- The message window while choosing ----

TEST_F(ChoiceTest, TheMessageWindowAndItsMenuWorkWhileChoosing) {
  // The window menu's hide button and exit button.
  const POINT hide = {632, 579};
  const POINT exit = {550, 580};
  {
    SCOPED_TRACE("hidden window: a click over a panel only shows it again");
    Open(ChoiceStory({kYes, kNo}));
    MoveTo(hide.x, hide.y);
    Click();
    EXPECT_EQ(scenario->overlaysVisible, 0);
    fakeengine::ClearCalls();
    MoveTo(kOnPanel[0].x, kOnPanel[0].y);
    // Five frames over a panel give a hover every chance to register while the window is hidden.
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_EQ(scenario->hoverIndex, 0) << "nothing is hovered behind the hidden window";
    EXPECT_TRUE(fakeengine::CallsWith(" " + fakeengine::NameOf(scenario->choicePanelLayer) + " ").empty())
        << "no panel is drawn";
    Click();
    // The click is used up by showing the window again: the phase stays 2 and no sound is made.
    // The panel under the pointer is hovered again from the next frame on.
    EXPECT_EQ(scenario->overlaysVisible, 1);
    EXPECT_EQ(scenario->selectPhase, 2);
    EXPECT_EQ(Sounds("se01"), 0u);
    EXPECT_EQ(Sounds("se102"), 0u);
    Frame();
    EXPECT_EQ(scenario->hoverIndex, 1);
  }
  {
    SCOPED_TRACE("a right click only turns skip and auto off");
    Fresh();
    Open(ChoiceStory({kYes, kNo}));
    // Set by hand so that the right click has something to turn off; the window staying visible
    // shows that it did nothing else.
    scenario->autoMode = 1;
    Hover(0);
    Click(kButtonRight);
    EXPECT_EQ(scenario->autoMode, 0);
    EXPECT_EQ(scenario->overlaysVisible, 1);
    EXPECT_EQ(scenario->selectPhase, 2);
  }
  {
    SCOPED_TRACE("a screen opened from the menu hands the choice back where it stood");
    Fresh();
    Open(ChoiceStory({kYes, kNo}));
    MoveTo(exit.x, exit.y);
    Click();
    EXPECT_EQ(game->mode, 12);
    // The return mode is what leads back from the exit menu to the choice instead of to the
    // scenario.
    EXPECT_EQ(game->returnMode, kModeChoice);
    // The exit menu, closed with the right button once it takes input.
    ASSERT_TRUE(RunUntil([] {
      const ScreenObject* menu = ScreenObjectOf(kScreenExitMenu);
      return menu != nullptr && menu->state == 2;
    }));
    Click(kButtonRight);
    ASSERT_TRUE(RunUntil([&] { return game->mode != 12; }));
    EXPECT_EQ(game->mode, kModeChoice);
    // Still phase 2 means the screen was not built a second time, and the choice made next shows
    // that it works as before.
    EXPECT_EQ(scenario->selectPhase, 2);
    Choose(1);
    Frame();
    EXPECT_EQ(game->variables[0], 2);
  }
}

// ---- Hostile lists ----

TEST_F(ChoiceTest, HostileListsShowOneMessageAndEndTheScenario) {
  const struct {
    const char* name;
    std::function<void(Script&)> build;
    const char16_t* text;
  } cases[] = {
      {"a screen without choices", [](Script& s) { s.Op(28).Op(27, 0); }, u"Choice screen without choices"},
      {"a screen without a list", [](Script& s) { s.Op(27, 0); }, u"Choice screen without choices"},
      {"a fourth choice",
       [](Script& s) { s.Op(28).Op(29, 2, 0, {0}, "ab").Op(29, 0, 0, {0}).Op(29, 0, 0, {0}).Op(29, 0, 0, {0}).Op(27); },
       u"More than three choices"},
      {"group 128", [](Script& s) { s.Op(28).Op(29, 0, 0, {0}).Op(27, 128); }, u"Choice group out of range"},
      {"group 255", [](Script& s) { s.Op(28).Op(29, 0, 0, {0}).Op(27, 255); }, u"Choice group out of range"},
      {"a target before the file", [](Script& s) { s.Op(28).Op(29, 0, 0, {-1}).Op(27); },
       u"Choice target outside the scenario file"},
      {"a target at the end of the file", [](Script& s) { s.Op(28).Op(29, 0, 0, {24}).Op(27).Op(1); },
       u"Choice target outside the scenario file"},
      {"a target far past the file", [](Script& s) { s.Op(28).Op(29, 0, 0, {INT32_MAX}).Op(27); },
       u"Choice target outside the scenario file"},
      {"a target of a file chained away",
       [](Script& s) {
         Script next;
         // The file chained to is 8 bytes long, while the target 40 lies inside the first file.
         // The target is therefore good when the choice is added and bad when the screen opens, so
         // it must be checked against the file loaded at that time.
         next.Op(27, 0).Op(1);
         next.Put(u"next.s");
         s.Op(28).Op(29, 0, 0, {40}).Op(2, 0, 6, {}, "next.s").Op(1).Op(1).Op(1).Op(1).Op(1).Op(1);
       },
       u"Choice target outside the scenario file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Script s;
    c.build(s);
    // The closing command also counts towards the length. In the case with target 24 the commands
    // take 4 + 8 + 4 + 4 bytes and this one 4 more, so 24 is the first offset past the end.
    s.Op(1);
    s.Put(u"choice.s");
    LoadScenario(game.get(), scenario, "choice.s");
    game->mode = kModeScenario;
    // Running on well past the failure shows that the message comes once and not again in each
    // frame.
    for (int i = 0; i < 50; ++i) Frame();
    EXPECT_EQ(game->mode, kModeTitle);
    const auto boxes = WinportTestMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    // Compares the start of the message, so details may follow the expected text.
    EXPECT_EQ(boxes[0].text.rfind(c.text, 0), 0u) << std::string(boxes[0].text.begin(), boxes[0].text.end());
    for (Layer* layer : scenario->choiceTextLayers) EXPECT_EQ(layer, nullptr);
    EXPECT_EQ(scenario->choiceVisible, 0);
    // The fourth choice must be refused before it is counted, as the list has room for three.
    EXPECT_LE(scenario->choiceCount, 3);
  }
}

}  // namespace
