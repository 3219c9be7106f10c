// The save block's bytes: a known state of the contexts (a distinct pattern
// in every saved field) packs to the bytes of the file layout, built here
// from the layout's offsets, and unpacking then packing again gives the
// same block.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/GameContext.h"
#include "saves/SaveBlock.h"
#include "scenario/ScenarioContext.h"

namespace {

struct Span {
  void* data;
  size_t size;
};

// Both contexts live on the heap: the game's chat and backlog texts alone take 0x40000 bytes, 256
// KiB. GameContext is cleared byte by byte, so what a second instance holds after unpacking came
// from the block.
struct Contexts {
  std::unique_ptr<GameContext> game = std::make_unique<GameContext>();
  std::unique_ptr<ScenarioContext> scenario = std::make_unique<ScenarioContext>();
  Contexts() { std::memset(game.get(), 0, sizeof(GameContext)); }
};

// One saved field: its offset in the block (from the file layout) and its
// place in the contexts.
struct Field {
  const char* name;
  uint32_t offset;
  // Takes the contexts as an argument, so one table finds the same member in the filled contexts
  // and in the restored ones.
  Span (*where)(Contexts&);
};

#define GAME(f) [](Contexts& c) { return Span{&c.game->f, sizeof(c.game->f)}; }
#define SCENE(f) [](Contexts& c) { return Span{&c.scenario->f, sizeof(c.scenario->f)}; }

// A row's index picks its pattern, and its offset says where that pattern must land. messageText
// has its own lambda because the member is longer than the 256 bytes that are saved. The rows
// leave gaps: messageText ends at 0x00B85 + 256 = 0x00C85 and backgroundColor starts at 0x00C88,
// so three bytes belong to no field and must pack as zero.
const Field kFields[] = {
    {"backgroundName", 0x00005, GAME(backgroundName)},
    {"spriteNames", 0x00105, GAME(spriteNames)},
    {"scriptName", 0x00B05, GAME(scriptName)},
    {"messageText", 0x00B85, [](Contexts& c) { return Span{c.scenario->messageText, 256}; }},
    {"backgroundColor", 0x00C88, SCENE(backgroundColor)},
    {"variables", 0x00D08, GAME(variables)},
    {"chatCount", 0x01108, GAME(chatCount)},
    {"chatText", 0x0110C, GAME(chatText)},
    {"chatNames", 0x0910C, GAME(chatNames)},
    {"chatMode", 0x1110C, GAME(chatMode)},
    {"spriteDstX", 0x11110, GAME(spriteDstX)},
    {"spriteDstY", 0x11138, GAME(spriteDstY)},
    {"spriteDstW", 0x11160, GAME(spriteDstW)},
    {"spriteDstH", 0x11188, GAME(spriteDstH)},
    {"spriteSrcX", 0x111B0, GAME(spriteSrcX)},
    {"spriteSrcY", 0x111D8, GAME(spriteSrcY)},
    {"spriteSrcW", 0x11200, GAME(spriteSrcW)},
    {"spriteSrcH", 0x11228, GAME(spriteSrcH)},
    {"spriteSpare", 0x11250, GAME(spriteSpare)},
    {"effectKind", 0x11278, GAME(effectKind)},
    {"effectX", 0x11282, GAME(effectX)},
    {"effectY", 0x11296, GAME(effectY)},
    {"effectWork", 0x112AA, GAME(effectWork)},
    {"effectParam3", 0x11324, GAME(effectParam3)},
    {"effectParam2", 0x1134C, GAME(effectParam2)},
    {"effectParam1", 0x11374, GAME(effectParam1)},
    {"effectActive", 0x1139C, GAME(effectActive)},
    {"backlogCount", 0x113A8, GAME(backlogCount)},
    {"backlogText", 0x113AC, GAME(backlogText)},
    {"backlogSpeaker", 0x213AC, GAME(backlogSpeaker)},
    {"backlogVoice", 0x313AC, GAME(backlogVoice)},
    {"place", 0x413AC, SCENE(place)},
    {"pendingPlace", 0x413AD, SCENE(pendingPlace)},
    {"timeOfDay", 0x413AE, SCENE(timeOfDay)},
    {"pendingTimeOfDay", 0x413AF, SCENE(pendingTimeOfDay)},
    {"dayColumn", 0x413B0, SCENE(dayColumn)},
    {"dayRow", 0x413B1, SCENE(dayRow)},
    {"pendingDayColumn", 0x413B2, SCENE(pendingDayColumn)},
    {"pendingDayRow", 0x413B3, SCENE(pendingDayRow)},
    {"colorBackground", 0x413B4, SCENE(colorBackground)},
    {"speakerPlate", 0x413B5, SCENE(speakerPlate)},
    {"bgmName", 0x413B6, SCENE(bgmName)},
    {"seNames", 0x414B6, SCENE(seNames)},
    {"topicMarks", 0x416B6, SCENE(topicMarks)},
    {"topicRound", 0x416D4, SCENE(topicRound)},
    {"mapNumber", 0x416D5, SCENE(mapNumber)},
    {"mapCharacters", 0x416D6, SCENE(mapCharacters)},
    {"windowVisible", 0x416DC, SCENE(windowVisible)},
    {"timePanelVisible", 0x416DD, SCENE(timePanelVisible)},
    {"pendingWindowVisible", 0x416DE, SCENE(pendingWindowVisible)},
    {"pendingTimePanelVisible", 0x416DF, SCENE(pendingTimePanelVisible)},
    {"mailImage", 0x416E0, SCENE(mailImage)},
    {"mailState", 0x416E1, SCENE(mailState)},
};

#undef GAME
#undef SCENE

constexpr uint32_t kResumeOffset = 0x00000;
constexpr uint32_t kReturnMode = 0x00004;
constexpr uint32_t kSaveTime = 0x416E2;
// Written out as a number, not as sizeof, so a change of the struct's size fails the test.
constexpr size_t kBlockBytes = 268016;

// Field i's pattern: a run that differs from every other field's at its
// first byte and steps through its bytes, so a swapped, shifted or cut copy
// shows.
uint8_t PatternByte(size_t field, size_t at) { return uint8_t(0x21 + field * 4 + at * 7 + (at >> 8)); }

// The pattern ignores what a field means: chatMode, row 9, starts with 0x21 + 36 = 69. Packing and
// unpacking must therefore copy values without judging them; a range check put there would break
// this test.
void FillKnownState(Contexts& c) {
  for (size_t i = 0; i < std::size(kFields); ++i) {
    const Span span = kFields[i].where(c);
    auto* bytes = static_cast<uint8_t*>(span.data);
    // Steps of 7 come round after 256 bytes, so the term at >> 8 is what tells one 256-byte name
    // of an array from the next: bytes 0 and 256 of a field differ by one.
    for (size_t at = 0; at < span.size; ++at) bytes[at] = PatternByte(i, at);
  }
}

// Returns a copy, since TheSaveBlock is one global that the second packing overwrites.
std::vector<uint8_t> BlockBytes() {
  const auto* p = reinterpret_cast<const uint8_t*>(&TheSaveBlock);
  return std::vector<uint8_t>(p, p + sizeof(TheSaveBlock));
}

TEST(SaveBlock, KnownStateBytes) {
  Contexts c;
  FillKnownState(c);
  auto script = std::make_unique<char[]>(0x20000);
  c.scenario->scriptBase = script.get();
  // Packing stores the distance from scriptBase, not the pointer. 0x1A2B3 lies inside the buffer
  // of 0x20000 bytes and needs three bytes, so an offset cut to 16 bits would show.
  c.scenario->resumePoint = script.get() + 0x1A2B3;
  c.game->returnMode = 8;
  c.scenario->messageText[256] = 0x5C;  // not in the block
  // Not saved: must not reach the block.
  c.game->mode = 3;
  c.scenario->savedWindowVisible = 1;
  std::memset(c.scenario->voiceName, 'v', sizeof(c.scenario->voiceName));
  std::memset(&TheSaveBlock, 0xEE, sizeof(TheSaveBlock));  // packing zeroes what it does not fill

  PackSaveBlock(c.game.get(), c.scenario.get());

  // Starts as zeros, so bytes that no field claims, saveTime among them, are checked as well.
  std::vector<uint8_t> expected(kBlockBytes, 0);
  // 0x1A2B3 with its low byte first is B3, A2, 01, and the fourth byte stays zero.
  expected[kResumeOffset + 0] = 0xB3;
  expected[kResumeOffset + 1] = 0xA2;
  expected[kResumeOffset + 2] = 0x01;
  expected[kReturnMode] = 8;
  for (size_t i = 0; i < std::size(kFields); ++i) {
    const Span span = kFields[i].where(c);
    ASSERT_LE(kFields[i].offset + span.size, kBlockBytes) << kFields[i].name;
    for (size_t at = 0; at < span.size; ++at) expected[kFields[i].offset + at] = PatternByte(i, at);
  }
  const std::vector<uint8_t> packed = BlockBytes();
  ASSERT_EQ(packed.size(), kBlockBytes);
  // Reports the first difference alone; a shifted field would otherwise give thousands of
  // messages.
  for (size_t at = 0; at < kBlockBytes; ++at) {
    if (packed[at] != expected[at]) {
      ADD_FAILURE() << "first difference at 0x" << std::hex << at << ": 0x" << int(packed[at]) << " instead of 0x"
                    << int(expected[at]);
      break;
    }
  }

  // Into fresh contexts and back: the same block. The loaders read
  // resumeOffset and returnMode from the block; saveTime stays there.
  const uint16_t stamp[6] = {2026, 12, 17, 20, 15, 59};
  // Set after the first packing was copied out. It must outlive unpacking, yet the second packing
  // has to clear it again, because the final comparison is with a block whose saveTime is zero.
  std::memcpy(TheSaveBlock.saveTime, stamp, sizeof stamp);
  Contexts back;
  back.scenario->messageText[256] = 0x33;
  // Differs from the 8 in the block, so a value carried over by unpacking would show.
  back.game->returnMode = 5;
  UnpackSaveBlock(back.game.get(), back.scenario.get());
  EXPECT_EQ(back.game->returnMode, 5);
  EXPECT_EQ(back.scenario->messageText[256], 0x33) << "the 257th byte is left as it is";
  EXPECT_EQ(std::memcmp(TheSaveBlock.saveTime, stamp, sizeof stamp), 0);
  for (size_t i = 0; i < std::size(kFields); ++i) {
    const Span original = kFields[i].where(c);
    const Span restored = kFields[i].where(back);
    EXPECT_EQ(std::memcmp(original.data, restored.data, original.size), 0) << kFields[i].name;
  }
  // Unpacking does not supply these, so they are set by hand; without them the first five bytes of
  // the new block would differ.
  back.scenario->scriptBase = script.get();
  back.scenario->resumePoint = script.get() + 0x1A2B3;
  back.game->returnMode = 8;
  PackSaveBlock(back.game.get(), back.scenario.get());
  EXPECT_TRUE(BlockBytes() == packed) << "unpack then pack is the identity";
}

}  // namespace
