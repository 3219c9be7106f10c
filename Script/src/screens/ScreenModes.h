#pragma once
// The per-frame updates and extra draws of the front end's and the story's
// system screens. The extras screens, the exit menu and the credits declare
// theirs in their own headers.
#include "core/ScreenObjects.h"

struct GameContext;

void UpdateStartupScreen(GameContext*, ScreenObject*);
void UpdateTitleScreen(GameContext*, ScreenObject*);
void UpdateConfigScreen(GameContext*, ScreenObject*);
void UpdateBacklogScreen(GameContext*, ScreenObject*);
void UpdateOpeningMovie(GameContext*, ScreenObject*);

// Extra draws after the layer slots.
void DrawConfigScreen(GameContext*, ScreenObject*);
void DrawVoiceVolumePanel(GameContext*, ScreenObject*);
void DrawBacklogScreen(GameContext*, ScreenObject*);
