#pragma once
// The ten effect sprites: small animated marks, balloons and symbols placed
// over the scene by the scenario. Command 176 fills a slot with an animation
// kind (0-35), a position, a loop value L, an alpha A and a period P; from
// then on the scene draw animates the slot with AnimateEffectSprite and
// draws it every frame until command 175 clears it. Every picture comes from
// the scenario context's effect sheet.
#include "scenario/ScenarioCommands.h"

struct GameContext;
struct ScenarioContext;

// 176: slot A (0-9; any other slot is ignored) takes kind B at x = low and
// y = high half of D1, L = D2, A = D3, P = D4; it starts at phase 0 on the
// next draw. The scenario continues.
void OpSetEffect(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& command, uint32_t next,
                 uint32_t offset);
// 175: slot A (0-9; any other slot is ignored) is cleared and stops being
// drawn. The scenario continues.
void OpClearEffect(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& command, uint32_t next,
                   uint32_t offset);

// One animation step of `slot`, run by the scene draw just before it draws
// the slot. Kinds with a balloon or a pair of pictures draw them here, onto
// the root layer at the slot's extra rectangle, without the quake offset.
// Kinds above 35 have no step: the slot keeps its values. Nothing happens
// without the effect sheet or for a slot outside 0-9.
void AnimateEffectSprite(GameContext* game, ScenarioContext* scenario, int slot);
