// The ending credits (see CreditRoll.h).
#include "screens/CreditRoll.h"

#include <cstdio>

#include <mmsystem.h>
#include <velmoria/Layers.h>

#include "core/GameContext.h"
#include "core/HostState.h"
#include "core/Input.h"
#include "core/LayerRules.h"
#include "core/ModeNumbers.h"
#include "core/ScreenObjects.h"
#include "core/ScreenPattern.h"
#include "core/Settings.h"
#include "scenario/Scenario.h"
#include "scenario/ScenarioCommands.h"
#include "scenario/ScenarioContext.h"
#include "scenario/SoundChannel.h"

namespace {

// Plays a route's credit pictures as a timed slideshow between two scenario commands. OpCredits
// stores the route and switches the mode, CreateCreditRoll reads the route back and starts the
// music, and the update then cycles through load, fade in and hold for each picture before a last
// fade to black returns to the scenario. Everything in progress lives in the one Roll object,
// which drawing only reads.
struct CreditRoute {
  const char* prefix;  // of "system/<prefix>_credit_<n>.bmp"
  int lastPicture;
  const char* music;
  uint32_t fadeMs;
};
// Indexed by route minus 1. The fade time sets the whole pace: at 892 ms a picture takes 892 + 7 *
// 892 = 7136 ms, at 1718 ms it takes 13744.
constexpr CreditRoute kRoutes[kCreditRoutes] = {
    {"k", 20, "bgm22a", kCreditFadeMs},
    {"m", 20, "bgm22a", kCreditFadeMs},
    {"r", 20, "bgm22a", kCreditFadeMs},
    {"t", 23, "bgm23", kLastRouteCreditFadeMs},
};

constexpr uint32_t kOpaqueBlack = 0xFF000000;

struct CreditRoll {
  int route = 0;  // 1-4; anything else rolls nothing
  int picture = 0;
  uint32_t fadeMs = kCreditFadeMs;
  int alpha = 0;  // of the front picture (of the only one while it is picture 0)
  Layer* back = nullptr;
  Layer* front = nullptr;
};
CreditRoll Roll;

// Needs a route that passed IsCreditRoute; 0 would index before the table.
const CreditRoute& RouteOf(int route) { return kRoutes[route - 1]; }

Layer* CreditPictureLayer(int picture) {
  char path[64];
  if (!CreditPicturePath(Roll.route, picture, path, sizeof path)) return nullptr;
  return CreatePictureLayer(path);
}

// A route the player has seen the end of may be cut short.
bool SkipRequested(const ScreenObject* screen) {
  // The load state cannot be skipped, so the first picture is loaded in any case. With shortFades
  // set, a finished route's credits end at the next update without a key.
  if (screen->state == kCreditsLoad || Settings.flags[Roll.route - 1] == 0) return false;
  const LatchedInput& in = Latched();
  return in.right != 0 || in.control != 0 || Settings.shortFades != 0;
}

// ---- States ----

// Picture 0 alone; after it, the previous picture behind the next one.
void Load(ScreenObject* screen) {
  DestroyLayerPointer(&Roll.back);
  DestroyLayerPointer(&Roll.front);
  if (Roll.picture == 0) {
    Roll.back = CreditPictureLayer(0);
  } else {
    Roll.back = CreditPictureLayer(Roll.picture - 1);
    Roll.front = CreditPictureLayer(Roll.picture);
  }
  // Starting at 0 hides the change of layers: for picture 3, the back now holds picture 2, which
  // was fully shown until now.
  Roll.alpha = 0;
  screen->startTime = timeGetTime();
  screen->state = kCreditsFadeIn;
}

void FadeIn(ScreenObject* screen) {
  const uint32_t now = timeGetTime();
  Roll.alpha = FadeValue(now, screen->startTime, Roll.fadeMs);
  if (Roll.alpha < 255) return;
  screen->startTime = now;
  screen->state = kCreditsHold;
}

void Hold(ScreenObject* screen) {
  const uint32_t now = timeGetTime();
  if (FadeValue(now, screen->startTime, kCreditHoldFades * Roll.fadeMs) < 255) return;
  // Layers and alpha stay as they are, so this frame still draws the held picture. Past the last
  // one, the count also keeps DrawCreditRoll on its two-layer path, which the fade over black
  // needs.
  ++Roll.picture;
  screen->startTime = now;
  if (Roll.picture <= RouteOf(Roll.route).lastPicture) {
    screen->state = kCreditsLoad;
    return;
  }
  // The last picture fades out over black.
  DestroyLayerPointer(&Roll.back);
  Roll.back = CreateSizedLayer(kCreditFrameWidth, kCreditFrameHeight);
  const RECT whole = {0, 0, kCreditFrameWidth, kCreditFrameHeight};
  if (Roll.back != nullptr) FillRectLayer(Roll.back, &whole, kOpaqueBlack);
  screen->state = kCreditsFadeOut;
}

void FadeOut(GameContext* game, ScreenObject* screen) {
  const int value = FadeValue(timeGetTime(), screen->startTime, kCreditBlackFadeMs);
  Roll.alpha = 255 - value;
  if (value < 255) return;
  Roll.alpha = 0;
  StopAndDeleteSoundChannel(&BgmChannel);
  game->mode = kModeScenario;
}

void Skipped(GameContext* game) {
  StopAndDeleteSoundChannel(&BgmChannel);
  game->mode = kModeScenario;
}

// The frame's worth of a picture from its top left, unscaled, whatever the
// picture's own size.
void DrawPicture(Layer* layer, int alpha) {
  if (layer == nullptr) return;
  DrawLayerXYWHAlpha(Host().rootLayer, layer, 0, 0, kCreditFrameWidth, kCreditFrameHeight, 0, 0, kCreditFrameWidth,
                     kCreditFrameHeight, static_cast<uint8_t>(alpha));
}

}  // namespace

bool IsCreditRoute(int route) { return route >= 1 && route <= kCreditRoutes; }

int LastCreditPicture(int route) { return IsCreditRoute(route) ? RouteOf(route).lastPicture : 0; }

// snprintf returns the full length even when it cuts the text, so a path that does not fit,
// terminator included, gives false.
bool CreditPicturePath(int route, int picture, char* path, int size) {
  if (!IsCreditRoute(route) || picture < 0 || picture > RouteOf(route).lastPicture || size <= 0) return false;
  const int written = std::snprintf(path, static_cast<size_t>(size), "system/%s_credit_%d.bmp",
                                    RouteOf(route).prefix, picture);
  return written > 0 && written < size;
}

const char* CreditMusic(int route) { return IsCreditRoute(route) ? RouteOf(route).music : nullptr; }

void OpCredits(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& command, uint32_t next,
               uint32_t) {
  scenario->creditsRoute = command.b;
  if (!IsCreditRoute(command.b)) {
    ContinueScenario(game, scenario, next);
    return;
  }
  // Moving on before the mode changes makes the story resume after this command instead of running
  // it again.
  AdvanceScenario(scenario, next);
  game->mode = kModeCreditRoll;
}

// For a route without credits, Roll stays reset and the first update hands back to the scenario.
void CreateCreditRoll() {
  DestroyCreditRoll();
  const ScenarioContext* scenario = Host().scenario;
  Roll.route = scenario != nullptr ? scenario->creditsRoute : 0;
  if (!IsCreditRoute(Roll.route)) return;
  Roll.fadeMs = RouteOf(Roll.route).fadeMs;
  StartSoundChannel(&BgmChannel, SoundFolder::Bgm, RouteOf(Roll.route).music, 0, Settings.bgmVolume);
}

void UpdateCreditRoll(GameContext* game, ScreenObject* screen) {
  if (!IsCreditRoute(Roll.route)) {
    game->mode = kModeScenario;  // nothing to roll: the story goes on
    return;
  }
  if (SkipRequested(screen)) {
    // Drops the press that skipped, and the switch below then leaves in this same frame.
    ClearInput();
    screen->state = kCreditsSkipped;
  }
  switch (screen->state) {
    case kCreditsLoad:
      Load(screen);
      FadeIn(screen);  // the same frame
      break;
    case kCreditsFadeIn: FadeIn(screen); break;
    case kCreditsHold: Hold(screen); break;
    case kCreditsFadeOut: FadeOut(game, screen); break;
    case kCreditsSkipped: Skipped(game); break;
    default: break;
  }
}

void DrawCreditRoll(GameContext*, ScreenObject*) {
  if (Roll.picture == 0) {
    DrawPicture(Roll.back, Roll.alpha);
    return;
  }
  DrawPicture(Roll.back, 255);
  DrawPicture(Roll.front, Roll.alpha);
}

// The layers must be freed before the reset, which overwrites their pointers.
void DestroyCreditRoll() {
  DestroyLayerPointer(&Roll.back);
  DestroyLayerPointer(&Roll.front);
  Roll = CreditRoll{};
}

CreditRollView CreditRollState() { return CreditRollView{Roll.route, Roll.picture, Roll.alpha, Roll.fadeMs}; }
