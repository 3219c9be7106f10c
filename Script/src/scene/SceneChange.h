#pragma once
// The scene: the commands that describe the next scene (background or
// colour, sprite names and positions, the pending time-panel values and
// visibilities), the pictures preloaded for sprite motions and the pan, and
// the scene change (mode 4) that builds the new layers and shows them
// through a transition.
//
// A sprite slot outside 0-9 names no sprite: the command is passed over. A
// picture name that would leave its folder is a bad command.
#include <cstdint>

#include "scenario/ScenarioCommands.h"

struct GameContext;
struct ScenarioContext;

void OpSetBackground(GameContext*, ScenarioContext*, const ScenarioCommand&, uint32_t next, uint32_t offset);       // 15
void OpSetPlaceBackground(GameContext*, ScenarioContext*, const ScenarioCommand&, uint32_t next, uint32_t offset);  // 16
void OpClearSpriteNames(GameContext*, ScenarioContext*, const ScenarioCommand&, uint32_t next, uint32_t offset);    // 17
void OpSetSpriteName(GameContext*, ScenarioContext*, const ScenarioCommand&, uint32_t next, uint32_t offset);       // 18
void OpSetSpritePosition(GameContext*, ScenarioContext*, const ScenarioCommand&, uint32_t next, uint32_t offset);   // 19
void OpSceneChange(GameContext*, ScenarioContext*, const ScenarioCommand&, uint32_t next, uint32_t offset);         // 20
void OpSetColorBackground(GameContext*, ScenarioContext*, const ScenarioCommand&, uint32_t next, uint32_t offset);  // 22
void OpPendingDay(GameContext*, ScenarioContext*, const ScenarioCommand&, uint32_t next, uint32_t offset);          // 51
void OpPendingTime(GameContext*, ScenarioContext*, const ScenarioCommand&, uint32_t next, uint32_t offset);         // 52
void OpWindowVisible(GameContext*, ScenarioContext*, const ScenarioCommand&, uint32_t next, uint32_t offset);       // 64
void OpClearSprite(GameContext*, ScenarioContext*, const ScenarioCommand&, uint32_t next, uint32_t offset);         // 72
void OpPreloadSprite(GameContext*, ScenarioContext*, const ScenarioCommand&, uint32_t next, uint32_t offset);       // 153
void OpLoadPanPicture(GameContext*, ScenarioContext*, const ScenarioCommand&, uint32_t next, uint32_t offset);      // 173
void OpDropPanLayer(GameContext*, ScenarioContext*, const ScenarioCommand&, uint32_t next, uint32_t offset);        // 174

// The place of a background name: the 1-based index of "bg01" ... "bg32"
// that its first four characters name without regard to case, else 0.
uint8_t PlaceOfBackground(const char* name);

// The colour background: a new 800 x 600 layer filled with the stored
// colour made opaque; the stored colour is kept as it is. The scene change
// and a load both build it so.
void BuildColorBackground(ScenarioContext* scenario);

// Mode 4, once a frame: begins the transition, applies the pending scene
// in the next frame, and returns to the scenario (mode 2) once the
// transition is done; a click, Control, the wheel down, short fades or
// skipping end the transition early.
void UpdateSceneChange(GameContext* game, ScenarioContext* scenario);
