// The title screen (mode 1): every arrival saves the settings, greets the
// player and starts the title music; five buttons start a new game, open
// the load and configuration screens and the extras, or end the program
// after a farewell.
#include <algorithm>
#include <cmath>

#include <mmsystem.h>
#include <velmoria/Layers.h>
#include <velmoria/Transition.h>

#include "screens/FrontEnd.h"
#include "core/GameContext.h"
#include "core/HostState.h"
#include "core/Input.h"
#include "core/LayerRules.h"
#include "core/ModeNumbers.h"
#include "screens/ScreenModes.h"
#include "scenario/Scenario.h"
#include "scenario/ScenarioContext.h"
#include "core/ScreenObjects.h"
#include "core/ScreenPattern.h"
#include "core/Settings.h"
#include "scenario/SoundChannel.h"
#include "SoundInstance.h"

// Runs the title as a state machine: enter, wait for the incoming transition, choose, show the
// press, then act on the choice, with an extra fade before a new game and a fade plus farewell
// before the exit. Title.hover carries the chosen button from the click to Act, so nothing may
// change it in between. screen->startTime is restarted for each timed step. UpdateTitleScreen
// draws the buttons itself after the state has run, with the alphas that state left in
// Title.buttonAlpha.
const char* const TitleGreetingVoices[3] = {"ttl0001", "ttl0002", "ttl0003"};
const char* const FarewellVoices[3] = {"bye0001", "bye0002", "bye0003"};

namespace {

// The order matters: DrawTitleButtons shows the marker while the state is below kStartFade, so the
// pressed and exit states must stay above it.
enum TitleState : uint8_t {
  kEnter = 0,
  kWaitIncoming = 1,
  kChoose = 2,
  kStartFade = 3,
  kAct = 4,
  kPressed = 10,
  kExitWait = 11,
};

constexpr int kBaseSlot = 1;
constexpr int kExtrasFlags = 4;  // the first four persistent flags unlock the extras

// buttonAlpha is indexed by button number minus 1, while hover keeps 0 for no button.
struct TitleScreen {
  int hover = 0;  // 1-5 under the cursor; once pressed, the chosen button
  int fade = 0;
  bool extrasEnabled = false;
  int buttonAlpha[kTitleButtonCount] = {};
};
TitleScreen Title;

// shortFades acts as a skip that is held all the time, so a step that asks this ends on its first
// frame.
bool SkipInput() {
  const LatchedInput& in = Latched();
  return in.left != 0 || in.control != 0 || Settings.shortFades != 0;
}

RECT Rect(int button) { return TitleButtonRect(button); }

int SheetRow(int button) { return (button - 1) * kTitleButtonHeight; }

// The normal picture's row: the extras button has a disabled one.
int NormalRow(int button) {
  return button == kTitleExtras && !Title.extrasEnabled ? kTitleDisabledSourceY : SheetRow(button);
}

void SetButtonAlphas(int alpha) {
  for (int& value : Title.buttonAlpha) value = alpha;
}

void Enter(GameContext* game, ScreenObject* screen) {
  SaveConfig();  // refreshes fullScreen from the window mode first
  StartSoundChannel(&ScreenVoiceChannel, SoundFolder::Se, TitleGreetingVoices[PickScreenVoice()], 0,
                    Settings.seVolume);
  LoadPictureIntoSlot(game, kBaseSlot, kTitleBasePicture);
  // The load leaves the slot at alpha 0, so the base has to be made visible here.
  game->slotAlpha[kBaseSlot] = 255;
  SetButtonAlphas(255);
  DestroyLayerPointer(&screen->buttons);
  screen->buttons = CreatePictureLayer(kTitleButtonSheet);
  if (ScenarioContext* scenario = Host().scenario) {
    ResetScene(game, scenario);
    // A replayed scene sets this mark; clearing it makes the next scenario an ordinary one.
    scenario->replayMode = 0;
  }
  StartSoundChannel(&BgmChannel, SoundFolder::Bgm, kTitleMusic, 1, Settings.bgmVolume);
  Title.extrasEnabled = false;
  // One set flag out of the four is enough. The result is worked out on entry, so a flag set later
  // counts from the next arrival.
  for (int flag = 0; flag < kExtrasFlags; ++flag) Title.extrasEnabled |= Settings.flags[flag] != 0;
  screen->startTime = timeGetTime();
  screen->state = kWaitIncoming;
}

// The transition was begun by the screen before this one. Clearing the input keeps the click that
// skips it from also pressing a button in Choose.
void WaitIncoming(ScreenObject* screen) {
  if (SkipInput()) {
    EndTransition();
    ClearInput();
  }
  if (WaitTransition() != 0) screen->state = kChoose;
}

// Sets up a fade from the configured volume on the channel itself and returns at once. The caller
// passes the time so that the music and the button press start from the same moment.
void FadeOutMusic(uint32_t now) {
  if (BgmChannel == nullptr) return;
  BgmChannel->volume = BgmChannel->target = Settings.bgmVolume;
  BgmChannel->duration = kTitleMusicFadeMs;
  BgmChannel->fadingIn = 0;
  BgmChannel->fadingOut = 1;
  BgmChannel->startTime = now;
}

void Choose(ScreenObject* screen) {
  const LatchedInput& in = Latched();
  RECT rects[kTitleButtonCount];
  for (int i = 0; i < kTitleButtonCount; ++i) rects[i] = Rect(i + 1);
  Title.hover = HitIndex(rects, kTitleButtonCount, in.x, in.y);
  // While the extras are locked their button counts as not hit, so it neither lights up nor takes
  // a click.
  if (Title.hover == kTitleExtras && !Title.extrasEnabled) Title.hover = 0;
  if (Title.hover == 0 || in.left == 0) return;
  StartSoundChannel(&SystemSeChannel, SoundFolder::Se, kTitleClickSound, 0, Settings.seVolume);
  // Pressed treats a left click as a skip, so the click that chose the button must not reach it.
  ClearInput();
  const uint32_t now = timeGetTime();
  // Loading, configuration and extras leave the music playing.
  if (Title.hover == kTitleStart || Title.hover == kTitleExit) FadeOutMusic(now);
  screen->startTime = now;
  screen->state = kPressed;
}

// The pressed button grows from its centre and flashes: alpha 255 sin(d)
// with d = t * 176 / 1000 degrees (0 at the click, 255 near 512 ms, 17 at
// 1000 ms); a frame late past 180 degrees shows nothing.
void DrawPressedButton(const ScreenObject* screen, uint32_t elapsed) {
  const int button = Title.hover;
  if (button < 1 || button > kTitleButtonCount) return;
  const int64_t t = elapsed;
  const int w = kTitleButtonWidth, h = kTitleButtonHeight;
  // The picture gains twice its width each second, so at 500 ms it is drawn at double width,
  // shifted left by half the gain to keep its centre. The product is 64-bit and capped at 3200
  // before the cast, so a very late frame cannot overflow an int.
  const int gw = static_cast<int>(std::min<int64_t>(w * t * 2 / 1000, 4 * 800));
  const int gh = static_cast<int>(std::min<int64_t>(h * t * 2 / 1000, 4 * 600));
  // The division is done in whole numbers, so the angle moves in full degrees: 300 ms gives 52
  // degrees and an alpha of 200.
  const double degrees = static_cast<double>(t * 176 / 1000);
  const double flash = 255.0 * std::sin(degrees * M_PI / 180.0);
  // A negative sine must become 0 before the cast to a byte: at 1100 ms the value is -57, which
  // would wrap to 199.
  const int alpha = flash <= 0 ? 0 : static_cast<int>(flash);
  const RECT r = Rect(button);
  DrawLayerXYWHAlpha(Host().rootLayer, screen->buttons, r.left - gw / 2, r.top - gh / 2, w + gw, h + gh, 0,
                     NormalRow(button), w, h, static_cast<uint8_t>(alpha));
}

// All buttons fade out while the chosen one flashes. The flash is drawn before the skip test, so a
// skipped press still shows one frame of it, and it lies under the buttons that UpdateTitleScreen
// draws afterwards.
void Pressed(ScreenObject* screen) {
  const uint32_t now = timeGetTime();
  const uint32_t elapsed = now - screen->startTime;
  const int f = FadeValue(now, screen->startTime, kTitlePressMs);
  SetButtonAlphas(255 - f);
  DrawPressedButton(screen, elapsed);
  if (f < 255 && !SkipInput()) return;
  ClearInput();
  SetButtonAlphas(0);
  // Only a new game and the exit have a further fade; the other buttons act on the next update.
  switch (Title.hover) {
    case kTitleStart:
      screen->startTime = now;
      screen->state = kStartFade;
      break;
    case kTitleExit:
      StartSoundChannel(&ScreenVoiceChannel, SoundFolder::Se, FarewellVoices[PickScreenVoice()], 0,
                        Settings.seVolume);
      screen->startTime = now;
      screen->state = kExitWait;
      break;
    default:
      screen->state = kAct;
      break;
  }
}

// Fades the base alone, since Pressed has already brought the buttons to 0.
void StartFade(GameContext* game, ScreenObject* screen) {
  Title.fade = FadeValue(timeGetTime(), screen->startTime, kTitleStartFadeMs);
  game->slotAlpha[kBaseSlot] = 255 - Title.fade;
  if (Title.fade < 255 && !SkipInput()) return;
  ClearInput();
  Title.fade = 0;
  SetButtonAlphas(0);
  game->slotAlpha[kBaseSlot] = 0;
  screen->state = kAct;
}

// The farewell is heard out; no input shortens it. A sound that never ends
// (a device that keeps reporting "playing") is cut a while after the fade.
void ExitWait(GameContext* game, ScreenObject* screen) {
  const uint32_t now = timeGetTime();
  Title.fade = FadeValue(now, screen->startTime, kTitleExitFadeMs);
  game->slotAlpha[kBaseSlot] = 255 - Title.fade;
  if (Title.fade < 255) return;
  // The subtraction is cut to 32 bits so that a wrapped clock still gives the right time, then
  // widened so that the sum compared with it cannot wrap.
  const uint64_t elapsed = static_cast<uint32_t>(now - screen->startTime);
  if (!IsScreenVoiceDone() && elapsed < uint64_t{kTitleExitFadeMs} + kFarewellGraceMs) return;
  StopAndDeleteSoundChannel(&ScreenVoiceChannel);
  ClearInput();
  Title.fade = 0;
  SetButtonAlphas(0);
  game->slotAlpha[kBaseSlot] = 0;
  screen->state = kAct;
}

void Act(GameContext* game) {
  ScenarioContext* scenario = Host().scenario;
  switch (Title.hover) {
    case kTitleStart:
      StopAndDeleteSoundChannel(&BgmChannel);
      StopAndDeleteSoundChannel(&ScreenVoiceChannel);
      ReleaseLayerSlot(game, 0);
      ReleaseLayerSlot(game, kBaseSlot);
      if (scenario != nullptr) LoadScenario(game, scenario, "start.s");
      // Reached even without a scenario context, in which case no script has been loaded.
      game->mode = kModeScenario;
      break;
    case kTitleLoad:
    case kTitleConfig:
      // Leaving those screens comes back here.
      if (scenario != nullptr) scenario->openedFromScene = 0;
      game->mode = Title.hover == kTitleLoad ? kModeLoad : kModeConfig;
      break;
    case kTitleExtras:
      // The title's base stays in its slot beneath the extras.
      SetTransitionType(0);
      BeginTransition(kExtrasTransitionMs);
      game->mode = kModeCgGallery;
      break;
    case kTitleExit:
      ReleaseLayerSlot(game, 0);
      ReleaseLayerSlot(game, kBaseSlot);
      // Ending is only requested here: the mode and the state stay as they are.
      Host().runningFlag = 0;
      break;
    default:
      break;
  }
}

void DrawTitleButtons(GameContext* game, const ScreenObject* screen) {
  Layer* root = Host().rootLayer;
  const int w = kTitleButtonWidth, h = kTitleButtonHeight;
  for (int button = 1; button <= kTitleButtonCount; ++button) {
    // The hovered or chosen button is left out and drawn below from the hover column, so the two
    // pictures do not blend over each other.
    if (button == Title.hover) continue;
    const RECT r = Rect(button);
    DrawLayerXYWHAlpha(root, screen->buttons, r.left, r.top, w, h, 0, NormalRow(button), w, h,
                       static_cast<uint8_t>(Title.buttonAlpha[button - 1]));
  }
  if (Title.hover < 1 || Title.hover > kTitleButtonCount) return;
  const RECT r = Rect(Title.hover);
  DrawLayerXYWHAlpha(root, screen->buttons, r.left, r.top, w, h, kTitleHoverSourceX, SheetRow(Title.hover), w, h,
                     static_cast<uint8_t>(Title.buttonAlpha[Title.hover - 1]));
  // The marker follows the base's alpha, not the button's. The state is already kPressed on the
  // frame of the click, so it disappears at once.
  if (screen->state < kStartFade) {
    DrawLayerXYWHAlpha(root, screen->buttons, r.left - kTitleMarkerOffsetX, r.top, kTitleMarkerWidth, h, 0,
                       kTitleMarkerSourceY, kTitleMarkerWidth, h, static_cast<uint8_t>(game->slotAlpha[kBaseSlot]));
  }
}

}  // namespace

// Each button sits 28 pixels left of and 45 below the one before, at 111 by 27 pixels: button 1 is
// {610, 281, 721, 308} and button 5 is {498, 461, 609, 488}.
RECT TitleButtonRect(int button) {
  return RECT{638 - 28 * button, 236 + 45 * button, 749 - 28 * button, 263 + 45 * button};
}

// A missing channel or instance counts as done, so ExitWait does not wait for a farewell that
// never started.
bool IsScreenVoiceDone() {
  SoundChannel* channel = ScreenVoiceChannel;
  if (channel == nullptr || channel->instance == nullptr) return true;
  return channel->instance->GetStatus(channel->instance) != 2;
}

void CreateTitleScreen() { Title = TitleScreen{}; }

TitleView TitleScreenView() {
  TitleView view{Title.hover, Title.extrasEnabled, {}};
  for (int i = 0; i < kTitleButtonCount; ++i) view.buttonAlpha[i] = Title.buttonAlpha[i];
  return view;
}

void UpdateTitleScreen(GameContext* game, ScreenObject* screen) {
  switch (screen->state) {
    case kEnter:
      Enter(game, screen);
      WaitIncoming(screen);  // the same frame
      break;
    case kWaitIncoming: WaitIncoming(screen); break;
    case kChoose: Choose(screen); break;
    case kPressed: Pressed(screen); break;
    case kStartFade: StartFade(game, screen); break;
    case kExitWait: ExitWait(game, screen); break;
    case kAct: Act(game); break;
    default: break;
  }
  // Tests the state after the update, so the frame that enters the screen already draws its
  // buttons.
  if (screen->state > kEnter) DrawTitleButtons(game, screen);
}
