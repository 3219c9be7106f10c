// The save screen (mode 9): ten pages of ten slots; a slot clicked asks
// for confirmation and Yes saves the game into it. The picture of the scene
// is taken once, on the screen's first frame, so every save of one visit
// stores the same thumbnail.
#include <memory>
#include <new>

#include <mmsystem.h>
#include <velmoria/Transition.h>

#include "core/GameContext.h"
#include "core/HostState.h"
#include "core/Input.h"
#include "core/LayerRules.h"
#include "saves/SaveGame.h"
#include "saves/SavePages.h"
#include "scenario/ScenarioContext.h"
#include "core/ScreenObjects.h"
#include "core/Settings.h"
#include "scenario/SoundChannel.h"

namespace {

const char* const kGreetingVoices[3] = {"sva0001", "sva0002", "sva0003"};
const char* const kSavedVoices[3] = {"svb0001", "svb0002", "svb0003"};

struct SaveScreenRecord {
  SavePagesScreen pages;
  Layer* thumbnail;  // the scene's picture that the next save stores
  Layer* samples;    // "system/save_sam.png"
  bool thumbnailTaken;
};

// The page cache: outlives the screen, apart from the load screen's.
SaveBlock SaveScreenCache[kSlotsPerPage];

// The open screen's own fields; made on its first update, freed with its
// object.
std::unique_ptr<SaveScreenRecord> Screen;

SaveScreenRecord* Make() {
  Screen.reset(new (std::nothrow) SaveScreenRecord{});
  if (!Screen) return nullptr;
  SavePagesScreen& pages = Screen->pages;
  pages.page = Settings.lastSavePage >= 0 && Settings.lastSavePage < kSavePages ? Settings.lastSavePage : 0;
  pages.onlyPresentSlots = false;  // every slot can be saved into
  pages.cache = SaveScreenCache;
  FillCaptionFont(&pages.captionFont);
  return Screen.get();
}

void Open(GameContext* game, ScreenObject* object, SaveScreenRecord* screen) {
  // The frame drawn now, without the message window and the time panel,
  // stays in the root layer for the thumbnail.
  GetFrameImage();
  OpenScreenBase(game, "system/save_base.bmp");
  LoadSavePagesPictures(&screen->pages, "system/save_p.png");
  screen->samples = CreatePictureLayer("system/save_sam.png");
  screen->thumbnail = CreateSizedLayer(kThumbnailWidth, kThumbnailHeight);
  ReadSavePage(screen->pages.page, screen->pages.cache, &screen->pages.slots, &screen->pages.captionFont);
  object->startTime = timeGetTime();
  object->state = kFadeInState;
}

void FadeIn(GameContext* game, ScreenObject* object, SaveScreenRecord* screen) {
  if (!screen->thumbnailTaken) {
    DrawSaveThumbnail(game, screen->thumbnail, screen->samples);
    screen->thumbnailTaken = true;
  }
  if (!FadeInStep(game, object->startTime, kSaveScreenFadeMs, Settings.shortFades != 0)) return;
  PlayScreenVoice(kGreetingVoices);
  // The window and the time panel come back behind the screen.
  if (ScenarioContext* scenario = Host().scenario) {
    scenario->windowVisible = scenario->savedWindowVisible;
    scenario->timePanelVisible = scenario->savedTimePanelVisible;
  }
  object->state = kInputState;
}

void Save(GameContext* game, SaveScreenRecord* screen) {
  SavePagesScreen& pages = screen->pages;
  PlayButtonSound("click");
  ClearInput();
  const std::u16string path = SaveSlotPath(SaveSlotNumber(pages.page, pages.slotHover - 1));
  // A failed write has told the player and kept the old file: no voice then.
  if (WriteSaveFile(path.c_str(), game, Host().scenario, screen->thumbnail)) PlayScreenVoice(kSavedVoices);
  ReadSavePage(pages.page, pages.cache, &pages.slots, &pages.captionFont);
  Settings.lastSavePage = pages.page;
  SaveConfig();
  pages.dialogOpen = false;
}

void Input(GameContext* game, ScreenObject* object, SaveScreenRecord* screen) {
  SavePagesScreen& pages = screen->pages;
  if (!pages.dialogOpen) {
    if (PagesInput(&pages, object) == PageAction::Back) object->state = kFadeOutState;
    return;
  }
  pages.dialogHover = DialogHover();
  const LatchedInput& in = Latched();
  if (in.left != 0 && pages.dialogHover == 1) {
    Save(game, screen);
  } else if (in.right != 0 || (in.left != 0 && pages.dialogHover == 2)) {
    PlayButtonSound("sys_c001");
    ClearInput();
    pages.dialogOpen = false;
  }
}

}  // namespace

void UpdateSaveScreen(GameContext* game, ScreenObject* object) {
  SaveScreenRecord* screen = Screen ? Screen.get() : Make();
  if (screen == nullptr) return;
  switch (object->state) {
    case kOpenState: Open(game, object, screen); break;
    case kFadeInState: FadeIn(game, object, screen); break;
    case kInputState: Input(game, object, screen); break;
    case kFadeOutState:
      if (FadeOutSaveScreen(game, object)) object->state = kLeaveState;
      break;
    case kLeaveState:
      LeaveScreen(game, true);  // the save screen is only opened from a scene
      break;
    case kGlideState:
      if (GlideStep(&screen->pages)) object->state = kInputState;
      break;
    default: break;
  }
}

void DrawSaveScreen(GameContext* game, ScreenObject*) {
  if (Screen) DrawSavePages(game, Screen->pages);
}

void DestroySaveScreen() {
  if (!Screen) return;
  DestroySavePagesLayers(&Screen->pages);
  DestroyLayerPointer(&Screen->thumbnail);
  DestroyLayerPointer(&Screen->samples);
  // Slot 10 keeps the base picture at alpha 0 until the next screen's base
  // replaces it.
  Screen.reset();
}
