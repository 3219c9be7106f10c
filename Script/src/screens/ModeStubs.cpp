// Each of these does nothing yet (see ModeStubs.h): its mode draws the scene
// and the layer slots only.
#include "screens/ModeStubs.h"

void UpdateCgGallery(GameContext*, ScreenObject*) {}
void DrawCgGallery(GameContext*, ScreenObject*) {}
