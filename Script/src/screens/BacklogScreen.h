#pragma once
// The backlog screen (mode 13): the story's past messages four at a time,
// scrolled by one entry or four with the buttons or the wheel, an entry's
// voice replayed from its icon, closed with the close button or the right
// button back to the mode that opened it.
#include <cstdint>

#include <windows.h>

#include <velmoria/Layer.h>

struct GameContext;
struct ScreenObject;

constexpr int kBacklogRows = 4;
constexpr int kBacklogButtons = 5;
constexpr int kBacklogRowHeight = 150;
constexpr int kBacklogTextWidth = 680;
constexpr int kBacklogTextHeight = 140;

// The screen's own fields; its state and the start of its fade live in the
// screen object (ScreenObject::state, startTime).
struct BacklogScreen {
  int32_t hoveredButton;  // 1-5 under the cursor, 0 none
  int32_t hoveredIcon;    // 1-4 under the cursor, 0 none
  int32_t fadeValue;      // the last fade value, 0-255
  int32_t topEntry;       // backlog index of the first row
  uint8_t rowHasVoice[kBacklogRows];  // the row's entry has a voice and a speaker
  RECT iconRects[kBacklogRows];
  RECT buttonRects[kBacklogButtons];
  POINT buttonSheetPos[kBacklogButtons];
  Layer* sheetLayer;
  Layer* textLayers[kBacklogRows];
};

// The open screen, or null.
BacklogScreen* CurrentBacklogScreen();

// Lays entries top to top + 3 out into the four text layers (rows whose
// entry lies at or beyond the backlog's count are left empty).
void RenderBacklogPage(BacklogScreen* screen, const GameContext* game, int top);
// Plays the voice of entry `index` again at its speaker group's volume
// (nothing with voices off; the playing voice stops in any case).
void ReplayBacklogVoice(const GameContext* game, int index);

// Frees the screen's layers when its mode is left; slot 10 keeps its base.
void DestroyBacklogScreen();
