#pragma once
// The interludes and waits: short stretches in which the scenario pauses or
// shows something besides the message window -- a timed wait, a wait for a
// click, a wait for a sound effect to end (Waits.cpp), a mail on the phone
// and a message image sliding across the screen (Mail.cpp), and the
// eye-catches of a new day and a new time of day (EyeCatch.cpp). Each is
// entered by its command and runs as a scene mode (its update below) until it hands the game back to the scenario (mode 2).
//
// Times are timeGetTime milliseconds since the step began (stepStartTime),
// taken as unsigned 32-bit differences and multiplied in 64 bits, so no ramp
// wraps back to its start after a long pause.
#include <cstdint>

#include "scenario/ScenarioCommands.h"

struct GameContext;
struct ScenarioContext;

// ---- Commands ----
// 14: a wait of D1 ms (mode 5); D1 of 0 or less ends at the first step.
void OpTimedWait(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& command, uint32_t next,
                 uint32_t offset);
// 84: a wait for a click or auto mode (mode 17).
void OpClickWait(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& command, uint32_t next,
                 uint32_t offset);
// 129: a wait for scenario sound-effect channel A (0 or 1; else a bad
// command) to end (mode 16).
void OpWaitSe(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& command, uint32_t next,
              uint32_t offset);
// 167: the mail arrives: the phone mark pulses, then the phone slides in (mode 14).
void OpMailIn(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& command, uint32_t next,
              uint32_t offset);
// 168: mail picture A shown at once in its resting place; the scenario goes on.
void OpSetMailImage(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& command, uint32_t next,
                    uint32_t offset);
// 169: the phone slides out (mode 15).
void OpMailOut(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& command, uint32_t next,
               uint32_t offset);
// 46: message image B comes in over its band (mode 20).
void OpMessageImageIn(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& command, uint32_t next,
                      uint32_t offset);
// 47: the message image leaves (mode 21).
void OpMessageImageOut(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& command,
                       uint32_t next, uint32_t offset);
// 53: the eye-catch of the day: picture A, day cell B, day label D1 (mode 22).
void OpEyeCatchDay(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& command, uint32_t next,
                   uint32_t offset);
// 54: the eye-catch of the time: first label A, second label B (mode 23).
void OpEyeCatchTime(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& command, uint32_t next,
                    uint32_t offset);

// ---- Shared by the steps ----
// The latched left button, the latched Control key, the short-fades setting
// or skip active: each ends the step it is given to.
bool InterludeEndingInput(const ScenarioContext* scenario);
// Milliseconds since stepStartTime, the clock's wrap taken into account.
uint64_t InterludeElapsed(const ScenarioContext* scenario);
// elapsed x scale / duration in 64 bits (duration > 0).
int64_t InterludeRamp(uint64_t elapsed, int64_t scale, int64_t duration);
// sin of whole degrees.
double InterludeSine(int64_t degrees);

// ---- Modes ----
// The steps of the waits (modes 5, 16, 17), the mail (14, 15), the message
// image (20, 21) and the eye-catches (22, 23), one a frame.
void UpdateTimedWait(GameContext* game, ScenarioContext* scenario);
void UpdateSoundWait(GameContext* game, ScenarioContext* scenario);
void UpdateClickWait(GameContext* game, ScenarioContext* scenario);
void UpdateMailIn(GameContext* game, ScenarioContext* scenario);
void UpdateMailOut(GameContext* game, ScenarioContext* scenario);
void UpdateMessageImageIn(GameContext* game, ScenarioContext* scenario);
void UpdateMessageImageOut(GameContext* game, ScenarioContext* scenario);
void UpdateEyeCatchDay(GameContext* game, ScenarioContext* scenario);
void UpdateEyeCatchTime(GameContext* game, ScenarioContext* scenario);
