#pragma once
// What the handler of a scenario command is given and what it may call, and
// the table of handlers by opcode. The interpreter binds its own commands
// (the flow, variables, flags, sounds); the scene's and the story's are bound
// by the story's command table (host/CommandTable.h), which runs the mode.
#include <cstddef>
#include <cstdint>

#include "scenario/OpcodeTable.h"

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

// One command of the opcode table with the handler that runs it.
struct CommandBinding {
  uint8_t number;
  CommandHandler handler;
};

// The handlers of the 256 opcodes; null: not a command.
struct CommandTable {
  CommandHandler handlers[256];
};

// Whether every binding names a command of the opcode table. (Numbers are
// compared, not entry pointers: a sanitizer build does not take a pointer
// comparison as a constant expression.)
template <size_t N>
constexpr bool AreOpcodeTableCommands(const CommandBinding (&bindings)[N]) {
  for (const CommandBinding& binding : bindings) {
    bool found = false;
    for (const OpcodeInfo& info : kOpcodeTable) found = found || info.number == binding.number;
    if (!found) return false;
  }
  return true;
}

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
