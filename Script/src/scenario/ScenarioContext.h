#pragma once
// The scenario context: everything the scenario interpreter and the scene
// need besides the game context -- the loaded scenario, the time panel's
// values (and the pending ones the next scene change applies), the names of
// the playing sounds, the current message, the window-part layers (made once
// for the whole run) and the state of choices, topics, the map, interludes,
// the chat screen, quake, flash and sprite motion.
//
// The record lives only in memory; fields the save block copies are marked
// "saved". Strings are NUL-padded Shift-JIS byte arrays. Owned buffers are
// unique_ptr and layers are freed through DestroyLayerSlot, so a pointer is
// always null once what it held is gone and no teardown frees twice.
#include <windows.h>

#include <cstdint>
#include <memory>

#include "velmoria/Layer.h"

struct GameContext;

// Motion of the ten sprites, each field one entry per sprite slot.
struct SpriteMotionState {
  uint8_t set[10];
  uint8_t running[10];
  int16_t loop[10];
  int16_t repeatCount[10];
  int16_t sweep[10];
  int16_t anchor[10];
  int16_t startX[10], startY[10], startW[10], startH[10];
  int16_t startAlpha[10];
  uint8_t easeKind[10];
  int16_t targetX[10], targetY[10], targetW[10], targetH[10];
  int32_t targetAlpha[10];
  uint32_t duration[10];
  uint32_t startTime[10];
  uint32_t elapsed[10];
  // What the scene draws while the motion runs (x already less the anchor).
  int16_t currentX[10], currentY[10], currentW[10], currentH[10];
  int32_t currentAlpha[10];
};

// State of the fade commands; kept up to date by the sound opcodes.
struct SoundFadeState {
  uint8_t bgmOn;
  uint8_t seOn;
  int32_t bgmFadeTime;
  int32_t seFadeTime;
};

// The two eye-catches (day and time of day).
struct EyeCatchState {
  uint8_t dayPicture;
  uint8_t dayCell;
  uint8_t dayLabel;
  uint8_t timeLabel1;
  uint8_t timeLabel2;
  uint8_t dayVisible;
  uint8_t timeVisible;
  int32_t screenAlpha;
  int32_t lineAlpha;
  int32_t lineWidth;
  int32_t stripAlpha;
  int32_t stripDrop;
  uint8_t dotsFrame;
};

// (x, y, width, height) of a piece of a picture sheet.
struct SheetRect {
  int32_t x, y, width, height;
};

struct ScenarioContext {
  // ---- Scene values and sounds ----
  uint8_t replayMode;  // 1 while the scenario runs from the scene replay
  uint8_t place;       // saved
  uint8_t pendingPlace;
  uint8_t timeOfDay;
  uint8_t pendingTimeOfDay;
  uint8_t dayColumn;
  uint8_t dayRow;
  uint8_t pendingDayRow;
  uint8_t pendingDayColumn;
  uint8_t colorBackground;
  uint32_t backgroundColor;  // ARGB
  uint8_t speakerPlate;
  uint8_t windowVisible;
  uint8_t pendingWindowVisible;
  uint8_t timePanelVisible;
  uint8_t pendingTimePanelVisible;
  uint8_t savedWindowVisible;
  uint8_t savedTimePanelVisible;
  char bgmName[256];
  char voiceName[256];
  char seNames[2][256];
  uint8_t topicMarks[3][10];
  uint8_t topicRound;
  uint8_t mapNumber;
  uint8_t mapCharacters[6];
  uint8_t mailImage;
  uint8_t mailState;
  char messageText[257];

  // ---- Interpreter and message ----
  std::unique_ptr<char[]> scriptBuffer;  // the whole scenario file plus one zero
  char* scriptBase;                      // into scriptBuffer
  char* commandPointer;                  // into scriptBuffer
  char* resumePoint;                     // into scriptBuffer; saved as an offset
  std::unique_ptr<char[]> messageBuffer;
  int32_t messageNumber;
  int32_t transitionTime;
  int32_t waitTime;
  int8_t interludeStep;
  int32_t mailIconAlpha;
  uint8_t mailIconVisible;
  uint8_t spare1;  // cleared, never read
  int32_t mailAlpha;
  int32_t mailSlide;
  uint8_t messagePhase;  // 3 = whole text shown
  int32_t messageColumn;
  int32_t messageLength;
  int32_t messageIndex;
  int32_t penX;
  int32_t penY;
  uint32_t textColor;
  uint8_t clickWaitFrame;
  uint8_t waitStep;
  int8_t transitionStep;
  uint8_t dotsFrame;
  int32_t dotsTime;
  uint8_t flashColor;
  uint8_t overlaysVisible;
  uint8_t menuHover;
  uint8_t menuLastHover;
  uint8_t messageAux;
  uint8_t panKind;
  int16_t panPoints[8];
  int32_t panParam;
  uint8_t panLayerVisible;
  uint32_t stepStartTime;
  uint32_t messageStepTime;
  uint32_t messageTime;
  uint32_t messageShownTime;
  SpriteMotionState spriteMotion;
  int16_t effectState[6][10];  // baseX, baseY, extraX, extraY, extraW, extraH per slot
  std::unique_ptr<char[]> speakerName;

  // ---- Window parts, selections and interludes ----
  SheetRect menuSourceRects[12];      // pieces of "system/win_menu.png"
  SheetRect menuMarkerPositions[12];  // (x, y, 0, 0); written, never read
  RECT menuHitRects[12];              // button 1 skip, button 2 auto
  int16_t spriteX[10];
  int16_t spriteY[10];
  SoundFadeState soundFade;
  uint8_t waitSeChannel;
  uint8_t quakeOn;
  uint8_t quakeRepeat;
  uint32_t quakeStartTime;
  uint32_t quakePeriod;
  int16_t quakeAmplitude;
  uint8_t quakeKind;
  int32_t quakeAxis;
  int32_t flashAlpha;
  uint8_t flashVisible;
  uint8_t creditsRoute;
  uint8_t selectPhase;
  uint8_t choiceVisible;
  uint8_t choiceGroup;
  std::unique_ptr<char[]> choiceTexts[3];
  int32_t choiceTargets[3];
  uint8_t choiceLengths[3];
  uint8_t choiceCount;
  uint8_t hoverIndex;
  uint8_t selectedIndex;
  uint8_t blinkCounter;
  RECT choiceRects[3];
  int16_t topicWork;
  int32_t topicAlpha;
  uint8_t topicFlag;
  uint8_t topicsVisible;
  RECT topicRects[10];
  uint8_t mapHover;
  uint8_t mapSelected;
  uint8_t mapVisible;
  uint8_t mapPhase;
  RECT mapIconRects[2][6];
  int32_t mapAlpha;
  uint8_t mapFlag;
  uint8_t messageImagePhase;
  int32_t messageImageAlpha;
  int32_t messageImageSlide;
  uint8_t chatPhase;
  int32_t chatTime;
  uint8_t chatIcons[4];
  EyeCatchState eyeCatch;

  // ---- Layers (null when absent) ----
  Layer* backgroundLayer;
  Layer* panLayer;
  Layer* spriteLayers[10];
  Layer* windowLayer;
  Layer* nameWindowLayer;
  Layer* namePlateLayer;
  Layer* windowMenuLayer;
  Layer* textLayer;  // font layer, 600 x 200 at (42, 470)
  Layer* timeBaseLayer;
  Layer* timeZoneLayer;
  Layer* dayLayer;
  Layer* placeLayer;
  Layer* clickWaitLayer;
  Layer* telBaseLayer;
  Layer* mailLayer;
  Layer* telPartsLayer;
  Layer* choicePanelLayer;
  Layer* choiceTextLayers[3];
  Layer* spareLayer;  // never made; destroyed when present
  Layer* mapIconsLayer;
  Layer* topicBaseLayer;
  Layer* topicIconsLayer;
  Layer* messageImageBaseLayer;
  Layer* messageImageLayer;
  Layer* chatPostLayers[4];
  Layer* eyeCatchLayers[4];
  Layer* effectSheetLayer;
  Layer* flashLayer;

  // ---- Final fields ----
  uint8_t openedFromScene;
  uint8_t skipMode;
  uint8_t autoMode;
  LOGFONTW messageFont;
  LOGFONTW nameFont;
};

// Makes the record (zero-filled), its window-part layers with their
// pictures, the rectangle tables, the fonts and the message text layer.
// Null only when the record itself cannot be allocated.
ScenarioContext* CreateScenarioContext();

// Returns the scene to empty, in one sequence over both contexts: the
// scenario context's state, layers and the music, voice and scenario
// sound-effect channels (stopped and freed), the game context's effect
// entries of every slot, and last its history (ClearHistory). Either context
// may be null; its share is then left out.
void ResetScene(GameContext* game, ScenarioContext* scenario);

// The scenario context's share alone (the game context is about to be
// replaced, as by a saved game).
void ResetScenarioContext(ScenarioContext* context);

// Frees everything the record owns (buffers and layers) and the record.
void DestroyScenarioContext(ScenarioContext* context);

// Destroys the layer a slot holds (if any) and nulls the slot.
void DestroyLayerSlot(Layer*& slot);
