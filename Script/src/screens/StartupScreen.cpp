// The start-up sequence (mode 0): the logo fades in and holds, the caution
// notice fades in over it and holds, and a 3000 ms transition blends the
// last frame into the title. A left click, Enter, Control or short fades
// end each fade and hold at once.
#include <mmsystem.h>
#include <velmoria/Transition.h>

#include "screens/FrontEnd.h"
#include "core/GameContext.h"
#include "core/Input.h"
#include "core/LayerRules.h"
#include "core/ModeNumbers.h"
#include "screens/ScreenModes.h"
#include "core/ScreenObjects.h"
#include "core/ScreenPattern.h"
#include "core/Settings.h"

namespace {

enum StartupState : uint8_t { kLoadPicture, kFadeIn, kHold, kLastFrame, kToTitle };

constexpr int8_t kLogo = 1, kCaution = 2, kDone = 3;

struct StartupScreen {
  int8_t picture = kLogo;  // which picture is shown; its layer slot has the same number
  int32_t alpha = 0;       // the fade value last computed
};
StartupScreen Startup;

bool SkipInput() {
  const LatchedInput& in = Latched();
  return in.left != 0 || in.control != 0 || Settings.shortFades != 0;
}

}  // namespace

void LoadPictureIntoSlot(GameContext* game, int slot, const char* path) {
  ReleaseLayerSlot(game, slot);
  Layer* layer = CreatePictureLayer(path);
  LayerSlots[slot] = layer;
  const int width = LayerWidth(layer), height = LayerHeight(layer);
  game->slotDstX[slot] = game->slotDstY[slot] = game->slotSrcX[slot] = game->slotSrcY[slot] = 0;
  game->slotDstW[slot] = game->slotSrcW[slot] = width;
  game->slotDstH[slot] = game->slotSrcH[slot] = height;
  game->slotAlpha[slot] = 0;
}

void CreateStartupScreen() { Startup = StartupScreen{}; }

void UpdateStartupScreen(GameContext* game, ScreenObject* screen) {
  const uint32_t now = timeGetTime();
  switch (screen->state) {
    case kLoadPicture:
      // The caution notice comes in over the logo, which stays at full alpha.
      if (Startup.picture == kLogo) LoadPictureIntoSlot(game, kLogo, kLogoPicture);
      if (Startup.picture == kCaution) LoadPictureIntoSlot(game, kCaution, kCautionPicture);
      screen->startTime = now;
      screen->state = kFadeIn;
      break;
    case kFadeIn:
      Startup.alpha = FadeValue(now, screen->startTime, kStartupFadeMs);
      game->slotAlpha[Startup.picture] = Startup.alpha;
      if (Startup.alpha >= 255 || SkipInput()) {
        ClearInput();
        Startup.alpha = 255;
        game->slotAlpha[Startup.picture] = 255;
        screen->startTime = now;
        screen->state = kHold;
      }
      break;
    case kHold:
      if (FadeValue(now, screen->startTime, kStartupHoldMs) >= 255 || SkipInput()) {
        ClearInput();
        ++Startup.picture;
        screen->state = Startup.picture < kDone ? kLoadPicture : kLastFrame;
      }
      break;
    case kLastFrame:  // one frame with the caution notice fully shown
      screen->state = kToTitle;
      break;
    case kToTitle:
      SetTransitionType(0);
      BeginTransition(kStartupTransitionMs);
      for (int slot = 1; slot <= 4; ++slot) ReleaseLayerSlot(game, slot);
      game->mode = kModeTitle;
      break;
    default:
      break;
  }
}
