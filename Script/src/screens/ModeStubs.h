#pragma once
// The updates and draws of the modes and the sound fades. A screen not built
// yet does nothing (or hands the game straight back), so its mode only draws
// the scene and the layer slots.
#include "core/ScreenObjects.h"

struct GameContext;
struct ScenarioContext;

// Scene modes: they run only while the scenario context exists.
using SceneUpdate = void (*)(GameContext* game, ScenarioContext* scenario);
// Screen modes: they run only while their object exists.
using ScreenUpdate = void (*)(GameContext* game, ScreenObject* screen);

void StepScenario(GameContext*, ScenarioContext*);
void UpdateMessage(GameContext*, ScenarioContext*, const char* messageText);
void UpdateChatMessage(GameContext*, ScenarioContext*, const char* messageText);
void UpdateTimedWait(GameContext*, ScenarioContext*);
void UpdateMap(GameContext*, ScenarioContext*);
void UpdateChoice(GameContext*, ScenarioContext*);
void UpdateTopics(GameContext*, ScenarioContext*);
void UpdateMailIn(GameContext*, ScenarioContext*);
void UpdateMailOut(GameContext*, ScenarioContext*);
void UpdateSoundWait(GameContext*, ScenarioContext*);
void UpdateClickWait(GameContext*, ScenarioContext*);
void UpdateChatOpen(GameContext*, ScenarioContext*);
void UpdateMessageImageIn(GameContext*, ScenarioContext*);
void UpdateMessageImageOut(GameContext*, ScenarioContext*);
void UpdateEyeCatchDay(GameContext*, ScenarioContext*);
void UpdateEyeCatchTime(GameContext*, ScenarioContext*);

void UpdateStartupScreen(GameContext*, ScreenObject*);
void UpdateTitleScreen(GameContext*, ScreenObject*);
void UpdateSaveScreen(GameContext*, ScreenObject*);
void UpdateLoadScreen(GameContext*, ScreenObject*);
void UpdateConfigScreen(GameContext*, ScreenObject*);
void UpdateExitMenu(GameContext*, ScreenObject*);
void UpdateBacklogScreen(GameContext*, ScreenObject*);
void UpdateOpeningMovie(GameContext*, ScreenObject*);
void UpdateQuickSaveDialog(GameContext*, ScreenObject*);
void UpdateQuickLoadDialog(GameContext*, ScreenObject*);
void UpdateCgGallery(GameContext*, ScreenObject*);
void UpdateMusicRoom(GameContext*, ScreenObject*);
void UpdateSceneReplay(GameContext*, ScreenObject*);
void UpdateCreditRoll(GameContext*, ScreenObject*);

// Extra draws after the layer slots.
void DrawSaveScreen(GameContext*, ScreenObject*);
void DrawLoadScreen(GameContext*, ScreenObject*);
void DrawConfigScreen(GameContext*, ScreenObject*);
void DrawVoiceVolumePanel(GameContext*, ScreenObject*);
void DrawBacklogScreen(GameContext*, ScreenObject*);
void DrawQuickSaveDialog(GameContext*, ScreenObject*);
void DrawQuickLoadDialog(GameContext*, ScreenObject*);
void DrawCgGallery(GameContext*, ScreenObject*);
void DrawMusicRoom(GameContext*, ScreenObject*);
void DrawSceneReplay(GameContext*, ScreenObject*);
void DrawCreditRoll(GameContext*, ScreenObject*);

// The fade step of the music and the two scenario sound-effect channels.
void StepSoundFades();
