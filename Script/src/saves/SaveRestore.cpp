// Loading a saved game once its block is read, and the save screens'
// thumbnail of the scene (see SaveGame.h).
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <velmoria/Display.h>
#include <velmoria/Layers.h>

#include "core/GameContext.h"
#include "core/HostState.h"
#include "core/LayerRules.h"
#include "core/ModeNumbers.h"
#include "core/Settings.h"
#include "saves/EventPictures.h"
#include "saves/SaveGame.h"
#include "scenario/Scenario.h"
#include "scenario/ScenarioContext.h"
#include "scenario/SoundChannel.h"
#include "scene/SceneChange.h"
#include "story/Chat.h"
#include "story/Message.h"
#include "story/Selection.h"

namespace {

constexpr int kFrameWidth = 800;
constexpr int kFrameHeight = 600;
constexpr uint32_t kMessageColor = 0xFFFFFF;
constexpr int32_t kMailShownAlpha = 255;
constexpr int32_t kMailShownSlide = 305;  // the phone fully slid in
constexpr uint8_t kMessageWaiting = 3;    // the whole text shown, waiting for the player
constexpr uint8_t kSelectionPicking = 2;  // topics and map: waiting for a pick
constexpr int32_t kOpaqueAlpha = 255;

// The saved name's sound started again on its channel, looping.
void RestartLooping(SoundChannel** slot, SoundFolder folder, const char* name, int32_t volume, uint8_t* on) {
  StopAndDeleteSoundChannel(slot);
  if (name[0] == 0) return;
  StartSoundChannel(slot, folder, name, 1, volume);
  *on = 1;
}

void RestoreSceneLayers(GameContext* game, ScenarioContext* s) {
  RestartLooping(&BgmChannel, SoundFolder::Bgm, s->bgmName, Settings.bgmVolume, &s->soundFade.bgmOn);
  RestartLooping(&ScenarioSeChannels[1], SoundFolder::Se, s->seNames[1], Settings.seVolume, &s->soundFade.seOn);

  if (s->colorBackground == 1) {
    // The saved colour, opaque; a block written before the colour was kept
    // holds 0 there and comes back black.
    BuildColorBackground(s);
  } else if (game->backgroundName[0] != 0) {
    DestroyLayerSlot(s->backgroundLayer);
    s->backgroundLayer = CreatePictureLayer((std::string("bgimage/") + game->backgroundName).c_str());
  }

  // The sprites keep their saved placement; only their pictures are loaded.
  for (int i = 0; i < kSpriteCount; ++i) {
    DestroyLayerSlot(s->spriteLayers[i]);
    if (game->spriteNames[i][0] != 0)
      s->spriteLayers[i] = CreatePictureLayer((std::string("fgimage/") + game->spriteNames[i]).c_str());
  }

  if (s->mailState != 0) {
    char path[32];
    std::snprintf(path, sizeof path, "system/mail%03d.png", s->mailImage);
    DestroyLayerSlot(s->mailLayer);
    s->mailLayer = CreatePictureLayer(path);
    s->mailAlpha = kMailShownAlpha;
    s->mailSlide = kMailShownSlide;
  }
}

// The saved message laid out whole at once, as the typewriter would have
// left it, waiting for the player. Its voice is not played again.
void RestoreMessage(ScenarioContext* s) {
  if (s->speakerPlate != 0 && s->speakerPlate <= kSpeakerNameCount) {
    const char* name = SpeakerNameTable[s->speakerPlate - 1];
    const size_t bytes = std::strlen(name);
    auto copy = std::make_unique<char[]>(bytes + 1);
    std::memcpy(copy.get(), name, bytes + 1);
    s->speakerName = std::move(copy);
  }
  s->textColor = kMessageColor;
  s->messageLength = MessageTextLength(s->messageText, sizeof s->messageText - 1);
  s->clickWaitFrame = 0;
  s->messageAux = 0;
  ClearMessageText(s->textLayer);
  s->messageColumn = s->messageIndex = s->penX = s->penY = 0;
  while (s->messageIndex < s->messageLength) {
    const int32_t before = s->messageIndex;
    LayOutCharacter(s, s->messageText);
    if (s->messageIndex == before) break;
  }
  s->messageTime = s->messageShownTime = timeGetTime();
  s->messageAux = 0;
  s->messagePhase = kMessageWaiting;
}

// The topic selection's opening without its fade: at once in the pick state.
void RestoreTopicsLayers(ScenarioContext* s) {
  OpenTopicBoard(s);
  s->topicAlpha = kOpaqueAlpha;
  s->selectPhase = kSelectionPicking;
}

// The map's opening without its transition: at once in the pick state.
void RestoreMapLayers(GameContext* game, ScenarioContext* s) {
  OpenMapScreen(game, s);
  s->mapPhase = kSelectionPicking;
}

}  // namespace

void RestoreSavedGame(GameContext* game, ScenarioContext* scenario) {
  // The whole reset a new scene gets: the game context's effect run state
  // too, so a loaded effect starts from its first phase.
  ResetScene(game, scenario);
  UnpackSaveBlock(game, scenario);
  RestoreSceneLayers(game, scenario);
  switch (TheSaveBlock.returnMode) {
    case kModeMessage:
      if (game->chatMode == 1) {
        RestoreChatTextLayer(scenario);
        RedrawChatLog(game, scenario, game->chatCount);
      } else {
        RestoreMessage(scenario);
      }
      break;
    case kModeTopics: RestoreTopicsLayers(scenario); break;
    case kModeMap: RestoreMapLayers(game, scenario); break;
    default: break;
  }
}

void ResumeSavedGame(GameContext* game, ScenarioContext* scenario) {
  char name[sizeof TheSaveBlock.scriptName];
  std::memcpy(name, TheSaveBlock.scriptName, sizeof name);
  name[sizeof name - 1] = 0;
  LoadScenario(game, scenario, name);
  // A block read from a file was checked: the offset is a command start of
  // this scenario, or its end. Anything else resumes at the scenario's start.
  const uint32_t size = LoadedScenarioSize(scenario);
  const int32_t offset = TheSaveBlock.resumeOffset;
  const uint32_t at = offset >= 0 && static_cast<uint32_t>(offset) <= size ? static_cast<uint32_t>(offset) : 0;
  scenario->commandPointer = scenario->resumePoint = scenario->scriptBase + at;
  const uint8_t mode = TheSaveBlock.returnMode;
  game->mode = mode == kModeMessage || mode == kModeMap || mode == kModeTopics ? mode : kModeScenario;
}

void DrawSaveThumbnail(const GameContext* game, Layer* thumbnail, Layer* samples) {
  if (thumbnail == nullptr) return;
  const int sample = FindEventPicture(game->backgroundName);
  if (sample >= 0 && samples != nullptr) {
    DrawLayerXYWH(thumbnail, samples, 0, 0, kThumbnailWidth, kThumbnailHeight,
                  (sample % kEventSamplesPerRow) * kEventSampleWidth,
                  (sample / kEventSamplesPerRow) * kEventSampleHeight, kEventSampleWidth, kEventSampleHeight);
    return;
  }
  int frame[2] = {kFrameWidth, kFrameHeight};
  GetFrameSize(frame);
  DrawLayerXYWH(thumbnail, Host().rootLayer, 0, 0, kThumbnailWidth, kThumbnailHeight, 0, 0, frame[0], frame[1]);
}
