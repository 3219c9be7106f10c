// Each of these does nothing yet (see ModeStubs.h): its mode draws the scene
// and the layer slots only.
#include "screens/ModeStubs.h"

void UpdateCgGallery(GameContext*, ScreenObject*) {}
void UpdateMusicRoom(GameContext*, ScreenObject*) {}
void UpdateSceneReplay(GameContext*, ScreenObject*) {}
void DrawCgGallery(GameContext*, ScreenObject*) {}
void DrawMusicRoom(GameContext*, ScreenObject*) {}
void DrawSceneReplay(GameContext*, ScreenObject*) {}
