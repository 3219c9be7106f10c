// The scene commands and the scene change on the recording fake engine:
// small scenarios assembled in the test and run frame by frame, with the
// pending and applied scene values, the layers made and destroyed, the
// gallery marks and the settings file checked; hostile slots and picture
// names that must change nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <windows.h>
#include <testsupport/TempFolder.h>
#include <winport/test_core.h>

#include "FakeEngine.h"
#include "core/GameContext.h"
#include "core/Input.h"
#include "core/LayerRules.h"
#include "core/Settings.h"
#include "core/SettingsWriter.h"
#include "fixtures/ScenarioScript.h"
#include "host/Host.h"
#include "scenario/Scenario.h"
#include "host/CommandTable.h"
#include "scenario/ScenarioContext.h"
#include "scene/SceneChange.h"

namespace {

using scenetest::Halves;
using scenetest::ScenarioScript;

// A frame in this mode runs UpdateSceneChange instead of the interpreter. Command 20 puts the game
// in it, and the change goes back to kModeScenario when it is done.
constexpr int kModeSceneChange = 4;

struct Picture {
  const char16_t* path;
  int width, height;
};
// Sizes and names here feed the checks below: the odd width 301 shows how halving rounds, and
// ev01a.png is in both folders so that a background and a sprite command can reach the same
// gallery mark. A name that is not in this table loads nothing.
constexpr Picture kPictures[] = {
    {u"bgimage/bg01a.png", 800, 600},   {u"bgimage/BG07b.png", 800, 600},  {u"bgimage/room.png", 800, 600},
    {u"bgimage/ev01a.png", 800, 600},   {u"bgimage/ev02a.png", 1600, 1200}, {u"fgimage/ch01a.png", 301, 560},
    {u"fgimage/ch02a.png", 240, 500},   {u"fgimage/ch03a.png", 260, 520},  {u"fgimage/ev01a.png", 200, 200},
};

// Each test assembles a script, hands it to Load and then advances with Frame or one of the Run
// helpers, looking at both contexts in between. The scenario context is a raw pointer that Fresh
// and TearDown must destroy; the game context is owned by its unique_ptr.
class SceneChangeTest : public testing::Test {
 protected:
  void SetUp() override {
    // The settings file is written into the current folder's "save/".
    char* previous = getcwd(nullptr, 0);
    // With a null buffer getcwd allocates the string itself, so it is copied into back_ and then
    // freed. It has to be read before chdir, or TearDown would have no folder to return to.
    ASSERT_NE(previous, nullptr);
    back_ = previous;
    free(previous);
    ASSERT_EQ(chdir(folder_.path().c_str()), 0);
    Fresh();
  }
  // The context is destroyed before the misuse count is read, so a wrong engine call made while
  // tearing down is counted too. The old folder is restored here because folder_ is only destroyed
  // after TearDown has returned.
  void TearDown() override {
    DestroyScenarioContext(scenario);
    scenario = nullptr;
    Host().rootLayer = nullptr;
    EXPECT_EQ(fakeengine::Misuses(), 0) << fakeengine::CallText();
    EXPECT_EQ(chdir(back_.c_str()), 0);
  }
  // A new engine, settings block, input and contexts (for each case of a table).
  void Fresh() {
    // Null on the call from SetUp, set on later calls from a table loop. The old context goes
    // before the engine is reset because its layers belong to that engine.
    if (scenario != nullptr) DestroyScenarioContext(scenario);
    fakeengine::Reset();
    for (const Picture& p : kPictures) fakeengine::PutPicture(p.path, p.width, p.height);
    ResetConfig();
    // Stored input is what a test sets, and latched input is the copy a frame works with. Both are
    // emptied, since a case that ended on a click would otherwise hand that click to the next one.
    Stored().buttons = 0;
    Stored().wheel = 0;
    ClearInput();
    LatchInput();
    game = std::make_unique<GameContext>();
    ConstructGameContext(game.get());
    scenario = CreateScenarioContext();
    ASSERT_NE(scenario, nullptr);
    Host().rootLayer = fakeengine::RootLayer();
    WinportTestClearMessageBoxes();
    // Settings writes are queued, so they are finished before the file is removed; a late one
    // could bring the file back and spoil a check that nothing was written.
    FlushSettingsWrites();
    std::remove("save/config.dat");
  }
  // Runs no command: the first Frame after it executes the first one. The mode is set by hand
  // because Frame does nothing in modes other than 2 and 4.
  void Load(const ScenarioScript& script) {
    script.Put(u"case.s");
    LoadScenario(game.get(), scenario, "case.s");
    game->mode = kModeScenario;
  }
  // Position of the next command to run, comparable with a script.Here() taken while the script
  // was assembled.
  int Offset() const { return int(scenario->commandPointer - scenario->scriptBase); }
  // One frame's update as the mode dispatch runs it.
  void Frame() {
    // Latching comes first, so input stored by a test just before Frame already counts in that
    // frame. Only one branch runs per call: a command that starts a scene change leaves its step 0
    // to the next Frame.
    LatchInput();
    if (game->mode == kModeScenario) StepScenario(game.get(), scenario);
    else if (game->mode == kModeSceneChange) UpdateSceneChange(game.get(), scenario);
  }
  // Runs frames until the game leaves modes 2 and 4 (the end), at most `frames`.
  void RunToEnd(int frames = 200) {
    // The limit keeps a scenario that never ends from hanging the test. Reaching it is not
    // reported, so the checks that follow must notice an unfinished run.
    for (int i = 0; i < frames && (game->mode == kModeScenario || game->mode == kModeSceneChange); ++i) Frame();
  }
  // Runs commands until the next scene change begins (mode 4), at most `frames`.
  void RunToChange(int frames = 50) {
    // Also stops when the scenario ends without a change, which is why callers check the mode or
    // the offset afterwards.
    for (int i = 0; i < frames && game->mode == kModeScenario; ++i) Frame();
  }
  // The settings file once the writes queued so far are done.
  std::vector<uint8_t> SavedSettings() const {
    FlushSettingsWrites();
    return folder_.Read("save/config.dat");
  }

  testsupport::TempFolder folder_{"script-scene-change"};
  std::string back_;
  std::unique_ptr<GameContext> game;
  ScenarioContext* scenario = nullptr;
};

// Byte position of a gallery mark in the saved file, which holds the settings block as it is in
// memory. With 30 bytes per picture and 50 pictures per page, (0, 1, 0) lies 30 bytes and (1, 0,
// 0) 1500 bytes after the first mark.
size_t CgOffset(int page, int picture, int variant) {
  return offsetof(SettingsBlock, cgUnlocked) + (size_t(page) * 50 + picture) * 30 + variant;
}

// "bg" in either case followed by two digits gives the place, from 1 to 32; everything else gives
// 0. So "Bg32_night.png" is 32, "bg33.png" is out of range, "bg3x.png" and "bg1" lack a second
// digit, and "xbg07.png" does not begin with the prefix.
TEST_F(SceneChangeTest, ThePlaceComesFromTheFirstFourCharactersOfTheName) {
  const struct {
    const char* name;
    int place;
  } cases[] = {
      {"BG07b.png", 7}, {"bg07", 7},  {"bg01a.png", 1}, {"Bg32_night.png", 32}, {"bg3x.png", 0},
      {"bg33.png", 0},  {"bg00.png", 0}, {"bg1", 0},      {"room.png", 0},         {"xbg07.png", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    // A colour background and a sprite name are set beforehand, because command 16 must drop both
    // when it names a new background.
    scenario->colorBackground = 1;
    scenario->backgroundColor = 0xFF123456;
    std::strcpy(game->spriteNames[4], "ch01a.png");
    ScenarioScript script;
    script.Named(16, 0, c.name).Op(1);
    Load(script);
    Frame();
    EXPECT_EQ(int(game->mode), kModeScenario);
    // Only the pending value is set at this point; the applied place follows in a scene change.
    EXPECT_EQ(scenario->pendingPlace, c.place);
    EXPECT_EQ(scenario->pendingTimePanelVisible, 1);
    EXPECT_STREQ(game->backgroundName, c.name);
    EXPECT_EQ(game->spriteNames[4][0], 0);
    EXPECT_EQ(scenario->colorBackground, 0);
    EXPECT_EQ(scenario->backgroundColor, 0u);
    EXPECT_EQ(PlaceOfBackground(c.name), c.place);
  }
}

// A background or pan picture marks its entry 1 and a sprite marks it 2, so ev01a goes from 1 to 2
// when the same name is preloaded as a sprite. Letter case does not matter for finding the entry.
TEST_F(SceneChangeTest, GalleryMarksAreKeptInTheSettingsFile) {
  ScenarioScript script;
  script.Named(15, 0, "EV01A.png")
      .Named(153, 2, "ev01a.png")
      .Named(173, 0, "Ev02a.PNG")
      .Named(153, 5, "ch03a.png")
      .Named(15, 0, "room.png")
      .Op(1);
  Load(script);
  // One row for each command of the script, in order, since each Frame below runs one command. The
  // marks add up from row to row.
  const struct {
    const char* after;
    uint8_t ev01a, ev02a, ch03a;
  } steps[] = {
      {"background ev01a", 1, 0, 0}, {"sprite ev01a", 2, 0, 0}, {"pan ev02a", 2, 1, 0},
      {"sprite ch03a", 2, 1, 2},     {"room (no gallery picture)", 2, 1, 2},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.after);
    // The file is removed before each command, so the one read back afterwards must have been
    // written by that command, even for room.png, which changes no mark.
    FlushSettingsWrites();
    std::remove("save/config.dat");
    Frame();
    ASSERT_EQ(int(game->mode), kModeScenario);
    EXPECT_EQ(Settings.cgUnlocked[0][0][0], step.ev01a);
    EXPECT_EQ(Settings.cgUnlocked[0][1][0], step.ev02a);
    EXPECT_EQ(Settings.cgUnlocked[1][0][0], step.ch03a);
    const std::vector<uint8_t> saved = SavedSettings();
    ASSERT_EQ(saved.size(), sizeof(SettingsBlock)) << "every one of these commands writes the settings";
    EXPECT_EQ(saved[CgOffset(0, 0, 0)], step.ev01a);
    EXPECT_EQ(saved[CgOffset(0, 1, 0)], step.ev02a);
    EXPECT_EQ(saved[CgOffset(1, 0, 0)], step.ch03a);
  }
  // The preloaded sprite and the pan picture wait hidden for their motion.
  Layer* sprite = scenario->spriteLayers[5];
  ASSERT_NE(sprite, nullptr);
  EXPECT_EQ(fakeengine::PictureOf(sprite), u"fgimage/ch03a.png");
  // Exactly one hide call means the layer was hidden when it was loaded and not touched again by
  // the later commands.
  EXPECT_EQ(fakeengine::CallsWith("SetVisible " + fakeengine::NameOf(sprite) + " 0").size(), 1u);
  ASSERT_NE(scenario->panLayer, nullptr);
  EXPECT_EQ(fakeengine::PictureOf(scenario->panLayer), u"bgimage/Ev02a.PNG");
  EXPECT_EQ(fakeengine::CallsWith("SetVisible " + fakeengine::NameOf(scenario->panLayer) + " 0").size(), 1u);
  EXPECT_TRUE(WinportTestMessageBoxes().empty());
}

// The fill takes the low 24 bits of the colour and forces alpha to FF, while the stored colour
// keeps its operand: 0x80123456 is painted as FF123456 but stays 0x80123456 in backgroundColor.
TEST_F(SceneChangeTest, AColourBackgroundIsOpaqueAtEveryChange) {
  const struct {
    uint32_t color;
    const char* fill;
  } cases[] = {
      {0x00FFFFFF, "FFFFFFFF"},
      {0x80123456, "FF123456"},
      {0xFF000000, "FF000000"},
      {0x01000000, "FF000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fill);
    Fresh();
    ScenarioScript script;
    // Two changes in a row, because the colour has to be painted again at the second one and not
    // just when it is first set; hence the two fills expected below.
    script.Op(22, 1, 0, {int32_t(c.color)}).Op(20, 0, 0, {500}).Op(20, 0, 0, {500}).Op(1);
    Load(script);
    fakeengine::ClearCalls();
    RunToEnd();
    const std::vector<std::string> fills = fakeengine::CallsWith("FillRectLayer");
    ASSERT_EQ(fills.size(), 2u) << fakeengine::CallText();
    for (const std::string& fill : fills) EXPECT_NE(fill.find(" 0 0 800 600 " + std::string(c.fill)), std::string::npos) << fill;
    EXPECT_EQ(scenario->backgroundColor, c.color);
    EXPECT_EQ(scenario->timePanelVisible, 1);
    ASSERT_NE(scenario->backgroundLayer, nullptr);
    EXPECT_EQ(LayerWidth(scenario->backgroundLayer), 800);
  }
}

TEST_F(SceneChangeTest, ClearingTheNamesThenAChangeRemovesEverySprite) {
  ScenarioScript script;
  script.Named(15, 0, "bg01a.png").Named(18, 0, "ch01a.png").Named(18, 3, "ch02a.png").Op(20, 0, 0, {500});
  // Marks the command after the first change, where the scenario must stand once that change is
  // over.
  const int second = script.Here();
  script.Op(17, 0, 0, {0}).Op(20, 0, 0, {500}).Op(1);
  Load(script);
  RunToChange();
  while (game->mode == kModeSceneChange) Frame();
  ASSERT_EQ(Offset(), second);
  // The layer pointers are kept aside because the slots become null in the second change, and the
  // engine is then asked whether these very layers were destroyed.
  Layer* first = scenario->spriteLayers[0];
  Layer* fourth = scenario->spriteLayers[3];
  ASSERT_NE(first, nullptr);
  ASSERT_NE(fourth, nullptr);
  // Shows that the first change did fill in the rectangle, so the zeros found later are the work
  // of the second one.
  EXPECT_EQ(game->spriteDstW[0], 301);
  RunToEnd();
  for (int i = 0; i < kSpriteCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(scenario->spriteLayers[i], nullptr);
    // The OR of the four values is zero only when each of them is zero, negative ones included.
    EXPECT_EQ(game->spriteDstX[i] | game->spriteDstY[i] | game->spriteDstW[i] | game->spriteDstH[i], 0);
    EXPECT_EQ(game->spriteSrcX[i] | game->spriteSrcY[i] | game->spriteSrcW[i] | game->spriteSrcH[i], 0);
  }
  EXPECT_TRUE(fakeengine::IsDestroyed(first));
  EXPECT_TRUE(fakeengine::IsDestroyed(fourth));
  // Command 17 with operand 0 takes away the sprites only; the background picture survives the
  // change.
  EXPECT_EQ(fakeengine::PictureOf(scenario->backgroundLayer), u"bgimage/bg01a.png");
}

// Command 22 with a first operand of 0 leaves the colour off, so no fill happens although a colour
// is given. The empty name in the second half then gives the change nothing to replace the
// background with.
TEST_F(SceneChangeTest, WithoutColourOrNameTheBackgroundAndUnnamedSpritesStay) {
  ScenarioScript script;
  script.Op(22, 0, 0, {int32_t(0xFF102030)}).Named(18, 1, "ch01a.png").Op(20, 0, 0, {300});
  script.Named(15, 0, "").Named(18, 2, "ch02a.png").Op(20, 0, 0, {300}).Op(1);
  Load(script);
  RunToChange();
  while (game->mode == kModeSceneChange) Frame();
  Layer* background = scenario->backgroundLayer;
  Layer* kept = scenario->spriteLayers[1];
  ASSERT_NE(background, nullptr);
  ASSERT_NE(kept, nullptr);
  const int keptX = game->spriteDstX[1];
  // Drops the calls of the first change, so the counts below cover the second one alone.
  fakeengine::ClearCalls();
  RunToEnd();
  EXPECT_EQ(scenario->backgroundLayer, background);
  EXPECT_FALSE(fakeengine::IsDestroyed(background));
  EXPECT_EQ(scenario->spriteLayers[1], kept);
  EXPECT_FALSE(fakeengine::IsDestroyed(kept));
  EXPECT_EQ(game->spriteDstX[1], keptX);
  ASSERT_NE(scenario->spriteLayers[2], nullptr);
  EXPECT_EQ(fakeengine::PictureOf(scenario->spriteLayers[2]), u"fgimage/ch02a.png");
  EXPECT_TRUE(fakeengine::CallsWith("FillRectLayer").empty());
  // The single new layer is the one for sprite 2. Rebuilding the background or sprite 1 would
  // raise the count even if the picture looked the same.
  EXPECT_EQ(fakeengine::CallsWith("CreateLayer").size(), 1u) << fakeengine::CallText();
}

// Operand 2 hides the panel, 0 hides the window and 1 hides neither. The command writes the
// current and the pending values together; with only the current one written, the next scene
// change would copy the old pending value back.
TEST_F(SceneChangeTest, WindowVisibleHidesThePanelOrTheWindow) {
  const struct {
    int a;
    int window, panel;  // at once
    int windowAfter, panelAfter;  // after a scene change
  } cases[] = {
      {2, 1, 0, 1, 0},
      {0, 0, 1, 0, 1},
      {1, 1, 1, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a);
    Fresh();
    // Everything starts visible, so a 0 found later comes from the command.
    scenario->windowVisible = scenario->pendingWindowVisible = 1;
    scenario->timePanelVisible = scenario->pendingTimePanelVisible = 1;
    ScenarioScript script;
    script.Op(64, c.a).Op(20, 0, 0, {100}).Op(1);
    Load(script);
    Frame();
    EXPECT_EQ(scenario->windowVisible, c.window);
    EXPECT_EQ(scenario->pendingWindowVisible, c.window);
    EXPECT_EQ(scenario->timePanelVisible, c.panel);
    EXPECT_EQ(scenario->pendingTimePanelVisible, c.panel);
    RunToEnd();
    EXPECT_EQ(scenario->windowVisible, c.windowAfter);
    EXPECT_EQ(scenario->timePanelVisible, c.panelAfter);
  }
}

TEST_F(SceneChangeTest, SpritesArePlacedByTheirCentreAndTop) {
  const struct {
    const char* name;
    int x, y;
    int dstX, w, h;
  } cases[] = {
      {"ch01a.png", 400, 40, 250, 301, 560},   // odd width: 301 / 2 = 150
      {"ch01a.png", -20, -5, -170, 301, 560},  // negative x and y
      {"ch02a.png", -1, 0, -121, 240, 500},
      {"ch03a.png", 32767, -32768, 32767 - 130, 260, 520},
      {"missing.png", 100, 7, 84, 32, 32},     // the empty layer as made
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.x));
    Fresh();
    ScenarioScript script;
    // The position is given before the name: the width is known only once the picture is loaded,
    // so the rectangle is worked out during the change.
    script.Op(19, 6, 0, {Halves(c.x, c.y)}).Named(18, 6, c.name).Op(20, 0, 0, {0}).Op(1);
    Load(script);
    RunToEnd();
    EXPECT_EQ(game->spriteDstX[6], c.dstX);
    EXPECT_EQ(game->spriteDstY[6], c.y);
    EXPECT_EQ(game->spriteDstW[6], c.w);
    EXPECT_EQ(game->spriteDstH[6], c.h);
    EXPECT_EQ(game->spriteSrcX[6], 0);
    EXPECT_EQ(game->spriteSrcY[6], 0);
    EXPECT_EQ(game->spriteSrcW[6], c.w);
    EXPECT_EQ(game->spriteSrcH[6], c.h);
    EXPECT_TRUE(WinportTestMessageBoxes().empty());
  }
}

// The change frame by frame, with a transition that runs until it is cut
// short: what ends it early, and what does not.
TEST_F(SceneChangeTest, TheChangeRunsFrameByFrameUntilTheTransitionEnds) {
  const struct {
    const char* name;
    int buttons;
    int wheel;
    int shortFades;
    int skipMode;
    bool ends;
  } cases[] = {
      {"left button", kButtonLeft, 0, 0, 0, true},
      {"Control", kButtonControl, 0, 0, 0, true},
      {"wheel down", 0, -120, 0, 0, true},
      {"short fades", 0, 0, 1, 0, true},
      {"skip", 0, 0, 0, 1, true},
      {"nothing", 0, 0, 0, 0, false},
      {"right button", kButtonRight, 0, 0, 0, false},
      {"wheel up", 0, 120, 0, 0, false},
      {"skip mode 2", 0, 0, 0, 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    // Held transitions do not finish by themselves, so any ending seen below comes from the input
    // or setting of the row.
    fakeengine::HoldTransitions(true);
    // Set for all rows, so the two skip rows differ in skipMode alone: 1 ends the change and 2
    // does not.
    Settings.skipUnread = 1;
    ScenarioScript script;
    // Commands 51 and 52 supply the day cell (7, 2) and the time of day 3, and the name supplies
    // place 7. All of them wait as pending values until step 1.
    script.Op(51, 7, 2).Op(52, 0, 3).Named(16, 0, "BG07b.png").Op(20, 0, 0, {500});
    const int after = script.Here();
    script.Op(1);
    Load(script);
    RunToChange();
    ASSERT_EQ(int(game->mode), kModeSceneChange);
    // The command pointer is already past command 20 when the change begins, and the same offset
    // is checked at the end: the change itself runs no command.
    ASSERT_EQ(Offset(), after);

    fakeengine::ClearCalls();
    // The transition is begun one frame before the new scene is applied, so the place is still the
    // old one here.
    Frame();  // step 0
    EXPECT_EQ(fakeengine::Calls(), (std::vector<std::string>{"SetTransitionType 0", "BeginTransition 500"}));
    EXPECT_EQ(scenario->place, 0);

    fakeengine::ClearCalls();
    Frame();  // step 1: the scene is applied
    EXPECT_EQ(scenario->place, 7);
    EXPECT_EQ(scenario->timeOfDay, 3);
    EXPECT_EQ(scenario->dayColumn, 7);
    EXPECT_EQ(scenario->dayRow, 2);
    EXPECT_EQ(scenario->pendingPlace, 7) << "the pending values stay";
    EXPECT_EQ(scenario->timePanelVisible, 1);
    ASSERT_NE(scenario->backgroundLayer, nullptr);
    EXPECT_EQ(fakeengine::PictureOf(scenario->backgroundLayer), u"bgimage/BG07b.png");

    fakeengine::ClearCalls();
    Frame();  // step 2: drawn once
    EXPECT_TRUE(fakeengine::Calls().empty()) << fakeengine::CallText();
    EXPECT_EQ(int(game->mode), kModeSceneChange);

    // The ending condition is set only now, after steps 0 to 2 have run, so that step 3 is the one
    // to meet it.
    Stored().buttons = c.buttons;
    Stored().wheel = c.wheel;
    Settings.shortFades = uint8_t(c.shortFades);
    scenario->skipMode = uint8_t(c.skipMode);
    fakeengine::ClearCalls();
    Frame();  // step 3
    if (c.ends) {
      // The order matters: the transition is told to end first and then waited for, and the game
      // returns to the scenario in the same frame.
      EXPECT_EQ(fakeengine::Calls(), (std::vector<std::string>{"EndTransition", "WaitTransition"}));
      EXPECT_EQ(int(game->mode), kModeScenario);
      // Back at 0, so the next change starts from its first step.
      EXPECT_EQ(scenario->transitionStep, 0);
      EXPECT_EQ(Latched().left, 0) << "the click is used up";
      EXPECT_EQ(Latched().wheel, 0);
    } else {
      // With the frame above, six frames pass under the same condition without an ending.
      for (int i = 0; i < 5; ++i) Frame();
      EXPECT_TRUE(fakeengine::CallsWith("EndTransition").empty());
      EXPECT_EQ(int(game->mode), kModeSceneChange);
      // A click still ends it.
      Stored().buttons = kButtonLeft;
      // Shows that the change was still waiting and could be ended, not stuck in some other step.
      Frame();
      EXPECT_EQ(int(game->mode), kModeScenario);
    }
    EXPECT_EQ(Offset(), after);
  }
}

// A slot outside 0-9 names no sprite: the command is passed over and
// nothing of the scene changes.
TEST_F(SceneChangeTest, SlotsOutsideTheTenSpritesAreIgnored) {
  // The slot is one byte of the command, so 0xFF is -1 when read as signed and 255 as unsigned,
  // and 0x80 is -128. Checking the upper bound alone would let the negative ones through.
  const struct {
    const char* name;
    int opcode, a;
    std::vector<int32_t> dwords;
    std::string text;
  } cases[] = {
      {"name slot 10", 18, 10, {}, "ch01a.png"},        {"name slot -1", 18, 0xFF, {}, "ch01a.png"},
      {"name slot -128", 18, 0x80, {}, "ch01a.png"},    {"position slot 10", 19, 10, {Halves(5, 6)}, ""},
      {"position slot -1", 19, 0xFF, {Halves(5, 6)}, ""}, {"clear slot 10", 72, 10, {}, ""},
      {"clear slot 255", 72, 0xFF, {}, ""},             {"preload slot -1", 153, 0xFF, {}, "ch03a.png"},
      {"preload slot 10", 153, 10, {}, "ch03a.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    // Every slot gets its own values, so a write that lands in a neighbouring slot shows up in the
    // comparison.
    for (int i = 0; i < kSpriteCount; ++i) {
      std::snprintf(game->spriteNames[i], kTextField, "s%d.png", i);
      game->spriteDstX[i] = 10 + i;
      scenario->spriteX[i] = int16_t(20 + i);
    }
    ScenarioScript script;
    script.Op(c.opcode, c.a, int(c.text.size()), c.dwords, c.text);
    const int after = script.Here();
    script.Op(1);
    Load(script);
    // Copied after Load, which changes the mode itself. The sprite positions belong to the
    // scenario context and need their own copies.
    const auto before = std::make_unique<GameContext>(*game);
    int16_t xs[kSpriteCount], ys[kSpriteCount];
    std::memcpy(xs, scenario->spriteX, sizeof xs);
    std::memcpy(ys, scenario->spriteY, sizeof ys);
    fakeengine::ClearCalls();
    Frame();
    EXPECT_EQ(int(game->mode), kModeScenario);
    // The command is skipped at its full length, its text included, so the next one is read from
    // the right place.
    EXPECT_EQ(Offset(), after);
    // The mode has been checked by itself above; it is put back so that the byte comparison is
    // about the rest of the context.
    game->mode = before->mode;
    EXPECT_EQ(std::memcmp(game.get(), before.get(), sizeof(GameContext)), 0);
    EXPECT_EQ(std::memcmp(xs, scenario->spriteX, sizeof xs), 0);
    EXPECT_EQ(std::memcmp(ys, scenario->spriteY, sizeof ys), 0);
    EXPECT_TRUE(fakeengine::CallsWith("CreateLayer").empty());
    // A preload of ch03a.png into a valid slot would set this mark and write the settings, so both
    // are checked to be untouched.
    EXPECT_EQ(Settings.cgUnlocked[1][0][0], 0);
    // Without the flush a write still in the queue would go unnoticed by the check for the file.
    FlushSettingsWrites();
    EXPECT_FALSE(folder_.Exists("save/config.dat"));
    EXPECT_TRUE(WinportTestMessageBoxes().empty());
  }
}

// A picture name that leaves its folder is a bad command: one message, the
// scenario ends, and the name it would have replaced is kept.
TEST_F(SceneChangeTest, PictureNamesOutsideTheirFolderAreBadCommands) {
  // The five commands that take a picture name. The names cover climbing with either slash, an
  // absolute path, a drive prefix, a climb from inside a subfolder and a bare "..".
  const int opcodes[] = {15, 16, 18, 153, 173};
  const char* names[] = {"../save/config.dat", "..\\x.png", "/etc/passwd", "c:x.png", "a\\..\\..\\b.png", ".."};
  for (int opcode : opcodes) {
    for (const char* name : names) {
      SCOPED_TRACE(std::to_string(opcode) + " " + name);
      Fresh();
      std::strcpy(game->backgroundName, "bg01a.png");
      std::strcpy(game->spriteNames[0], "ch01a.png");
      ScenarioScript script;
      // Command 4 would set variable 0 to 1, so a 0 afterwards shows that the scenario stopped at
      // the bad name.
      script.Named(opcode, 0, name).Op(4, 0, 0, {1}).Op(1);
      Load(script);
      fakeengine::ClearCalls();
      RunToEnd(5);
      EXPECT_EQ(int(game->mode), kModeTitle);
      EXPECT_EQ(WinportTestMessageBoxes().size(), 1u);
      EXPECT_EQ(game->variables[0], 0) << "nothing after the bad command runs";
      EXPECT_STREQ(game->backgroundName, "bg01a.png");
      // Command 16 normally empties the sprite names, so this one surviving shows that the picture
      // name is checked before anything is cleared.
      EXPECT_STREQ(game->spriteNames[0], "ch01a.png");
      EXPECT_TRUE(fakeengine::CallsWith("CreateLayer").empty());
      EXPECT_FALSE(folder_.Exists("save/config.dat"));
    }
  }
}

// Three commands, one per frame: 153 makes the sprite layer, 72 clears that slot and 174 removes
// the pan layer. The state to be cleared is filled in by hand between the frames.
TEST_F(SceneChangeTest, ClearingASpriteRemovesItsLayerPlacementNameAndMotion) {
  ScenarioScript script;
  script.Named(153, 4, "ch02a.png").Op(72, 4).Op(174).Op(1);
  Load(script);
  Frame();
  Layer* sprite = scenario->spriteLayers[4];
  ASSERT_NE(sprite, nullptr);
  // None of the commands in this script makes a pan layer, so one is placed here for 174 to
  // remove. Its pointer is kept because the field is null afterwards.
  scenario->panLayer = CreateSizedLayer(8, 8);
  scenario->panLayerVisible = 1;
  Layer* pan = scenario->panLayer;
  // A reference, not a copy, so the checks after the frame read what the command left behind.
  SpriteMotionState& m = scenario->spriteMotion;
  m.set[4] = m.running[4] = 1;
  m.loop[4] = m.repeatCount[4] = m.sweep[4] = 3;
  m.targetAlpha[4] = 200;
  m.duration[4] = 900;
  // A neighbouring slot is marked as well, to show that the clearing is limited to slot 4.
  m.set[5] = 1;
  game->spriteDstX[4] = game->spriteDstW[4] = game->spriteSrcH[4] = 17;
  Frame();
  EXPECT_EQ(scenario->spriteLayers[4], nullptr);
  EXPECT_TRUE(fakeengine::IsDestroyed(sprite));
  EXPECT_EQ(game->spriteNames[4][0], 0);
  EXPECT_EQ(game->spriteDstX[4] | game->spriteDstW[4] | game->spriteSrcH[4], 0);
  EXPECT_EQ(m.set[4] | m.running[4], 0);
  EXPECT_EQ(m.loop[4] | m.repeatCount[4] | m.sweep[4], 0);
  EXPECT_EQ(m.targetAlpha[4], 0);
  EXPECT_EQ(m.duration[4], 0u);
  EXPECT_EQ(m.set[5], 1) << "other slots keep their motion";
  Frame();
  EXPECT_EQ(scenario->panLayer, nullptr);
  EXPECT_TRUE(fakeengine::IsDestroyed(pan));
  EXPECT_EQ(scenario->panLayerVisible, 0);
}

}  // namespace
