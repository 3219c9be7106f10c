// Each of these does nothing yet (see ModeStubs.h): its mode draws the scene
// and the layer slots only. The screens the window menu opens hand the game
// back at once.
#include "ModeStubs.h"

#include "GameContext.h"
#include "Host.h"
#include "ModeNumbers.h"
#include "Scenario.h"
#include "ScenarioContext.h"

// Until the screens the window menu opens exist, each hands the game back to
// the mode that opened it on its first update, undoing what opening it
// changed, so a button never leaves the player in an empty screen.
void UpdateConfigScreen(GameContext* game, ScreenObject*) {
  ScenarioContext* scenario = Host().scenario;
  const bool fromScene = scenario != nullptr && scenario->openedFromScene != 0;
  if (scenario != nullptr) scenario->openedFromScene = 0;
  game->mode = fromScene ? game->returnMode : kModeTitle;
}
void UpdateExitMenu(GameContext* game, ScreenObject*) { game->mode = game->returnMode; }
void UpdateBacklogScreen(GameContext* game, ScreenObject*) { game->mode = game->returnMode; }
void UpdateCgGallery(GameContext*, ScreenObject*) {}
void UpdateMusicRoom(GameContext*, ScreenObject*) {}
void UpdateSceneReplay(GameContext*, ScreenObject*) {}
void UpdateCreditRoll(GameContext*, ScreenObject*) {}
void DrawConfigScreen(GameContext*, ScreenObject*) {}
void DrawVoiceVolumePanel(GameContext*, ScreenObject*) {}
void DrawBacklogScreen(GameContext*, ScreenObject*) {}
void DrawCgGallery(GameContext*, ScreenObject*) {}
void DrawMusicRoom(GameContext*, ScreenObject*) {}
void DrawSceneReplay(GameContext*, ScreenObject*) {}
void DrawCreditRoll(GameContext*, ScreenObject*) {}
