#include "core/GameContext.h"

#include <cstring>

#include "host/Host.h"
#include "scenario/ScenarioContext.h"

void ConstructGameContext(GameContext* game) { std::memset(game, 0, sizeof *game); }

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

void ResetScene(GameContext* game, ScenarioContext* scenario) {
  if (scenario != nullptr) ResetScenarioContext(scenario);
  if (game == nullptr) return;
  // The effect entries of every slot; the sprite placement stays.
  std::memset(game->effectKind, 0, sizeof game->effectKind);
  std::memset(game->effectX, 0, sizeof game->effectX);
  std::memset(game->effectY, 0, sizeof game->effectY);
  std::memset(game->effectWork, 0, sizeof game->effectWork);
  std::memset(game->effectParam1, 0, sizeof game->effectParam1);
  std::memset(game->effectParam2, 0, sizeof game->effectParam2);
  std::memset(game->effectParam3, 0, sizeof game->effectParam3);
  std::memset(game->effectActive, 0, sizeof game->effectActive);
  std::memset(game->effectRun, 0, sizeof game->effectRun);
  std::memset(game->effectRunA, 0, sizeof game->effectRunA);
  std::memset(game->effectRunB, 0, sizeof game->effectRunB);
  ClearHistory(game);
}
