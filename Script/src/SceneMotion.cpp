// Sprite motion, background pan, quake and colour flash.
#include "SceneMotion.h"

#include "GameContext.h"
#include "ScenarioContext.h"

void UpdateSpriteMotion(GameContext*, ScenarioContext*) {}
void FinishSpriteMotion(GameContext*, ScenarioContext*, int) {}
int GetQuakeOffset(ScenarioContext*) { return 0; }
void UpdateBackgroundPan(GameContext*, ScenarioContext*) {}
void UpdateColorFlash(GameContext*, ScenarioContext*) {}
