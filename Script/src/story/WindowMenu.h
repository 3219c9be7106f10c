#pragma once
// The message window's button bar: skip, auto, quick save and load, save,
// load, configuration, backlog, exit, voice replay and hiding the window.
// Run by the message display and by the choice, topic and map modes, once a
// frame after the frame has been drawn.
struct GameContext;
struct ScenarioContext;

// Hit test of this frame's latched pointer against the eleven buttons in
// order; a button that does not react now counts as not hovered (the save
// and load buttons in a scene replay; skip, auto, voice and hide in the chat
// message, the map and the topics; skip while on, auto while on, voice
// without a voice name, quick load without a readable quick-save file,
// which is looked for only while that button is under the pointer).
// menuHover keeps the hovered button (0 for none). The hovered button's
// highlight is drawn straight onto the root layer over the composed frame;
// a left click clears the input, plays the click sound on the system
// effect channel and performs the button's action (screens are opened with
// returnMode = the current mode).
void UpdateWindowMenu(GameContext* game, ScenarioContext* scenario);

// Plays the current voice again at its speaker group's volume, whatever the
// voice-off setting (nothing when the voice name is empty).
void ReplayVoice(ScenarioContext* scenario);
