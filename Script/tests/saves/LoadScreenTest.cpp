// The load screen (mode 10) on the fake engine and the virtual clock with
// real save files in a temporary folder: which slots can be loaded, the
// load with its fade and the resume in the saved mode, and a file that
// changes under the open dialog.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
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

// Drives the load screen frame by frame and judges it by three things: the calls the fake engine
// logs, the state of mode 10, and the game and story fields a load replaces. Save files are
// written before the screen opens, so that its first page already finds them. The helpers that
// look for a drawing clear the call log and then run a frame, so they move the clock on and leave
// just that last frame's calls for the checks after them. A slot is counted from 1 in
// `Highlighted`, but from 0 in the rectangles and file paths.
class LoadScreenTest : public savetest::SaveScreensTest {
 protected:
  void OpenLoadScreen() {
    OpenFromScene(kModeLoad);
    RunToInput(kModeLoad);
  }
  // The slot highlight of the sheet drawn this frame at slot `slot` (1-10).
  bool Highlighted(int slot) {
    Frame();  // the hover of the pointer, drawn by the next frame
    fakeengine::ClearCalls();
    Frame();
    const RECT& r = kSaveSlotRects[slot - 1];
    // The spaces at both ends keep a number from matching as part of a longer one, such as 22
    // inside 122.
    const std::string at = " " + std::to_string(r.left) + " " + std::to_string(r.top) + " 148 102 0 0 148 102 ";
    return Count(fakeengine::Calls(), at) > 0;
  }
  // Whether the next frame draws the dialog.
  bool DialogShown() {
    fakeengine::ClearCalls();
    Frame();
    // The space after XYWH matters: without it, calls to DrawLayerXYWHAlpha could match too.
    return Count(fakeengine::CallsWith("DrawLayerXYWH root "), " 202 235 396 134 ") > 0;
  }
  // Where the story's message command is followed by the next one.
  int32_t AfterMessage() const { return int32_t(scenario->resumePoint - scenario->scriptBase); }
};

// Highlight, thumbnail cover, click and Yes must all agree on whether a file is usable, so each
// file goes through the four in turn.
TEST_F(LoadScreenTest, OnlyUsableSavesCanBeHoveredAndLoaded) {
  const std::vector<uint8_t> usable = SaveFileBytes(UsableBlock("a"));
  // Every changed block starts from a new usable one, so a case differs from a good save in that
  // one field alone.
  const auto bytesWith = [&](const std::function<void(SaveBlock&)>& change) {
    SaveBlock block = UsableBlock("a");
    change(block);
    return SaveFileBytes(block);
  };
  std::vector<uint8_t> hugeOffset = usable;
  // Bytes 2 to 5 hold the offset. With 0xFFFFFFFF a 32-bit sum with 268,016 would wrap to 268,015,
  // less than this file's length, so a size check that lets the sum wrap would accept the file.
  hugeOffset[2] = hugeOffset[3] = hugeOffset[4] = hugeOffset[5] = 0xFF;
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    bool usable;
  } cases[] = {
      {"exactly offset + 268,016 bytes", usable, true},
      {"longer", [&] {
         std::vector<uint8_t> longer = usable;
         longer.resize(longer.size() + 100, 0xAB);
         return longer;
       }(), true},
      {"one byte short", std::vector<uint8_t>(usable.begin(), usable.end() - 1), false},
      {"6 bytes", std::vector<uint8_t>(usable.begin(), usable.begin() + 6), false},
      {"7 bytes", std::vector<uint8_t>(usable.begin(), usable.begin() + 7), false},
      {"offset 0xFFFFFFFF", hugeOffset, false},
      {"backlog count beyond its table", bytesWith([](SaveBlock& b) { b.backlogCount = 251; }), false},
      {"a scenario that does not exist", bytesWith([](SaveBlock& b) { std::strcpy(b.scriptName, "gone.s"); }),
       false},
      {"a background name leaving its folder",
       bytesWith([](SaveBlock& b) { std::strcpy(b.backgroundName, "../../x.png"); }), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    WriteFile(SaveSlotPath(0), c.bytes);
    PlayToMessage();
    const std::string background = Field(game->backgroundName);
    OpenLoadScreen();
    MoveTo(Centre(kSaveSlotRects[0]));
    // This also leaves the log of one hovered frame, which the two thumbnail counts below read.
    // Another frame or a cleared log in between would change what they count.
    EXPECT_EQ(Highlighted(1), c.usable);
    // A file that is there shows a thumbnail (empty for an unusable one),
    // covered unless hovered.
    EXPECT_EQ(Count(fakeengine::Calls(), " 657 22 120 90 0 0 120 90 255"), 1);
    EXPECT_EQ(Count(fakeengine::Calls(), " 657 22 120 90 390 140 120 90 255"), c.usable ? 0 : 1);
    Click();
    // After the click a usable slot may show its dialog or still be moving the pointer, and either
    // counts. An unusable slot must do neither.
    EXPECT_EQ(DialogShown() || State(kModeLoad) == kGlideState, c.usable);
    if (c.usable) continue;
    ClickAt(Centre(kSaveYesRect));
    // The frames give a load that takes effect late the time to show itself in the mode or the
    // background.
    for (int i = 0; i < 200; ++i) Frame();
    EXPECT_EQ(game->mode, kModeLoad);
    EXPECT_EQ(Field(game->backgroundName), background);
  }
}

// Yes restores the scene at once, while the mode changes only when the fade is over. The checks
// before `RunUntil` cover the first part, those after it the second.
TEST_F(LoadScreenTest, ALoadFadesOutAndResumesInTheSavedMode) {
  const struct {
    const char* name;
    uint8_t savedMode;
    uint8_t resumedMode;
    const char* background;  // the map puts its own
  } cases[] = {
      {"message", kModeMessage, kModeMessage, "school.png"},
      {"choice", kModeChoice, kModeScenario, "school.png"},
      {"map", kModeMap, kModeMap, "map_base01.png"},
      {"topics", kModeTopics, kModeTopics, "school.png"},
      {"scenario", kModeScenario, kModeScenario, "school.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    PlayToMessage();
    SaveBlock block = UsableBlock(StoryMessage());
    // The offset counts from the start of the script, and it can be read only once the story has
    // reached its message.
    block.resumeOffset = AfterMessage();
    block.returnMode = c.savedMode;
    block.mapNumber = 1;
    block.topicRound = 1;
    std::strcpy(block.backgroundName, "school.png");
    PutSave(7, block);
    // What the load replaces or releases.
    std::strcpy(game->backgroundName, "other.png");
    LayerSlots[0] = CreateSizedLayer(8, 8);
    LayerSlots[1] = CreateSizedLayer(8, 8);
    // The pointer is kept because the check below asks about this very layer, whatever slot 0
    // holds after the load.
    Layer* slot0 = LayerSlots[0];
    OpenLoadScreen();
    // Without a greeting playing here, the later check that the channel is null would prove
    // nothing.
    ASSERT_NE(ScreenVoiceChannel, nullptr) << "the greeting";
    ClickAt(Centre(kSaveSlotRects[7]));
    // Cleared once the dialog is open, so the sounds listed below are those of Yes alone.
    fakeengine::ClearCalls();
    ClickAt(Centre(kSaveYesRect));
    EXPECT_EQ(State(kModeLoad), kResumeState);
    EXPECT_EQ(SoundsStarted(), List{"se/click.ogg"});
    EXPECT_EQ(ScreenVoiceChannel, nullptr);
    EXPECT_TRUE(fakeengine::IsDestroyed(slot0));
    EXPECT_EQ(LayerSlots[1], nullptr);
    EXPECT_EQ(Field(game->backgroundName), c.background);
    const DWORD fade = now;
    ASSERT_TRUE(RunUntil([&] { return game->mode != kModeLoad; }));
    // The bound lets the fade have begun up to one frame before `fade` was read.
    EXPECT_GE(now, fade + 1000 - kModuleFrameMs);
    EXPECT_EQ(game->mode, c.resumedMode);
    EXPECT_EQ(scenario->commandPointer - scenario->scriptBase, AfterMessage());
    EXPECT_EQ(scenario->resumePoint - scenario->scriptBase, AfterMessage());
    EXPECT_EQ(LayerSlots[10], nullptr) << "the screen's base released with it";
    if (c.savedMode == kModeMessage) {
      EXPECT_EQ(Utf8(fakeengine::TextOf(scenario->textLayer)), "あいう");
      EXPECT_EQ(scenario->messagePhase, 3);
    }
  }
}

// The slot was usable when it was clicked, so only a second check at Yes can notice the shortened
// file.
TEST_F(LoadScreenTest, AFileThatBecameUnusableUnderTheDialogChangesNothing) {
  PutSave(0, UsableBlock("a"));
  PlayToMessage();
  OpenLoadScreen();
  ClickAt(Centre(kSaveSlotRects[0]));
  // Cut short while the dialog asks.
  std::vector<uint8_t> bytes = ReadFile(SaveSlotPath(0));
  bytes.resize(bytes.size() - 1);
  WriteFile(SaveSlotPath(0), bytes);
  // A load that filled the block first and checked the file afterwards would be caught by
  // comparing against this copy.
  const SaveBlock before = TheSaveBlock;
  const std::string background = Field(game->backgroundName);
  ClickAt(Centre(kSaveYesRect));
  Frame();
  EXPECT_TRUE(DialogShown());
  EXPECT_EQ(State(kModeLoad), kInputState);
  EXPECT_EQ(std::memcmp(&before, &TheSaveBlock, sizeof before), 0);
  EXPECT_EQ(Field(game->backgroundName), background);
  // No closes it.
  ClickAt(Centre(kSaveNoRect));
  Frame();
  EXPECT_FALSE(DialogShown());
  EXPECT_EQ(game->mode, kModeLoad);
}

}  // namespace
