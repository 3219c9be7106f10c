#pragma once
// What the three extras screens (CG gallery, music room, scene replay)
// share: their tabs and back button, where they sit on the frame, and the
// opening that waits for the transition that brought the player in.
#include <windows.h>

#include "core/ScreenObjects.h"

struct GameContext;

// The tabs at the bottom of every extras screen, in this order.
enum ExtrasTab : int { kTabMusicRoom = 1, kTabCgGallery = 2, kTabSceneReplay = 3 };
constexpr int kExtrasTabCount = 3;
extern const RECT kExtrasTabRects[kExtrasTabCount];
extern const RECT kExtrasBackRect;

// The states the extras screens share.
constexpr uint8_t kExtrasOpening = 1;  // waiting for the incoming transition
constexpr uint8_t kExtrasInput = 2;

// The opening state of an extras screen: the base picture in slot 10 at
// full alpha while the transition that switched to the screen plays. A
// latched left button or Control, or short fades, cut the transition; once
// the engine reports it over (or it is overdue by the grace every
// transition gets), the screen takes input.
void UpdateExtrasOpening(GameContext* game, ScreenObject* screen);
