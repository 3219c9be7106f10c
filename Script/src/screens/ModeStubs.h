#pragma once
// The updates and draws of the system screens' modes. A screen not built
// yet does nothing (or hands the game straight back), so its mode only draws
// the scene and the layer slots.
#include "core/ScreenObjects.h"

struct GameContext;

void UpdateStartupScreen(GameContext*, ScreenObject*);
void UpdateTitleScreen(GameContext*, ScreenObject*);
void UpdateConfigScreen(GameContext*, ScreenObject*);
void UpdateExitMenu(GameContext*, ScreenObject*);
void UpdateBacklogScreen(GameContext*, ScreenObject*);
void UpdateOpeningMovie(GameContext*, ScreenObject*);
void UpdateMusicRoom(GameContext*, ScreenObject*);
void UpdateSceneReplay(GameContext*, ScreenObject*);
void UpdateCreditRoll(GameContext*, ScreenObject*);

// Extra draws after the layer slots.
void DrawConfigScreen(GameContext*, ScreenObject*);
void DrawVoiceVolumePanel(GameContext*, ScreenObject*);
void DrawBacklogScreen(GameContext*, ScreenObject*);
void DrawMusicRoom(GameContext*, ScreenObject*);
void DrawSceneReplay(GameContext*, ScreenObject*);
void DrawCreditRoll(GameContext*, ScreenObject*);
