// The message commands and the message display of mode 3 (see Message.h):
// typing, the wait for the player or auto mode, and advancing.
#include "story/Message.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/GameContext.h"
#include "core/Input.h"
#include "core/ModeNumbers.h"
#include "scenario/Scenario.h"
#include "scenario/ScenarioContext.h"
#include "story/SceneDraw.h"
#include "scene/SceneMotion.h"
#include "core/Settings.h"
#include "scenario/SoundChannel.h"
#include "SoundInstance.h"
#include "story/WindowMenu.h"

namespace {

constexpr uint32_t kMessageColor = 0xFFFFFF;
constexpr uint32_t kBlinkStepMs = 200;

enum : uint8_t { kNewMessage = 0, kTyping = 1, kPausing = 2, kWaiting = 3 };

// The command's B bytes of text as a new zero-terminated message buffer.
void ReplaceMessageBuffer(ScenarioContext* s, const ScenarioCommand& c, uint32_t offset) {
  auto buffer = std::make_unique<char[]>(size_t(c.b) + 1);
  std::memset(buffer.get(), 0, size_t(c.b) + 1);
  std::memcpy(buffer.get(), ScenarioCommandText(s, c, offset), c.b);
  s->messageBuffer = std::move(buffer);
}

// A percent setting as a number of steps: 100 - value, never below 0.
uint32_t StepsLeft(int32_t percent) { return uint32_t(100 - std::clamp<int32_t>(percent, 0, 100)); }

// A voice that can report its end: a channel with an instance that was
// started on a device. Without a device the status stays -1 and a lost
// buffer (0) stays silent, so neither ever finishes.
bool VoiceCanEnd() {
  if (VoiceChannel == nullptr || VoiceChannel->instance == nullptr) return false;
  const int status = VoiceChannel->instance->GetStatus(VoiceChannel->instance);
  return status != -1 && status != 0;
}

void StartMessage(GameContext* game, ScenarioContext* s, const char* text) {
  const int32_t length = MessageTextLength(text, kTextField);
  if (TakeSpeakerLine(s, text, length)) {
    s->messagePhase = kNewMessage;
    game->mode = kModeScenario;
    return;
  }
  s->speakerPlate = SpeakerPlateOf(s->speakerName.get());
  s->messageColumn = s->messageIndex = s->penX = s->penY = 0;
  s->textColor = kMessageColor;
  s->messageLength = length;
  s->clickWaitFrame = 0;
  s->messageAux = 0;
  RaiseBacklogCount(game);
  s->messagePhase = kTyping;
}

void ShowAll(ScenarioContext* s, const char* text, DWORD now) {
  ClearMessageText(s->textLayer);
  s->messageColumn = s->messageIndex = s->penX = s->penY = 0;
  while (s->messageIndex < s->messageLength) {
    const int32_t before = s->messageIndex;
    LayOutCharacter(s, text);
    if (s->messageIndex == before) break;
  }
  s->messageTime = s->messageShownTime = now;
  s->messagePhase = kWaiting;
  s->messageAux = 0;
}

void TypeOne(ScenarioContext* s, const char* text, DWORD now) {
  LayOutCharacter(s, text);
  if (s->messageIndex >= s->messageLength) {
    s->messageTime = s->messageShownTime = now;
    s->messagePhase = kWaiting;
  } else {
    s->messageStepTime = now;
    s->messagePhase = kPausing;
  }
}

// The end of a message: finished motions, the read mark, the speaker and the
// voice forgotten (a player's advance stops the voice only when the setting
// says so; auto mode always stops it), then the next command.
void Advance(GameContext* game, ScenarioContext* s, bool byPlayer) {
  if (byPlayer) ClearInput();
  for (int slot = 0; slot < kSpriteCount; ++slot)
    if (s->spriteMotion.loop[slot] == 0) FinishSpriteMotion(game, s, slot);
  MarkMessageRead(s);
  s->speakerName.reset();
  s->speakerPlate = 0;
  if (!byPlayer || Settings.stopVoiceOnAdvance == 1) StopAndDeleteSoundChannel(&VoiceChannel);
  std::memset(s->voiceName, 0, sizeof s->voiceName);
  ClearMessageText(s->textLayer);
  s->clickWaitFrame = 0;
  s->messagePhase = kNewMessage;
  game->mode = kModeScenario;
}

void Wait(GameContext* game, ScenarioContext* s, DWORD now) {
  const LatchedInput& in = Latched();
  if (s->autoMode != 0) {
    if (VoiceCanEnd()) {
      if (IsVoiceFinished()) Advance(game, s, false);
    } else if (uint32_t(now - s->messageShownTime) > StepsLeft(Settings.autoSpeed) * 30u) {
      Advance(game, s, false);
    }
    return;
  }
  DrawClickWaitIcon(s);
  if (uint32_t(now - s->messageTime) > kBlinkStepMs) {
    s->clickWaitFrame = uint8_t((s->clickWaitFrame + 1) % 4);
    s->messageTime = now;
  }
  if (in.left != 0 || in.control != 0 || in.wheel < 0 || IsSkipActive(s)) Advance(game, s, true);
}

}  // namespace

bool TakeSpeakerLine(ScenarioContext* s, const char* text, int32_t length) {
  if (WideCharacterAt(text, length, 0) != kSpeakerLineMark) return false;
  const size_t bytes = size_t(length - 2);
  auto name = std::make_unique<char[]>(bytes + 1);
  std::memcpy(name.get(), text + 2, bytes);
  name[bytes] = 0;
  s->speakerName = std::move(name);
  return true;
}

void ClearMessageText(Layer* layer) {
  if (layer != nullptr && layer->Invoke != nullptr) layer->Invoke(layer, u"TextClear", 0, 0);
}

void OpMessage(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& command, uint32_t next,
               uint32_t offset) {
  ReplaceMessageBuffer(scenario, command, offset);
  const char* text = scenario->messageBuffer.get();
  std::memset(scenario->messageText, 0, sizeof scenario->messageText);
  std::memcpy(scenario->messageText, text, strnlen(text, kTextField - 1));
  if (game->chatMode != 1) {
    WriteBacklogEntry(game, scenario, text, size_t(command.b) + 1);
  } else {
    WriteChatEntry(game, scenario, text, size_t(command.b) + 1);
  }
  AdvanceScenario(scenario, next);
  scenario->resumePoint = scenario->scriptBase + next;
  game->mode = kModeMessage;
}

void OpBacklogText(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& command, uint32_t next,
                   uint32_t offset) {
  ReplaceMessageBuffer(scenario, command, offset);
  WriteBacklogEntry(game, scenario, scenario->messageBuffer.get(), size_t(command.b) + 1);
  RaiseBacklogCount(game);
  ContinueScenario(game, scenario, next);
}

void UpdateMessage(GameContext* game, ScenarioContext* s, const char* text) {
  const LatchedInput& in = Latched();
  const DWORD now = timeGetTime();

  // Unread text stops skip, and holding Control over it pauses the message.
  if (Settings.skipUnread == 0) {
    const bool read = IsMessageRead(s);
    if (s->skipMode != 0 && !read) s->skipMode = 0;
    if (in.control != 0 && !read) {
      ClearInput();
      return;
    }
  }

  // The hidden window: any click (or the wheel towards the player) shows it.
  if (s->overlaysVisible == 0) {
    if (in.left != 0 || in.right != 0 || in.wheel < 0) {
      ClearInput();
      s->overlaysVisible = 1;
    }
    return;
  }
  if (in.right != 0) {
    ClearInput();
    s->overlaysVisible = 0;
    return;
  }

  UpdateWindowMenu(game, s);
  if (game->mode != kModeMessage) return;  // a screen was opened: the message waits

  // The readable text never grows behind a running message.
  s->messageLength = std::min(s->messageLength, MessageTextLength(text, kTextField));

  if (s->messagePhase >= kTyping && in.wheel > 0) {
    ClearInput();
    game->returnMode = game->mode;
    game->mode = kModeBacklog;
    return;
  }
  if ((s->messagePhase == kTyping || s->messagePhase == kPausing) &&
      (in.left != 0 || in.control != 0 || in.wheel < 0 || IsSkipActive(s) || Settings.textSpeed == 100)) {
    ClearInput();
    s->messageAux = 1;
    s->messagePhase = kTyping;
  }

  switch (s->messagePhase) {
    case kNewMessage:
      StartMessage(game, s, text);
      break;
    case kTyping:
      if (s->messageAux != 0) {
        ShowAll(s, text, now);
      } else {
        TypeOne(s, text, now);
      }
      break;
    case kPausing:
      if (uint32_t(now - s->messageStepTime) > StepsLeft(Settings.textSpeed) * 2u) {
        s->messageStepTime = now;
        s->messagePhase = kTyping;
      }
      break;
    case kWaiting:
      Wait(game, s, now);
      break;
    default:
      break;
  }
}
