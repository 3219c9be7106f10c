// The scenario commands by opcode: the interpreter's own, then the scene's
// and the story's bound over the ones it passes over (see CommandTable.h).
#include "host/CommandTable.h"

#include "scenario/Scenario.h"
#include "scenario/ScenarioCommands.h"
#include "scene/EffectSprites.h"
#include "scene/SceneChange.h"
#include "scene/SceneMotion.h"
#include "story/Chat.h"
#include "story/Choice.h"
#include "story/Interludes.h"
#include "story/Message.h"
#include "story/Selection.h"
#include "screens/CreditRoll.h"
#include "screens/FrontEnd.h"

namespace {

// Messages, choices, the scene, effects, the chat screen, the waits and
// interludes, the map, the topics, the opening movie and the credits.
constexpr CommandBinding kSceneAndStoryCommands[] = {
    {0, OpMessage},
    {63, OpBacklogText},
    {27, OpShowChoices},
    {28, OpClearChoices},
    {29, OpAddChoice},
    {15, OpSetBackground},
    {16, OpSetPlaceBackground},
    {17, OpClearSpriteNames},
    {18, OpSetSpriteName},
    {19, OpSetSpritePosition},
    {20, OpSceneChange},
    {22, OpSetColorBackground},
    {51, OpPendingDay},
    {52, OpPendingTime},
    {64, OpWindowVisible},
    {72, OpClearSprite},
    {153, OpPreloadSprite},
    {173, OpLoadPanPicture},
    {174, OpDropPanLayer},
    {80, OpQuake},
    {81, OpQuakeOff},
    {110, OpSetSpriteMotion},
    {111, OpSetSpriteMotion2},
    {112, OpStartSpriteMotion},
    {113, OpFinishSpriteMotion},
    {126, OpBackgroundPan},
    {128, OpColorFlash},
    {175, OpClearEffect},
    {176, OpSetEffect},
    {74, OpChatOn},
    {75, OpChatOff},
    {14, OpTimedWait},
    {84, OpClickWait},
    {129, OpWaitSe},
    {167, OpMailIn},
    {168, OpSetMailImage},
    {169, OpMailOut},
    {46, OpMessageImageIn},
    {47, OpMessageImageOut},
    {53, OpEyeCatchDay},
    {54, OpEyeCatchTime},
    {24, OpShowMap},
    {114, OpShowTopics},
    {115, OpClearTopicMarks},
    {170, OpJumpIfMapResult},
    {171, OpJumpIfTopicResult},
    {172, OpDropMapLayers},
    {177, OpOpeningMovie},
    {178, OpCredits},
};
static_assert(AreOpcodeTableCommands(kSceneAndStoryCommands));

CommandTable MakeCommandTable() {
  CommandTable table = {};
  AddInterpreterCommands(&table);
  for (const CommandBinding& entry : kSceneAndStoryCommands) table.handlers[entry.number] = entry.handler;
  return table;
}

const CommandTable kCommands = MakeCommandTable();

}  // namespace

void StepScenario(GameContext* game, ScenarioContext* scenario) { RunScenarioCommand(kCommands, game, scenario); }
