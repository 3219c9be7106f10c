// Every state the game can reach saves and loads again: scenarios that
// store values at the edge of what their commands take (a visibility of 5,
// an effect kind past the last, a music name outside its folder, data
// before the resume point, a last message without an end command) are
// played on the fake engine to a message, saved, read back and loaded;
// then random scenarios are played and saved at random messages.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "core/ModeNumbers.h"
#include "fixtures/SaveFixture.h"

namespace {

using savetest::SaveTest;
using scenetest::ScenarioScript;

constexpr char16_t kSlotPath[] = u"save/savedata00.dat";

class SaveReachTest : public SaveTest {
 public:
  void PutAssets() override {
    fakeengine::PutPicture(u"bgimage/bg01.png", 800, 600);
    fakeengine::PutPicture(u"fgimage/aoi01.png", 300, 500);
    fakeengine::PutPicture(u"system/t_icon_cg.png", 512, 512);
  }
  void Configure() override { Settings.textSpeed = 100; }

  // Frames until the game waits in a message (true), or the bound passes.
  bool RunToMessage() {
    return RunUntil([&] { return game->mode == kModeMessage || game->mode == kModeTitle; }, 600) &&
           game->mode == kModeMessage;
  }
  // Clicks until the message is left.
  void LeaveMessage() {
    for (int i = 0; i < 40 && game->mode == kModeMessage; ++i) Click();
  }
  // Saved from the message as the window menu saves, and read back: whether
  // the slot is usable.
  bool SaveAndRead(SaveBlock* read) {
    game->returnMode = game->mode;
    Layer* thumbnail = MakeLayer(kThumbnailWidth, kThumbnailHeight);
    if (!WriteSaveFile(kSlotPath, game.get(), scenario, thumbnail)) return false;
    return ReadSaveFile(kSlotPath, read, nullptr);
  }
};

TEST_F(SaveReachTest, ScenariosAtTheEdgesOfTheirCommandsSaveAndLoad) {
  struct Case {
    const char* name;
    std::function<void(ScenarioScript&)> before;  // the commands before the message
    bool endCommand;                              // an end command after the message
    std::function<void(const SaveBlock&)> check;
  };
  const Case cases[] = {
      {"window shown with A = 5", [](ScenarioScript& s) { s.Op(64, 5); }, true,
       [](const SaveBlock& b) {
         EXPECT_EQ(b.windowVisible, 1);
         EXPECT_EQ(b.pendingWindowVisible, 1);
       }},
      {"time panel pending with A = 7", [](ScenarioScript& s) { s.Op(22, 7, 0, {0x00336699}); }, true,
       [](const SaveBlock& b) {
         EXPECT_EQ(b.pendingTimePanelVisible, 1);
         EXPECT_EQ(b.colorBackground, 1);
       }},
      {"effect kind 40", [](ScenarioScript& s) { s.Op(176, 3, 40, {scenetest::Halves(100, 200), 0, 255, 500}); },
       true, [](const SaveBlock& b) {
         EXPECT_EQ(b.effectKind[3], 40);
         EXPECT_EQ(b.effectActive[3], 1);
       }},
      {"music named outside its folder", [](ScenarioScript& s) { s.Op(34, 0, 0, {int32_t(6u << 24)}, "..\\bgm"); },
       true, [](const SaveBlock& b) { EXPECT_STREQ(b.bgmName, "..\\bgm"); }},
      {"sound named with a drive", [](ScenarioScript& s) { s.Op(40, 1, 0, {int32_t(3u << 24)}, "c:x"); }, true,
       [](const SaveBlock& b) { EXPECT_STREQ(b.seNames[1], "c:x"); }},
      {"a table jumped over", [](ScenarioScript& s) {
         s.Op(13, 0, 0, {8 + 7}).Raw({0xFF, 0x02, 0x00, 0xEE, 0x99, 0x01, 0x00});
       }, true, [](const SaveBlock& b) { EXPECT_EQ(b.resumeOffset, 8 + 7 + 4 + 5); }},
      {"the last message without an end", [](ScenarioScript&) {}, false,
       [](const SaveBlock& b) { EXPECT_EQ(b.resumeOffset, 4 + 5); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    ScenarioScript script;
    c.before(script);
    script.Named(0, 0, "Hello");
    if (c.endCommand) script.Op(1);
    LoadScript(script, u"edge.s");
    ASSERT_TRUE(RunToMessage());
    auto read = std::make_unique<SaveBlock>();
    ASSERT_TRUE(SaveAndRead(read.get())) << "the save cannot be loaded";
    c.check(*read);
    // And loaded: the message comes back and the story goes on from there.
    std::memcpy(&TheSaveBlock, read.get(), sizeof TheSaveBlock);
    RestoreSavedGame(game.get(), scenario);
    ResumeSavedGame(game.get(), scenario);
    EXPECT_EQ(game->mode, kModeMessage);
    LeaveMessage();
    EXPECT_TRUE(RunUntil([&] { return game->mode == kModeTitle; }, 200));
    EXPECT_EQ(WinportTestMessageBoxes().empty(), c.endCommand) << "only a missing end command is reported";
    WinportTestClearMessageBoxes();
  }
}

// Random scenarios of the commands that store values into the save, saved
// at random messages: every save reads back as a usable slot.
TEST_F(SaveReachTest, EverySaveOfARandomStoryLoads) {
  std::mt19937 random(20261218);
  const auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  const auto name = [&](int length) {
    std::string text;
    for (int i = 0; i < length; ++i) text += char(pick(0x21, 0x7E));
    return text;
  };
  int saves = 0;
  for (int story = 0; story < 40; ++story) {
    SCOPED_TRACE(story);
    Fresh();
    ScenarioScript s;
    const int commands = pick(5, 30);
    for (int i = 0; i < commands; ++i) {
      switch (pick(0, 13)) {
        case 0: s.Op(64, pick(0, 255)); break;
        case 1: s.Op(22, pick(0, 255), 0, {int32_t(random())}); break;
        case 2: s.Op(176, pick(0, 9), pick(0, 255), {int32_t(random()), pick(0, 3), pick(0, 255), pick(0, 2000)}); break;
        case 3: s.Op(175, pick(0, 9)); break;
        case 4: {
          const std::string text = name(pick(1, 20));
          s.Op(34, 0, 0, {int32_t(uint32_t(text.size()) << 24)}, text);
          break;
        }
        case 5: {
          const std::string text = name(pick(1, 20));
          s.Op(40, pick(0, 1), pick(0, 1), {int32_t(uint32_t(text.size()) << 24)}, text);
          break;
        }
        case 6: s.Op(4, pick(0, 255), 0, {int32_t(random())}); break;
        case 7: s.Op(12, 0, 0, {pick(0, 65535)}); break;
        case 8: {
          std::vector<uint8_t> table(size_t(pick(1, 12)));
          for (uint8_t& byte : table) byte = uint8_t(pick(0, 255));
          s.Op(13, 0, 0, {s.Here() + 8 + int(table.size())}).Raw(table);
          break;
        }
        case 9: s.Named(15, 0, "bg01.png"); break;
        case 10: s.Named(18, pick(0, 9), "aoi01.png"); break;
        case 11: s.Op(20, 0, 0, {pick(0, 300)}); break;
        case 12: s.Op(pick(51, 52), pick(0, 255), pick(0, 255)); break;
        default: s.Named(0, 0, name(pick(1, 30))); break;
      }
    }
    s.Named(0, 0, "The end").Op(1);
    LoadScript(s, u"random.s");
    while (RunToMessage()) {
      if (pick(0, 1) == 1) {
        auto read = std::make_unique<SaveBlock>();
        ASSERT_TRUE(SaveAndRead(read.get())) << "a save at offset "
                                              << (scenario->resumePoint - scenario->scriptBase) << " cannot be loaded";
        ++saves;
      }
      LeaveMessage();
    }
    EXPECT_EQ(game->mode, kModeTitle) << "the story ran to its end";
    for (const auto& box : WinportTestMessageBoxes()) ADD_FAILURE() << std::string(box.text.begin(), box.text.end());
  }
  EXPECT_GT(saves, 40);
}

}  // namespace
