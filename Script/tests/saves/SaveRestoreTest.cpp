// Loading a saved game on the fake engine: the scene rebuilt from the block
// (music and the second effect looping, a colour background in its colour, sprites
// and the mail), the mode's own screen (the whole message with its name
// plate and no voice, the chat's four newest posts, the topic board and the
// map at once in their pick state), the mode the game resumes in, and the
// save screens' thumbnail.
#include <gtest/gtest.h>

#include <algorithm>

#include "story/Chat.h"
#include "story/Message.h"
#include "core/ModeNumbers.h"
#include "fixtures/SaveFixture.h"

namespace {

using savetest::SaveTest;

constexpr char kSpeaker[] = "\x8C\x8B\x88\xDF";  // row 2 of the speaker names
// More than a line of text, a full-width dollar sign that breaks the line,
// and a two-byte character that may not begin a line at a line's end.
const std::string kLongMessage =
    "The quick brown fox jumps over the lazy dogs \x81\x42" "and on\x81\x90" "Next line \x82\xA0\x82\xA2";

int CountWith(const std::vector<std::string>& calls, const std::string& part) {
  return int(std::count_if(calls.begin(), calls.end(),
                           [&](const std::string& c) { return c.find(part) != std::string::npos; }));
}

class SaveRestoreTest : public SaveTest {
 public:
  void PutAssets() override {
    fakeengine::PutPicture(u"bgimage/bg01.png", 800, 600);
    fakeengine::PutPicture(u"fgimage/chara/aoi01.png", 300, 500);
    fakeengine::PutPicture(u"system/mail003.png", 305, 400);
    fakeengine::PutPicture(u"system/topics.bmp", 800, 600);
    fakeengine::PutPicture(u"system/topics_p.png", 512, 512);
    fakeengine::PutPicture(u"system/map_base01.png", 800, 600);
    fakeengine::PutPicture(u"system/map_base02.png", 800, 600);
    fakeengine::PutPicture(u"system/map_p.png", 512, 512);
    fakeengine::PutPicture(u"system/save_sam.png", 1200, 1260);
    fakeengine::PutSound(u"bgm/BGM03.ogg", 60000);
    fakeengine::PutSound(u"se/rain.ogg", 3000);
    fakeengine::PutSound(u"se/door.ogg", 3000);
    fakeengine::PutSound(u"voice/yui_001.ogg", 2000);
  }
  void Configure() override {
    Settings.bgmVolume = 37;
    Settings.seVolume = 61;
  }

  // The usable block in TheSaveBlock with `change` made to it.
  static void PutBlock(const std::function<void(SaveBlock&)>& change) {
    auto block = savetest::UsableBlock();
    change(*block);
    std::memcpy(&TheSaveBlock, block.get(), sizeof TheSaveBlock);
  }
  void Restore() {
    fakeengine::ClearCalls();
    RestoreSavedGame(game.get(), scenario);
  }
};

TEST_F(SaveRestoreTest, TheSceneComesBackWithItsMusicAndSecondEffectLooping) {
  PutBlock([](SaveBlock& b) {
    std::strcpy(b.seNames[0], "door");
    b.spriteDstX[2] = 250;
    b.spriteDstW[2] = 300;
    b.mailState = 2;
    b.mailImage = 3;
  });
  Restore();
  ASSERT_NE(BgmChannel, nullptr);
  ASSERT_NE(BgmChannel->instance, nullptr);
  EXPECT_EQ(fakeengine::SoundWithPath(u"bgm/BGM03.ogg"), BgmChannel->instance);
  EXPECT_EQ(BgmChannel->looping, 1);
  EXPECT_EQ(BgmChannel->volume, 37);
  ASSERT_NE(ScenarioSeChannels[1], nullptr);
  EXPECT_EQ(fakeengine::SoundWithPath(u"se/rain.ogg"), ScenarioSeChannels[1]->instance);
  EXPECT_EQ(ScenarioSeChannels[1]->looping, 1);
  EXPECT_EQ(ScenarioSeChannels[1]->volume, 61);
  const auto calls = fakeengine::Calls();
  EXPECT_EQ(CountWith(calls, "Play " + fakeengine::NameOf(BgmChannel->instance) + " 1"), 1);
  EXPECT_EQ(CountWith(calls, "Play " + fakeengine::NameOf(ScenarioSeChannels[1]->instance) + " 1"), 1);
  EXPECT_EQ(ScenarioSeChannels[0], nullptr) << "the first effect's name is kept, its sound not started";
  EXPECT_EQ(Field(scenario->seNames[0]), "door");
  EXPECT_EQ(CountWith(calls, "se/door.ogg"), 0);
  EXPECT_EQ(scenario->soundFade.bgmOn, 1);
  EXPECT_EQ(scenario->soundFade.seOn, 1);

  EXPECT_EQ(fakeengine::PictureOf(scenario->backgroundLayer), u"bgimage/bg01.png");
  EXPECT_EQ(fakeengine::PictureOf(scenario->spriteLayers[2]), u"fgimage/chara/aoi01.png");
  EXPECT_EQ(game->spriteDstX[2], 250) << "placement as saved";
  EXPECT_EQ(game->spriteDstW[2], 300);
  for (int i = 0; i < 10; ++i) {
    if (i != 2) {
      EXPECT_EQ(scenario->spriteLayers[i], nullptr) << i;
    }
  }
  EXPECT_EQ(fakeengine::PictureOf(scenario->mailLayer), u"system/mail003.png");
  EXPECT_EQ(scenario->mailAlpha, 255);
  EXPECT_EQ(scenario->mailSlide, 305);

  // A second load replaces the sounds and layers instead of adding to them.
  const int sounds = fakeengine::LiveSoundCount();
  Restore();
  EXPECT_EQ(fakeengine::LiveSoundCount(), sounds);
}

// A colour background comes back in its saved colour, opaque; a block from
// before the colour was kept holds 0 there and gives black.
TEST_F(SaveRestoreTest, AColourBackgroundComesBackInItsSavedColourOpaque) {
  const struct {
    uint32_t saved;
    const char* fill;
  } cases[] = {{0x00336699, "FF336699"}, {0xFF87CEEB, "FF87CEEB"}, {0, "FF000000"}};
  for (const auto& c : cases) {
    scenario->backgroundColor = 0x00AABBCC;  // the colour of the game before the load
    PutBlock([&](SaveBlock& b) {
      b.colorBackground = 1;
      b.backgroundColor = c.saved;
    });
    Restore();
    ASSERT_NE(scenario->backgroundLayer, nullptr);
    EXPECT_EQ(scenario->backgroundLayer->head.width, 800);
    EXPECT_EQ(scenario->backgroundLayer->head.height, 600);
    EXPECT_EQ(scenario->backgroundColor, c.saved) << "the stored colour is kept, as the scene change keeps it";
    EXPECT_EQ(fakeengine::CallsWith("FillRectLayer " + fakeengine::NameOf(scenario->backgroundLayer)),
              std::vector<std::string>{"FillRectLayer " + fakeengine::NameOf(scenario->backgroundLayer) +
                                       " 0 0 800 600 " + c.fill})
        << c.fill;
    EXPECT_EQ(fakeengine::PictureOf(scenario->backgroundLayer), u"") << "no picture over the colour";
  }
}

// A save made while a message waited shows the whole message at once as the
// typewriter laid it out, with the speaker's name plate, and waits for the
// player; the voice of that message does not play again.
TEST_F(SaveRestoreTest, AMessageComesBackWholeWithItsNamePlateAndNoVoice) {
  Settings.textSpeed = 100;  // the message is shown whole at once
  scenetest::ScenarioScript script;
  script.Named(0, 0, std::string("\x81\x94") + kSpeaker).Named(0, 0, kLongMessage).Op(1);
  script.Put(u"start.s");
  LoadScenario(game.get(), scenario, "start.s");
  game->mode = kModeScenario;
  fakeengine::ClearCalls();
  ASSERT_TRUE(RunUntil([&] { return game->mode == kModeMessage && scenario->messagePhase == 3; }));
  const std::vector<std::string> typed = CharacterDraws(scenario->textLayer);
  ASSERT_FALSE(typed.empty());
  const std::u16string shown = fakeengine::TextOf(scenario->textLayer);
  const uint8_t plate = scenario->speakerPlate;
  ASSERT_EQ(plate, 2);
  game->returnMode = kModeMessage;
  PackSaveBlock(game.get(), scenario);
  const int32_t resume = TheSaveBlock.resumeOffset;

  Fresh();
  script.Put(u"start.s");
  Restore();
  EXPECT_EQ(CharacterDraws(scenario->textLayer), typed);
  EXPECT_EQ(fakeengine::TextOf(scenario->textLayer), shown);
  EXPECT_EQ(scenario->speakerPlate, plate);
  ASSERT_NE(scenario->speakerName, nullptr);
  EXPECT_STREQ(scenario->speakerName.get(), kSpeaker);
  EXPECT_EQ(scenario->messagePhase, 3);
  EXPECT_EQ(scenario->messageIndex, scenario->messageLength);
  EXPECT_EQ(scenario->textColor, 0xFFFFFFu);
  EXPECT_EQ(VoiceChannel, nullptr);
  EXPECT_EQ(CountWith(fakeengine::Calls(), "voice/"), 0);

  ResumeSavedGame(game.get(), scenario);
  EXPECT_EQ(game->mode, kModeMessage);
  EXPECT_EQ(scenario->commandPointer - scenario->scriptBase, resume);
  // The player's click ends it and the story goes on to the end command.
  Click();
  EXPECT_EQ(game->mode, kModeScenario);
  EXPECT_EQ(CountWith(fakeengine::Calls(), "voice/"), 0);
}

TEST_F(SaveRestoreTest, TheChatComesBackWithItsFourNewestPosts) {
  PutBlock([](SaveBlock& b) {
    b.returnMode = kModeMessage;
    b.chatMode = 1;
    b.chatCount = 5;
    for (int i = 0; i <= 5; ++i) {
      std::snprintf(b.chatText[i], 256, "post %d", i);
      std::strcpy(b.chatNames[i], "Mika");
    }
  });
  Restore();
  for (int k = 0; k < 4; ++k) {
    ASSERT_NE(scenario->chatPostLayers[k], nullptr) << k;
    EXPECT_EQ(Utf8(fakeengine::TextOf(scenario->chatPostLayers[k])), "post " + std::to_string(5 - k)) << k;
  }
  EXPECT_EQ(scenario->messagePhase, 2) << "the post waits for the player";
  EXPECT_TRUE(fakeengine::TextOf(scenario->textLayer).empty()) << "no message window text";
}

// The topic board and the map come back fully opaque in their pick state,
// with no fade or transition of their own, and stay there.
TEST_F(SaveRestoreTest, TopicsAndMapComeBackAtOnceInTheirPickState) {
  struct Case {
    const char* name;
    uint8_t mode;
    uint8_t mapNumber;
    const char16_t* base;
    uint8_t place;
  };
  const Case cases[] = {
      {"topics", kModeTopics, 0, u"system/topics.bmp", 0},
      {"map 1", kModeMap, 1, u"system/map_base01.png", 11},
      {"map 2", kModeMap, 2, u"system/map_base02.png", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    PutBlock([&](SaveBlock& b) {
      b.returnMode = c.mode;
      b.mapNumber = c.mapNumber;
      b.topicRound = 1;
      b.mapCharacters[0] = 1;
    });
    Restore();
    EXPECT_EQ(c.mode == kModeTopics ? scenario->selectPhase : scenario->mapPhase, 2) << "picking at once";
    ResumeSavedGame(game.get(), scenario);
    EXPECT_EQ(game->mode, c.mode);
    for (int frame = 0; frame < 3; ++frame) Frame();
    const auto calls = fakeengine::Calls();
    EXPECT_EQ(CountWith(calls, "BeginTransition"), 0);
    if (c.mode == kModeTopics) {
      EXPECT_EQ(fakeengine::PictureOf(scenario->topicBaseLayer), c.base);
      EXPECT_EQ(fakeengine::PictureOf(scenario->topicIconsLayer), u"system/topics_p.png");
      EXPECT_EQ(scenario->selectPhase, 2);
      EXPECT_EQ(scenario->topicAlpha, 255);
      EXPECT_EQ(scenario->topicsVisible, 1);
      EXPECT_EQ(scenario->topicRects[9].right, 759);
      EXPECT_EQ(scenario->windowVisible, 0);
      EXPECT_EQ(scenario->timePanelVisible, 0);
    } else {
      EXPECT_EQ(fakeengine::PictureOf(scenario->backgroundLayer), c.base);
      EXPECT_EQ(fakeengine::PictureOf(scenario->mapIconsLayer), u"system/map_p.png");
      EXPECT_EQ(scenario->place, c.place);
      EXPECT_EQ(scenario->mapPhase, 2);
      EXPECT_EQ(scenario->mapAlpha, 255);
      EXPECT_EQ(scenario->mapVisible, 1);
      EXPECT_EQ(scenario->mapIconRects[1][5].right, 256);
      for (int i = 0; i < 10; ++i) EXPECT_EQ(scenario->spriteLayers[i], nullptr);
      EXPECT_EQ(game->spriteDstW[2], 0);
      EXPECT_EQ(scenario->windowVisible, 0);
      EXPECT_EQ(scenario->timePanelVisible, 1);
    }
  }
}

// The game resumes at the saved command in the saved mode when that is the
// message, map or topics, else in the scenario mode.
TEST_F(SaveRestoreTest, TheGameResumesAtTheSavedCommand) {
  struct Case {
    uint8_t saved;
    int32_t offset;
    uint8_t resumed;
  };
  const Case cases[] = {
      {kModeScenario, 8, kModeScenario}, {kModeMessage, 8, kModeMessage}, {kModeMap, 16, kModeMap},
      {kModeChoice, 0, kModeScenario},   {kModeTopics, 8, kModeTopics},   {kModeBacklog, 16, kModeScenario},
      {kModeTimedWait, 0, kModeScenario},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.saved));
    PutBlock([&](SaveBlock& b) {
      b.returnMode = c.saved;
      b.resumeOffset = c.offset;
      b.mapNumber = 1;
    });
    game->mode = kModeLoad;
    std::memset(game->scriptName, 0, sizeof game->scriptName);
    ResumeSavedGame(game.get(), scenario);
    EXPECT_EQ(game->mode, c.resumed);
    EXPECT_STREQ(game->scriptName, savetest::kScriptName);
    EXPECT_EQ(LoadedScenarioSize(scenario), uint32_t(savetest::kScriptSize));
    EXPECT_EQ(scenario->commandPointer - scenario->scriptBase, c.offset);
    EXPECT_EQ(scenario->resumePoint, scenario->commandPointer);
  }
}

// A game saved, loaded in a fresh run and saved again gives the same block
// but for the time of saving, in every mode a load rebuilds.
TEST_F(SaveRestoreTest, ASaveLoadedAndSavedAgainIsTheSameBlock) {
  struct Case {
    const char* name;
    std::function<void(GameContext*, ScenarioContext*)> set;
  };
  const Case cases[] = {
      {"scenario", [](GameContext* g, ScenarioContext*) { g->returnMode = kModeScenario; }},
      {"message",
       [](GameContext* g, ScenarioContext* s) {
         g->returnMode = kModeMessage;
         s->speakerPlate = 2;
         std::strcpy(s->messageText, kLongMessage.c_str());
       }},
      {"chat",
       [](GameContext* g, ScenarioContext* s) {
         g->returnMode = kModeMessage;
         g->chatMode = 1;
         g->chatCount = 4;
         for (int i = 0; i <= 4; ++i) {
           std::snprintf(g->chatText[i], 256, "post %d", i);
           std::strcpy(g->chatNames[i], i % 2 ? "Mika" : "nobody");
         }
         // As the chat screen left it: the plate of the oldest post shown.
         s->speakerPlate = PosterIconOf(g->chatNames[1], 256);
       }},
      {"colour background",
       [](GameContext* g, ScenarioContext* s) {
         g->returnMode = kModeChoice;
         s->colorBackground = 1;
       }},
      {"topics",
       [](GameContext* g, ScenarioContext* s) {
         g->returnMode = kModeTopics;
         s->topicRound = 1;
         s->topicMarks[1][3] = 1;
         s->windowVisible = s->timePanelVisible = 0;
       }},
      {"map",
       [](GameContext* g, ScenarioContext* s) {
         g->returnMode = kModeMap;
         s->mapNumber = 2;
         s->place = 1;
         s->mapCharacters[1] = 3;
         std::memset(g->backgroundName, 0, sizeof g->backgroundName);
         std::strcpy(g->backgroundName, "map_base02.png");
         std::memset(g->spriteNames, 0, sizeof g->spriteNames);
         std::memset(g->spriteDstW, 0, sizeof g->spriteDstW);
         std::memset(g->spriteDstX, 0, sizeof g->spriteDstX);
         s->windowVisible = 0;
         s->timePanelVisible = 1;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    LoadScenario(game.get(), scenario, savetest::kScriptName);
    scenario->resumePoint = scenario->scriptBase + savetest::kCommandStarts[2];
    std::strcpy(game->backgroundName, "bg01.png");
    std::strcpy(game->spriteNames[2], "chara/aoi01.png");
    game->spriteDstX[2] = 250;
    game->spriteDstW[2] = 300;
    std::strcpy(scenario->bgmName, "BGM03");
    std::strcpy(scenario->seNames[1], "rain");
    game->variables[9] = -5;
    game->backlogCount = 2;
    std::strcpy(game->backlogText[1], "said before");
    scenario->windowVisible = scenario->timePanelVisible = 1;
    scenario->mailState = 2;
    scenario->mailImage = 3;
    c.set(game.get(), scenario);
    ASSERT_TRUE(WriteSaveFile(kQuickSavePath, game.get(), scenario, MakeLayer(120, 90)));
    const std::vector<uint8_t> first = savetest::BytesOf(TheSaveBlock);
    const std::vector<uint8_t> file = folder->Read("save/q_savedata.dat");

    Fresh();  // a new run in a new game folder that holds the file
    folder->Write("save/q_savedata.dat", file);
    auto read = std::make_unique<SaveBlock>();
    ASSERT_TRUE(ReadSaveFile(kQuickSavePath, read.get(), nullptr));
    std::memcpy(&TheSaveBlock, read.get(), sizeof TheSaveBlock);
    RestoreSavedGame(game.get(), scenario);
    ResumeSavedGame(game.get(), scenario);
    game->returnMode = TheSaveBlock.returnMode;  // as the save screen sets it when it opens
    ASSERT_TRUE(WriteSaveFile(kQuickSavePath, game.get(), scenario, MakeLayer(120, 90)));
    std::vector<uint8_t> second = savetest::BytesOf(TheSaveBlock);
    constexpr size_t kSaveTime = 0x416E2;
    std::copy(first.begin() + kSaveTime, first.begin() + kSaveTime + 12, second.begin() + kSaveTime);
    EXPECT_TRUE(second == first);
    for (size_t at = 0; at < first.size(); ++at) {
      if (first[at] != second[at]) {
        ADD_FAILURE() << "first difference at 0x" << std::hex << at;
        break;
      }
    }
  }
}

// The thumbnail is the event picture's sample tile when the background is
// one (names compared without case), else the whole frame scaled.
TEST_F(SaveRestoreTest, TheThumbnailIsTheSampleTileOrTheScaledFrame) {
  fakeengine::SetFrameSize(1024, 768);
  Layer* thumbnail = MakeLayer(120, 90);
  Layer* samples = MakeLayer(32, 32);
  LoadImageLayer(samples, u"system/save_sam.png");
  const std::string t = fakeengine::NameOf(thumbnail), s = fakeengine::NameOf(samples);
  struct Case {
    const char* background;
    std::string draw;
  };
  const Case cases[] = {
      {"ev01a.png", "DrawLayerXYWH " + t + " " + s + " 0 0 120 90 0 0 120 90"},
      {"EV03B.PNG", "DrawLayerXYWH " + t + " " + s + " 0 0 120 90 120 90 120 90"},
      {"ev27e.png", "DrawLayerXYWH " + t + " " + s + " 0 0 120 90 480 1170 120 90"},
      {"bg01.png", "DrawLayerXYWH " + t + " root 0 0 120 90 0 0 1024 768"},
      {"", "DrawLayerXYWH " + t + " root 0 0 120 90 0 0 1024 768"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.background);
    std::strcpy(game->backgroundName, c.background);
    fakeengine::ClearCalls();
    DrawSaveThumbnail(game.get(), thumbnail, samples);
    EXPECT_EQ(fakeengine::CallsWith("DrawLayer"), std::vector<std::string>{c.draw});
  }
}

// An effect slot whose animation ran to its end, loaded from a save that
// holds it active, starts again from its first phase: the load resets the
// run state of every slot as a new scene does.
TEST_F(SaveRestoreTest, ALoadedEffectStartsFromItsFirstPhase) {
  fakeengine::PutPicture(u"system/t_icon_cg.png", 512, 512);
  Fresh();  // the sheet is loaded with the scenario context
  constexpr int kSlot = 4;
  LoadScript(scenetest::ScenarioScript()
                 .Op(176, kSlot, 2, {scenetest::Halves(100, 200), 0, 255, 200})  // kind 2: grow and shrink
                 .Named(0, 0, "Hi")
                 .Op(1),
             u"effect.s");
  ASSERT_TRUE(RunUntil([&] { return game->mode == kModeMessage; }));
  LoadScenario(game.get(), scenario, "effect.s");  // the save's scenario, resumed at its message
  game->returnMode = kModeMessage;
  PackSaveBlock(game.get(), scenario);
  ASSERT_EQ(TheSaveBlock.effectActive[kSlot], 1);
  // The animation runs to its end and stays there.
  ASSERT_TRUE(RunUntil([&] { return game->effectRun[kSlot] == 3; }));
  ASSERT_EQ(game->effectParam2[kSlot], 0);

  RestoreSavedGame(game.get(), scenario);
  ResumeSavedGame(game.get(), scenario);
  EXPECT_EQ(game->effectRun[kSlot], 0) << "the first phase runs on the next frame";
  Frame();
  EXPECT_EQ(game->effectRun[kSlot], 1);
  EXPECT_EQ(game->effectParam2[kSlot], 0) << "it fades in from nothing";
  // It grows and shows again, to its full size and alpha.
  EXPECT_TRUE(RunUntil([&] { return game->effectParam2[kSlot] == 255; }, 100));
  EXPECT_EQ(game->effectWork[0][kSlot], 30);
  EXPECT_EQ(game->effectWork[1][kSlot], 52);
}

}  // namespace
