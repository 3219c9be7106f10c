// The save block: packing the game into it and unpacking it again.
//
// The scenario context keeps its scene bytes in another order than the
// block, so every field is copied by name, never as a run of bytes.
#include "saves/SaveBlock.h"

#include <cstring>

#include "core/GameContext.h"
#include "scenario/ScenarioContext.h"

// The one block that packing fills and unpacking reads. Each pack overwrites what was there, so
// its contents must be used before the next one.
SaveBlock TheSaveBlock;

namespace {

enum class Direction { ToBlock, FromBlock };

// The fields both directions copy. Packing only reads the contexts.
void CopyFields(GameContext& game, ScenarioContext& scenario, SaveBlock& block, Direction direction) {
  // Takes the block's field first and the context's second; swapped arguments would still compile
  // and would copy the wrong way round. Whole arrays go in one call, and the width check stops the
  // build if a field grows on one side only. It compares sizes, not types.
  auto both = [direction](auto& blockField, auto& contextField) {
    static_assert(sizeof(blockField) == sizeof(contextField), "fields of the same width");
    if (direction == Direction::ToBlock)
      std::memcpy(&blockField, &contextField, sizeof(blockField));
    else
      std::memcpy(&contextField, &blockField, sizeof(blockField));
  };
  // Each field is named once for both directions, so saving and restoring cannot drift apart: a
  // line added here is both stored and read back.
  both(block.scriptName, game.scriptName);
  both(block.backgroundName, game.backgroundName);
  both(block.spriteNames, game.spriteNames);
  both(block.backlogCount, game.backlogCount);
  both(block.backlogText, game.backlogText);
  both(block.backlogSpeaker, game.backlogSpeaker);
  both(block.backlogVoice, game.backlogVoice);
  both(block.chatCount, game.chatCount);
  both(block.chatText, game.chatText);
  both(block.chatNames, game.chatNames);
  both(block.variables, game.variables);
  both(block.spriteDstX, game.spriteDstX);
  both(block.spriteDstY, game.spriteDstY);
  both(block.spriteDstW, game.spriteDstW);
  both(block.spriteDstH, game.spriteDstH);
  both(block.spriteSrcX, game.spriteSrcX);
  both(block.spriteSrcY, game.spriteSrcY);
  both(block.spriteSrcW, game.spriteSrcW);
  both(block.spriteSrcH, game.spriteSrcH);
  both(block.spriteSpare, game.spriteSpare);
  both(block.effectKind, game.effectKind);
  both(block.effectX, game.effectX);
  both(block.effectY, game.effectY);
  both(block.effectWork, game.effectWork);
  both(block.effectParam3, game.effectParam3);
  both(block.effectParam2, game.effectParam2);
  both(block.effectParam1, game.effectParam1);
  both(block.effectActive, game.effectActive);
  both(block.chatMode, game.chatMode);
  // From here on the other side is the scenario context, no longer the game context.
  both(block.place, scenario.place);
  both(block.pendingPlace, scenario.pendingPlace);
  both(block.timeOfDay, scenario.timeOfDay);
  both(block.pendingTimeOfDay, scenario.pendingTimeOfDay);
  both(block.dayColumn, scenario.dayColumn);
  both(block.dayRow, scenario.dayRow);
  both(block.pendingDayColumn, scenario.pendingDayColumn);
  both(block.pendingDayRow, scenario.pendingDayRow);
  both(block.colorBackground, scenario.colorBackground);
  both(block.backgroundColor, scenario.backgroundColor);
  both(block.speakerPlate, scenario.speakerPlate);
  both(block.windowVisible, scenario.windowVisible);
  both(block.timePanelVisible, scenario.timePanelVisible);
  both(block.pendingWindowVisible, scenario.pendingWindowVisible);
  both(block.pendingTimePanelVisible, scenario.pendingTimePanelVisible);
  both(block.mailImage, scenario.mailImage);
  both(block.mailState, scenario.mailState);
  both(block.topicMarks, scenario.topicMarks);
  both(block.topicRound, scenario.topicRound);
  both(block.mapNumber, scenario.mapNumber);
  both(block.mapCharacters, scenario.mapCharacters);
  // Only the names of the sounds are stored. Copying them back does not start any playback by
  // itself.
  both(block.bgmName, scenario.bgmName);
  both(block.seNames, scenario.seNames);
  // The block keeps the first 256 of the message's 257 bytes; the last one
  // is left as it is.
  static_assert(sizeof(block.messageText) + 1 == sizeof(scenario.messageText));
  if (direction == Direction::ToBlock)
    std::memcpy(block.messageText, scenario.messageText, sizeof(block.messageText));
  else
    std::memcpy(scenario.messageText, block.messageText, sizeof(block.messageText));
}

}  // namespace

void PackSaveBlock(const GameContext* game, const ScenarioContext* scenario) {
  // Cleared first, so padding and fields nobody copies are zero in the block instead of holding
  // leftovers from an earlier pack or load.
  std::memset(&TheSaveBlock, 0, sizeof(TheSaveBlock));
  // A pointer would mean nothing in a later run, so the distance is stored: a resume point 250
  // elements past the script's base becomes 250. Both pointers must belong to the same loaded
  // script.
  TheSaveBlock.resumeOffset = static_cast<int32_t>(scenario->resumePoint - scenario->scriptBase);
  TheSaveBlock.returnMode = game->returnMode;
  // CopyFields takes both contexts as writable because the other direction writes them. Casting
  // the const away is sound only as long as the ToBlock branch leaves them untouched.
  CopyFields(const_cast<GameContext&>(*game), const_cast<ScenarioContext&>(*scenario), TheSaveBlock,
             Direction::ToBlock);
}

// Does not bring back everything PackSaveBlock stored: resumeOffset and returnMode stay in
// TheSaveBlock for the caller, since the offset can become a pointer again only against a loaded
// script. Pictures and sounds are likewise not reloaded here; only the fields change.
void UnpackSaveBlock(GameContext* game, ScenarioContext* scenario) {
  CopyFields(*game, *scenario, TheSaveBlock, Direction::FromBlock);
}
