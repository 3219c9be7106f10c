// Loading scenario files and running their commands (see Scenario.h).
#include "Scenario.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <windows.h>

#include <velmoria/Stream.h>
#include <velmoria/Transition.h>

#include "Chat.h"
#include "Choice.h"
#include "EffectSprites.h"
#include "FrontEnd.h"
#include "GameContext.h"
#include "Host.h"
#include "Interludes.h"
#include "Message.h"
#include "OpcodeTable.h"
#include "ScenarioCommands.h"
#include "ScenarioContext.h"
#include "ScenarioTransform.h"
#include "SceneChange.h"
#include "SceneMotion.h"
#include "Selection.h"
#include "Settings.h"
#include "SoundChannel.h"
#include "SoundCommands.h"
#include "Text.h"

namespace {

// Counts the closing zero, so a name keeps at most 127 bytes.
constexpr size_t kScriptNameBytes = 128;
constexpr size_t kChainNameBytes = 260;
constexpr int kVariableTable = 256;
constexpr int kFlagCount = 10;
constexpr int kReplayRoutes = 4;
constexpr int kReplayScenes = 30;
constexpr int32_t kReadMarkCount = 65536;

// The size of the file behind the buffer last loaded; a buffer this module
// did not load is never read.
struct LoadedFile {
  const char* buffer = nullptr;
  uint32_t size = 0;
};
// LoadScenario sets this; the jump check, LoadedScenarioSize and StepScenario measure offsets
// against it. There is one record for the whole module, so it describes the last load and no
// earlier one.
LoadedFile Loaded;

struct OpcodeEntry {
  CommandHandler handler;  // null: not a command
  uint8_t dwords;   // dword operands the opcode reads
  TextOperand text;
};

// The number of text bytes behind a command, from one of the header bytes or packed into one byte
// of an operand: d1 = 0x05000010 with D1High gives 5. The unsigned cast before the shift keeps a
// set top bit from being spread into the count.
uint32_t TextLength(const ScenarioCommand& c, TextOperand text) {
  switch (text) {
    case TextOperand::A: return c.a;
    case TextOperand::B: return c.b;
    case TextOperand::D1High: return static_cast<uint32_t>(c.d1) >> 24;
    case TextOperand::D2Low: return static_cast<uint32_t>(c.d2) & 0xFF;
    case TextOperand::None: break;
  }
  return 0;
}

// Copies char by char without decoding, so only ASCII comes out as written.
std::u16string Widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }

void Show(const std::string& text) {
  const std::u16string wide = Widen(text);
  MessageBoxW(nullptr, reinterpret_cast<const WCHAR*>(wide.c_str()), u"Erorr", MB_OK);
}

// The end of the story, normal play or scene replay, each through a fade:
// 3000 ms to the title, 1000 ms back to the replay screen.
void EndScenario(GameContext* game, ScenarioContext* scenario) {
  SetTransitionType(0);
  BeginTransition(scenario->replayMode == 1 ? 1000 : 3000);
  if (scenario->replayMode == 1) {
    ResetScene(game, scenario);
    // Written after ResetScene, so the replay mode holds whatever the reset does to the context.
    scenario->replayMode = 1;
    StartSoundChannel(&BgmChannel, SoundFolder::Bgm, "BGM12", 1, Settings.bgmVolume);
    game->mode = kModeSceneReplay;
  } else {
    game->mode = kModeTitle;
  }
}

// A command that cannot run: one box, then the scenario ends.
void Fault(GameContext* game, ScenarioContext* scenario, const std::string& text) {
  // Callers return right after this. A Continue behind it would set the mode back to kModeScenario
  // and undo the ending.
  Show(text);
  EndScenario(game, scenario);
}

// snprintf cuts the line to the buffer, so a long text cannot run over. Opcode 13 at offset 32
// gives "[      13][0x000020]" on the second line.
std::string Describe(const char* what, int opcode, uint32_t offset) {
  char line[160];
  std::snprintf(line, sizeof line, "%s\n[%8d][%#08x]", what, opcode, offset);
  return line;
}

// The offset counts from scriptBase and may equal the file's size when the last command was just
// run; StepScenario then reports the missing end command on the next step.
void Continue(GameContext* game, ScenarioContext* scenario, uint32_t next) {
  scenario->commandPointer = scenario->scriptBase + next;
  game->mode = kModeScenario;
}

// The sign is tested before the cast, which would turn -1 into 4294967295. A file of 20 bytes
// takes targets 0 to 19. What stands at the target is left to the checks of StepScenario.
bool JumpTarget(int32_t target) { return target >= 0 && static_cast<uint32_t>(target) < Loaded.size; }

void Jump(GameContext* game, ScenarioContext* scenario, int32_t target, uint32_t offset, int opcode) {
  if (!JumpTarget(target)) {
    Fault(game, scenario, Describe("Jump target outside the scenario file", opcode, offset));
    return;
  }
  Continue(game, scenario, static_cast<uint32_t>(target));
}

// ---- Handlers ----

// Commands of the scene, messages, selections and waits that this
// module does not run yet: the command is passed over with its text.
void SkipCommand(GameContext* game, ScenarioContext* scenario, const ScenarioCommand&, uint32_t next, uint32_t) {
  Continue(game, scenario, next);
}

void OpEnd(GameContext* game, ScenarioContext* scenario, const ScenarioCommand&, uint32_t next, uint32_t) {
  scenario->commandPointer = scenario->scriptBase + next;
  EndScenario(game, scenario);
}

void OpChainScript(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& c, uint32_t next,
                   uint32_t offset) {
  if (scenario->replayMode == 1) {
    Continue(game, scenario, next);
    return;
  }
  // The length comes from the header byte b, at most 255, so this zero-filled buffer of 260 keeps
  // a closing zero behind the name.
  char name[kChainNameBytes] = {};
  std::memcpy(name, scenario->scriptBase + offset + c.length, c.b);  // inside the file (checked)
  std::u16string checked;
  if (!ToWideNameInFolder(name, &checked)) {
    Fault(game, scenario, Describe("Bad scenario file name", c.opcode, offset));
    return;
  }
  // Frees the buffer this command was read from, so `next` and `offset` mean nothing from here on.
  // That is why no Continue follows: LoadScenario has already put the command pointer at the start
  // of the new file. If that file could not be read, the next StepScenario reports it.
  LoadScenario(game, scenario, name);
  game->mode = kModeScenario;
}

// Callers pass signed operands as unsigned, so one comparison covers both ends: -1 arrives as
// 4294967295 and is refused.
bool VariableIndex(uint32_t index) { return index < static_cast<uint32_t>(kVariableTable); }

void OpSetVariable(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& c, uint32_t next,
                   uint32_t offset) {
  // b is the high byte of the index: a = 5, b = 0 is variable 5, while a = 0, b = 1 gives 256, the
  // first index refused.
  const uint32_t index = c.a + 256u * c.b;
  if (!VariableIndex(index)) return Fault(game, scenario, Describe("Variable index out of range", c.opcode, offset));
  game->variables[index] = c.d1;
  Continue(game, scenario, next);
}

void OpAddVariable(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& c, uint32_t next,
                   uint32_t offset) {
  const uint32_t index = c.a + 256u * c.b;
  if (!VariableIndex(index)) return Fault(game, scenario, Describe("Variable index out of range", c.opcode, offset));
  // Wraps as the 32-bit addition does, without undefined overflow.
  game->variables[index] =
      static_cast<int32_t>(static_cast<uint32_t>(game->variables[index]) + static_cast<uint32_t>(c.d1));
  Continue(game, scenario, next);
}

template <typename Compare>
void JumpIf(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& c, uint32_t next, uint32_t offset,
            Compare compare) {
  // The shared body of the six conditional jumps: d1 picks the variable, d2 is the value it is
  // compared with, signed, and d3 is the target. With variable 3 at 10 and d2 = 7, opcode 8 jumps
  // to d3 and opcode 9 goes on behind the command. The target is checked only when the jump is
  // taken.
  const uint32_t index = static_cast<uint32_t>(c.d1);
  if (!VariableIndex(index)) return Fault(game, scenario, Describe("Variable index out of range", c.opcode, offset));
  if (compare(game->variables[index], c.d2)) return Jump(game, scenario, c.d3, offset, c.opcode);
  Continue(game, scenario, next);
}

void OpJumpIfEqual(GameContext* g, ScenarioContext* s, const ScenarioCommand& c, uint32_t n, uint32_t o) {
  JumpIf(g, s, c, n, o, [](int32_t v, int32_t w) { return v == w; });
}
void OpJumpIfNotEqual(GameContext* g, ScenarioContext* s, const ScenarioCommand& c, uint32_t n, uint32_t o) {
  JumpIf(g, s, c, n, o, [](int32_t v, int32_t w) { return v != w; });
}
void OpJumpIfGreater(GameContext* g, ScenarioContext* s, const ScenarioCommand& c, uint32_t n, uint32_t o) {
  JumpIf(g, s, c, n, o, [](int32_t v, int32_t w) { return v > w; });
}
void OpJumpIfLess(GameContext* g, ScenarioContext* s, const ScenarioCommand& c, uint32_t n, uint32_t o) {
  JumpIf(g, s, c, n, o, [](int32_t v, int32_t w) { return v < w; });
}
void OpJumpIfGreaterEqual(GameContext* g, ScenarioContext* s, const ScenarioCommand& c, uint32_t n, uint32_t o) {
  JumpIf(g, s, c, n, o, [](int32_t v, int32_t w) { return v >= w; });
}
void OpJumpIfLessEqual(GameContext* g, ScenarioContext* s, const ScenarioCommand& c, uint32_t n, uint32_t o) {
  JumpIf(g, s, c, n, o, [](int32_t v, int32_t w) { return v <= w; });
}

void OpMessageNumber(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& c, uint32_t next,
                     uint32_t offset) {
  if (c.d1 < 0 || c.d1 >= kReadMarkCount)
    return Fault(game, scenario, Describe("Message number out of range", c.opcode, offset));
  // Stays in force until another command changes it; IsSkipActive uses it as the index into the
  // read marks, hence the range check above.
  scenario->messageNumber = c.d1;
  Continue(game, scenario, next);
}

void OpJump(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& c, uint32_t, uint32_t offset) {
  Jump(game, scenario, c.d1, offset, c.opcode);
}

void OpUnlockReplay(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& c, uint32_t next,
                    uint32_t offset) {
  if (c.a >= kReplayRoutes || c.b >= kReplayScenes)
    return Fault(game, scenario, Describe("Replay index out of range", c.opcode, offset));
  Settings.replayUnlocked[c.a][c.b] = 1;
  Continue(game, scenario, next);
}

bool FlagIndex(uint8_t a) {
  // The byte is read as signed, so 128 to 255 turn negative and are refused: 200 becomes -56. Only
  // 0 to 9 pass.
  const int index = static_cast<int8_t>(a);
  return index >= 0 && index < kFlagCount;
}

void OpSetFlag(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& c, uint32_t next,
               uint32_t offset) {
  if (!FlagIndex(c.a)) return Fault(game, scenario, Describe("Flag index out of range", c.opcode, offset));
  Settings.flags[c.a] = 1;
  Continue(game, scenario, next);
}

void OpJumpIfFlag(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& c, uint32_t next,
                  uint32_t offset) {
  if (!FlagIndex(c.a)) return Fault(game, scenario, Describe("Flag index out of range", c.opcode, offset));
  // Only the value 1, which OpSetFlag stores, counts as set. The flag index sits in the header, so
  // the target is the first operand here, not the third as in JumpIf.
  if (Settings.flags[c.a] == 1) return Jump(game, scenario, c.d1, offset, c.opcode);
  Continue(game, scenario, next);
}

void OpSetExtraVariant(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& c, uint32_t next,
                       uint32_t) {
  Settings.extraVariant = c.a;
  SaveConfig();
  Continue(game, scenario, next);
}

// The music, voice and sound-effect commands read their names from the
// command in the file; a sound-effect channel other than 0 or 1 is a bad
// command.
using SoundHandler = bool (*)(GameContext*, ScenarioContext*, const ScenarioCommand*);

// Fits a sound handler to the table's signature. The handler is a template argument, so each
// instance is an ordinary function whose address can stand in the table.
template <SoundHandler handler>
void SoundCommand(GameContext* game, ScenarioContext* scenario, const ScenarioCommand& c, uint32_t next,
                  uint32_t offset) {
  // Points into the loaded file rather than at the checked copy `c`, because the name's bytes
  // follow the command only there.
  const auto* inFile = reinterpret_cast<const ScenarioCommand*>(scenario->scriptBase + offset);
  if (!handler(game, scenario, inFile))
    return Fault(game, scenario, Describe("Sound effect channel out of range", c.opcode, offset));
  Continue(game, scenario, next);
}

// ---- The opcode table ----

struct OpcodeTable {
  // One slot for each value of the opcode byte, so a lookup with a uint8_t needs no range check.
  // Slots that are not filled keep a null handler and are refused as unknown commands.
  OpcodeEntry entries[256] = {};
};

// Every command of the opcode table; the ones run here get their handler,
// the others (scene, messages, selections, waits) are passed over.
constexpr OpcodeTable MakeTable() {
  // Filled in two passes: first each listed opcode gets SkipCommand with its operand count and
  // text place, then the list below replaces the handler alone. The layout therefore comes from
  // kOpcodeTable only, and a number added below must be listed there too, or it would run with 0
  // operands.
  OpcodeTable t;
  for (const OpcodeInfo& info : kOpcodeTable) t.entries[info.number] = {SkipCommand, info.dwords, info.text};
  const struct {
    int number;
    CommandHandler handler;
  } own[] = {{0, OpMessage},
             {63, OpBacklogText},
             {1, OpEnd},
             {2, OpChainScript},
             {4, OpSetVariable},
             {5, OpAddVariable},
             {6, OpJumpIfEqual},
             {7, OpJumpIfNotEqual},
             {8, OpJumpIfGreater},
             {9, OpJumpIfLess},
             {10, OpJumpIfGreaterEqual},
             {11, OpJumpIfLessEqual},
             {12, OpMessageNumber},
             {13, OpJump},
             {27, OpShowChoices},
             {28, OpClearChoices},
             {29, OpAddChoice},
             {30, OpUnlockReplay},
             {33, OpSetFlag},
             {59, OpJumpIfFlag},
             {34, SoundCommand<OpPlayBgm>},
             {35, SoundCommand<OpStopBgm>},
             {36, SoundCommand<OpFadeOutBgm>},
             {37, SoundCommand<OpFadeInBgm>},
             {39, SoundCommand<OpPlayVoice>},
             {40, SoundCommand<OpPlaySe>},
             {41, SoundCommand<OpStopSe>},
             {44, SoundCommand<OpFadeOutSe>},
             {45, SoundCommand<OpFadeInSe>},
             {87, OpSetExtraVariant},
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
             {177, OpOpeningMovie}};
  for (const auto& entry : own) t.entries[entry.number].handler = entry.handler;
  return t;
}

// Built at compile time, so a number in the handler list outside 0 to 255 stops the build instead
// of writing past the entries.
constexpr OpcodeTable kOpcodes = MakeTable();

}  // namespace

namespace {

// "script/" + name as the loader reads it: the file through the engine's
// streams with the load transform applied, and one zero byte behind it.
// A file that cannot be opened, is empty or too large is size 0.
std::unique_ptr<char[]> ReadScenarioFile(const char* name, uint32_t* loadedSize) {
  const std::string path = std::string("script/") + name;
  const std::u16string wide = ToWideString(path.c_str());
  StreamHandle* handle = OpenStream(reinterpret_cast<const WCHAR*>(wide.c_str()), StreamRead);
  uint32_t size = 0;
  if (handle != nullptr) {
    const int64_t whole = handle->GetSize(handle);
    // Otherwise the size stays 0 and the buffer below is a single zero byte. The caller gets a
    // valid pointer either way and tells failure by the size.
    if (whole > 0 && whole <= static_cast<int64_t>(kMaxScenarioBytes)) size = static_cast<uint32_t>(whole);
  }
  auto buffer = std::make_unique<char[]>(size + 1);
  std::memset(buffer.get(), 0, size + 1);
  // The count really read replaces the expected one, so after a short read the unread rest does
  // not count as part of the scenario.
  if (handle != nullptr && size != 0) size = handle->Read(handle, buffer.get(), size);
  CloseStream(handle);
  // Decodes only the bytes read. The zero byte behind them must stay zero, as it closes a text
  // that runs to the end of the file.
  for (uint32_t i = 0; i < size; ++i) buffer[i] = static_cast<char>(DecodeScenarioByte(static_cast<uint8_t>(buffer[i])));
  *loadedSize = size;
  return buffer;
}

// The offset of the command after the one at `offset`, or 0 when no whole
// command of a known opcode is there (the checks StepScenario makes).
uint32_t NextCommandOffset(const char* script, uint32_t size, uint32_t offset) {
  // 0 is free to mean failure, because a command takes at least 4 bytes and a real next offset is
  // therefore never below 4.
  if (offset >= size) return 0;
  const OpcodeEntry& entry = kOpcodes.entries[static_cast<uint8_t>(script[offset])];
  const uint32_t remaining = size - offset;
  if (entry.handler == nullptr || remaining < 4) return 0;
  const uint32_t length = static_cast<uint8_t>(script[offset + 1]);
  // The 4-byte header and the operands: an opcode with 2 dwords needs a length of at least 12. A
  // greater length is accepted, and the text then starts behind the whole length.
  const uint32_t fixed = 4u + 4u * entry.dwords;
  if (length < 4 || length < fixed || remaining < length) return 0;
  ScenarioCommand command = {};
  std::memcpy(&command, script + offset, fixed < sizeof command ? fixed : sizeof command);
  const uint32_t text = TextLength(command, entry.text);
  // Cannot wrap, since the check above has made sure that `remaining` is at least `length`.
  if (remaining - length < text) return 0;
  // A command at 8 with length 4 and 4 bytes of text gives 16.
  return offset + length + text;
}

}  // namespace

char* LoadScenario(GameContext* game, ScenarioContext* scenario, const char* name) {
  // Releases the old script first, so pointers into it are dead from here on. `name` must not
  // point into that buffer, nor at game->scriptName, which is cleared before the copy;
  // OpChainScript passes a local copy.
  scenario->scriptBuffer.reset();
  std::memset(game->scriptName, 0, kScriptNameBytes);
  std::strncpy(game->scriptName, name, kScriptNameBytes - 1);

  uint32_t size = 0;
  scenario->scriptBuffer = ReadScenarioFile(game->scriptName, &size);
  // The three positions start together at the first command. They point into scriptBuffer and must
  // be set again whenever it is replaced.
  scenario->scriptBase = scenario->commandPointer = scenario->resumePoint = scenario->scriptBuffer.get();
  // Recorded even when the file could not be read: the buffer then matches with size 0, which
  // StepScenario turns into its message about the file.
  Loaded.buffer = scenario->scriptBuffer.get();
  Loaded.size = size;
  return scenario->scriptBase;
}

bool IsScenarioCommandStart(const char* name, int32_t offset) {
  char cut[kScriptNameBytes] = {};
  std::strncpy(cut, name, kScriptNameBytes - 1);
  uint32_t size = 0;
  // Reads a separate copy, so the running scenario and the Loaded record stay untouched.
  const std::unique_ptr<char[]> script = ReadScenarioFile(cut, &size);
  if (offset < 0 || static_cast<uint32_t>(offset) >= size) return false;
  uint32_t at = 0;
  // Commands differ in length, so only a walk from the start of the file shows where one begins.
  // Each step moves on by at least 4 bytes, so the loop ends. With commands at 0, 8 and 16, offset
  // 8 is met exactly, while for 10 the walk goes from 8 to 16 and the comparison below refuses it.
  while (at < static_cast<uint32_t>(offset)) {
    at = NextCommandOffset(script.get(), size, at);
    if (at == 0) return false;
  }
  // The command there must be whole too: resuming on a broken one would
  // only end the story.
  return at == static_cast<uint32_t>(offset) && NextCommandOffset(script.get(), size, at) != 0;
}

uint32_t LoadedScenarioSize(const ScenarioContext* scenario) {
  // Gives 0 for a context whose buffer is not the one last loaded, so the size of one file is
  // never applied to another.
  return scenario->scriptBuffer.get() == Loaded.buffer && Loaded.buffer != nullptr ? Loaded.size : 0;
}

// Runs one command per call. Each check makes the next read possible: the position before the
// opcode byte, four remaining bytes before the length byte, the length before the operands, and
// the operands before the text length. A failed check ends the scenario through Fault.
// NextCommandOffset makes the same checks and must be changed along with these.
void StepScenario(GameContext* game, ScenarioContext* scenario) {
  const uint32_t size = LoadedScenarioSize(scenario);
  if (size == 0 || scenario->scriptBase != Loaded.buffer) {
    Fault(game, scenario, std::string("The scenario file \"script/") + game->scriptName +
                              "\" is missing, empty or too large.");
    return;
  }
  // Kept signed, so a pointer before the base shows up as negative and is refused before the
  // offset becomes unsigned.
  const ptrdiff_t at = scenario->commandPointer - scenario->scriptBase;
  if (at < 0 || static_cast<uint64_t>(at) >= size) {
    Fault(game, scenario, Describe("Scenario ended without an end command", 0, static_cast<uint32_t>(at)));
    return;
  }
  const uint32_t offset = static_cast<uint32_t>(at);
  const uint8_t opcode = static_cast<uint8_t>(scenario->commandPointer[0]);
  const OpcodeEntry& entry = kOpcodes.entries[opcode];
  if (entry.handler == nullptr) {
    Fault(game, scenario, Describe("Not Found ScrNo", opcode, offset));
    return;
  }
  // The fixed part the opcode reads and its text lie inside the file.
  const uint32_t remaining = size - offset;
  if (remaining < 4) return Fault(game, scenario, Describe("Scenario command cut short", opcode, offset));
  const uint32_t length = static_cast<uint8_t>(scenario->commandPointer[1]);
  if (length < 4) return Fault(game, scenario, Describe("Scenario command shorter than its header", opcode, offset));
  // A command shorter than the operands its opcode reads would read the next
  // command's bytes as its own.
  const uint32_t fixed = 4u + 4u * entry.dwords;
  if (length < fixed)
    return Fault(game, scenario, Describe("Scenario command shorter than its operands", opcode, offset));
  if (remaining < length) return Fault(game, scenario, Describe("Scenario command cut short", opcode, offset));
  // Zeroed first, so operands the opcode does not have read as 0 instead of as bytes of the next
  // command.
  ScenarioCommand command = {};
  // The background pan's 28-byte command has more operands than the record.
  std::memcpy(&command, scenario->commandPointer, fixed < sizeof command ? fixed : sizeof command);
  const uint32_t text = TextLength(command, entry.text);
  if (remaining - length < text)
    return Fault(game, scenario, Describe("Scenario text past the end of the file", opcode, offset));
  // The pointer is not moved here: the handler gets the offset behind the text and decides whether
  // to go on there, jump or change the mode. One that leaves both pointer and mode alone meets the
  // same command again on the next step.
  entry.handler(game, scenario, command, offset + length + text, offset);
}

bool IsSkipActive(const ScenarioContext* scenario) {
  if (scenario->skipMode != 1) return false;
  // With skipping on, 1 passes every message and 0 only those whose read mark is set; other values
  // skip nothing.
  if (Settings.skipUnread == 1) return true;
  if (Settings.skipUnread != 0) return false;
  const int32_t number = scenario->messageNumber;
  return number >= 0 && number < kReadMarkCount && Settings.readMarks[number] != 0;
}

// Makes the file-local Continue available to handlers defined elsewhere.
void ContinueScenario(GameContext* game, ScenarioContext* scenario, uint32_t next) { Continue(game, scenario, next); }

// Unlike ContinueScenario, leaves the game mode alone. A handler that enters another mode can so
// set the place where the scenario goes on once kModeScenario returns.
void AdvanceScenario(ScenarioContext* scenario, uint32_t next) {
  scenario->commandPointer = scenario->scriptBase + next;
}

// As with Fault, the handler must return after this without continuing the scenario.
void FailScenarioCommand(GameContext* game, ScenarioContext* scenario, const char* what, int opcode,
                         uint32_t offset) {
  Fault(game, scenario, Describe(what, opcode, offset));
}

// Points into the loaded file, so it holds only until the next LoadScenario. No zero byte closes
// the text when another command follows, so its length must be taken from the command.
const char* ScenarioCommandText(const ScenarioContext* scenario, const ScenarioCommand& command, uint32_t offset) {
  return scenario->scriptBase + offset + command.length;
}
