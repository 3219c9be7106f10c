// Each of these does nothing yet (see ModeStubs.h): its mode draws the scene
// and the layer slots only. The exit menu hands the game back at once.
#include "screens/ModeStubs.h"

#include "core/GameContext.h"

// Until the exit menu exists, it hands the game back to the mode that opened
// it on its first update, so its button never leaves the player in an empty
// screen.
void UpdateExitMenu(GameContext* game, ScreenObject*) { game->mode = game->returnMode; }
void UpdateMusicRoom(GameContext*, ScreenObject*) {}
void UpdateSceneReplay(GameContext*, ScreenObject*) {}
void UpdateCreditRoll(GameContext*, ScreenObject*) {}
void DrawMusicRoom(GameContext*, ScreenObject*) {}
void DrawSceneReplay(GameContext*, ScreenObject*) {}
void DrawCreditRoll(GameContext*, ScreenObject*) {}
