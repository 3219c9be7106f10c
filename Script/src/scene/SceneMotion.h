#pragma once
// The scene's motion effects: the eased motion of the ten sprites, the pan
// of a large background picture (mode 24), the screen quake and the colour
// flash (mode 28). The commands that set them up are scenario command
// handlers; the sprite motion and the quake are stepped by the scene draw,
// the pan and the flash by their modes.
#include "scenario/ScenarioCommands.h"

struct GameContext;
struct ScenarioContext;

// The commands. Slots outside 0-9 are ignored; each continues with the next
// command, but 126 enters mode 24 and 128 mode 28.
// 110: the start values of slot B
void OpSetSpriteMotion(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& command, uint32_t next,
                       uint32_t offset);
// 111: the target and ease of slot A
void OpSetSpriteMotion2(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& command, uint32_t next,
                        uint32_t offset);
// 112: every prepared motion runs
void OpStartSpriteMotion(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& command, uint32_t next,
                         uint32_t offset);
// 113: every running motion ends
void OpFinishSpriteMotion(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& command, uint32_t next,
                          uint32_t offset);
// 126: a 28-byte command
void OpBackgroundPan(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& command, uint32_t next,
                     uint32_t offset);
// 80: a quake starts
void OpQuake(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& command, uint32_t next,
             uint32_t offset);
// 81: the quake stops
void OpQuakeOff(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& command, uint32_t next,
                uint32_t offset);
// 128: a colour flash
void OpColorFlash(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& command, uint32_t next,
                  uint32_t offset);

// One step of every running sprite motion; the scene draw calls it at the
// start of each frame's drawing, before it reads the current values.
void UpdateSpriteMotion(GameContext* game, ScenarioContext* scenario);
// Ends the running motion of `slot` at once: the sprite is placed at its
// target (and removed when the target alpha is 0). Nothing for a slot whose
// motion is not running or a slot outside 0-9.
void FinishSpriteMotion(GameContext* game, ScenarioContext* scenario, int slot);
// This frame's quake offset d while the quake is on (once a frame): the
// background and the still sprites are drawn moved by (-d, +d). May turn the
// quake off (a quake that does not repeat ends after one period), giving 0.
int GetQuakeOffset(ScenarioContext* scenario);
// Forgets the motion of `slot` (the sprite is removed); nothing outside 0-9.
void ClearSpriteMotion(ScenarioContext* scenario, int slot);

// Mode 24: the background pan.
void UpdateBackgroundPan(GameContext* game, ScenarioContext* scenario);
// Mode 28: the colour flash.
void UpdateColorFlash(GameContext* game, ScenarioContext* scenario);
