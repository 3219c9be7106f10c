// The configuration screen's voice-volume page (states 10-14, see
// ConfigScreen.h): a slider and a sample line for each speaker group,
// cross-faded over the configuration page. The fourth group's slider and
// sample exist only while the settings' extraVariant is set.
#include <algorithm>
#include <iterator>

#include <mmsystem.h>
#include <velmoria/Layers.h>

#include "screens/ConfigScreen.h"
#include "core/GameContext.h"
#include "core/HostState.h"
#include "core/Input.h"
#include "core/LayerRules.h"
#include "screens/ScreenModes.h"
#include "core/ScreenObjects.h"
#include "core/ScreenPattern.h"
#include "core/Settings.h"
#include "scenario/SoundChannel.h"

// Runs the voice page as a state machine, from opening and fading in through input and fading out
// to closing, which hands control back to the configuration's input state. Changes go straight
// into Settings.voiceVolume so that they are heard at once, while voiceCopies holds what Cancel
// puts back. pageButtonHover carries the decision from Input through the fade to Close. Open does
// not fill voiceCopies, so the copies must hold the volumes to restore before the page is used.
const char* const VoiceSampleTable[kVoiceGroups] = {"aoi0101", "kei0101", "rin0101", "tak0101", "mob0101"};

namespace {

constexpr char kBasePicture[] = "system/voice_base.bmp";
constexpr char kExtraBasePicture[] = "system/voice_base02.bmp";

// The values follow the order of the button rectangles set in SetVoicePageRectangles, as the hit
// test returns the position counted from 1.
enum : int32_t { kNoButton, kDefaultButton, kOkButton, kCancelButton };
static_assert(kCancelButton == kVoicePageCancel);

constexpr int kExtraGroup = 4;  // shown only with extraVariant
constexpr int kSliderLeft = 562;
constexpr int kSampleWidth = 98, kSampleHeight = 40;
constexpr int kBarHeight = 13;
constexpr POINT kBarSheetPos = {120, 0};

bool GroupShown(int group) { return group != kExtraGroup || Settings.extraVariant != 0; }
// Turns a hit on the hidden group into no hit, so its slider and sample cannot be used unseen.
int ShownOrNone(int group) { return group != 0 && GroupShown(group) ? group : 0; }
// Clamps before narrowing, since a plain cast would turn 256 into 0 and -1 into 255.
uint8_t Alpha(int32_t alpha) { return static_cast<uint8_t>(std::clamp<int32_t>(alpha, 0, 255)); }

void Open(GameContext* game, ScreenObject* object, ConfigScreen* s) {
  ReleaseLayerSlot(game, kVoicePageSlot);
  Layer* base = CreatePictureLayer(Settings.extraVariant != 0 ? kExtraBasePicture : kBasePicture);
  LayerSlots[kVoicePageSlot] = base;
  const int w = LayerWidth(base), h = LayerHeight(base);
  game->slotDstX[kVoicePageSlot] = game->slotDstY[kVoicePageSlot] = 0;
  game->slotSrcX[kVoicePageSlot] = game->slotSrcY[kVoicePageSlot] = 0;
  game->slotDstW[kVoicePageSlot] = game->slotSrcW[kVoicePageSlot] = w;
  game->slotDstH[kVoicePageSlot] = game->slotSrcH[kVoicePageSlot] = h;
  game->slotAlpha[kVoicePageSlot] = 0;
  if (base != nullptr && base->SetVisible != nullptr) base->SetVisible(base, 1);
  s->pageButtonHover = s->previousPageButtonHover = 0;
  s->voiceSliderHover = s->previousVoiceSliderHover = 0;
  s->sampleHover = s->previousSampleHover = 0;
  s->playingSample = 0;
  object->startTime = timeGetTime();
  object->state = kVoicePageFadeIn;
}

// The two pages' alphas add up to 255: at a fade value of 100 the configuration page is at 155 and
// this one at 100. A skip jumps to the end values, and the input is cleared so that the same click
// does not press something on the page.
void FadeIn(GameContext* game, ScreenObject* object, ConfigScreen* s) {
  const int f = FadeValue(timeGetTime(), object->startTime, kConfigFadeMs);
  s->fadeValue = f;
  game->slotAlpha[kVoicePageSlot] = f;
  s->pageAlpha = 255 - f;
  s->voicePageAlpha = f;
  const LatchedInput& in = Latched();
  if (f < 255 && in.left == 0 && in.control == 0 && Settings.shortFades == 0) return;
  ClearInput();
  s->pageAlpha = 0;
  s->voicePageAlpha = 255;
  game->slotAlpha[kVoicePageSlot] = 255;
  object->startTime = timeGetTime();
  object->state = kVoicePageInput;
}

// The group counts from 1. The voice channel is touched only when it is playing this group's
// sample, so dragging another slider does not change what is heard.
void SetGroupVolume(ConfigScreen* s, int group, int32_t volume) {
  Settings.voiceVolume[group - 1] = volume;
  if (s->playingSample == group) SetChannelVolume(VoiceChannel, volume);
}

void BeginClosing(ScreenObject* object) {
  object->startTime = timeGetTime();
  object->state = kVoicePageFadeOut;
}

void Input(ScreenObject* object, ConfigScreen* s) {
  const LatchedInput& in = Latched();
  // The old hovers must be saved before the hit tests below replace them.
  s->previousPageButtonHover = s->pageButtonHover;
  s->previousVoiceSliderHover = s->voiceSliderHover;
  s->previousSampleHover = s->sampleHover;
  s->pageButtonHover = HitIndex(s->pageButtonRects, kVoicePageButtons, in.x, in.y);
  s->voiceSliderHover = ShownOrNone(HitIndex(s->voiceSliderRects, kVoiceGroups, in.x, in.y));
  s->sampleHover = ShownOrNone(HitIndex(s->sampleRects, kVoiceGroups, in.x, in.y));
  // The button highlight is drawn here during the update, so it appears only in the input state;
  // DrawVoiceVolumePanel draws the samples and bars.
  if (s->pageButtonHover != 0) {
    const RECT& r = s->pageButtonRects[s->pageButtonHover - 1];
    const POINT& from = s->pageButtonSheetPos[s->pageButtonHover - 1];
    const int w = r.right - r.left, h = r.bottom - r.top;
    DrawLayerXYWHAlpha(Host().rootLayer, s->voiceSheet, r.left, r.top, w, h, from.x, from.y, w, h,
                       Alpha(s->voicePageAlpha));
  }

  // The input stays latched: holding the button along a slider drags it.
  if (in.left != 0 && s->voiceSliderHover != 0)
    SetGroupVolume(s, s->voiceSliderHover, SliderValue(s->voiceSliderRects[s->voiceSliderHover - 1], in.x));

  if (in.left != 0 && s->pageButtonHover == kDefaultButton) {
    PlayButtonSound("sys_a002");
    ClearInput();
    // Covers the fourth group even while it is hidden. The copies are set too, so a later Cancel
    // returns to 50 and not to the earlier volumes.
    for (int group = 1; group <= kVoiceGroups; ++group) {
      s->voiceCopies[group - 1] = 50;
      SetGroupVolume(s, group, 50);
    }
  } else if (in.left != 0 && s->pageButtonHover == kOkButton) {
    PlayButtonSound("click");
    ClearInput();
    // After this the copies equal the settings, so they are what a later Cancel on this page would
    // restore.
    std::copy(std::begin(Settings.voiceVolume), std::end(Settings.voiceVolume), s->voiceCopies);
    // The configuration's Cancel keeps what is committed here.
    std::copy(std::begin(Settings.voiceVolume), std::end(Settings.voiceVolume), s->keptVoiceVolume);
    BeginClosing(object);
  } else if (in.left != 0 && s->pageButtonHover == kCancelButton) {
    PlayButtonSound("sys_c001");
    ClearInput();
    // The hover still names Cancel, and the fade does not change it, which is how Close knows to
    // restore the volumes.
    BeginClosing(object);
  } else {
    if (in.left != 0 && s->sampleHover != 0) {
      // Left latched, the click would start the sample again on the next frame.
      ClearInput();
      const int group = s->sampleHover;
      s->playingSample = static_cast<int8_t>(group);
      StartSoundChannel(&VoiceChannel, SoundFolder::Voice, VoiceSampleTable[group - 1], 0,
                        Settings.voiceVolume[group - 1]);
    }
    // Clearing playingSample returns the sample's picture to its normal or hover form.
    if (IsVoiceFinished()) {
      StopAndDeleteSoundChannel(&VoiceChannel);
      s->playingSample = 0;
    }
    if (in.right != 0) {
      PlayButtonSound("sys_c001");
      ClearInput();
      // The cursor may be anywhere on a right click, so the hover is forced to Cancel for Close to
      // find.
      s->pageButtonHover = kCancelButton;
      BeginClosing(object);
    }
  }
}

// Reverses FadeIn, with a fade value of 100 leaving this page at 155. The sample is silenced on
// the first frame, but playingSample stays set until Close, so its playing picture fades out with
// the page.
void FadeOut(GameContext* game, ScreenObject* object, ConfigScreen* s) {
  StopAndDeleteSoundChannel(&VoiceChannel);
  const int f = FadeValue(timeGetTime(), object->startTime, kConfigFadeMs);
  s->fadeValue = f;
  game->slotAlpha[kVoicePageSlot] = 255 - f;
  s->pageAlpha = f;
  s->voicePageAlpha = 255 - f;
  const LatchedInput& in = Latched();
  if (f < 255 && in.left == 0 && in.control == 0 && Settings.shortFades == 0) return;
  ClearInput();
  s->pageAlpha = 255;
  s->voicePageAlpha = 0;
  game->slotAlpha[kVoicePageSlot] = 0;
  object->state = kVoicePageClose;
}

// Only Cancel copies the volumes back, as the sliders have already written theirs to the settings.
// The slot is released once the fade has brought it to 0.
void Close(GameContext* game, ScreenObject* object, ConfigScreen* s) {
  if (s->pageButtonHover == kCancelButton)
    std::copy(std::begin(s->voiceCopies), std::end(s->voiceCopies), Settings.voiceVolume);
  s->playingSample = 0;
  ReleaseLayerSlot(game, kVoicePageSlot);
  object->state = kConfigInput;
}

}  // namespace

void SetVoicePageRectangles(ConfigScreen* s) {
  s->pageButtonRects[0] = RECT{318, 569, 458, 589};
  s->pageButtonRects[1] = RECT{607, 568, 638, 589};
  s->pageButtonRects[2] = RECT{685, 568, 759, 589};
  s->pageButtonSheetPos[0] = POINT{0, 144};
  s->pageButtonSheetPos[1] = POINT{0, 164};
  s->pageButtonSheetPos[2] = POINT{0, 185};
  // The groups are 82 pixels apart. Group 1 gets the slider {562, 162, 730, 175}, whose height of
  // 13 matches kBarHeight, and the sample area {322, 105, 386, 178}, whose right edge is where the
  // sample picture begins.
  for (int i = 1; i <= kVoiceGroups; ++i) {
    s->voiceSliderRects[i - 1] = RECT{kSliderLeft, 80 + 82 * i, 730, 93 + 82 * i};
    s->sampleRects[i - 1] = RECT{322, 23 + 82 * i, 386, 96 + 82 * i};
  }
}

void UpdateVoiceVolumePage(GameContext* game, ScreenObject* object, ConfigScreen* s) {
  switch (object->state) {
    case kVoicePageOpen:
      Open(game, object, s);
      // Runs in the same frame so that the alphas of both pages are set at once.
      FadeIn(game, object, s);
      break;
    case kVoicePageFadeIn: FadeIn(game, object, s); break;
    case kVoicePageInput: Input(object, s); break;
    case kVoicePageFadeOut: FadeOut(game, object, s); break;
    case kVoicePageClose: Close(game, object, s); break;
    default: break;
  }
}

void DrawVoiceVolumePanel(GameContext*, ScreenObject*) {
  const ConfigScreen* s = CurrentConfigScreen();
  if (s == nullptr || s->voiceSheet == nullptr || s->voicePageAlpha <= 0) return;
  Layer* root = Host().rootLayer;
  const uint8_t alpha = Alpha(s->voicePageAlpha);
  // The column picks the look: 0 normal, 1 hovered, 2 playing. Group 2 while playing is cut from
  // (196, 250) and drawn at (386, 220).
  const auto sample = [&](int group, int column) {
    DrawLayerXYWHAlpha(root, s->voiceSheet, 386, 56 + 82 * group, kSampleWidth, kSampleHeight, kSampleWidth * column,
                       170 + 40 * group, kSampleWidth, kSampleHeight, alpha);
  };
  for (int group = 1; group <= kVoiceGroups; ++group) {
    // The playing sample is left out here and drawn once below, so its two forms do not overlap.
    if (!GroupShown(group) || group == s->playingSample) continue;
    sample(group, s->sampleHover == group ? 1 : 0);
  }
  if (s->playingSample >= 1 && s->playingSample <= kVoiceGroups) sample(s->playingSample, 2);
  for (int group = 1; group <= kVoiceGroups; ++group) {
    if (!GroupShown(group)) continue;
    const RECT& r = s->voiceSliderRects[group - 1];
    // The width is used for source and target alike, so a lower volume cuts the bar short and does
    // not squeeze it.
    const int width = SliderBarWidth(Settings.voiceVolume[group - 1]);
    DrawLayerXYWHAlpha(root, s->voiceSheet, r.left, r.top, width, kBarHeight, kBarSheetPos.x, kBarSheetPos.y, width,
                       kBarHeight, alpha);
  }
}
