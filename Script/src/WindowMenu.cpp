// The window menu (see WindowMenu.h).
#include "WindowMenu.h"

void UpdateWindowMenu(GameContext*, ScenarioContext*) {}
void ReplayVoice(ScenarioContext*) {}
