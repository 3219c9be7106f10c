#pragma once
// What the handler of a scenario command is given and what it may call. The
// handlers of the interpreter's own commands, the sounds and the scene live
// in their own files; the interpreter's opcode table names them all.
#include <cstdint>

struct GameContext;
struct ScenarioContext;
struct ScenarioCommand;

// A command's handler: its fixed part (operands the opcode does not read are
// 0), the file offset of the next command and of this one. The interpreter
// has checked that the fixed part the opcode reads and the text lie inside
// the file. A handler ends by continuing, entering a mode of its own after
// AdvanceScenario, or failing.
using CommandHandler = void (*)(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& command,
                                uint32_t next, uint32_t offset);

// Moves to the command at `next` and runs it in the next frame (mode 2).
void ContinueScenario(GameContext* game, ScenarioContext* scenario, uint32_t next);
// Moves to the command at `next` without touching the mode: for commands
// that enter a mode of their own, which returns to mode 2 when done.
void AdvanceScenario(ScenarioContext* scenario, uint32_t next);
// A bad command: one message naming it, its opcode and its offset, then the
// scenario ends as the end command does.
void FailScenarioCommand(GameContext* game, ScenarioContext* scenario, const char* what, int opcode,
                         uint32_t offset);
// The command's text, which follows its fixed part.
const char* ScenarioCommandText(const ScenarioContext* scenario, const ScenarioCommand& command, uint32_t offset);
