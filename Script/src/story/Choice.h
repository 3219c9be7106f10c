#pragma once
// The choice screen: the three commands that build the list of choices and
// open it, the mode-7 step that runs it (build, show, input, flash, result)
// and the sparkles that rise over the hovered panel.
//
// A choice list holds at most three choices and its group names a row of
// the choices-seen marks (0-127). Opening an empty list, a fourth choice, a
// group of 128 or more and a target outside the scenario file are bad
// commands: one message, then the scenario ends.
#include <cstdint>

#include "scenario/ScenarioCommands.h"

struct GameContext;
struct ScenarioContext;

// ---- Commands ----
// 28: the list is emptied; a saved game resumes here, so the list is built
// again after a load.
void OpClearChoices(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& command, uint32_t next,
                    uint32_t offset);
// 29: a choice of A bytes of text that jumps to D1.
void OpAddChoice(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& command, uint32_t next,
                 uint32_t offset);
// 27: the choice screen of group A opens (mode 7).
void OpShowChoices(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& command, uint32_t next,
                   uint32_t offset);

// Mode 7: one step of the choice screen a frame.
void UpdateChoice(GameContext* game, ScenarioContext* scenario);

// ---- Panels ----
constexpr int kChoicePanelWidth = 242;
constexpr int kChoicePanelHeight = 164;
// Pieces of the panel sheet "system/select_p.png".
constexpr int kChoiceHoveredPanelY = 164;
constexpr int kChoiceChosenPanelY = 328;
constexpr int kSparkleSourceX = 0;
constexpr int kSparkleSourceY = 500;
constexpr int kSparkleSourceSize = 11;

// ---- Sparkles ----
// Each rises from the bottom of the hovered panel's band while its life
// counts down, swinging sideways by its drift as its angle turns.
struct Sparkle {
  uint16_t x;      // offset from the panel's left + 38, 0-159
  int16_t life;    // counts down from at most 100; the height over the panel's top + 28
  uint16_t size;   // 5-10, the width and height it is drawn at
  int16_t drift;   // -8 to 7, the sideways swing
  uint16_t speed;  // 1-3, degrees the angle turns a step
  int32_t angle;   // degrees, 0-179
};
constexpr int kSparkleCount = 64;
struct SparkleTable {
  Sparkle sparkles[kSparkleCount];
  uint32_t updateTime;  // timeGetTime() of the last seeding or step
};
// The module's one table (not saved): the choice screen seeds and steps it,
// the scene compositor draws it over the hovered panel.
extern SparkleTable ChoiceSparkles;

// Where sparkle `s` is drawn over a panel whose top-left corner is (left, top).
int SparkleX(const Sparkle& s, int left);
int SparkleY(const Sparkle& s, int top);
