#pragma once
// The scenario interpreter: loading a scenario file into the scenario
// context and running one of its commands a frame while the game is in the
// scenario mode.
//
// Every value of a scenario file is checked before it is used: a command
// that does not fit in the file, a length below the header, a jump outside
// the file, an index outside its table, a file name that leaves the script
// folder, an unknown opcode, and a missing, empty or oversized file each show
// one message box and end the scenario as the end command does.
#include <cstddef>
#include <cstdint>

#include "core/ModeNumbers.h"

struct CommandTable;
struct GameContext;
struct ScenarioContext;

// One command, little-endian, at any byte offset. `length` (L) counts the
// fixed part, this header included; the dword operands an opcode does not
// use may be absent. A command's text follows its fixed part.
#pragma pack(push, 1)
struct ScenarioCommand {
  uint8_t opcode;
  uint8_t length;
  uint8_t a;
  uint8_t b;
  int32_t d1;
  int32_t d2;
  int32_t d3;
  int32_t d4;
};
#pragma pack(pop)
static_assert(sizeof(ScenarioCommand) == 20);
static_assert(offsetof(ScenarioCommand, opcode) == 0 && offsetof(ScenarioCommand, length) == 1);
static_assert(offsetof(ScenarioCommand, a) == 2 && offsetof(ScenarioCommand, b) == 3);
static_assert(offsetof(ScenarioCommand, d1) == 4 && offsetof(ScenarioCommand, d2) == 8);
static_assert(offsetof(ScenarioCommand, d3) == 12 && offsetof(ScenarioCommand, d4) == 16);

// Scenario files larger than this are not loaded (treated as missing).
inline constexpr uint32_t kMaxScenarioBytes = 16u * 1024u * 1024u;

// Reads "script/" + name through the engine's streams (cut to 127 bytes,
// kept in game->scriptName), applies the load transform to every byte, keeps
// it with one extra zero byte as scenario->scriptBuffer and sets scriptBase,
// commandPointer and resumePoint to its start, which it returns. A file that
// cannot be opened or is too large gives the empty buffer; the first step
// reports it.
char* LoadScenario(GameContext* game, ScenarioContext* scenario, const char* name);

// Whether a game can resume at `offset` of the scenario file `name` (read as
// LoadScenario reads it): a whole command of a known opcode, its text inside
// the file, begins there, or the offset is the file's end. The bytes before
// it are not looked at: a scenario may hold data there. False for a file
// that is missing, empty or too large.
bool IsScenarioCommandStart(const char* name, int32_t offset);

// The size in bytes of the loaded file (without the extra zero byte), or 0.
uint32_t LoadedScenarioSize(const ScenarioContext* scenario);

// Binds the interpreter's own commands into `table` and passes over every
// other command of the opcode table (a command is skipped with its text).
void AddInterpreterCommands(CommandTable* table);

// Runs the command at commandPointer with its handler in `commands` and
// moves commandPointer to the next one. The command, its operands and its
// text are checked to lie inside the file first; a command that does not is
// reported and ends the scenario.
void RunScenarioCommand(const CommandTable& commands, GameContext* game, ScenarioContext* scenario);

// Whether skipping passes the current message.
bool IsSkipActive(const ScenarioContext* scenario);
