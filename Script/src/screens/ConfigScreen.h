#pragma once
// The configuration screen (mode 11) and its voice-volume page: toggles,
// sliders and buttons that edit the settings block, every change taking
// effect at once. OK keeps the changes; Cancel (or the right button) puts
// back the nine values of the configuration page and the music's volume,
// and the voice volumes as the voice page's OK last committed them (or as
// found on entry, when it did not). The window mode stays as the player
// last chose it: the switch was made when it was asked for. The screen
// writes no file: its values reach "save/config.dat" with the settings' next
// write (the arrival at the title, the quit, a save ...).
#include <cstdint>

#include <windows.h>

#include <velmoria/Layer.h>

struct GameContext;
struct ScreenObject;
struct SoundChannel;

// The screen's states (ScreenObject::state): the configuration page, then
// the voice-volume page.
enum : uint8_t {
  kConfigOpen = 0,
  kConfigFadeIn = 1,
  kConfigInput = 2,
  kConfigFadeOut = 3,
  kConfigLeave = 4,
  kVoicePageOpen = 10,
  kVoicePageFadeIn = 11,
  kVoicePageInput = 12,
  kVoicePageFadeOut = 13,
  kVoicePageClose = 14,
};

constexpr int kConfigControls = 16;
constexpr int kConfigSliders = 4;
constexpr int kVoiceGroups = 5;
constexpr int kVoicePageButtons = 3;  // Default, OK, Cancel
constexpr int kCancelControl = 16;
constexpr int kVoicePageCancel = 3;
constexpr uint32_t kConfigFadeMs = 1000;
// The voice-volume page's base lies in this slot, over the configuration's.
constexpr int kVoicePageSlot = 11;

// The values the screen found on entry, each at its settings width.
struct ConfigEntryValues {
  uint8_t voiceOff;
  int32_t bgmVolume;
  int32_t seVolume;
  int32_t textSpeed;
  int32_t autoSpeed;
  uint8_t skipUnread;
  uint8_t cursorGlide;
  uint8_t shortFades;
  uint8_t stopVoiceOnAdvance;
};

// The screen's own fields; its state and the start of its fades live in the
// screen object (ScreenObject::state, startTime).
struct ConfigScreen {
  int32_t controlHover;  // 1-16 or 0; after a click that leaves, the button (16 Cancel)
  int32_t sliderHover;   // 1-4 or 0
  // The voice page's hovers and their values the frame before.
  int32_t pageButtonHover, previousPageButtonHover;  // 1 Default, 2 OK, 3 Cancel
  int32_t voiceSliderHover, previousVoiceSliderHover;
  int32_t sampleHover, previousSampleHover;
  int32_t pageAlpha;       // the configuration page's drawings
  int32_t voicePageAlpha;  // the voice page's drawings; 0 outside it
  int32_t fadeValue;
  ConfigEntryValues entry;
  // voiceVolume as found on entry, or as the voice page's OK last committed
  // it: what the configuration's Cancel puts back.
  int32_t keptVoiceVolume[kVoiceGroups];
  // voiceVolume as the voice page last committed it (its OK or its
  // Default): what the voice page's own Cancel puts back.
  int32_t voiceCopies[kVoiceGroups];
  int8_t playingSample;               // 1-5 or 0
  RECT controlRects[kConfigControls];
  POINT controlSheetPos[kConfigControls];
  RECT sliderRects[kConfigSliders];
  RECT pageButtonRects[kVoicePageButtons];
  POINT pageButtonSheetPos[kVoicePageButtons];
  RECT voiceSliderRects[kVoiceGroups];
  RECT sampleRects[kVoiceGroups];
  Layer* sheet;
  Layer* voiceSheet;
};

// The open screen, or null.
ConfigScreen* CurrentConfigScreen();
// The configuration's Cancel: puts back the nine configuration values the
// screen found on entry and the voice volumes it keeps (keptVoiceVolume)
// into the settings block, and the music's volume into its channel. The
// window mode is left as it is.
void RestoreConfigValues(ConfigScreen* screen);
// Frees both sheets when the mode is left.
void DestroyConfigScreen();

// A slider's value at x: steps of 5 every 8 pixels from its left edge, 0-100.
int32_t SliderValue(const RECT& slider, int x);
// A slider bar's width for a value: 8 to 168.
int SliderBarWidth(int32_t value);
// Sets a channel's volume at once (a channel without a sound only keeps it).
void SetChannelVolume(SoundChannel* channel, int32_t volume);

// ---- The voice-volume page (VoiceVolume.cpp) ----
// A sample line of each speaker group, in the order of voiceVolume.
extern const char* const VoiceSampleTable[kVoiceGroups];
// The page's rectangles and sheet positions, set when the screen is made.
void SetVoicePageRectangles(ConfigScreen* screen);
// States 10-14; state 14 hands back to the configuration's input (state 2).
void UpdateVoiceVolumePage(GameContext* game, ScreenObject* object, ConfigScreen* screen);
