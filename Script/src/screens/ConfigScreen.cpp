// The configuration screen (see ConfigScreen.h): states 0-4; the
// voice-volume page's states 10-14 are in VoiceVolume.cpp.
#include "screens/ConfigScreen.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <new>

#include <mmsystem.h>
#include <velmoria/Display.h>
#include <velmoria/Layers.h>
#include <velmoria/Transition.h>

#include "core/GameContext.h"
#include "core/HostState.h"
#include "core/Input.h"
#include "core/LayerRules.h"
#include "core/ModeNumbers.h"
#include "screens/ScreenModes.h"
#include "scenario/ScenarioContext.h"
#include "core/ScreenObjects.h"
#include "core/ScreenPattern.h"
#include "core/Settings.h"
#include "scenario/SoundChannel.h"
#include "SoundInstance.h"

namespace {

// Runs the configuration screen as a state machine: open, fade in, input, fade out, leave, with
// all other states handed to the voice-volume page. The first update builds the single Screen
// object and copies the settings before input can change them. Clicks and slider drags write
// straight into Settings, and drawing reads them back from there. Cancelling therefore means
// copying the saved values back, which Leave does when controlHover still holds Cancel.
constexpr char kBasePicture[] = "system/config_base.bmp";
constexpr char kSheetPicture[] = "system/config_p.png";
// The screen's three greetings, played from "se/".
const char* const kConfigVoices[3] = {"cfa0001", "cfa0002", "cfa0003"};
constexpr uint32_t kTitleTransitionMs = 1000;

// Ids start at 1 because 0 means nothing hovered, and an id minus 1 indexes kControls. The twelve
// toggles form pairs with the odd id first; SetToggle and DrawConfigScreen compute with that
// order.
enum Control : int32_t {
  kVoiceOn = 1,
  kVoiceOff,
  kVoiceContinues,
  kVoiceStops,
  kSkipReadOnly,
  kSkipAll,
  kGlideOff,
  kGlideOn,
  kFullFades,
  kShortFades,
  kWindowed,
  kFullScreen,
  kVoicePage,
  kDefault,
  kOk,
  kCancel,
};
static_assert(kCancel == kCancelControl);

struct ControlLayout {
  RECT rect;
  POINT sheet;
};
// In Control order. The rectangle gives both the place on the frame and the size; the point is
// only the artwork's top left in the sheet, and pairs may share it, as the first two do.
const ControlLayout kControls[kConfigControls] = {
    {{594, 143, 651, 165}, {0, 13}},  {{676, 143, 733, 165}, {57, 13}},  {{594, 177, 651, 199}, {0, 13}},
    {{676, 177, 733, 199}, {57, 13}}, {{594, 354, 651, 376}, {0, 35}},   {{676, 354, 733, 376}, {57, 35}},
    {{594, 432, 651, 454}, {0, 57}},  {{676, 432, 733, 454}, {57, 57}},  {{594, 466, 651, 488}, {0, 79}},
    {{676, 466, 733, 488}, {57, 79}}, {{594, 500, 651, 522}, {0, 101}},  {{676, 500, 770, 522}, {57, 101}},
    {{620, 211, 713, 231}, {0, 124}}, {{318, 569, 458, 589}, {0, 144}},  {{607, 568, 638, 589}, {0, 164}},
    {{685, 568, 759, 589}, {0, 185}},
};
// Music, sound effects, text speed, auto speed.
const RECT kSliders[kConfigSliders] = {
    {562, 81, 730, 94}, {562, 115, 730, 128}, {562, 292, 730, 304}, {562, 326, 730, 339}};
constexpr POINT kBarSheetPos = {120, 0};
constexpr int kBarHeight = 13;

std::unique_ptr<ConfigScreen> Screen;

// The braces zero every field, so hovers, alphas and layer pointers start empty. Settings must be
// copied here, before Input edits them. Both voice-volume arrays start equal; fullScreen is not
// copied, since Cancel leaves the window mode alone.
ConfigScreen* Make() {
  Screen.reset(new (std::nothrow) ConfigScreen{});
  if (!Screen) return nullptr;
  ConfigScreen& s = *Screen;
  for (int i = 0; i < kConfigControls; ++i) {
    s.controlRects[i] = kControls[i].rect;
    s.controlSheetPos[i] = kControls[i].sheet;
  }
  std::copy(std::begin(kSliders), std::end(kSliders), s.sliderRects);
  SetVoicePageRectangles(&s);
  s.entry.voiceOff = Settings.voiceOff;
  s.entry.bgmVolume = Settings.bgmVolume;
  s.entry.seVolume = Settings.seVolume;
  s.entry.textSpeed = Settings.textSpeed;
  s.entry.autoSpeed = Settings.autoSpeed;
  s.entry.skipUnread = Settings.skipUnread;
  s.entry.cursorGlide = Settings.cursorGlide;
  s.entry.shortFades = Settings.shortFades;
  s.entry.stopVoiceOnAdvance = Settings.stopVoiceOnAdvance;
  std::copy(std::begin(Settings.voiceVolume), std::end(Settings.voiceVolume), s.keptVoiceVolume);
  std::copy(std::begin(Settings.voiceVolume), std::end(Settings.voiceVolume), s.voiceCopies);
  return Screen.get();
}

bool OpenedFromScene() {
  const ScenarioContext* scenario = Host().scenario;
  return scenario != nullptr && scenario->openedFromScene == 1;
}

// The clamp comes before the narrowing: 256 cast directly would wrap to 0 and hide the page.
uint8_t PageAlpha(int32_t alpha) { return static_cast<uint8_t>(std::clamp<int32_t>(alpha, 0, 255)); }

// Takes a 1-based control, so callers must rule out 0. Source and target share one size, which
// keeps the artwork unscaled.
void DrawControl(const ConfigScreen& s, int control) {
  const RECT& r = s.controlRects[control - 1];
  const POINT& from = s.controlSheetPos[control - 1];
  const int w = r.right - r.left, h = r.bottom - r.top;
  DrawLayerXYWHAlpha(Host().rootLayer, s.sheet, r.left, r.top, w, h, from.x, from.y, w, h, PageAlpha(s.pageAlpha));
}

// ---- States ----

void Open(GameContext* game, ScreenObject* object, ConfigScreen* s) {
  OpenScreenBase(game, kBasePicture);
  DestroyLayerPointer(&s->sheet);
  DestroyLayerPointer(&s->voiceSheet);
  s->sheet = CreatePictureLayer(kSheetPicture);
  s->voiceSheet = CreatePictureLayer(kSheetPicture);
  StartSoundChannel(&ScreenVoiceChannel, SoundFolder::Se, kConfigVoices[PickScreenVoice()], 0, Settings.seVolume);
  object->startTime = timeGetTime();
  object->state = kConfigFadeIn;
}

void FadeIn(GameContext* game, ScreenObject* object, ConfigScreen* s) {
  const bool done = FadeInStep(game, object->startTime, kConfigFadeMs, Settings.shortFades != 0);
  s->fadeValue = s->pageAlpha = game->slotAlpha[kScreenBaseSlot];
  if (!done) return;
  object->startTime = timeGetTime();
  object->state = kConfigInput;
}

// OK, Cancel and the right button leave: with a fade back to a scene, at
// once to the title.
void BeginLeaving(ScreenObject* object) {
  object->startTime = timeGetTime();
  object->state = OpenedFromScene() ? kConfigFadeOut : kConfigLeave;
}

// The window toggle asks for the mode it names, and only when it is not the
// one shown: a switch made meanwhile (Alt+Enter) never turns a request for
// full screen into one for a window.
void RequestWindowMode(uint8_t fullScreen) {
  // DrawConfigScreen refreshes Settings.fullScreen from the window, so this compares against the
  // mode last seen there.
  if (Settings.fullScreen == fullScreen) return;
  Settings.fullScreen = fullScreen;
  SetWindowMode(fullScreen);
}

// Even ids store 1 and odd ids 0: kSkipAll is 6, so skipUnread becomes 1, while kSkipReadOnly, 5,
// makes it 0.
void SetToggle(int control) {
  const uint8_t second = (control % 2 == 0) ? 1 : 0;  // the right-hand option of its pair
  switch (control) {
    case kVoiceOn: case kVoiceOff: Settings.voiceOff = second; break;
    case kVoiceContinues: case kVoiceStops: Settings.stopVoiceOnAdvance = second; break;
    case kSkipReadOnly: case kSkipAll: Settings.skipUnread = second; break;
    case kGlideOff: case kGlideOn: Settings.cursorGlide = second; break;
    case kFullFades: case kShortFades: Settings.shortFades = second; break;
    case kWindowed: case kFullScreen: RequestWindowMode(second); break;
    default: break;
  }
}

// The entry copies stay untouched, so a later Cancel still restores from them. Music already
// playing needs its new volume pushed to the channel.
void ResetToDefaults() {
  ResetPreferences();
  Settings.cursorGlide = 0;
  SetChannelVolume(BgmChannel, Settings.bgmVolume);
}

// The null for slider 0 ends the chain of cases in Input when a click hits neither a control nor a
// slider.
int32_t* SliderSetting(int slider) {
  switch (slider) {
    case 1: return &Settings.bgmVolume;
    case 2: return &Settings.seVolume;
    case 3: return &Settings.textSpeed;
    case 4: return &Settings.autoSpeed;
    default: return nullptr;
  }
}

// Handles one action a frame: the right button first, then the hovered control, then the slider.
// The button cases clear the latched input so that one press does not act again on the next frame.
void Input(ScreenObject* object, ConfigScreen* s) {
  const LatchedInput& in = Latched();
  s->controlHover = HitIndex(s->controlRects, kConfigControls, in.x, in.y);
  s->sliderHover = HitIndex(s->sliderRects, kConfigSliders, in.x, in.y);
  if (s->controlHover != 0) DrawControl(*s, s->controlHover);

  if (in.right != 0) {
    PlayButtonSound("sys_c001");
    ClearInput();
    // Leave chooses between keeping and restoring by controlHover alone, so the right button has
    // to pose as Cancel. Input does not run during the fade, so the value lasts until then.
    s->controlHover = kCancel;
    BeginLeaving(object);
    return;
  }
  if (in.left == 0) return;
  const int control = s->controlHover;
  if (control >= kVoiceOn && control <= kFullScreen) {
    PlayButtonSound("sys_a002");
    ClearInput();
    SetToggle(control);
  } else if (control == kVoicePage) {
    ClearInput();
    PlayButtonSound("sys_a002");
    object->state = kVoicePageOpen;
  } else if (control == kDefault) {
    ClearInput();
    PlayButtonSound("sys_a002");
    ResetToDefaults();
  } else if (control == kOk) {
    ClearInput();
    PlayButtonSound("click");
    BeginLeaving(object);
  } else if (control == kCancel) {
    PlayButtonSound("sys_c001");
    ClearInput();
    BeginLeaving(object);
  } else if (int32_t* setting = SliderSetting(s->sliderHover)) {
    // The input stays latched: holding the button along the slider drags it.
    *setting = SliderValue(s->sliderRects[s->sliderHover - 1], in.x);
    if (s->sliderHover == 1) SetChannelVolume(BgmChannel, *setting);
  }
}

void FadeOut(GameContext* game, ScreenObject* object, ConfigScreen* s) {
  const bool done = FadeOutStep(game, object->startTime, kConfigFadeMs, Settings.shortFades != 0);
  // The two values mirror each other: at a slot alpha of 200, pageAlpha is 200 and fadeValue 55.
  s->fadeValue = 255 - game->slotAlpha[kScreenBaseSlot];
  s->pageAlpha = game->slotAlpha[kScreenBaseSlot];
  if (done) object->state = kConfigLeave;
}

// The restore must come before the mode changes, on both ways out. The way to the title had no
// fade, so a transition is started here instead.
void Leave(GameContext* game, ConfigScreen* s) {
  if (s->controlHover == kCancel) RestoreConfigValues(s);
  StopAndDeleteSoundChannel(&ScreenVoiceChannel);
  if (OpenedFromScene()) {
    game->mode = game->returnMode;
    return;
  }
  SetTransitionType(0);
  BeginTransition(kTitleTransitionMs);
  ReleaseLayerSlot(game, kScreenBaseSlot);
  game->mode = kModeTitle;
}

}  // namespace

// Integer division picks the 8-pixel step before scaling: on a slider starting at 562, x = 662
// gives 100 / 8 = 12, then 60. The clamp keeps an x outside the slider within 0-100.
int32_t SliderValue(const RECT& slider, int x) { return std::clamp<int32_t>((x - slider.left) / 8 * 5, 0, 100); }

// Reverses SliderValue and adds one step, so the bar covers the step under the cursor: 60 gives 12
// * 8 + 8 = 104 pixels. Value 0 still shows 8 pixels, and 100 fills the slider's 168.
int SliderBarWidth(int32_t value) { return std::clamp<int32_t>(value, 0, 100) / 5 * 8 + 8; }

void SetChannelVolume(SoundChannel* channel, int32_t volume) {
  if (channel == nullptr) return;
  channel->volume = volume;
  if (channel->instance != nullptr) channel->instance->SetVolume(channel->instance, volume);
}

ConfigScreen* CurrentConfigScreen() { return Screen.get(); }

void RestoreConfigValues(ConfigScreen* s) {
  if (s == nullptr) return;
  const ConfigEntryValues& e = s->entry;
  Settings.voiceOff = e.voiceOff;
  Settings.bgmVolume = e.bgmVolume;
  Settings.seVolume = e.seVolume;
  Settings.textSpeed = e.textSpeed;
  Settings.autoSpeed = e.autoSpeed;
  Settings.skipUnread = e.skipUnread;
  Settings.cursorGlide = e.cursorGlide;
  Settings.shortFades = e.shortFades;
  Settings.stopVoiceOnAdvance = e.stopVoiceOnAdvance;
  // A voice page's OK survives the configuration's Cancel; what Default or a
  // slider changed without it does not.
  std::copy(std::begin(s->keptVoiceVolume), std::end(s->keptVoiceVolume), Settings.voiceVolume);
  // The music plays on at the volume the settings hold again.
  SetChannelVolume(BgmChannel, Settings.bgmVolume);
}

// If the allocation fails, the state stays as it is and the next update tries again.
void UpdateConfigScreen(GameContext* game, ScreenObject* object) {
  ConfigScreen* s = Screen ? Screen.get() : Make();
  if (s == nullptr) return;
  switch (object->state) {
    case kConfigOpen:
      Open(game, object, s);
      FadeIn(game, object, s);
      break;
    case kConfigFadeIn: FadeIn(game, object, s); break;
    case kConfigInput: Input(object, s); break;
    case kConfigFadeOut: FadeOut(game, object, s); break;
    case kConfigLeave: Leave(game, s); break;
    default: UpdateVoiceVolumePage(game, object, s); break;
  }
}

void DrawConfigScreen(GameContext*, ScreenObject*) {
  if (!Screen) return;
  ConfigScreen& s = *Screen;
  // The window toggle shows the window's actual mode.
  Settings.fullScreen = GetWindowMode() == 1 ? 1 : 0;
  if (s.sheet == nullptr || s.pageAlpha <= 0) return;
  const uint8_t selected[] = {Settings.voiceOff, Settings.stopVoiceOnAdvance, Settings.skipUnread,
                              Settings.cursorGlide, Settings.shortFades, Settings.fullScreen};
  // Draws the chosen option of each pair: for pair 2 with skipUnread set, 1 + 4 + 1 = 6, kSkipAll.
  // The order of selected must therefore follow the pairs in Control.
  for (int pair = 0; pair < 6; ++pair) DrawControl(s, kVoiceOn + 2 * pair + (selected[pair] != 0 ? 1 : 0));
  const uint8_t alpha = PageAlpha(s.pageAlpha);
  for (int i = 0; i < kConfigSliders; ++i) {
    const RECT& r = s.sliderRects[i];
    DrawLayerXYWHAlpha(Host().rootLayer, s.sheet, r.left, r.top, SliderBarWidth(*SliderSetting(i + 1)), kBarHeight,
                       kBarSheetPos.x, kBarSheetPos.y, SliderBarWidth(*SliderSetting(i + 1)), kBarHeight, alpha);
  }
}

// The sheets are raw pointers that resetting Screen would not free, so they go first.
void DestroyConfigScreen() {
  if (!Screen) return;
  DestroyLayerPointer(&Screen->sheet);
  DestroyLayerPointer(&Screen->voiceSheet);
  Screen.reset();
}
