// The quick save and quick load dialogs (see QuickSave.h).
#include "saves/QuickSave.h"

#include <cstdint>

#include <mmsystem.h>
#include <velmoria/Display.h>
#include <velmoria/Layers.h>
#include <velmoria/Transition.h>

#include "core/GameContext.h"
#include "core/HostState.h"
#include "core/Input.h"
#include "core/LayerRules.h"
#include "core/ModeNumbers.h"
#include "saves/SaveGame.h"
#include "saves/SavePages.h"
#include "scenario/ScenarioContext.h"
#include "scenario/SoundChannel.h"
#include "core/ScreenObjects.h"
#include "core/ScreenPattern.h"
#include "core/Settings.h"

namespace {

constexpr uint32_t kDialogFadeMs = 500;
constexpr int kResumeTransitionMs = 1000;

// Pieces of the dialogs' sheets, drawn at slot 10's alpha.
constexpr SheetRect kDialogBox = {148, 0, 396, 134};
constexpr int kDialogX = 202, kDialogY = 235;
constexpr SheetRect kYesHover = {148, 136, 116, 38};
// No starts where Yes ends on the sheet (148 + 116 = 264), in the row below the box, which is 134
// high.
constexpr SheetRect kNoHover = {264, 136, 116, 38};

// What one dialog keeps from opening to teardown. It owns its layers through bare pointers, so
// assigning a fresh QuickDialog frees nothing: the destroy functions must release the layers
// first.
struct QuickDialog {
  int dialogHover;  // 1 Yes, 2 No, 0
  CursorGlide glide;
  Layer* sheet;
  Layer* thumbnail;  // quick save only
  Layer* samples;    // quick save only
  bool thumbnailTaken;
};

QuickDialog SaveDialog;
QuickDialog LoadDialog;

bool ShortFades() { return Settings.shortFades != 0; }

// The end of the fade-in: straight to the input, or first the glide to Yes.
void EndFadeIn(QuickDialog* dialog, ScreenObject* object) {
  if (Settings.cursorGlide == 0) {
    object->state = kInputState;
    return;
  }
  // The glide starts at the latched mouse position, so the cursor sets off from where the player
  // left it.
  const LatchedInput& in = Latched();
  dialog->glide = BeginGlide(in.x, in.y, kSaveYesRect, timeGetTime());
  object->state = kGlideState;
}

// The position follows from the time passed, not from a count of frames, so a slow frame makes a
// longer step. The cursor is also moved in the frame it arrives, before the state changes. Clicks
// are not read during the glide.
void Glide(QuickDialog* dialog, ScreenObject* object) {
  POINT cursor{};
  const bool arrived = GlidePosition(dialog->glide, timeGetTime(), &cursor);
  MoveMouseCursor(cursor.x, cursor.y);
  if (arrived) object->state = kInputState;
}

// The state both dialogs leave through: fade-out, then back.
void CloseDialog(ScreenObject* object) {
  // The click that closed the dialog must not be seen again by the mode it returns to. The start
  // time is set anew because the fade-out measures from it; the old value dates from the opening
  // and would make the fade look finished.
  ClearInput();
  object->startTime = timeGetTime();
  object->state = kFadeOutState;
}

// The steps both dialogs share; false for a state the dialog handles itself.
bool CommonStep(GameContext* game, QuickDialog* dialog, ScreenObject* object) {
  // The shared path is fade-in, an optional glide, input, fade-out, leave. A true result ends the
  // dialog's update for this frame, so when the fade-in finishes, the first input is read one
  // frame later.
  switch (object->state) {
    case kFadeInState:
      if (FadeInStep(game, object->startTime, kDialogFadeMs, ShortFades())) EndFadeIn(dialog, object);
      return true;
    case kFadeOutState:
      if (FadeOutStep(game, object->startTime, kDialogFadeMs, ShortFades())) object->state = kLeaveState;
      return true;
    // Setting the mode is all that leaving takes: UpdateMode sees the change once this update
    // returns and frees the screen objects the new mode does not need.
    case kLeaveState: game->mode = game->returnMode; return true;
    case kGlideState: Glide(dialog, object); return true;
    default: return false;
  }
}

void DrawDialog(const GameContext* game, const QuickDialog& dialog) {
  // The sheet is null until the open state has loaded it, and the draw can come before that.
  if (dialog.sheet == nullptr) return;
  Layer* root = Host().rootLayer;
  const uint8_t alpha = static_cast<uint8_t>(game->slotAlpha[kScreenBaseSlot]);
  DrawLayerXYWHAlpha(root, dialog.sheet, kDialogX, kDialogY, kDialogBox.width, kDialogBox.height, kDialogBox.x,
                     kDialogBox.y, kDialogBox.width, kDialogBox.height, alpha);
  if (dialog.dialogHover != 1 && dialog.dialogHover != 2) return;
  const SheetRect& piece = dialog.dialogHover == 1 ? kYesHover : kNoHover;
  const RECT& r = dialog.dialogHover == 1 ? kSaveYesRect : kSaveNoRect;
  DrawLayerXYWHAlpha(root, dialog.sheet, r.left, r.top, piece.width, piece.height, piece.x, piece.y, piece.width,
                     piece.height, alpha);
}

// Yes needs a left click on its button, while a right click anywhere counts as No. A left click
// beside both buttons leaves the dialog waiting.
void SaveInput(GameContext* game, ScreenObject* object) {
  SaveDialog.dialogHover = DialogHover();
  const LatchedInput& in = Latched();
  if (in.left != 0 && SaveDialog.dialogHover == 1) {
    PlayButtonSound("click");
    ClearInput();
    // A failed write has shown its message and kept the old file; the
    // dialog closes either way.
    WriteSaveFile(kQuickSavePath, game, Host().scenario, SaveDialog.thumbnail);
    CloseDialog(object);
  } else if (in.right != 0 || (in.left != 0 && SaveDialog.dialogHover == 2)) {
    PlayButtonSound("sys_c001");
    CloseDialog(object);
  }
}

// Unlike the quick save, a successful Yes does not go through CloseDialog: it moves to
// kResumeState, because the restored game must not return to the mode the dialog was opened from.
void LoadInput(GameContext* game, ScreenObject* object) {
  LoadDialog.dialogHover = DialogHover();
  const LatchedInput& in = Latched();
  if (in.left != 0 && LoadDialog.dialogHover == 1) {
    PlayButtonSound("click");
    ClearInput();
    // A file that is not a usable save leaves the dialog open and the game
    // as it was.
    if (!ReadSaveIntoGameBlock(kQuickSavePath)) return;
    RestoreSavedGame(game, Host().scenario);
    SetTransitionType(0);
    BeginTransition(kResumeTransitionMs);
    // Resume measures its time limit from this moment, so it is taken right as the transition
    // begins.
    object->startTime = timeGetTime();
    object->state = kResumeState;
  } else if (in.right != 0 || (in.left != 0 && LoadDialog.dialogHover == 2)) {
    PlayButtonSound("sys_c001");
    CloseDialog(object);
  }
}

// The transition to the restored scene, then the game resumes.
void Resume(GameContext* game, ScreenObject* object) {
  // Hides the base picture and the dialog box together, since DrawDialog draws its pieces with
  // this same alpha.
  game->slotAlpha[kScreenBaseSlot] = 0;
  const LatchedInput& in = Latched();
  // A click, the control key or the short-fades setting cuts the transition short.
  if (in.left != 0 || in.control != 0 || ShortFades()) {
    EndTransition();
    ClearInput();
  }
  // The 32-bit subtraction stays right when the timer wraps: from 4294967290 to 10 gives 16 ms.
  // The limit is added up in 64 bits.
  const uint64_t elapsed = static_cast<uint32_t>(timeGetTime() - object->startTime);
  const bool overdue = elapsed >= uint64_t{kResumeTransitionMs} + kTransitionGraceMs;
  if (overdue) EndTransition();
  // Once the time limit has passed, the wait is given up whatever WaitTransition answers, so a
  // transition that never reports its end cannot hold the game here.
  if (WaitTransition() == 0 && !overdue) return;
  // Cleared once more so that a click made during the transition does not act on the resumed
  // scene.
  ClearInput();
  ResumeSavedGame(game, Host().scenario);
}

}  // namespace

void UpdateQuickSaveDialog(GameContext* game, ScreenObject* object) {
  if (object->state == kOpenState) {
    SaveDialog = QuickDialog{};
    // The frame drawn now stays in the root layer for the thumbnail.
    GetFrameImage();
    OpenScreenBase(game, "system/q_save_base.png");
    SaveDialog.sheet = CreatePictureLayer("system/q_save_p.png");
    SaveDialog.samples = CreatePictureLayer("system/save_sam.png");
    SaveDialog.thumbnail = CreateSizedLayer(kThumbnailWidth, kThumbnailHeight);
    object->startTime = timeGetTime();
    object->state = kFadeInState;
    return;
  }
  // The thumbnail is made in the first update after opening, before the fade takes its first step,
  // and the flag keeps the later fade frames from making it again. Input comes only after the
  // fade-in, so SaveInput finds it already drawn.
  if (object->state == kFadeInState && !SaveDialog.thumbnailTaken) {
    DrawSaveThumbnail(game, SaveDialog.thumbnail, SaveDialog.samples);
    SaveDialog.thumbnailTaken = true;
  }
  if (CommonStep(game, &SaveDialog, object)) return;
  if (object->state == kInputState) SaveInput(game, object);
}

void UpdateQuickLoadDialog(GameContext* game, ScreenObject* object) {
  if (object->state == kOpenState) {
    LoadDialog = QuickDialog{};
    OpenScreenBase(game, "system/q_save_base.png");
    LoadDialog.sheet = CreatePictureLayer("system/q_load_p.png");
    object->startTime = timeGetTime();
    object->state = kFadeInState;
    return;
  }
  if (CommonStep(game, &LoadDialog, object)) return;
  // Tested only after CommonStep has declined the state. kResumeState belongs to the quick load
  // alone, so the shared steps do not know it.
  if (object->state == kInputState) {
    LoadInput(game, object);
  } else if (object->state == kResumeState) {
    Resume(game, object);
  }
}

void DrawQuickSaveDialog(GameContext* game, ScreenObject*) { DrawDialog(game, SaveDialog); }
void DrawQuickLoadDialog(GameContext* game, ScreenObject*) { DrawDialog(game, LoadDialog); }

void DestroyQuickSaveDialog() {
  // The layers go before the reset below, which wipes the only pointers to them.
  DestroyLayerPointer(&SaveDialog.sheet);
  DestroyLayerPointer(&SaveDialog.thumbnail);
  DestroyLayerPointer(&SaveDialog.samples);
  SaveDialog = QuickDialog{};
}

void DestroyQuickLoadDialog() {
  DestroyLayerPointer(&LoadDialog.sheet);
  LoadDialog = QuickDialog{};
  ReleaseLayerSlot(Host().game, kScreenBaseSlot);
}
