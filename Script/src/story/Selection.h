#pragma once
// The topic selection (mode 8, UpdateTopics) and the map
// selection (mode 6, UpdateMap): their scenario commands, the waiting dots
// both run while they wait for a pick, the characters' levels the map shows
// and the topic names the backlog records.
//
// Every selection opened has a way out: a topic round outside 1-3 or with
// every topic taken, a map number outside 1-2 or a map with no character
// at a destination that can be picked, and a jump on a result to a target
// outside the file are bad commands (one message, the scenario ends). The
// map's transitions end on a click, Control, short fades or skipping at
// once, and by their own time + 1 s even when the engine never reports
// them done.
#include <cstdint>

#include "scenario/ScenarioCommands.h"

struct GameContext;
struct ScenarioContext;

// ---- Commands ----
void OpShowMap(GameContext*, ScenarioContext*, const ScenarioCommand&, uint32_t next, uint32_t offset);            // 24
void OpShowTopics(GameContext*, ScenarioContext*, const ScenarioCommand&, uint32_t next, uint32_t offset);         // 114
void OpClearTopicMarks(GameContext*, ScenarioContext*, const ScenarioCommand&, uint32_t next, uint32_t offset);    // 115
void OpJumpIfMapResult(GameContext*, ScenarioContext*, const ScenarioCommand&, uint32_t next, uint32_t offset);    // 170
void OpJumpIfTopicResult(GameContext*, ScenarioContext*, const ScenarioCommand&, uint32_t next, uint32_t offset);  // 171
void OpDropMapLayers(GameContext*, ScenarioContext*, const ScenarioCommand&, uint32_t next, uint32_t offset);      // 172

// ---- Shared by both screens ----
constexpr uint32_t kSelectionFadeMs = 500;  // the map's transitions too
constexpr uint32_t kBlinkStepMs = 100;
constexpr uint32_t kDotsStepMs = 500;

// The waiting dots: dotsFrame steps 0-5 and round again each time more than
// 500 ms have passed since dotsTime.
void StepWaitingDots(ScenarioContext* scenario, uint32_t now);
// The sound of a hover or a pick on the system sound-effect channel at the
// sound-effect volume.
void PlaySelectionSound(const char* name);
// Whether a click, Control, short fades or skipping ends a fade now.
bool SelectionFadeCut(const ScenarioContext* scenario);
// A click on a destination or topic just picked: its sound, the input
// cleared and the blink begun at `now`.
void BeginPickBlink(ScenarioContext* scenario, uint32_t now);
// Opcodes 170 and 171: when the result matches, the command pointer moves
// to D1 (a bad command outside the file), else to the next command.
void JumpOnSelectionResult(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& command,
                           bool matches, uint32_t next, uint32_t offset);

// ---- Topics (Topics.cpp) ----
constexpr int kTopicCount = 10;
constexpr int kTopicRounds = 3;
// The topic names, row n - 1 for topic n (Shift-JIS).
extern const char* const TopicNameTable[kTopicCount];
// The ten topic rectangles into topicRects.
void SetTopicRects(ScenarioContext* scenario);
// The topic board's layers, rectangles and visibilities as it opens, with
// no pick made yet; the caller sets its alpha and phase.
void OpenTopicBoard(ScenarioContext* scenario);

// ---- Map (Map.cpp) ----
constexpr int kMapDestinations = 6;
// Both maps' destination rectangles into mapIconRects.
void SetMapRects(ScenarioContext* scenario);
// The map of mapNumber (1, else 2) opened opaque: its picture as the
// background in place of the sprites, its icons, rectangles and
// visibilities, with no pick made yet; the caller sets its phase.
void OpenMapScreen(GameContext* game, ScenarioContext* scenario);
// The level 0-3 of character 1-3 from scenario variable 100 + 10 x c: 0 or
// less 0, 1-19 1, 20-59 2, 60 and more 3. Any other character is level 0
// and reads no variable.
int CharacterLevel(const GameContext* game, int character);

// ---- Modes ----
// Mode 8 and mode 6: one step of the selection a frame.
void UpdateTopics(GameContext* game, ScenarioContext* scenario);
void UpdateMap(GameContext* game, ScenarioContext* scenario);
