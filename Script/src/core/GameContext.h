#pragma once
// The game context: the one heap record of the game's run-time state. Every
// field has a fixed width; the fields stay in this order because the save
// block copies many of them one by one.
#include <cstddef>
#include <cstdint>

struct ScenarioContext;

constexpr int kScreenLayerSlots = 16;
constexpr int kSlotPlacementEntries = 128;  // only 0-15 are used
constexpr int kSpriteCount = 10;
constexpr int kEffectSlotCount = 10;
constexpr int kBacklogEntries = 256;        // 250 are used
constexpr int kChatEntries = 128;           // 100 are used
constexpr int kTextField = 256;
constexpr int kVariableCount = 256;

struct GameContext {
  uint8_t mode;
  uint8_t returnMode;
  int16_t reserved[6];
  int16_t panSrcX, panSrcY;
  int32_t panAlpha;
  int32_t panDuration;
  int32_t slotDstX[kSlotPlacementEntries], slotDstY[kSlotPlacementEntries];
  int32_t slotDstW[kSlotPlacementEntries], slotDstH[kSlotPlacementEntries];
  int32_t slotSrcX[kSlotPlacementEntries], slotSrcY[kSlotPlacementEntries];
  int32_t slotSrcW[kSlotPlacementEntries], slotSrcH[kSlotPlacementEntries];
  int32_t slotAlpha[kSlotPlacementEntries];
  int32_t spriteDstX[kSpriteCount], spriteDstY[kSpriteCount];
  int32_t spriteDstW[kSpriteCount], spriteDstH[kSpriteCount];
  int32_t spriteSrcX[kSpriteCount], spriteSrcY[kSpriteCount];
  int32_t spriteSrcW[kSpriteCount], spriteSrcH[kSpriteCount];
  int32_t spriteSpare[kSpriteCount];
  uint8_t effectKind[kEffectSlotCount];
  int16_t effectX[kEffectSlotCount], effectY[kEffectSlotCount];
  int16_t effectWork[6][kEffectSlotCount];
  int32_t effectParam3[kEffectSlotCount], effectParam2[kEffectSlotCount], effectParam1[kEffectSlotCount];
  uint8_t effectActive[kEffectSlotCount];
  uint8_t effectRun[kEffectSlotCount];
  int32_t effectRunA[kEffectSlotCount], effectRunB[kEffectSlotCount];
  int32_t backlogCount;
  char backlogText[kBacklogEntries][kTextField];
  char backlogSpeaker[kBacklogEntries][kTextField];
  char backlogVoice[kBacklogEntries][kTextField];
  char backgroundName[kTextField];
  char spriteNames[kSpriteCount][kTextField];
  char scriptName[128];
  int32_t variables[kVariableCount];
  int32_t chatCount;
  char chatText[kChatEntries][kTextField];
  char chatNames[kChatEntries][kTextField];
  uint8_t chatMode;
};

// Field widths, in order.
static_assert(offsetof(GameContext, mode) == 0 && offsetof(GameContext, returnMode) == 1);
static_assert(sizeof(GameContext::reserved) == 12 && offsetof(GameContext, reserved) == 2);
static_assert(offsetof(GameContext, panSrcX) == 14 && offsetof(GameContext, panSrcY) == 16);
static_assert(offsetof(GameContext, panAlpha) == 20 && offsetof(GameContext, panDuration) == 24);
static_assert(sizeof(GameContext::slotDstX) == 512 && offsetof(GameContext, slotDstX) == 28);
static_assert(offsetof(GameContext, slotAlpha) == 28 + 8 * 512);
static_assert(offsetof(GameContext, spriteDstX) == 28 + 9 * 512);
static_assert(offsetof(GameContext, spriteSpare) == offsetof(GameContext, spriteDstX) + 8 * 40);
static_assert(offsetof(GameContext, effectKind) == offsetof(GameContext, spriteSpare) + 40);
static_assert(sizeof(GameContext::effectWork) == 120 && sizeof(GameContext::effectParam1) == 40);
static_assert(sizeof(GameContext::backlogText) == 65536 && sizeof(GameContext::backlogVoice) == 65536);
static_assert(sizeof(GameContext::spriteNames) == 2560 && sizeof(GameContext::scriptName) == 128);
static_assert(sizeof(GameContext::variables) == 1024 && sizeof(GameContext::chatNames) == 32768);
static_assert(offsetof(GameContext, chatMode) ==
              offsetof(GameContext, chatNames) + sizeof(GameContext::chatNames));

// Game context construction as Initialize does it (everything zero, the
// scenario context not yet made), and the history wipe that ends a scene reset.
void ConstructGameContext(GameContext* game);
void ClearHistory(GameContext* game);
