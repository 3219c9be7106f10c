// The assembler: command layout, operands and labels, the text operand of
// each kind, the hostile-fixture escapes, the stored transform and the
// errors of bad sources.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Assembler.h"
#include "scenario/ScenarioTransform.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Plain(const std::string& source) {
  AssembleResult result = AssembleScenario(source);
  EXPECT_TRUE(result.ok) << result.error;
  return result.plain;
}

struct LayoutCase {
  const char* source;
  Bytes expected;
};

TEST(ScenasmTest, AssemblesEachCommandLayout) {
  const LayoutCase cases[] = {
      // L = 4 + 4 x dwords; no dwords, no text.
      {"OpEnd", {1, 4, 0, 0}},
      {"1", {1, 4, 0, 0}},
      // A and B, one dword, negative numbers as two's complement.
      {"OpSetVariable A=3 B=1 D1=-1", {4, 8, 3, 1, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"OpSetFlag A=-1", {33, 4, 0xFF, 0}},
      {"OpJumpIfLess D1=7 D2=0x10 D3=4294967295",
       {9, 16, 0, 0, 7, 0, 0, 0, 0x10, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
      // The 28-byte command.
      {"OpBackgroundPan D6=2", {126, 28, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0}},
      // Text length into B, A, top byte of D1, low byte of D2.
      {"OpChainScript \"b.s\"", {2, 4, 0, 3, 'b', '.', 's'}},
      {"OpAddChoice D1=0 \"yes\"", {29, 8, 3, 0, 0, 0, 0, 0, 'y', 'e', 's'}},
      {"OpPlayBgm D1=0x123456 \"BGM01\"", {34, 8, 0, 0, 0x56, 0x34, 0x12, 5, 'B', 'G', 'M', '0', '1'}},
      {"OpFadeInBgm D1=2000 D2=0x100 \"m\"", {37, 12, 0, 0, 0xD0, 0x07, 0, 0, 1, 1, 0, 0, 'm'}},
      // UTF-8 text written as CP932; its byte length, not its character count.
      {"OpMessage \"テスト\"", {0, 4, 0, 6, 0x83, 0x65, 0x83, 0x58, 0x83, 0x67}},
      // Comments, blank lines and a '#' inside a text.
      {"# note\n\nOpMessage \"#1\"  # trailing\n", {0, 4, 0, 2, '#', '1'}},
      // Hostile fixtures: L written as given, an explicit text length kept,
      // an opcode that is not a command, raw bytes.
      {"OpEnd L=2", {1, 2, 0, 0}},
      {"OpMessage B=200 \"ab\"", {0, 4, 0, 200, 'a', 'b'}},
      {"3 A=1 D2=5", {3, 12, 1, 0, 0, 0, 0, 0, 5, 0, 0, 0}},
      {"bytes 0D ff 00", {0x0D, 0xFF, 0x00}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(Plain(c.source), c.expected);
  }
}

TEST(ScenasmTest, LabelsResolveToByteOffsetsForwardAndBackward) {
  const Bytes plain = Plain(
      "top:\n"
      "OpJump D1=bottom\n"         // offset 0, 8 bytes
      "OpMessage \"xy\"\n"         // offset 8, 6 bytes
      "bottom:\n"
      "OpJumpIfFlag A=2 D1=top\n"  // offset 14
      "OpEnd\n");
  ASSERT_EQ(plain.size(), 26u);
  EXPECT_EQ(plain[4], 14);
  EXPECT_EQ(plain[14], 59);
  EXPECT_EQ(plain[16], 2);
  EXPECT_EQ(plain[18], 0);
  EXPECT_EQ(plain[22], 1);
}

TEST(ScenasmTest, StoresTheInverseOfTheLoadTransform) {
  AssembleResult result = AssembleScenario("OpSetVariable A=1 D1=-2\nOpMessage \"あ\"\nOpEnd\n");
  ASSERT_TRUE(result.ok) << result.error;
  ASSERT_EQ(result.stored.size(), result.plain.size());
  EXPECT_NE(result.stored, result.plain);
  Bytes loaded = result.stored;
  DecodeScenarioBytes(loaded.data(), loaded.size());
  EXPECT_EQ(loaded, result.plain);
}

TEST(ScenasmTest, RejectsBadSourcesWithTheirLine) {
  const struct {
    std::string source;
    const char* error;
  } cases[] = {
      {"OpNope", "line 1: unknown opcode"},
      {"256", "line 1: unknown opcode"},
      {"OpEnd\nOpJump D1=nowhere", "line 2: undefined label"},
      {"a:\na:\nOpEnd", "line 2: label \"a\" defined twice"},
      {"OpSetFlag A=256", "line 1: A must be"},
      {"OpSetVariable D1=4294967296", "line 1: D1 does not fit"},
      {"OpJump D2=1", "line 1: this opcode has no operand D2"},
      {"OpEnd \"text\"", "line 1: this opcode carries no text"},
      {"OpMessage \"open", "line 1: unterminated text"},
      {"OpMessage Q=1", "line 1: unknown operand"},
      {"OpMessage \"" + std::string(256, 'x') + "\"", "line 1: text longer than 255 bytes"},
      {"OpMessage \"\xF0\x9F\x98\x80\"", "line 1: text has characters CP932 cannot hold"},
      {"bytes 100", "line 1: bad raw byte"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source.substr(0, 40));
    AssembleResult result = AssembleScenario(c.source);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error.rfind(c.error, 0), 0u) << result.error;
    EXPECT_TRUE(result.stored.empty());
  }
}

}  // namespace
