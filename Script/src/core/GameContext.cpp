/*
 * Zeroes the game context, either whole for a new record or only the backlog, chat, picture names
 * and script variables for a scene reset.
 */
#include "core/GameContext.h"

#include <cstring>

void ConstructGameContext(GameContext* game) { std::memset(game, 0, sizeof *game); }

// Mode, script name, placements and effects keep their values, so the current mode carries on
// afterwards.
void ClearHistory(GameContext* game) {
  game->chatMode = 0;
  game->chatCount = 0;
  game->backlogCount = 0;
  std::memset(game->backlogText, 0, sizeof game->backlogText);
  std::memset(game->backlogSpeaker, 0, sizeof game->backlogSpeaker);
  std::memset(game->backlogVoice, 0, sizeof game->backlogVoice);
  std::memset(game->chatText, 0, sizeof game->chatText);
  std::memset(game->chatNames, 0, sizeof game->chatNames);
  std::memset(game->backgroundName, 0, sizeof game->backgroundName);
  std::memset(game->spriteNames, 0, sizeof game->spriteNames);
  std::memset(game->variables, 0, sizeof game->variables);
}
