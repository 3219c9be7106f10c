#pragma once
// The scene replay screen (mode 31): for each of the four routes, the scenes
// the player has unlocked, one of which replays as an ordinary scenario
// marked as a replay, whose end comes back here. The third tab of the
// extras screens.
#include <windows.h>

#include "core/ScreenObjects.h"

struct GameContext;

constexpr char kSceneReplaySheetPicture[] = "system/view_scene_p.png";
// The base picture of route 1-4 in slot 10, the second form while the
// settings' extraVariant is set.
const char* SceneReplayBasePicture(int route);

constexpr int kReplayRouteCount = 4;
constexpr int kReplaySceneFrames = 10;  // frames on the screen; a route fills the first ones
// The scenes of route 1-4 (7, 6, 6, 6); 0 for any other number.
int ReplaySceneCount(int route);
// The scenario file of a route's scene (1-based), or null outside the table.
const char* ReplayScenarioFile(int route, int scene);

extern const RECT kReplayRouteRects[kReplayRouteCount];

// The states of the screen (ScreenObject::state); 1 and 2 are the extras
// screens' opening and input.
constexpr uint8_t kSceneReplayEnter = 0;
constexpr uint8_t kSceneReplaySwitchTab = 3;
constexpr uint8_t kSceneReplayLeave = 4;
constexpr uint8_t kSceneReplayOutgoing = 10;  // the list fades out to the scene
constexpr uint8_t kSceneReplayStart = 11;

// Made with the mode-31 screen object: route 1, nothing hovered, no
// pictures yet.
void CreateSceneReplay();
// Goes with the object: the route's thumbnails.
void DestroySceneReplay();

void UpdateSceneReplay(GameContext* game, ScreenObject* screen);
void DrawSceneReplay(GameContext* game, ScreenObject* screen);

// What the screen shows, for its draw and for tests.
struct SceneReplayView {
  int route;  // 1-4
  int sceneHover;  // 1-10
  int tabHover;    // 0, 1 or 2
  int routeHover;  // 0 or a route other than the current one
  int backHover;
  bool hasThumbnails;
};
SceneReplayView SceneReplayViewNow();
