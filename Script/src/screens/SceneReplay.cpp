// The scene replay screen (see SceneReplay.h): states 0-4, 10 and 11. The
// sheet (frames, tabs, routes, back) is the screen object's button layer;
// the route's thumbnail row is the screen's own.
#include "screens/SceneReplay.h"

#include <cstdio>

#include <mmsystem.h>
#include <velmoria/Layers.h>
#include <velmoria/Transition.h>

#include "core/GameContext.h"
#include "core/HostState.h"
#include "core/Input.h"
#include "core/LayerRules.h"
#include "core/ModeNumbers.h"
#include "core/ScreenPattern.h"
#include "core/Settings.h"
#include "saves/SavePages.h"
#include "scenario/Scenario.h"
#include "scenario/ScenarioContext.h"
#include "scenario/SoundChannel.h"
#include "screens/Extras.h"
#include "screens/FrontEnd.h"

// Runs the replay list as a state machine: UpdateSceneReplay handles one state a frame, loads the
// route's pictures, turns a click into the next state, and ends by changing game->mode to the
// title, another extras tab or the scenario. Replay holds the hover numbers, the route and the
// thumbnail layer between frames, and screen->startTime times the fades. Drawing takes its opacity
// from the base picture's slot, so hiding that slot hides the whole list. CreateSceneReplay must
// run before the first update, because the table lookups need a route from 1 to 4.
const RECT kReplayRouteRects[kReplayRouteCount] = {
    {70, 480, 140, 510},
    {160, 480, 210, 510},
    {240, 480, 290, 510},
    {314, 480, 400, 510},
};

namespace {

constexpr char kClickSound[] = "sys_a002";
constexpr char kBackSound[] = "sys_c001";
constexpr uint32_t kTabTransitionMs = 500;
constexpr uint32_t kTitleTransitionMs = 1000;
constexpr uint32_t kSceneTransitionMs = 500;
constexpr int kTitleBaseSlot = 1;  // the title's base, held under the extras

constexpr int kSceneCounts[kReplayRouteCount] = {7, 6, 6, 6};
constexpr int kMostScenes = 7;
// The rows are padded with null up to kMostScenes. ReplayScenarioFile stops at kSceneCounts, so a
// new scene needs its count raised as well as its name added.
const char* const kReplayFiles[kReplayRouteCount][kMostScenes] = {
    {"k01h.s", "k02h.s", "k03h.s", "k04h.s", "k05h.s", "k06h.s", "k07h.s"},
    {"m01h.s", "m02h.s", "m03h.s", "m04h.s", "m05h.s", "m06h.s", nullptr},
    {"r01h.s", "r02h.s", "r03h.s", "r04h.s", "r05h.s", "r06h.s", nullptr},
    {"t01h.s", "t02h.s", "t03h.s", "t04h.s", "t05h.s", "t06h.s", nullptr},
};
const char* const kBasePictures[kReplayRouteCount][2] = {
    {"system/scene_base01-1.bmp", "system/scene_base01-2.bmp"},
    {"system/scene_base02-1.bmp", "system/scene_base02-2.bmp"},
    {"system/scene_base03-1.bmp", "system/scene_base03-2.bmp"},
    {"system/scene_base04-1.bmp", "system/scene_base04-2.bmp"},
};

// Sheet positions.
constexpr int kFrameWidth = 148, kFrameHeight = 102;
constexpr POINT kFilledFrameSheet = {160, 80};
constexpr POINT kEmptyFrameSheet = {314, 80};
constexpr POINT kHighlightSheet = {0, 90};
constexpr int kHighlightWidth = 126, kHighlightHeight = 96;
// Centres the highlight on the thumbnail: it starts 3 pixels before it both ways (18 against 21, 3
// against 6) and is 6 pixels larger each way (126 by 96 against 120 by 90).
constexpr POINT kHighlightOffset = {18, 3};
constexpr int kThumbnailWidth = 120, kThumbnailHeight = 90;
constexpr POINT kThumbnailOffset = {21, 6};
constexpr int kTabSheetX[kExtrasTabCount] = {2, 60, 118};
constexpr int kTabHoverY = 0, kTabCurrentY = 22;
constexpr int kRouteSheetX[kReplayRouteCount] = {2, 92, 172, 246};
constexpr int kSecondRoute4SheetX = 356;
constexpr int kRouteHoverY = 190, kRouteCurrentY = 224;
constexpr POINT kBackHoverSheet = {0, 44};
constexpr int kBackHoverHeight = 45;

// The hover numbers count from 1, and 0 means nothing is hit. The struct owns the thumbnails
// layer, so that must be destroyed before the struct is overwritten.
struct SceneReplay {
  int sceneHover = 0;
  int tabHover = 0;
  int routeHover = 0;
  int backHover = 0;
  int currentTab = kTabSceneReplay;
  int route = 1;
  int chosenScene = 0;  // the scene being started (states 10 and 11)
  Layer* thumbnails = nullptr;
};
SceneReplay Replay;

// A scene the player can replay: inside the route's scenes and unlocked.
// Marks past a route's scenes (the unlock command accepts any of the 30)
// stay unused.
bool Playable(int route, int scene) {
  // The range tests come before the lookup, so scene 0 or an empty frame is not used as an index.
  // Route 2 has 6 scenes, so its frame 7 fails here whatever the settings hold.
  return scene >= 1 && scene <= ReplaySceneCount(route) && Settings.replayUnlocked[route - 1][scene - 1] != 0;
}

// Shows the route already stored in Replay.route, so callers set that first. LoadPictureIntoSlot
// leaves the slot at alpha 0, hence the 255 after it. Route 2 loads "system/scene_02.png" as its
// thumbnail row.
void ShowReplayRoute(GameContext* game) {
  LoadPictureIntoSlot(game, kScreenBaseSlot, SceneReplayBasePicture(Replay.route));
  game->slotAlpha[kScreenBaseSlot] = 255;
  DestroyLayerPointer(&Replay.thumbnails);
  char path[32];
  std::snprintf(path, sizeof path, "system/scene_%02d.png", Replay.route);
  Replay.thumbnails = CreatePictureLayer(path);
}

// The start time is taken after the pictures are loaded, so loading does not count towards the
// opening.
void Enter(GameContext* game, ScreenObject* screen) {
  ShowReplayRoute(game);
  DestroyLayerPointer(&screen->buttons);
  screen->buttons = CreatePictureLayer(kSceneReplaySheetPicture);
  screen->startTime = timeGetTime();
  screen->state = kExtrasOpening;
}

// The current tab and route report 0, so clicking them does nothing. The scene hover is left
// unfiltered and may name a locked or empty frame; its users ask Playable.
void Hover() {
  const LatchedInput& in = Latched();
  Replay.sceneHover = HitIndex(kSaveSlotRects, kReplaySceneFrames, in.x, in.y);
  Replay.tabHover = HitIndex(kExtrasTabRects, kExtrasTabCount, in.x, in.y);
  if (Replay.tabHover == Replay.currentTab) Replay.tabHover = 0;
  Replay.routeHover = HitIndex(kReplayRouteRects, kReplayRouteCount, in.x, in.y);
  if (Replay.routeHover == Replay.route) Replay.routeHover = 0;
  Replay.backHover = HitIndex(&kExtrasBackRect, 1, in.x, in.y);
}

void Input(GameContext* game, ScreenObject* screen) {
  Hover();
  const LatchedInput& in = Latched();
  if (in.left != 0 && Playable(Replay.route, Replay.sceneHover)) {
    PlayButtonSound(kClickSound);
    // Outgoing takes a left click as a skip, so a click left latched here would cut the fade it
    // started.
    ClearInput();
    StopAndDeleteSoundChannel(&BgmChannel);
    // Only the way into a scene drops the title's base; the tabs and the way back leave it in its
    // slot.
    ReleaseLayerSlot(game, kTitleBaseSlot);
    SetTransitionType(0);
    BeginTransition(kSceneTransitionMs);
    // Kept apart from sceneHover, which Hover rewrites from the cursor.
    Replay.chosenScene = Replay.sceneHover;
    screen->startTime = timeGetTime();
    screen->state = kSceneReplayOutgoing;
    return;
  }
  if (in.left != 0 && Replay.tabHover != 0) {
    PlayButtonSound(kClickSound);
    ClearInput();
    // tabHover must keep its value until the next update, where SwitchTab reads it to choose the
    // mode.
    screen->state = kSceneReplaySwitchTab;
    return;
  }
  if (in.left != 0 && Replay.routeHover != 0) {
    PlayButtonSound(kClickSound);
    ClearInput();
    // A route change stays in the input state. The route is stored before ShowReplayRoute reads
    // it, and the hover is dropped because it now names the current route.
    Replay.route = Replay.routeHover;
    Replay.routeHover = 0;
    ShowReplayRoute(game);
    return;
  }
  if (in.left != 0 && Replay.backHover != 0) {
    PlayButtonSound(kClickSound);
  } else if (in.right != 0) {
    PlayButtonSound(kBackSound);
  } else {
    return;
  }
  ClearInput();
  screen->startTime = timeGetTime();
  screen->state = kSceneReplayLeave;
}

// Input comes here only with a tab other than this one hovered, so whatever is not the music room
// is the gallery.
void SwitchTab(GameContext* game) {
  SetTransitionType(0);
  BeginTransition(kTabTransitionMs);
  game->mode = Replay.tabHover == kTabMusicRoom ? kModeMusicRoom : kModeCgGallery;
}

// Only this screen's slot is released, since the title reloads its own base when it is entered.
void Leave(GameContext* game) {
  SetTransitionType(0);
  BeginTransition(kTitleTransitionMs);
  ReleaseLayerSlot(game, kScreenBaseSlot);
  game->mode = kModeTitle;
}

// The list fades out with the transition; a skip input cuts it. Once the
// engine reports it over (or it is overdue by the grace every transition
// gets), the scene starts.
void Outgoing(GameContext* game, ScreenObject* screen) {
  // DrawSceneReplay reads this alpha too, so the sheet and thumbnails disappear together with the
  // base.
  game->slotAlpha[kScreenBaseSlot] = 0;
  const LatchedInput& in = Latched();
  if (in.left != 0 || in.control != 0 || Settings.shortFades != 0) {
    EndTransition();
    ClearInput();
  }
  // The unsigned difference stays right when the millisecond clock wraps: a start at 0xFFFFFF00
  // and a present of 0x100 give 512 ms.
  const bool overdue =
      uint32_t(timeGetTime() - screen->startTime) > kSceneTransitionMs + kTransitionGraceMs;
  if (WaitTransition() != 0 || overdue) screen->state = kSceneReplayStart;
}

void StartScene(GameContext* game, ScreenObject* screen) {
  StopAndDeleteSoundChannel(&BgmChannel);
  // Emptied as they go: the object's teardown at the mode change finds
  // nothing left to destroy.
  DestroyLayerPointer(&screen->buttons);
  DestroyLayerPointer(&Replay.thumbnails);
  const char* file = ReplayScenarioFile(Replay.route, Replay.chosenScene);
  ScenarioContext* scenario = Host().scenario;
  // Input lets through only playable scenes, so the file is normally found. Without a file or a
  // scenario context nothing is loaded, but the mode still changes.
  if (scenario != nullptr && file != nullptr) {
    // Set before the load, and stays set until the title screen's Enter clears it.
    scenario->replayMode = 1;
    scenario->windowVisible = 1;
    scenario->pendingWindowVisible = 1;
    LoadScenario(game, scenario, file);
  }
  game->mode = kModeScenario;
}

// Copies at original size, the same width and height serving source and target. A missing layer
// draws nothing.
void Draw(Layer* source, int x, int y, int w, int h, int sx, int sy, uint8_t alpha) {
  if (source == nullptr) return;
  DrawLayerXYWHAlpha(Host().rootLayer, source, x, y, w, h, sx, sy, w, h, alpha);
}

void DrawRect(Layer* sheet, const RECT& r, int sx, int sy, uint8_t alpha) {
  Draw(sheet, r.left, r.top, r.right - r.left, r.bottom - r.top, sx, sy, alpha);
}

// The route must be 1 to 4, as it indexes the table directly; 0 for no hover must be filtered out
// by the caller.
int RouteSheetX(int route) {
  if (route == 4 && Settings.extraVariant != 0) return kSecondRoute4SheetX;
  return kRouteSheetX[route - 1];
}

}  // namespace

const char* SceneReplayBasePicture(int route) {
  if (route < 1 || route > kReplayRouteCount) return nullptr;
  return kBasePictures[route - 1][Settings.extraVariant != 0 ? 1 : 0];
}

int ReplaySceneCount(int route) { return route >= 1 && route <= kReplayRouteCount ? kSceneCounts[route - 1] : 0; }

// An unknown route has 0 scenes, so the single scene test rejects it as well.
const char* ReplayScenarioFile(int route, int scene) {
  if (scene < 1 || scene > ReplaySceneCount(route)) return nullptr;
  return kReplayFiles[route - 1][scene - 1];
}

// Frees the old thumbnails first, as the assignment would otherwise lose their pointer.
void CreateSceneReplay() {
  DestroySceneReplay();
  Replay = SceneReplay{};
}

void DestroySceneReplay() { DestroyLayerPointer(&Replay.thumbnails); }

SceneReplayView SceneReplayViewNow() {
  return SceneReplayView{Replay.route,      Replay.sceneHover, Replay.tabHover,
                         Replay.routeHover, Replay.backHover,  Replay.thumbnails != nullptr};
}

void UpdateSceneReplay(GameContext* game, ScreenObject* screen) {
  switch (screen->state) {
    case kSceneReplayEnter:
      Enter(game, screen);
      UpdateExtrasOpening(game, screen);  // the same frame
      break;
    case kExtrasOpening: UpdateExtrasOpening(game, screen); break;
    case kExtrasInput: Input(game, screen); break;
    case kSceneReplaySwitchTab: SwitchTab(game); break;
    case kSceneReplayLeave: Leave(game); break;
    case kSceneReplayOutgoing: Outgoing(game, screen); break;
    case kSceneReplayStart: StartScene(game, screen); break;
    default: break;
  }
}

void DrawSceneReplay(GameContext* game, ScreenObject* screen) {
  const uint8_t alpha = static_cast<uint8_t>(game->slotAlpha[kScreenBaseSlot]);
  Layer* sheet = screen->buttons;
  const int scenes = ReplaySceneCount(Replay.route);
  if (Replay.thumbnails != nullptr) {
    for (int i = 1; i <= kReplaySceneFrames; ++i) {
      // With 6 scenes, frames 1 to 6 are filled and 7 to 10 empty.
      const POINT frame = i <= scenes ? kFilledFrameSheet : kEmptyFrameSheet;
      const RECT& r = kSaveSlotRects[i - 1];
      Draw(sheet, r.left, r.top, kFrameWidth, kFrameHeight, frame.x, frame.y, alpha);
    }
    for (int s = 1; s <= scenes; ++s) {
      // A locked scene keeps its filled frame but gets no thumbnail.
      if (!Playable(Replay.route, s)) continue;
      const RECT& r = kSaveSlotRects[s - 1];
      // The thumbnails lie side by side in one row, so scene 3 is cut from x = 240.
      Draw(Replay.thumbnails, r.left + kThumbnailOffset.x, r.top + kThumbnailOffset.y, kThumbnailWidth,
           kThumbnailHeight, (s - 1) * kThumbnailWidth, 0, alpha);
    }
  }
  if (sheet == nullptr) return;
  if (Playable(Replay.route, Replay.sceneHover)) {
    const RECT& r = kSaveSlotRects[Replay.sceneHover - 1];
    Draw(sheet, r.left + kHighlightOffset.x, r.top + kHighlightOffset.y, kHighlightWidth, kHighlightHeight,
         kHighlightSheet.x, kHighlightSheet.y, alpha);
  }
  if (Replay.tabHover != 0 && Replay.tabHover != kTabSceneReplay) {
    DrawRect(sheet, kExtrasTabRects[Replay.tabHover - 1], kTabSheetX[Replay.tabHover - 1], kTabHoverY, alpha);
  }
  DrawRect(sheet, kExtrasTabRects[kTabSceneReplay - 1], kTabSheetX[kTabSceneReplay - 1], kTabCurrentY, alpha);
  if (Replay.routeHover != 0 && Replay.routeHover != Replay.route) {
    DrawRect(sheet, kReplayRouteRects[Replay.routeHover - 1], RouteSheetX(Replay.routeHover), kRouteHoverY, alpha);
  }
  DrawRect(sheet, kReplayRouteRects[Replay.route - 1], RouteSheetX(Replay.route), kRouteCurrentY, alpha);
  if (Replay.backHover != 0) {
    Draw(sheet, kExtrasBackRect.left, kExtrasBackRect.top, kExtrasBackRect.right - kExtrasBackRect.left,
         kBackHoverHeight, kBackHoverSheet.x, kBackHoverSheet.y, alpha);
  }
}
