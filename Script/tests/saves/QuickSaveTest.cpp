// The quick save (mode 26) and quick load (mode 27) dialogs, and what all
// four save screens share when they open (slot 10) and with short fades, on
// the fake engine and the virtual clock with real save files in a
// temporary folder.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <windows.h>
#include <winport/test_core.h>

#include "FakeEngine.h"
#include "core/GameContext.h"
#include "core/LayerRules.h"
#include "saves/SaveBlock.h"
#include "saves/SaveGame.h"
#include "saves/SavePages.h"
#include "fixtures/SaveScreensFixture.h"
#include "scenario/ScenarioContext.h"
#include "core/Settings.h"
#include "scenario/SoundChannel.h"

namespace {

using savetest::Centre;
using savetest::kNowhere;
using savetest::List;
using savetest::Sjis;

// Opens each save screen from a story waiting at its message, clicks or waits on the virtual
// clock, then checks the file on disk, the restored story and the engine's call log. A quick save
// writes its file at the click on Yes and then fades out, while a quick load restores the scene at
// that click and returns to the story after a transition. Most tests play to the message first,
// because the resume offset and the message text come from there. The log is cleared just before
// the step under test, so that exact lists and counts hold. Tests over several modes or files call
// `Fresh` for each round.
constexpr char16_t kQuickFile[] = u"save/q_savedata.dat";

class QuickSaveTest : public savetest::SaveScreensTest {
 protected:
  // Whether the next frame draws the dialog.
  bool DialogShown() {
    // Only the calls of the one frame that follows are searched. The quick dialogs are looked for
    // among the calls that draw with an alpha, unlike the dialog of the load screen.
    fakeengine::ClearCalls();
    Frame();
    return Count(fakeengine::CallsWith("DrawLayerXYWHAlpha root "), " 202 235 396 134 ") > 0;
  }
  // An offset from the script's start, the form a save block keeps in `resumeOffset`. It is
  // meaningful only after the story has run to its message.
  int32_t AfterMessage() const { return int32_t(scenario->resumePoint - scenario->scriptBase); }
};

TEST_F(QuickSaveTest, AQuickSaveWritesTheQuickSaveFileOnlyAndReturns) {
  PlayToMessage();
  EXPECT_FALSE(HasQuickSave());
  OpenFromScene(kModeQuickSave);
  RunToInput(kModeQuickSave);
  fakeengine::ClearCalls();
  ClickAt(Centre(kSaveYesRect));
  EXPECT_EQ(SoundsStarted(), List{"se/click.ogg"});
  EXPECT_TRUE(HasQuickSave());
  const std::vector<uint8_t> bytes = ReadFile(kQuickFile);
  // The 268,016 bytes that the load screen's cases count after the offset leave 43,254 in front of
  // them: 43,254 + 268,016 = 311,270.
  ASSERT_EQ(bytes.size(), 311270u);
  EXPECT_EQ(State(kModeQuickSave), kFadeOutState);
  const DWORD out = now;
  ASSERT_TRUE(RunUntil([&] { return game->mode != kModeQuickSave; }));
  EXPECT_GE(now, out + 500);
  EXPECT_EQ(game->mode, kModeMessage);
  // Nothing else is written.
  for (const auto& entry : std::filesystem::directory_iterator("save"))
    EXPECT_EQ(entry.path().filename(), "q_savedata.dat");
  EXPECT_TRUE(WinportTestMessageBoxes().empty());

  // A second quick save replaces the file.
  std::strcpy(game->backgroundName, "school.png");
  OpenFromScene(kModeQuickSave);
  RunToInput(kModeQuickSave);
  ClickAt(Centre(kSaveYesRect));
  SaveBlock saved;
  // Read without waiting for the fade-out, since the click itself must have written the file.
  const std::vector<uint8_t> again = ReadFile(kQuickFile);
  ASSERT_EQ(again.size(), 311270u);
  // The block lies directly behind the thumbnail, so the picture's size is its position in the
  // file.
  std::memcpy(&saved, again.data() + savetest::kThumbnailBytes, sizeof saved);
  EXPECT_EQ(std::string(saved.backgroundName), "school.png");
}

TEST_F(QuickSaveTest, AFailedQuickSaveShowsOneMessageKeepsTheOldFileAndCloses) {
  const std::vector<uint8_t> old = SaveFileBytes(UsableBlock("old"));
  WriteFile(kQuickFile, old);
  // A folder under this name cannot be opened as a file for writing, which is what makes the save
  // fail.
  std::filesystem::create_directories("save/q_savedata.dat.tmp");
  PlayToMessage();
  OpenFromScene(kModeQuickSave);
  RunToInput(kModeQuickSave);
  ClickAt(Centre(kSaveYesRect));
  EXPECT_EQ(ReadFile(kQuickFile), old);
  const auto boxes = WinportTestMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find(u"q_savedata"), std::u16string::npos);
  // The dialog closes as it does after a save that worked, so a failure does not keep the player
  // in it.
  EXPECT_EQ(State(kModeQuickSave), kFadeOutState);
}

TEST_F(QuickSaveTest, AQuickLoadRestoresTheSceneAndResumesAfterItsTransition) {
  PlayToMessage();
  SaveBlock block = UsableBlock(StoryMessage());
  block.resumeOffset = AfterMessage();
  std::strcpy(block.backgroundName, "school.png");
  WriteFile(kQuickFile, SaveFileBytes(block));
  std::strcpy(game->backgroundName, "other.png");
  // The phase and the background are set to values the save does not have, so finding 3 and
  // school.png later shows that the load put them there.
  scenario->messagePhase = 0;
  // A held transition does not end by itself, so the only way out of the resume state here is the
  // click further down.
  fakeengine::HoldTransitions(true);
  OpenFromScene(kModeQuickLoad);
  RunToInput(kModeQuickLoad);
  fakeengine::ClearCalls();
  ClickAt(Centre(kSaveYesRect));
  EXPECT_EQ(State(kModeQuickLoad), kResumeState);
  EXPECT_EQ(Field(game->backgroundName), "school.png");
  EXPECT_EQ(fakeengine::CallsWith("Transition"), (List{"SetTransitionType 0", "BeginTransition 1000"}));
  // The transition runs its course (held here until cut short)...
  for (int i = 0; i < 20; ++i) Frame();
  EXPECT_EQ(game->mode, kModeQuickLoad);
  // The dialog's base is already invisible while the transition runs, although its layer still has
  // to be released.
  EXPECT_EQ(game->slotAlpha[kScreenBaseSlot], 0);
  // ...and a click cuts it short.
  Click();
  EXPECT_EQ(fakeengine::CallsWith("EndTransition").size(), 1u);
  EXPECT_EQ(game->mode, kModeMessage);
  EXPECT_EQ(scenario->commandPointer - scenario->scriptBase, AfterMessage());
  EXPECT_EQ(scenario->messagePhase, 3);
  EXPECT_EQ(Utf8(fakeengine::TextOf(scenario->textLayer)), "あいう");
  // The base is looked for one frame after the mode has changed back, not in the frame of the
  // click.
  Frame();
  EXPECT_EQ(LayerSlots[kScreenBaseSlot], nullptr);
}

TEST_F(QuickSaveTest, AQuickSaveThenAQuickLoadComesBackToTheSamePlace) {
  PlayToMessage();
  // Noted before the save, as the place the quick load has to return to.
  const int32_t at = AfterMessage();
  OpenFromScene(kModeQuickSave);
  RunToInput(kModeQuickSave);
  ClickAt(Centre(kSaveYesRect));
  ASSERT_TRUE(RunUntil([&] { return game->mode == kModeMessage; }));
  // The story goes on, then the quick load takes it back.
  std::strcpy(game->backgroundName, "school.png");
  // The variable was 0 and the background name empty when the save was made. Both are changed only
  // after the dialog has closed, so getting the old values back proves that they came from the
  // file.
  game->variables[3] = 77;
  OpenFromScene(kModeQuickLoad);
  RunToInput(kModeQuickLoad);
  ClickAt(Centre(kSaveYesRect));
  ASSERT_TRUE(RunUntil([&] { return game->mode != kModeQuickLoad; }));
  EXPECT_EQ(game->mode, kModeMessage);
  EXPECT_EQ(scenario->commandPointer - scenario->scriptBase, at);
  EXPECT_EQ(Field(game->backgroundName), "");
  EXPECT_EQ(game->variables[3], 0);
}

// A quick save over a plain-colour sky loads back with that sky, not black.
TEST_F(QuickSaveTest, AQuickSaveOverAColourBackgroundLoadsBackInThatColour) {
  savetest::Script story;
  // The colour is given as 0x0087CEEB, and the load must fill with FF87CEEB: the same colour with
  // its top byte set to FF, so that it is opaque.
  story.Op(22, 1, 0, {0x0087CEEB}).Op(20, 0, 0, {0});
  story.Op(0, 0, int(StoryMessage().size()), {}, StoryMessage());
  story.Op(1);
  LoadScript(story, u"story.s");
  ASSERT_TRUE(RunUntil([&] { return game->mode == kModeMessage && scenario->messagePhase == 3; }));
  OpenFromScene(kModeQuickSave);
  RunToInput(kModeQuickSave);
  ClickAt(Centre(kSaveYesRect));
  ASSERT_TRUE(RunUntil([&] { return game->mode == kModeMessage; }));
  // The story moves on to a picture background, then the quick load.
  scenario->colorBackground = 0;
  scenario->backgroundColor = 0;
  std::strcpy(game->backgroundName, "school.png");
  OpenFromScene(kModeQuickLoad);
  RunToInput(kModeQuickLoad);
  fakeengine::ClearCalls();
  ClickAt(Centre(kSaveYesRect));
  ASSERT_TRUE(RunUntil([&] { return game->mode != kModeQuickLoad; }));
  EXPECT_EQ(game->mode, kModeMessage);
  EXPECT_EQ(scenario->colorBackground, 1);
  ASSERT_NE(scenario->backgroundLayer, nullptr);
  // The layer's name is asked from the fake engine because the load may have made a new layer. The
  // list must match as a whole, so a second fill, in black for instance, would fail.
  EXPECT_EQ(fakeengine::CallsWith("FillRectLayer " + fakeengine::NameOf(scenario->backgroundLayer)),
            (List{"FillRectLayer " + fakeengine::NameOf(scenario->backgroundLayer) + " 0 0 800 600 FF87CEEB"}));
}

TEST_F(QuickSaveTest, AQuickLoadOfAnUnusableFileLeavesTheDialogOpenAndTheGameUntouched) {
  const std::vector<uint8_t> whole = SaveFileBytes(UsableBlock("a"));
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"one byte short", std::vector<uint8_t>(whole.begin(), whole.end() - 1)},
      {"6 bytes", std::vector<uint8_t>(whole.begin(), whole.begin() + 6)},
      {"missing", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    // Empty bytes stand for the missing file: nothing is written, and the dialog opens with no
    // quick save there.
    if (!c.bytes.empty()) WriteFile(kQuickFile, c.bytes);
    PlayToMessage();
    const SaveBlock before = TheSaveBlock;
    OpenFromScene(kModeQuickLoad);
    RunToInput(kModeQuickLoad);
    ClickAt(Centre(kSaveYesRect));
    // Ten frames leave room for a load that would begin late, before the state and the block are
    // compared.
    for (int i = 0; i < 10; ++i) Frame();
    EXPECT_EQ(State(kModeQuickLoad), kInputState);
    EXPECT_TRUE(DialogShown());
    EXPECT_EQ(std::memcmp(&before, &TheSaveBlock, sizeof before), 0);
    EXPECT_EQ(Utf8(fakeengine::TextOf(scenario->textLayer)), "あいう");
    EXPECT_TRUE(fakeengine::CallsWith("BeginTransition").empty());
    // The right button closes it.
    Click(kButtonRight);
    ASSERT_TRUE(RunUntil([&] { return game->mode == kModeMessage; }));
  }
}

// ---- What the four screens share ----

TEST_F(QuickSaveTest, EveryScreenReleasesSlot10BeforeItsBaseGoesIn) {
  // The four screens differ here only in their mode and the picture of their base. The two quick
  // dialogs share one picture.
  const struct {
    uint8_t mode;
    const char16_t* base;
  } cases[] = {
      {kModeSave, u"system/save_base.bmp"},
      {kModeLoad, u"system/load_base.bmp"},
      {kModeQuickSave, u"system/q_save_base.png"},
      {kModeQuickLoad, u"system/q_save_base.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.mode));
    Fresh();
    PlayToMessage();
    // A base a screen before left behind.
    Layer* old = CreatePictureLayer("system/save_base.bmp");
    LayerSlots[kScreenBaseSlot] = old;
    // Counted while the old base is still alive, which is why the final check starts from `live -
    // 1`. With 12 layers here, a load screen must end with 11 and a save screen, which keeps its
    // own base, with 12.
    const int live = fakeengine::LiveLayerCount();
    OpenFromScene(c.mode);
    Frame();
    EXPECT_TRUE(fakeengine::IsDestroyed(old));
    ASSERT_NE(LayerSlots[kScreenBaseSlot], nullptr);
    EXPECT_EQ(fakeengine::PictureOf(LayerSlots[kScreenBaseSlot]), c.base);
    // Out again: every layer the screen made is gone (the save screens
    // leave only their base in slot 10).
    RunToInput(c.mode);
    Click(kButtonRight);
    ASSERT_TRUE(RunUntil([&] { return game->mode == kModeMessage; }));
    Frame();
    const bool keepsBase = c.mode == kModeSave || c.mode == kModeQuickSave;
    EXPECT_EQ(fakeengine::LiveLayerCount(), live - 1 + (keepsBase ? 1 : 0));
  }
}

TEST_F(QuickSaveTest, ShortFadesOpenAndCloseEveryScreenAtOnce) {
  for (uint8_t mode : {kModeSave, kModeLoad, kModeQuickSave, kModeQuickLoad}) {
    SCOPED_TRACE(int(mode));
    Fresh();
    Settings.shortFades = 1;
    PlayToMessage();
    OpenFromScene(mode);
    Frame();  // open
    Frame();  // the fade-in ends at once
    EXPECT_EQ(State(mode), kInputState);
    // A fade cut to one frame must still end at full opacity and not at a value on the way.
    EXPECT_EQ(game->slotAlpha[kScreenBaseSlot], 255);
    Click(kButtonRight);
    Frame();  // the fade-out ends at once
    Frame();  // leave
    EXPECT_EQ(game->mode, kModeMessage);
  }
  // The quick load's transition ends at once too.
  Fresh();
  Settings.shortFades = 1;
  PlayToMessage();
  SaveBlock block = UsableBlock(StoryMessage());
  block.resumeOffset = AfterMessage();
  WriteFile(kQuickFile, SaveFileBytes(block));
  // With the transition held, its end after a single frame can only come from the program calling
  // EndTransition itself.
  fakeengine::HoldTransitions(true);
  OpenFromScene(kModeQuickLoad);
  RunToInput(kModeQuickLoad);
  ClickAt(Centre(kSaveYesRect));
  ASSERT_EQ(State(kModeQuickLoad), kResumeState);
  Frame();
  EXPECT_EQ(fakeengine::CallsWith("EndTransition").size(), 1u);
  EXPECT_EQ(game->mode, kModeMessage);
}

TEST_F(QuickSaveTest, TheCursorGlidesToYesOnceTheDialogHasFadedIn) {
  for (uint8_t mode : {kModeQuickSave, kModeQuickLoad}) {
    SCOPED_TRACE(int(mode));
    Fresh();
    Settings.cursorGlide = 1;
    PlayToMessage();
    // The pointer starts far from Yes, so that the glide has a distance to cover.
    MoveTo(700, 100);
    OpenFromScene(mode);
    ASSERT_TRUE(RunUntil([&] { return State(mode) == kGlideState; }));
    const DWORD glideStart = now;
    fakeengine::ClearCalls();
    ASSERT_TRUE(RunUntil([&] { return State(mode) == kInputState; }));
    EXPECT_GE(now, glideStart + 200);
    // The glide takes 200 ms, and its end is noticed at a frame, so it may come up to one frame
    // late.
    EXPECT_LE(now, glideStart + 200 + kModuleFrameMs);
    const List moves = fakeengine::CallsWith("MoveMouseCursor");
    // Several moves show that the pointer travels and does not jump to Yes in one step.
    ASSERT_GT(moves.size(), 5u);
    EXPECT_EQ(moves.back(), "MoveMouseCursor 333 323");
  }
}

TEST_F(QuickSaveTest, TheThumbnailIsTheEventPicturesSampleOrTheGrabbedFrameScaled) {
  const struct {
    const char* background;
    bool sample;
    // The target rectangle comes first, then the source. The sample sheet has ten 120 x 90
    // pictures to a row, so entry 134 is row 13, column 4, at x = 4 * 120 = 480 and y = 13 * 90 =
    // 1170. A background that is not in the sheet takes the whole 800 x 600 frame, scaled down.
    std::string source;
  } cases[] = {
      {"ev03b.png", true, "0 0 120 90 120 90 120 90"},    // entry 11: row 1, column 1
      {"EV01A.png", true, "0 0 120 90 0 0 120 90"},       // entry 0, case ignored
      {"ev27e.png", true, "0 0 120 90 480 1170 120 90"},  // entry 134: row 13, column 4
      {"school.png", false, "0 0 120 90 0 0 800 600"},
  };
  for (uint8_t mode : {kModeSave, kModeQuickSave}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(mode) + " " + c.background);
      Fresh();
      PlayToMessage();
      std::strcpy(game->backgroundName, c.background);
      OpenFromScene(mode);
      Frame();  // open: the frame is grabbed
      EXPECT_EQ(fakeengine::CallsWith("GetFrameImage").size(), 1u);
      Layer* samples = fakeengine::LayerWithPicture(u"system/save_sam.png");
      // The text begins at the source layer's name and leaves the target layer open. The sheet's
      // name is asked only for the sample cases.
      const std::string draw = " " + (c.sample ? fakeengine::NameOf(samples) : std::string("root")) + " " + c.source;
      // Cleared between the grab and the fade-in, and not again in this round, so the count after
      // the two saves below still covers the whole visit.
      fakeengine::ClearCalls();
      RunToInput(mode);
      const List into = fakeengine::CallsWith(draw);
      ASSERT_EQ(into.size(), 1u) << fakeengine::CallText();
      // `rfind` from position 0 matches at the start only, so this asks whether the call begins
      // with that name, and the space rules out the alpha variant.
      EXPECT_EQ(into[0].rfind("DrawLayerXYWH ", 0), 0u) << into[0];
      if (mode != kModeSave) continue;
      // Every save of one visit stores that one picture.
      for (int slot : {0, 1}) {
        ClickAt(Centre(kSaveSlotRects[slot]));
        ClickAt(Centre(kSaveYesRect));
      }
      // The second slot's file shows that two saves really took place, so the single drawing
      // counted next served both.
      EXPECT_TRUE(Exists(SaveSlotPath(1)));
      EXPECT_EQ(fakeengine::CallsWith(draw).size(), 1u);
    }
  }
}

TEST_F(QuickSaveTest, FadesAndTheGlideCountTimeAcrossTheClocksWrap) {
  // The clock passes 0xFFFFFFFF a few frames after each screen opens.
  for (uint8_t mode : {kModeSave, kModeLoad, kModeQuickSave, kModeQuickLoad}) {
    SCOPED_TRACE(int(mode));
    const uint32_t fadeMs = mode == kModeSave || mode == kModeLoad ? 1000 : 500;
    Fresh();
    PlayToMessage();
    const DWORD storyMs = now;  // the same every run: the clock is virtual
    // The first run only measures how long the story takes. This one starts the clock that much
    // and 300 ms before its last value, so the wrap falls inside either fade, as 300 is less than
    // both 500 and 1000.
    Fresh(0xFFFFFFFFu - 300 - storyMs);
    Settings.cursorGlide = 1;
    PlayToMessage();
    OpenFromScene(mode);
    Frame();  // open
    const DWORD opened = now;
    while (now < opened + fadeMs / 2) Frame();
    EXPECT_EQ(State(mode), kFadeInState);
    EXPECT_NEAR(game->slotAlpha[kScreenBaseSlot], 127, 6);
    ASSERT_TRUE(RunUntil([&] { return State(mode) != kFadeInState; }));
    EXPECT_GE(now, opened + fadeMs);
    // The full screens glide only when a clicked slot brings up the dialog, so they need a save in
    // the slot first. The quick dialogs go from their fade-in straight into the glide.
    if (mode == kModeSave || mode == kModeLoad) {
      PutSave(0, UsableBlock("a"));
      if (mode == kModeLoad) ClickAt(Centre(kSavePageRects[0]));  // the page read again
      ClickAt(Centre(kSaveSlotRects[0]));
    }
    ASSERT_EQ(State(mode), kGlideState);
    const DWORD glide = now;
    ASSERT_TRUE(RunUntil([&] { return State(mode) != kGlideState; }));
    EXPECT_GE(now, glide + 200);
    EXPECT_LE(now, glide + 200 + kModuleFrameMs);
  }
}

}  // namespace
