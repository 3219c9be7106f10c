#pragma once
// The opcode table of the scenario files: every command's number, name, how
// many dwords of operands it uses (its L is 4 + 4 x that count) and which
// operand holds the length of the text that follows the fixed part. Values
// not listed are not commands. The interpreter dispatches on the numbers;
// the assembler reads the names and the operand layout from here.
#include <cstdint>
#include <string_view>

// Which operand holds a command's text length.
enum class TextOperand : uint8_t {
  None,    // no text
  A,       // byte operand A
  B,       // byte operand B
  D1High,  // the top byte of D1
  D2Low,   // the low byte of D2
};

struct OpcodeInfo {
  uint8_t number;
  std::string_view name;
  uint8_t dwords;
  TextOperand text;
};

inline constexpr OpcodeInfo kOpcodeTable[] = {
    {0, "OpMessage", 0, TextOperand::B},
    {1, "OpEnd", 0, TextOperand::None},
    {2, "OpChainScript", 0, TextOperand::B},
    {4, "OpSetVariable", 1, TextOperand::None},
    {5, "OpAddVariable", 1, TextOperand::None},
    {6, "OpJumpIfEqual", 3, TextOperand::None},
    {7, "OpJumpIfNotEqual", 3, TextOperand::None},
    {8, "OpJumpIfGreater", 3, TextOperand::None},
    {9, "OpJumpIfLess", 3, TextOperand::None},
    {10, "OpJumpIfGreaterEqual", 3, TextOperand::None},
    {11, "OpJumpIfLessEqual", 3, TextOperand::None},
    {12, "OpMessageNumber", 1, TextOperand::None},
    {13, "OpJump", 1, TextOperand::None},
    {14, "OpTimedWait", 1, TextOperand::None},
    {15, "OpSetBackground", 0, TextOperand::B},
    {16, "OpSetPlaceBackground", 0, TextOperand::B},
    {17, "OpClearSpriteNames", 1, TextOperand::None},
    {18, "OpSetSpriteName", 0, TextOperand::B},
    {19, "OpSetSpritePosition", 1, TextOperand::None},
    {20, "OpSceneChange", 1, TextOperand::None},
    {22, "OpSetColorBackground", 1, TextOperand::None},
    {24, "OpShowMap", 2, TextOperand::None},
    {27, "OpShowChoices", 0, TextOperand::None},
    {28, "OpClearChoices", 0, TextOperand::None},
    {29, "OpAddChoice", 1, TextOperand::A},
    {30, "OpUnlockReplay", 0, TextOperand::None},
    {33, "OpSetFlag", 0, TextOperand::None},
    {34, "OpPlayBgm", 1, TextOperand::D1High},
    {35, "OpStopBgm", 0, TextOperand::None},
    {36, "OpFadeOutBgm", 1, TextOperand::None},
    {37, "OpFadeInBgm", 2, TextOperand::D2Low},
    {39, "OpPlayVoice", 1, TextOperand::D1High},
    {40, "OpPlaySe", 1, TextOperand::D1High},
    {41, "OpStopSe", 0, TextOperand::None},
    {44, "OpFadeOutSe", 1, TextOperand::None},
    {45, "OpFadeInSe", 2, TextOperand::D2Low},
    {46, "OpMessageImageIn", 0, TextOperand::None},
    {47, "OpMessageImageOut", 0, TextOperand::None},
    {51, "OpPendingDay", 0, TextOperand::None},
    {52, "OpPendingTime", 0, TextOperand::None},
    {53, "OpEyeCatchDay", 1, TextOperand::None},
    {54, "OpEyeCatchTime", 0, TextOperand::None},
    {59, "OpJumpIfFlag", 1, TextOperand::None},
    {63, "OpBacklogText", 0, TextOperand::B},
    {64, "OpWindowVisible", 0, TextOperand::None},
    {72, "OpClearSprite", 0, TextOperand::None},
    {74, "OpChatOn", 0, TextOperand::None},
    {75, "OpChatOff", 0, TextOperand::None},
    {80, "OpQuake", 2, TextOperand::None},
    {81, "OpQuakeOff", 0, TextOperand::None},
    {84, "OpClickWait", 0, TextOperand::None},
    {87, "OpSetExtraVariant", 0, TextOperand::None},
    {110, "OpSetSpriteMotion", 4, TextOperand::None},
    {111, "OpSetSpriteMotion2", 4, TextOperand::None},
    {112, "OpStartSpriteMotion", 0, TextOperand::None},
    {113, "OpFinishSpriteMotion", 0, TextOperand::None},
    {114, "OpShowTopics", 0, TextOperand::None},
    {115, "OpClearTopicMarks", 0, TextOperand::None},
    {126, "OpBackgroundPan", 6, TextOperand::None},  // a 28-byte command
    {128, "OpColorFlash", 1, TextOperand::None},
    {129, "OpWaitSe", 0, TextOperand::None},
    {153, "OpPreloadSprite", 0, TextOperand::B},
    {167, "OpMailIn", 0, TextOperand::None},
    {168, "OpSetMailImage", 0, TextOperand::None},
    {169, "OpMailOut", 0, TextOperand::None},
    {170, "OpJumpIfMapResult", 1, TextOperand::None},
    {171, "OpJumpIfTopicResult", 1, TextOperand::None},
    {172, "OpDropMapLayers", 0, TextOperand::None},
    {173, "OpLoadPanPicture", 0, TextOperand::B},
    {174, "OpDropPanLayer", 0, TextOperand::None},
    {175, "OpClearEffect", 0, TextOperand::None},
    {176, "OpSetEffect", 4, TextOperand::None},
    {177, "OpOpeningMovie", 0, TextOperand::None},
    {178, "OpCredits", 0, TextOperand::None},
};

inline constexpr int kOpcodeCount = sizeof(kOpcodeTable) / sizeof(kOpcodeTable[0]);

// The entry of an opcode number, or null when the value is not a command.
constexpr const OpcodeInfo* FindOpcode(int number) {
  for (const OpcodeInfo& info : kOpcodeTable)
    if (info.number == number) return &info;
  return nullptr;
}

// The entry of an opcode name (exact spelling), or null.
constexpr const OpcodeInfo* FindOpcode(std::string_view name) {
  for (const OpcodeInfo& info : kOpcodeTable)
    if (info.name == name) return &info;
  return nullptr;
}

// The length of the fixed part of a command of this opcode.
constexpr int CommandLength(const OpcodeInfo& info) { return 4 + 4 * info.dwords; }

constexpr bool OpcodeTableIsSorted() {
  for (int i = 1; i < kOpcodeCount; ++i)
    if (kOpcodeTable[i - 1].number >= kOpcodeTable[i].number) return false;
  return true;
}
static_assert(OpcodeTableIsSorted(), "opcode numbers are listed once, in order");
static_assert(kOpcodeCount == 74, "every command of the scenario files is listed");
