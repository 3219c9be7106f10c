// The window menu (see WindowMenu.h).
#include "story/WindowMenu.h"

#include <cstring>

#include <windows.h>

#include "core/GameContext.h"
#include "core/Input.h"
#include "core/ModeNumbers.h"
#include "core/SaveFolder.h"
#include "scenario/ScenarioContext.h"
#include "story/SceneDraw.h"
#include "core/Settings.h"
#include "scenario/SoundChannel.h"

namespace {

// The buttons in hit-test order; each one's rectangle is menuHitRects[b - 1].
enum MenuButton : int {
  kNoButton = 0,
  kSkipButton,
  kAutoButton,
  kQuickSaveButton,
  kQuickLoadButton,
  kSaveButton,
  kLoadButton,
  kConfigButton,
  kBacklogButton,
  kExitButton,
  kVoiceButton,
  kHideButton,
};
constexpr int kButtonCount = 11;

constexpr char kClickSound[] = "sys_a002";

int HitButton(const ScenarioContext* scenario, int x, int y) {
  for (int i = 0; i < kButtonCount; ++i) {
    if (PtInRect(&scenario->menuHitRects[i], POINT{x, y})) return i + 1;
  }
  return kNoButton;
}

// Buttons that do not react now count as not hovered. The quick-save file
// is looked for only while its button is under the pointer.
bool Disabled(const GameContext* game, const ScenarioContext* scenario, int button) {
  if (scenario->replayMode != 0) {
    if (button >= kQuickSaveButton && button <= kLoadButton) return true;
  } else if ((game->mode == kModeMessage && game->chatMode == 1) || game->mode == kModeMap ||
             game->mode == kModeTopics) {
    if (button == kSkipButton || button == kAutoButton || button == kVoiceButton || button == kHideButton)
      return true;
  }
  switch (button) {
    case kSkipButton: return scenario->skipMode != 0;
    case kAutoButton: return scenario->autoMode != 0;
    case kVoiceButton: return scenario->voiceName[0] == '\0';
    case kQuickLoadButton: return !HasQuickSave();
    default: return false;
  }
}

// A screen opened from the scene comes back to the mode it was opened from.
void OpenScreen(GameContext* game, uint8_t mode) {
  game->returnMode = game->mode;
  game->mode = mode;
}

void Act(GameContext* game, ScenarioContext* scenario, int button) {
  switch (button) {
    case kSkipButton:
      scenario->skipMode = 1;
      scenario->autoMode = 0;
      break;
    case kAutoButton:
      scenario->autoMode = 1;
      scenario->skipMode = 0;
      break;
    case kQuickSaveButton: OpenScreen(game, kModeQuickSave); break;
    case kQuickLoadButton: OpenScreen(game, kModeQuickLoad); break;
    case kSaveButton:
      // The save screen shows the scene without the window and the time
      // panel, and gives them back when it closes.
      scenario->savedWindowVisible = scenario->windowVisible;
      scenario->savedTimePanelVisible = scenario->timePanelVisible;
      scenario->windowVisible = 0;
      scenario->timePanelVisible = 0;
      OpenScreen(game, kModeSave);
      break;
    case kLoadButton:
      scenario->openedFromScene = 1;
      OpenScreen(game, kModeLoad);
      break;
    case kConfigButton:
      scenario->openedFromScene = 1;
      OpenScreen(game, kModeConfig);
      break;
    case kBacklogButton: OpenScreen(game, kModeBacklog); break;
    case kExitButton: OpenScreen(game, kModeExitMenu); break;
    case kVoiceButton: ReplayVoice(scenario); break;
    case kHideButton: scenario->overlaysVisible = 0; break;
    default: break;
  }
}

}  // namespace

void UpdateWindowMenu(GameContext* game, ScenarioContext* scenario) {
  if (game == nullptr || scenario == nullptr) return;
  const LatchedInput& in = Latched();
  int button = HitButton(scenario, in.x, in.y);
  if (button != kNoButton && Disabled(game, scenario, button)) button = kNoButton;
  scenario->menuHover = static_cast<uint8_t>(button);
  if (button == kNoButton) return;

  DrawWindowMenuHighlight(scenario, button);
  if (in.left == 0) return;
  ClearInput();
  StartSoundChannel(&SystemSeChannel, SoundFolder::Se, kClickSound, 0, Settings.seVolume);
  Act(game, scenario, button);
}

void ReplayVoice(ScenarioContext* scenario) {
  if (scenario == nullptr || scenario->voiceName[0] == '\0') return;
  // A terminated copy: the name field is filled from scenario commands and
  // saves and need not hold a terminator of its own.
  char name[sizeof(scenario->voiceName) + 1] = {};
  std::memcpy(name, scenario->voiceName, sizeof(scenario->voiceName));
  const int group = SpeakerGroupOf(name);
  StartSoundChannel(&VoiceChannel, SoundFolder::Voice, name, 0, Settings.voiceVolume[group]);
}
