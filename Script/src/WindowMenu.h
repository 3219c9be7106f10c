#pragma once
// The message window's button bar: skip, auto, quick save and load, save,
// load, configuration, backlog, exit, voice replay and hiding the window.
// Run by the message display and by the choice, topic and map modes.
struct GameContext;
struct ScenarioContext;

// Hit test of this frame's pointer, the hovered button's highlight drawn on
// the composed frame, and a left click's action.
void UpdateWindowMenu(GameContext* game, ScenarioContext* scenario);

// Plays the current voice again (nothing when the voice name is empty).
void ReplayVoice(ScenarioContext* scenario);
