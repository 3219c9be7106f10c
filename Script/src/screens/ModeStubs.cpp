// Each of these does nothing yet (see ModeStubs.h): its mode draws the scene
// and the layer slots only. The start-up screen begins the story, and the
// exit menu hands the game back at once.
#include "screens/ModeStubs.h"

#include "core/GameContext.h"
#include "core/HostState.h"
#include "scenario/Scenario.h"
#include "scenario/ScenarioContext.h"

// Until the start-up and title screens exist, the story begins at once,
// from an empty scene as a new game does.
void UpdateStartupScreen(GameContext* game, ScreenObject*) {
  ScenarioContext* scenario = Host().scenario;
  if (scenario == nullptr) return;
  ResetScene(game, scenario);
  LoadScenario(game, scenario, "start.s");
  game->mode = kModeScenario;
}
void UpdateTitleScreen(GameContext*, ScreenObject*) {}
// Until the exit menu exists, it hands the game back to the mode that opened
// it on its first update, so its button never leaves the player in an empty
// screen.
void UpdateExitMenu(GameContext* game, ScreenObject*) { game->mode = game->returnMode; }
void UpdateOpeningMovie(GameContext*, ScreenObject*) {}
void UpdateCgGallery(GameContext*, ScreenObject*) {}
void UpdateMusicRoom(GameContext*, ScreenObject*) {}
void UpdateSceneReplay(GameContext*, ScreenObject*) {}
void UpdateCreditRoll(GameContext*, ScreenObject*) {}
void DrawCgGallery(GameContext*, ScreenObject*) {}
void DrawMusicRoom(GameContext*, ScreenObject*) {}
void DrawSceneReplay(GameContext*, ScreenObject*) {}
void DrawCreditRoll(GameContext*, ScreenObject*) {}
