// The exit menu (see ExitMenu.h).
#include "screens/ExitMenu.h"

#include <mmsystem.h>
#include <velmoria/Display.h>
#include <velmoria/Layers.h>
#include <velmoria/Transition.h>

#include "core/GameContext.h"
#include "core/HostState.h"
#include "core/Input.h"
#include "core/LayerRules.h"
#include "core/ModeNumbers.h"
#include "core/ScreenObjects.h"
#include "core/ScreenPattern.h"
#include "core/Settings.h"
#include "core/SettingsWriter.h"
#include "scenario/ScenarioContext.h"
#include "scenario/SoundChannel.h"
#include "screens/FrontEnd.h"

// Indexed by ExitMenuButton less one. Each rectangle is both the click area and, through its top
// left corner, the place of the hover picture, so its size should match the button's piece: the
// first is 316 by 44 here and in kMenuPieces.
const RECT kExitMenuRects[kExitMenuButtons] = {
    {311, 217, 627, 261},
    {327, 301, 608, 345},
    {535, 420, 662, 449},
};
// Replaces the first rectangle during a scene replay; its 408 by 49 is the size of
// kReplayTitlePiece.
const RECT kExitMenuReplayTitleRect = {252, 215, 660, 264};
const RECT kExitConfirmYesRect = {271, 286, 435, 351};
const RECT kExitConfirmNoRect = {514, 287, 634, 353};

namespace {

// A hover picture in the sheet, drawn at its button's top left.
struct SheetPiece {
  int x, y, width, height;
};
// The pieces are stacked at x 0, each y being the sum of the heights above it: 0, 44, 88, then 117
// for the confirmation row and 117 + 66 = 183 for the replay title.
constexpr SheetPiece kMenuPieces[kExitMenuButtons] = {{0, 0, 316, 44}, {0, 44, 281, 44}, {0, 88, 127, 29}};
constexpr SheetPiece kReplayTitlePiece = {0, 183, 408, 49};
constexpr SheetPiece kYesPiece = {0, 117, 164, 66};
constexpr SheetPiece kNoPiece = {328, 117, 120, 66};

constexpr char kClickSound[] = "sys_a002";
constexpr char kCancelSound[] = "sys_c001";
constexpr char kTitleMusic[] = "BGM12";
constexpr int kFrameWidth = 800, kFrameHeight = 600;
constexpr uint32_t kOpaqueBlack = 0xFF000000;

// What the menu keeps between updates. The current state and the start of the running fade are in
// the ScreenObject instead, so both have to be set together when a fade begins.
struct ExitMenu {
  bool replay = false;
  // The state Glide goes to on arrival; EndFadeIn sets it, since the menu and the confirmation
  // share one glide state.
  uint8_t glideReturn = kExitMenuInput;
  CursorGlide glide = {};
  // Input is not run while the confirmation is up, so the value survives there and tells
  // ConfirmBase and ConfirmInput which question is being asked.
  int menuHover = 0;  // once a button is clicked, the chosen one
  int confirmHover = 0;
  int fade = 0;
  RECT buttonRects[kExitMenuButtons] = {};
  RECT confirmRects[2] = {};
};
ExitMenu Menu;

// Cuts the confirmation's fades only. The menu's own fades pass just the shortFades setting to
// their step functions.
bool SkipInput() {
  const LatchedInput& in = Latched();
  return in.left != 0 || in.control != 0 || Settings.shortFades != 0;
}

void DrawPiece(Layer* sheet, const RECT& at, const SheetPiece& piece) {
  DrawLayerXYWH(Host().rootLayer, sheet, at.left, at.top, piece.width, piece.height, piece.x, piece.y, piece.width,
                piece.height);
}

// `button` must be 1 to 3, as 0 would index before the table; Input calls this only with a button
// hovered.
const SheetPiece& MenuPiece(int button) {
  return button == kExitButtonTitle && Menu.replay ? kReplayTitlePiece : kMenuPieces[button - 1];
}

// The end of a fade-in: straight to `next`, or first the glide to `button`.
void EndFadeIn(ScreenObject* screen, const RECT& button, uint8_t next) {
  if (Settings.cursorGlide == 0) {
    screen->state = next;
    return;
  }
  const LatchedInput& in = Latched();
  // The glide starts from the latched pointer position, and the return state is stored before the
  // switch because Glide reads it from the next update on.
  Menu.glide = BeginGlide(in.x, in.y, button, timeGetTime());
  Menu.glideReturn = next;
  screen->state = kExitGlide;
}

// A fade of the confirmation's slot; true once over (alpha at its end).
bool ConfirmFade(GameContext* game, ScreenObject* screen, bool in) {
  // Fade progress counts up to 255 in both directions, and fading out mirrors it: a progress of
  // 100 gives alpha 100 going in and 155 going out.
  Menu.fade = FadeValue(timeGetTime(), screen->startTime, kExitMenuFadeMs);
  game->slotAlpha[kExitConfirmSlot] = in ? Menu.fade : 255 - Menu.fade;
  if (Menu.fade < 255 && !SkipInput()) return false;
  // Spends the click that cut the fade, so that the state after it does not take the same click
  // for one on a button.
  ClearInput();
  // A cut fade stops at some middle alpha, so the end value is written outright.
  game->slotAlpha[kExitConfirmSlot] = in ? 255 : 0;
  return true;
}

// ---- States ----

void Open(GameContext* game, ScreenObject* screen) {
  OpenScreenBase(game, Menu.replay ? kExitMenuReplayBase : kExitMenuBase);
  // The pointer is overwritten on the next line, so a sheet still held from before has to be
  // destroyed first.
  DestroyLayerPointer(&screen->buttons);
  screen->buttons = CreatePictureLayer(kExitMenuSheet);
  screen->startTime = timeGetTime();
  screen->state = kExitMenuFadeIn;
}

void FadeIn(GameContext* game, ScreenObject* screen) {
  if (!FadeInStep(game, screen->startTime, kExitMenuFadeMs, Settings.shortFades != 0)) return;
  // Taken from Menu.buttonRects rather than the constant table, so in a replay the glide aims at
  // the wider button.
  EndFadeIn(screen, Menu.buttonRects[kExitButtonTitle - 1], kExitMenuInput);
}

// Runs on each update of the input state: finds the hovered button, draws its picture straight to
// the root layer, then acts on a click. A left click beside the buttons does nothing here.
void Input(ScreenObject* screen) {
  const LatchedInput& in = Latched();
  Menu.menuHover = HitIndex(Menu.buttonRects, kExitMenuButtons, in.x, in.y);
  if (Menu.menuHover != 0) DrawPiece(screen->buttons, Menu.buttonRects[Menu.menuHover - 1], MenuPiece(Menu.menuHover));
  if (in.left != 0 && Menu.menuHover != 0) {
    ClearInput();
    // The fade-out measures from this moment. For the confirmation, OpenConfirm sets the time
    // again.
    screen->startTime = timeGetTime();
    if (Menu.menuHover == kExitButtonClose) {
      PlayButtonSound(kCancelSound);
      screen->state = kExitMenuFadeOut;
    } else {
      PlayButtonSound(kClickSound);
      screen->state = kExitConfirmOpen;
    }
  } else if (in.left == 0 && in.right != 0) {  // a right click that comes with a left one is not taken
    PlayButtonSound(kCancelSound);
    ClearInput();
    screen->startTime = timeGetTime();
    screen->state = kExitMenuFadeOut;
  }
}

void FadeOut(GameContext* game, ScreenObject* screen) {
  if (FadeOutStep(game, screen->startTime, kExitMenuFadeMs, Settings.shortFades != 0))
    screen->state = kExitMenuLeave;
}

// Button 3 never opens the confirmation, so whatever is not the quit button is the title button.
const char* ConfirmBase() {
  if (Menu.menuHover == kExitButtonQuit) return kExitQuitConfirmBase;
  return Menu.replay ? kExitReplayConfirmBase : kExitTitleConfirmBase;
}

void OpenConfirm(GameContext* game, ScreenObject* screen) {
  // Loading releases what the slot held, so the panel can be opened again after a No. The menu's
  // own base stays in its slot underneath.
  LoadPictureIntoSlot(game, kExitConfirmSlot, ConfirmBase());
  game->slotAlpha[kExitConfirmSlot] = 0;
  // The slot may hold no layer, and the layer's function pointer may be unset, so both are checked
  // before the call.
  if (Layer* base = LayerSlots[kExitConfirmSlot]; base != nullptr && base->SetVisible != nullptr)
    base->SetVisible(base, 1);
  // Yes first, so that HitIndex's 1 and 2 agree with kExitConfirmYes and kExitConfirmNo.
  Menu.confirmRects[0] = kExitConfirmYesRect;
  Menu.confirmRects[1] = kExitConfirmNoRect;
  Menu.confirmHover = 0;
  // Taken after the picture is loaded, so the loading time does not eat into the fade.
  screen->startTime = timeGetTime();
  screen->state = kExitConfirmFadeIn;
}

void ConfirmFadeIn(GameContext* game, ScreenObject* screen) {
  if (ConfirmFade(game, screen, true)) EndFadeIn(screen, kExitConfirmYesRect, kExitConfirmInput);
}

// Yes on button 2: the screen goes black over two seconds while a farewell
// is heard.
void BeginClosing(GameContext* game, ScreenObject* screen) {
  // The slot's pointer is replaced below, so any layer already there is released first.
  ReleaseLayerSlot(game, kExitBlackSlot);
  Layer* black = CreateSizedLayer(kFrameWidth, kFrameHeight);
  const RECT whole = {0, 0, kFrameWidth, kFrameHeight};
  if (black != nullptr) FillRectLayer(black, &whole, kOpaqueBlack);
  LayerSlots[kExitBlackSlot] = black;
  game->slotDstX[kExitBlackSlot] = game->slotDstY[kExitBlackSlot] = 0;
  game->slotSrcX[kExitBlackSlot] = game->slotSrcY[kExitBlackSlot] = 0;
  // Source and destination get the same size and origin, so the black layer covers the frame
  // unscaled.
  game->slotDstW[kExitBlackSlot] = game->slotSrcW[kExitBlackSlot] = LayerWidth(black);
  game->slotDstH[kExitBlackSlot] = game->slotSrcH[kExitBlackSlot] = LayerHeight(black);
  game->slotAlpha[kExitBlackSlot] = 0;
  StartSoundChannel(&ScreenVoiceChannel, SoundFolder::Se, FarewellVoices[PickScreenVoice()], 0, Settings.seVolume);
  // One start time serves both the black fade and the limit on waiting for the farewell in
  // Closing.
  screen->startTime = timeGetTime();
  screen->state = kExitClosing;
}

void ConfirmInput(GameContext* game, ScreenObject* screen) {
  const LatchedInput& in = Latched();
  Menu.confirmHover = HitIndex(Menu.confirmRects, 2, in.x, in.y);
  if (Menu.confirmHover == kExitConfirmYes) DrawPiece(screen->buttons, kExitConfirmYesRect, kYesPiece);
  if (Menu.confirmHover == kExitConfirmNo) DrawPiece(screen->buttons, kExitConfirmNoRect, kNoPiece);
  if (in.left != 0) {
    ClearInput();  // a click beside both buttons is spent too
    if (Menu.confirmHover == kExitConfirmNo) {
      PlayButtonSound(kCancelSound);
      screen->startTime = timeGetTime();
      screen->state = kExitConfirmFadeOut;
    } else if (Menu.confirmHover == kExitConfirmYes) {
      PlayButtonSound(kClickSound);
      // menuHover still holds the button clicked on the menu, which decides what Yes means.
      if (Menu.menuHover == kExitButtonQuit)
        BeginClosing(game, screen);
      else
        screen->state = kExitToTitle;
    }
  } else if (in.right != 0) {
    PlayButtonSound(kCancelSound);
    ClearInput();
    screen->startTime = timeGetTime();
    screen->state = kExitConfirmFadeOut;
  }
}

void ConfirmFadeOut(GameContext* game, ScreenObject* screen) {
  // Returns straight to the menu's input without a new fade or glide, as the menu was never
  // closed.
  if (ConfirmFade(game, screen, false)) screen->state = kExitMenuInput;
}

void ReleaseScreenSlots(GameContext* game) {
  ReleaseLayerSlot(game, kScreenBaseSlot);
  ReleaseLayerSlot(game, kExitConfirmSlot);
  ReleaseLayerSlot(game, kExitBlackSlot);
}

// Back to the title, or in a scene replay to the replay list with the
// title's music, through a one-second fade.
void ToTitle(GameContext* game, ScreenObject* screen) {
  SetTransitionType(0);
  BeginTransition(kExitTransitionMs);
  ReleaseScreenSlots(game);
  DestroyLayerPointer(&screen->buttons);  // emptied: the object's own teardown runs later
  StopAndDeleteSoundChannel(&SystemSeChannel);
  ScenarioContext* scenario = Host().scenario;
  // Menu.replay was fixed when the menu was made, but the scenario pointer is read afresh here, so
  // it is tested again; without a scenario the title is the way out.
  if (Menu.replay && scenario != nullptr) {
    ResetScene(game, scenario);
    // Set after ResetScene, so the replay mode is 1 whatever the reset does to the scenario.
    scenario->replayMode = 1;
    StartSoundChannel(&BgmChannel, SoundFolder::Bgm, kTitleMusic, 1, Settings.bgmVolume);
    game->mode = kModeSceneReplay;
  } else {
    game->mode = kModeTitle;
  }
}

// The black fade, then the farewell heard out; no input shortens it. A
// farewell that cannot be heard (no file, no sound module, no device) does
// not hold the end, and one still "playing" long after the fade is cut.
void Closing(GameContext* game, ScreenObject* screen) {
  const uint32_t now = timeGetTime();
  Menu.fade = FadeValue(now, screen->startTime, kExitClosingFadeMs);
  game->slotAlpha[kExitBlackSlot] = Menu.fade;
  if (Menu.fade < 255) return;
  // The 32-bit subtraction stays right when timeGetTime wraps: from 0xFFFFFF00 to 0x00000100 is
  // 512 ms. The limit is 2000 + 10000 = 12000 ms from the start, so the farewell gets ten seconds
  // beyond the fade.
  const uint64_t elapsed = static_cast<uint32_t>(now - screen->startTime);
  if (!IsScreenVoiceDone() && elapsed < uint64_t{kExitClosingFadeMs} + kFarewellGraceMs) return;
  StopAndDeleteSoundChannel(&ScreenVoiceChannel);
  ClearInput();
  ReleaseScreenSlots(game);
  // The settings reach the disk before the program ends.
  SaveConfig();
  FlushSettingsWrites();
  // Cleared last, after the sound, the layers and the settings have been dealt with.
  Host().runningFlag = 0;
}

// Moves the real cursor on each update, overriding the player's hand, and applies the final
// position before leaving the state.
void Glide(ScreenObject* screen) {
  POINT cursor{};
  const bool arrived = GlidePosition(Menu.glide, timeGetTime(), &cursor);
  MoveMouseCursor(cursor.x, cursor.y);
  if (arrived) screen->state = Menu.glideReturn;
}

}  // namespace

// Reads replayMode once, so it has to be set before the menu is made; a later change does not
// alter the button or pictures of this menu.
void CreateExitMenu() {
  Menu = ExitMenu{};
  const ScenarioContext* scenario = Host().scenario;
  Menu.replay = scenario != nullptr && scenario->replayMode == 1;
  for (int i = 0; i < kExitMenuButtons; ++i) Menu.buttonRects[i] = kExitMenuRects[i];
  if (Menu.replay) Menu.buttonRects[kExitButtonTitle - 1] = kExitMenuReplayTitleRect;
}

ExitMenuView ExitMenuState() { return ExitMenuView{Menu.menuHover, Menu.confirmHover, Menu.replay}; }

// Runs one state per update. A state chosen by a handler first runs on the next update, and an
// unknown value does nothing.
void UpdateExitMenu(GameContext* game, ScreenObject* screen) {
  switch (screen->state) {
    case kExitMenuOpen: Open(game, screen); break;
    case kExitMenuFadeIn: FadeIn(game, screen); break;
    case kExitMenuInput: Input(screen); break;
    case kExitMenuFadeOut: FadeOut(game, screen); break;
    case kExitMenuLeave: game->mode = game->returnMode; break;
    case kExitConfirmOpen: OpenConfirm(game, screen); break;
    case kExitConfirmFadeIn: ConfirmFadeIn(game, screen); break;
    case kExitConfirmInput: ConfirmInput(game, screen); break;
    case kExitConfirmFadeOut: ConfirmFadeOut(game, screen); break;
    case kExitToTitle: ToTitle(game, screen); break;
    case kExitClosing: Closing(game, screen); break;
    case kExitGlide: Glide(screen); break;
    default: break;
  }
}
