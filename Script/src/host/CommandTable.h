#pragma once
// The scenario commands of the whole game: the interpreter's own with the
// scene's and the story's, and the scenario mode (mode 2) that runs them.
struct GameContext;
struct ScenarioContext;

// Runs the command at commandPointer and moves commandPointer to the next one.
void StepScenario(GameContext* game, ScenarioContext* scenario);
