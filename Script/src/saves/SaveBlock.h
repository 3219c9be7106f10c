#pragma once
// The save block: one saved game, the second half of every save file. Its
// layout is the file format: fixed-width little-endian fields at fixed
// offsets, 268,016 bytes, no header, version or checksum. Every field sits
// at its natural alignment, so the layout needs no packing.
#include <cstddef>
#include <cstdint>

struct GameContext;
struct ScenarioContext;

struct SaveBlock {
  int32_t resumeOffset;  // the resume command's byte offset in the scenario file
  uint8_t returnMode;    // the mode the game was in when the save was made
  char backgroundName[256];
  char spriteNames[10][256];
  char scriptName[128];
  char messageText[256];  // the first 256 bytes of the message
  uint8_t reserved0[3];
  // The colour of a plain-colour background (ARGB). Written into bytes the
  // first layout left zero, so a block from before holds 0 here: black.
  uint32_t backgroundColor;
  uint8_t reserved0b[124];
  int32_t variables[256];
  int32_t chatCount;
  char chatText[128][256];
  char chatNames[128][256];
  uint8_t chatMode;
  uint8_t reserved1[3];
  int32_t spriteDstX[10], spriteDstY[10], spriteDstW[10], spriteDstH[10];
  int32_t spriteSrcX[10], spriteSrcY[10], spriteSrcW[10], spriteSrcH[10];
  int32_t spriteSpare[10];
  uint8_t effectKind[10];
  int16_t effectX[10], effectY[10];
  int16_t effectWork[6][10];
  uint8_t reserved2[2];
  int32_t effectParam3[10], effectParam2[10], effectParam1[10];
  uint8_t effectActive[10];
  uint8_t reserved3[2];
  int32_t backlogCount;
  char backlogText[256][256];
  char backlogSpeaker[256][256];
  char backlogVoice[256][256];
  uint8_t place;
  uint8_t pendingPlace;
  uint8_t timeOfDay;
  uint8_t pendingTimeOfDay;
  uint8_t dayColumn;
  uint8_t dayRow;
  uint8_t pendingDayColumn;
  uint8_t pendingDayRow;
  uint8_t colorBackground;
  uint8_t speakerPlate;
  char bgmName[256];
  char seNames[2][256];
  uint8_t topicMarks[3][10];
  uint8_t topicRound;
  uint8_t mapNumber;
  uint8_t mapCharacters[6];
  uint8_t windowVisible;
  uint8_t timePanelVisible;
  uint8_t pendingWindowVisible;
  uint8_t pendingTimePanelVisible;
  uint8_t mailImage;
  uint8_t mailState;
  uint16_t saveTime[6];  // local time of saving: year, month, day, hour, minute, second
  uint8_t reserved4[2];
};

static_assert(offsetof(SaveBlock, resumeOffset) == 0x00000);
static_assert(offsetof(SaveBlock, returnMode) == 0x00004);
static_assert(offsetof(SaveBlock, backgroundName) == 0x00005);
static_assert(offsetof(SaveBlock, spriteNames) == 0x00105);
static_assert(offsetof(SaveBlock, scriptName) == 0x00B05);
static_assert(offsetof(SaveBlock, messageText) == 0x00B85);
static_assert(offsetof(SaveBlock, reserved0) == 0x00C85);
static_assert(offsetof(SaveBlock, backgroundColor) == 0x00C88);
static_assert(offsetof(SaveBlock, reserved0b) == 0x00C8C);
static_assert(offsetof(SaveBlock, variables) == 0x00D08);
static_assert(offsetof(SaveBlock, chatCount) == 0x01108);
static_assert(offsetof(SaveBlock, chatText) == 0x0110C);
static_assert(offsetof(SaveBlock, chatNames) == 0x0910C);
static_assert(offsetof(SaveBlock, chatMode) == 0x1110C);
static_assert(offsetof(SaveBlock, reserved1) == 0x1110D);
static_assert(offsetof(SaveBlock, spriteDstX) == 0x11110);
static_assert(offsetof(SaveBlock, spriteDstY) == 0x11138);
static_assert(offsetof(SaveBlock, spriteDstW) == 0x11160);
static_assert(offsetof(SaveBlock, spriteDstH) == 0x11188);
static_assert(offsetof(SaveBlock, spriteSrcX) == 0x111B0);
static_assert(offsetof(SaveBlock, spriteSrcY) == 0x111D8);
static_assert(offsetof(SaveBlock, spriteSrcW) == 0x11200);
static_assert(offsetof(SaveBlock, spriteSrcH) == 0x11228);
static_assert(offsetof(SaveBlock, spriteSpare) == 0x11250);
static_assert(offsetof(SaveBlock, effectKind) == 0x11278);
static_assert(offsetof(SaveBlock, effectX) == 0x11282);
static_assert(offsetof(SaveBlock, effectY) == 0x11296);
static_assert(offsetof(SaveBlock, effectWork) == 0x112AA);
static_assert(offsetof(SaveBlock, reserved2) == 0x11322);
static_assert(offsetof(SaveBlock, effectParam3) == 0x11324);
static_assert(offsetof(SaveBlock, effectParam2) == 0x1134C);
static_assert(offsetof(SaveBlock, effectParam1) == 0x11374);
static_assert(offsetof(SaveBlock, effectActive) == 0x1139C);
static_assert(offsetof(SaveBlock, reserved3) == 0x113A6);
static_assert(offsetof(SaveBlock, backlogCount) == 0x113A8);
static_assert(offsetof(SaveBlock, backlogText) == 0x113AC);
static_assert(offsetof(SaveBlock, backlogSpeaker) == 0x213AC);
static_assert(offsetof(SaveBlock, backlogVoice) == 0x313AC);
static_assert(offsetof(SaveBlock, place) == 0x413AC);
static_assert(offsetof(SaveBlock, pendingPlace) == 0x413AD);
static_assert(offsetof(SaveBlock, timeOfDay) == 0x413AE);
static_assert(offsetof(SaveBlock, pendingTimeOfDay) == 0x413AF);
static_assert(offsetof(SaveBlock, dayColumn) == 0x413B0);
static_assert(offsetof(SaveBlock, dayRow) == 0x413B1);
static_assert(offsetof(SaveBlock, pendingDayColumn) == 0x413B2);
static_assert(offsetof(SaveBlock, pendingDayRow) == 0x413B3);
static_assert(offsetof(SaveBlock, colorBackground) == 0x413B4);
static_assert(offsetof(SaveBlock, speakerPlate) == 0x413B5);
static_assert(offsetof(SaveBlock, bgmName) == 0x413B6);
static_assert(offsetof(SaveBlock, seNames) == 0x414B6);
static_assert(offsetof(SaveBlock, topicMarks) == 0x416B6);
static_assert(offsetof(SaveBlock, topicRound) == 0x416D4);
static_assert(offsetof(SaveBlock, mapNumber) == 0x416D5);
static_assert(offsetof(SaveBlock, mapCharacters) == 0x416D6);
static_assert(offsetof(SaveBlock, windowVisible) == 0x416DC);
static_assert(offsetof(SaveBlock, timePanelVisible) == 0x416DD);
static_assert(offsetof(SaveBlock, pendingWindowVisible) == 0x416DE);
static_assert(offsetof(SaveBlock, pendingTimePanelVisible) == 0x416DF);
static_assert(offsetof(SaveBlock, mailImage) == 0x416E0);
static_assert(offsetof(SaveBlock, mailState) == 0x416E1);
static_assert(offsetof(SaveBlock, saveTime) == 0x416E2);
static_assert(offsetof(SaveBlock, reserved4) == 0x416EE);
static_assert(sizeof(SaveBlock) == 268016, "a save block is 268,016 bytes");

constexpr uint32_t kSaveBlockSize = sizeof(SaveBlock);

// The game's one save block: a save packs into it and writes it out, a load
// reads into it and unpacks it.
extern SaveBlock TheSaveBlock;

// Fills TheSaveBlock from the contexts (everything zeroed first; saveTime is
// left 0 for the writer to set).
void PackSaveBlock(const GameContext* game, const ScenarioContext* scenario);
// Copies TheSaveBlock back into the contexts, except resumeOffset,
// returnMode and saveTime, which stay in the block for the loaders.
void UnpackSaveBlock(GameContext* game, ScenarioContext* scenario);
