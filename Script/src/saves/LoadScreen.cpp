// The load screen (mode 10): ten pages of ten slots; a slot holding a
// usable save asks for confirmation and Yes loads it. Opened from the title
// or from a scene (openedFromScene), it goes back there when left.
#include <memory>
#include <new>

#include <mmsystem.h>
#include <velmoria/Transition.h>

#include "core/GameContext.h"
#include "core/HostState.h"
#include "core/Input.h"
#include "core/LayerRules.h"
#include "core/ModeNumbers.h"
#include "saves/SaveGame.h"
#include "saves/SavePages.h"
#include "scenario/ScenarioContext.h"
#include "core/ScreenObjects.h"
#include "core/Settings.h"
#include "scenario/SoundChannel.h"

namespace {

const char* const kGreetingVoices[3] = {"lda0001", "lda0002", "lda0003"};

// The page cache: separate from the save screen's and from the game's block.
SaveBlock LoadScreenCache[kSlotsPerPage];

std::unique_ptr<SavePagesScreen> Screen;

SavePagesScreen* Make() {
  Screen.reset(new (std::nothrow) SavePagesScreen{});
  if (!Screen) return nullptr;
  Screen->page = Settings.lastSavePage >= 0 && Settings.lastSavePage < kSavePages ? Settings.lastSavePage : 0;
  Screen->onlyPresentSlots = true;
  Screen->cache = LoadScreenCache;
  FillCaptionFont(&Screen->captionFont);
  return Screen.get();
}

bool OpenedFromScene() {
  const ScenarioContext* scenario = Host().scenario;
  return scenario != nullptr && scenario->openedFromScene != 0;
}

void Open(GameContext* game, ScreenObject* object, SavePagesScreen* screen) {
  OpenScreenBase(game, "system/load_base.bmp");
  LoadSavePagesPictures(screen, "system/load_p.png");
  ReadSavePage(screen->page, screen->cache, &screen->slots, &screen->captionFont);
  object->startTime = timeGetTime();
  object->state = kFadeInState;
}

// Yes: a file still usable replaces the game's block and the game is
// restored from it; one that became unusable leaves everything as it was
// and the dialog open.
void Load(GameContext* game, ScreenObject* object, SavePagesScreen* screen) {
  PlayButtonSound("click");
  ClearInput();
  const std::u16string path = SaveSlotPath(SaveSlotNumber(screen->page, screen->slotHover - 1));
  if (!ReadSaveIntoGameBlock(path.c_str())) return;
  StopAndDeleteSoundChannel(&ScreenVoiceChannel);
  ReleaseLayerSlot(game, 0);
  ReleaseLayerSlot(game, 1);
  RestoreSavedGame(game, Host().scenario);
  screen->dialogOpen = false;
  object->startTime = timeGetTime();
  object->state = kResumeState;
}

void Input(GameContext* game, ScreenObject* object, SavePagesScreen* screen) {
  if (!screen->dialogOpen) {
    if (PagesInput(screen, object) == PageAction::Back)
      object->state = OpenedFromScene() ? kFadeOutState : kLeaveState;
    return;
  }
  screen->dialogHover = DialogHover();
  const LatchedInput& in = Latched();
  if (in.left != 0 && screen->dialogHover == 1) {
    Load(game, object, screen);
  } else if (in.right != 0 || (in.left != 0 && screen->dialogHover == 2)) {
    PlayButtonSound("sys_c001");
    ClearInput();
    screen->dialogOpen = false;
  }
}

void Leave(GameContext* game) { LeaveScreen(game, OpenedFromScene()); }

}  // namespace

void UpdateLoadScreen(GameContext* game, ScreenObject* object) {
  SavePagesScreen* screen = Screen ? Screen.get() : Make();
  if (screen == nullptr) return;
  switch (object->state) {
    case kOpenState: Open(game, object, screen); break;
    case kFadeInState:
      if (FadeInStep(game, object->startTime, kSaveScreenFadeMs, Settings.shortFades != 0)) {
        PlayScreenVoice(kGreetingVoices);
        object->state = kInputState;
      }
      break;
    case kInputState: Input(game, object, screen); break;
    case kFadeOutState:
      if (FadeOutSaveScreen(game, object)) object->state = kLeaveState;
      break;
    case kLeaveState: Leave(game); break;
    case kResumeState:
      if (FadeOutSaveScreen(game, object)) ResumeSavedGame(game, Host().scenario);
      break;
    case kGlideState:
      if (GlideStep(screen)) object->state = kInputState;
      break;
    default: break;
  }
}

void DrawLoadScreen(GameContext* game, ScreenObject*) {
  if (Screen) DrawSavePages(game, *Screen);
}

void DestroyLoadScreen() {
  if (Screen) DestroySavePagesLayers(Screen.get());
  Screen.reset();
  ReleaseLayerSlot(Host().game, kScreenBaseSlot);
}
