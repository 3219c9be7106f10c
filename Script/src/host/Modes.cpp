// The mode table: what each mode runs every frame and draws after the layer
// slots, and the frame's draw.
#include <windows.h>

#include <mmsystem.h>

#include <velmoria/Layers.h>

#include "core/GameContext.h"
#include "host/Host.h"
#include "core/Input.h"
#include "core/LayerRules.h"
#include "core/ModeNumbers.h"
#include "screens/BacklogScreen.h"
#include "screens/CgGallery.h"
#include "screens/ConfigScreen.h"
#include "screens/CreditRoll.h"
#include "screens/ExitMenu.h"
#include "screens/FrontEnd.h"
#include "screens/ScreenModes.h"
#include "screens/MusicRoom.h"
#include "screens/SceneReplay.h"
#include "saves/QuickSave.h"
#include "saves/SavePages.h"
#include "scenario/Scenario.h"
#include "host/CommandTable.h"
#include "story/Chat.h"
#include "story/Choice.h"
#include "story/Interludes.h"
#include "story/Message.h"
#include "story/Selection.h"
#include "scenario/ScenarioContext.h"
#include "scene/SceneChange.h"
#include "story/SceneDraw.h"
#include "scene/SceneMotion.h"
#include "core/ScreenObjects.h"

namespace {

// Scene modes: they run only while the scenario context exists.
using SceneUpdate = void (*)(GameContext* game, ScenarioContext* scenario);
// Screen modes: they run only while their object exists.
using ScreenUpdate = void (*)(GameContext* game, ScreenObject* screen);
using ScreenDraw = void (*)(GameContext*, ScreenObject*);

// One row of the mode table. A null pointer means the mode has nothing to do at that point, and no
// row sets both updates. The extra draws are called with the screen object, so they have effect
// only in screen modes.
struct ModeEntry {
  SceneUpdate sceneUpdate;    // scene modes
  ScreenUpdate screenUpdate;  // screen modes
  ScreenDraw draw;            // extra draw after the slots
  ScreenDraw secondDraw;
};

// The mode number is the index, so the rows must stay in numeric order and a new mode needs its
// row at its own number. The numbers in the comments are not checked by anything; a row put in the
// wrong place would run another mode's functions.
const ModeEntry kModes[kLastMode + 1] = {
    /* 0 */ {nullptr, UpdateStartupScreen, nullptr, nullptr},
    /* 1 */ {nullptr, UpdateTitleScreen, nullptr, nullptr},
    /* 2 */ {StepScenario, nullptr, nullptr, nullptr},
    /* 3 message: dispatched by chatMode below */ {nullptr, nullptr, nullptr, nullptr},
    /* 4 */ {UpdateSceneChange, nullptr, nullptr, nullptr},
    /* 5 */ {UpdateTimedWait, nullptr, nullptr, nullptr},
    /* 6 */ {UpdateMap, nullptr, nullptr, nullptr},
    /* 7 */ {UpdateChoice, nullptr, nullptr, nullptr},
    /* 8 */ {UpdateTopics, nullptr, nullptr, nullptr},
    /* 9 */ {nullptr, UpdateSaveScreen, DrawSaveScreen, nullptr},
    /* 10 */ {nullptr, UpdateLoadScreen, DrawLoadScreen, nullptr},
    /* 11 */ {nullptr, UpdateConfigScreen, DrawConfigScreen, DrawVoiceVolumePanel},
    /* 12 */ {nullptr, UpdateExitMenu, nullptr, nullptr},
    /* 13 */ {nullptr, UpdateBacklogScreen, DrawBacklogScreen, nullptr},
    /* 14 */ {UpdateMailIn, nullptr, nullptr, nullptr},
    /* 15 */ {UpdateMailOut, nullptr, nullptr, nullptr},
    /* 16 */ {UpdateSoundWait, nullptr, nullptr, nullptr},
    /* 17 */ {UpdateClickWait, nullptr, nullptr, nullptr},
    /* 18 */ {UpdateChatOpen, nullptr, nullptr, nullptr},
    /* 19 runs nothing */ {nullptr, nullptr, nullptr, nullptr},
    /* 20 */ {UpdateMessageImageIn, nullptr, nullptr, nullptr},
    /* 21 */ {UpdateMessageImageOut, nullptr, nullptr, nullptr},
    /* 22 */ {UpdateEyeCatchDay, nullptr, nullptr, nullptr},
    /* 23 */ {UpdateEyeCatchTime, nullptr, nullptr, nullptr},
    /* 24 */ {UpdateBackgroundPan, nullptr, nullptr, nullptr},
    /* 25 movie: its layer is drawn below */ {nullptr, UpdateOpeningMovie, nullptr, nullptr},
    /* 26 */ {nullptr, UpdateQuickSaveDialog, DrawQuickSaveDialog, nullptr},
    /* 27 */ {nullptr, UpdateQuickLoadDialog, DrawQuickLoadDialog, nullptr},
    /* 28 */ {UpdateColorFlash, nullptr, nullptr, nullptr},
    /* 29 */ {nullptr, UpdateCgGallery, DrawCgGallery, nullptr},
    /* 30 */ {nullptr, UpdateMusicRoom, DrawMusicRoom, nullptr},
    /* 31 */ {nullptr, UpdateSceneReplay, DrawSceneReplay, nullptr},
    /* 32 */ {nullptr, UpdateCreditRoll, DrawCreditRoll, nullptr},
};

// What a screen frees of its own when its object goes.
ScreenTeardown ScreenTeardownOf(int mode) {
  // UpdateMode hands this result over when it asks for the screen object, together with the one
  // from ScreenSetupOf. A mode that is not listed has no teardown of its own.
  switch (mode) {
    case kModeSave: return DestroySaveScreen;
    case kModeLoad: return DestroyLoadScreen;
    case kModeQuickSave: return DestroyQuickSaveDialog;
    case kModeQuickLoad: return DestroyQuickLoadDialog;
    case kModeConfig: return DestroyConfigScreen;
    case kModeBacklog: return DestroyBacklogScreen;
    case kModeMusicRoom: return DestroyMusicRoom;
    case kModeSceneReplay: return DestroySceneReplay;
    case kModeCreditRoll: return DestroyCreditRoll;
    case kModeCgGallery: return DestroyCgGallery;
    default: return nullptr;
  }
}

// What a screen makes of its own when its object is made.
ScreenSetup ScreenSetupOf(int mode) {
  // A screen without a setup here can still build itself: the load screen and both quick dialogs
  // do so in their first update, when their state is kOpenState.
  switch (mode) {
    case kModeStartup: return CreateStartupScreen;  // the settings were read at Initialize
    case kModeTitle: return CreateTitleScreen;
    case kModeMusicRoom: return CreateMusicRoom;
    case kModeSceneReplay: return CreateSceneReplay;
    case kModeExitMenu: return CreateExitMenu;
    case kModeCreditRoll: return CreateCreditRoll;
    case kModeCgGallery: return CreateCgGallery;
    default: return nullptr;
  }
}

// In modes 6 to 8 a left click does not end skip or auto; it stays latched for the mode's own
// update.
bool SkipAndAutoCancelledByRightClickOnly(int mode) { return mode >= 6 && mode <= 8; }

// Runs from DrawFrame, which comes before UpdateMode in a frame, so a click used up here does not
// also reach the mode. In mode 3 with skip on, for example, a left click ends the skip and is
// cleared before the message update runs.
void CancelSkipAndAuto(ScenarioContext* scenario, int mode) {
  const LatchedInput& in = Latched();
  if (SkipAndAutoCancelledByRightClickOnly(mode)) {
    // In these modes the right click is used up even when neither skip nor auto was on.
    if (in.right != 0) {
      ClearInput();
      scenario->skipMode = 0;
      scenario->autoMode = 0;
    }
    return;
  }
  // Outside modes 6 to 8 a click is cleared only if there was something to cancel; with skip and
  // auto both off it passes on to the mode untouched.
  if (scenario->skipMode != 0 && (in.left != 0 || in.right != 0)) {
    ClearInput();
    scenario->skipMode = 0;
  }
  if (scenario->autoMode != 0 && (in.left != 0 || in.right != 0)) {
    ClearInput();
    scenario->autoMode = 0;
  }
}

// Each mode the game enters is told on the debugger output, one line a
// change ("Script: mode 12 at 81234 ms"), so a developer can follow where
// the game went.
int toldMode = -1;  // none yet: the first frame tells the mode it starts in

void TellModeChange(int mode) {
  if (mode == toldMode) return;
  toldMode = mode;
  // The longest line, with an eleven-character number and a ten-digit time, takes 42 characters
  // and the terminator, so 64 are enough.
  WCHAR line[64];
  wsprintfW(line, u"Script: mode %d at %u ms\n", mode, static_cast<unsigned>(timeGetTime()));
  OutputDebugStringW(line);
}

}  // namespace

void TellModesAfresh() { toldMode = -1; }

void UpdateMode() {
  HostState& host = Host();
  GameContext* game = host.game;
  ScenarioContext* scenario = host.scenario;
  if (game == nullptr || scenario == nullptr) return;
  // Told on both sides of the update: here for a mode set outside UpdateMode, such as the first
  // one from HostInitialize, and at the end for one the update itself chose. An unchanged mode
  // prints nothing either time.
  TellModeChange(game->mode);

  MakeScreenObjectFor(game->mode, ScreenTeardownOf(game->mode), ScreenSetupOf(game->mode));

  // The number is held in a local because an update may change game->mode; this frame's dispatch
  // stays with the mode it began with.
  const int mode = game->mode;
  // Message mode has an empty row in the table because it has two updates: chatMode 1 takes the
  // chat one, any other value the plain one. Both work on the scenario's message buffer.
  if (mode == kModeMessage) {
    (game->chatMode == 1 ? UpdateChatMessage : UpdateMessage)(game, scenario, scenario->messageBuffer.get());
  } else if (mode <= kLastMode) {
    const ModeEntry& entry = kModes[mode];
    if (entry.sceneUpdate != nullptr) entry.sceneUpdate(game, scenario);
    if (entry.screenUpdate != nullptr) {
      // The object can be missing if it could not be made; the mode then does nothing this frame
      // instead of running on a null screen.
      if (ScreenObject* screen = ScreenObjectOf(ScreenKindOfMode(mode))) entry.screenUpdate(game, screen);
    }
  }

  // Freeing waits until the update has returned, because the update still holds its screen object.
  // It goes by the new game->mode, so a screen that has just been left is torn down in the same
  // frame.
  FreeScreenObjectsExcept(game->mode);
  TellModeChange(game->mode);
}

// Draws from back to front: the scene, the layer slots in rising order, then the screen's own
// pieces. HostUpdateFrame calls it before UpdateMode, so it shows what the previous frame's update
// left behind.
void DrawFrame() {
  HostState& host = Host();
  GameContext* game = host.game;
  ScenarioContext* scenario = host.scenario;
  if (game == nullptr || scenario == nullptr) return;

  const int mode = game->mode;
  CancelSkipAndAuto(scenario, mode);
  DrawScene(game, scenario);

  for (int i = 0; i < kScreenLayerSlots; ++i) {
    if (LayerSlots[i] == nullptr) continue;
    // The cast keeps the low eight bits of the alpha: 255 stays 255, but 256 would come out as 0
    // and the layer would vanish.
    DrawLayerXYWHAlpha(host.rootLayer, LayerSlots[i], game->slotDstX[i], game->slotDstY[i], game->slotDstW[i],
                       game->slotDstH[i], game->slotSrcX[i], game->slotSrcY[i], game->slotSrcW[i],
                       game->slotSrcH[i], static_cast<uint8_t>(game->slotAlpha[i]));
  }

  if (mode > kLastMode) return;
  ScreenObject* screen = ScreenObjectOf(ScreenKindOfMode(mode));
  // A mode can be drawn before its object exists: if an update switches to a screen in frame 5,
  // the draw of frame 6 may find no object, and the update of frame 6 makes it.
  if (screen == nullptr) return;
  if (mode == kModeOpeningMovie) {
    if (screen->movieLayer != nullptr) DrawLayer(host.rootLayer, screen->movieLayer);
    return;
  }
  const ModeEntry& entry = kModes[mode];
  if (entry.draw != nullptr) entry.draw(game, screen);
  // The second draw lies over the first. Only mode 11 has one, the voice volume panel above the
  // config screen.
  if (entry.secondDraw != nullptr) entry.secondDraw(game, screen);
}
