// Save files on disk: the written layout, the size and offset rules, every
// check of a block read back (hostile files are unusable slots and touch
// nothing), a thumbnail that does not decode, the quick-save probe, and
// writes that fail or are killed midway.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include <winport/test_core.h>

#include "core/AtomicFile.h"
#include "fixtures/SaveFixture.h"

namespace {

using savetest::SaveTest;
using savetest::UsableBlock;

// The same path twice: narrow for the test folder's helpers, UTF-16 for the game's functions. The
// two must change together.
constexpr char kSlot[] = "save/savedata00.dat";
constexpr char16_t kSlotPath[] = u"save/savedata00.dat";
// The picture's 43254 bytes plus the block's 268016.
constexpr size_t kFileSize = 311270;
// Where the block starts: 54 bytes of bitmap headers and 120 x 90 pixels of 4 bytes, 54 + 43200 =
// 43254.
constexpr uint32_t kOffset = 43254;

// Reads the low byte first whatever the host's byte order. The caller makes sure that at + 3 is
// inside the vector.
uint32_t Uint32At(const std::vector<uint8_t>& bytes, size_t at) {
  return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
         uint32_t(bytes[at + 3]) << 24;
}

void PutUint32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(value >> (8 * i));
}

class SaveFileTest : public SaveTest {
 public:
  // The game at the second command of "start.s", with a few saved values.
  void PrepareGame() {
    // Comes first because the next line needs the scriptBase that loading sets.
    LoadScenario(game.get(), scenario, savetest::kScriptName);
    // The second command starts at byte 8, so a save made from this state holds resumeOffset 8.
    scenario->resumePoint = scenario->scriptBase + savetest::kCommandStarts[1];
    game->returnMode = 3;
    game->variables[0] = 41;
    std::strcpy(game->backgroundName, "bg02.png");
    std::strcpy(scenario->messageText, "Saved words");
  }

  // Reads the slot into a block first filled with 0xAB, and a 32 x 32
  // thumbnail layer; the block is zero and the layer untouched unless usable.
  bool ReadSlot(SaveBlock* block, Layer** thumbnail = nullptr) {
    // 0xAB is neither zero nor a usable block, so a reader that returns false without clearing the
    // block is caught.
    std::memset(block, 0xAB, sizeof *block);
    // 32 x 32 differs from the 120 x 90 picture in the file, so the layer's size afterwards tells
    // whether the picture was loaded into it.
    Layer* layer = MakeLayer(32, 32);
    if (thumbnail) *thumbnail = layer;
    return ReadSaveFile(kSlotPath, block, layer);
  }
};

TEST_F(SaveFileTest, AWrittenSaveIsTheThumbnailThenTheBlock) {
  PrepareGame();
  Layer* thumbnail = MakeLayer(kThumbnailWidth, kThumbnailHeight);
  ASSERT_TRUE(WriteSaveFile(kSlotPath, game.get(), scenario, thumbnail));
  EXPECT_TRUE(WinportTestMessageBoxes().empty());
  EXPECT_FALSE(folder->Exists("save/savedata00.dat.tmp"));

  const std::vector<uint8_t> bytes = folder->Read(kSlot);
  ASSERT_EQ(bytes.size(), kFileSize);
  EXPECT_EQ(bytes[0], 'B');
  EXPECT_EQ(bytes[1], 'M');
  // A bitmap header keeps the picture's size in bytes 2-5, and the block is appended right behind
  // the picture, so the same number serves as the block's offset.
  EXPECT_EQ(Uint32At(bytes, 2), kOffset);
  EXPECT_EQ(Uint32At(bytes, 18), 120u);
  EXPECT_EQ(Uint32At(bytes, 22), 90u);
  const std::vector<uint8_t> block(bytes.begin() + kOffset, bytes.end());
  // Writing packs into the global TheSaveBlock, which still holds what went to disk.
  EXPECT_EQ(block, savetest::BytesOf(TheSaveBlock));
  EXPECT_EQ(Uint32At(block, 0x00000), 8u) << "resumeOffset";
  EXPECT_EQ(block[0x00004], 3) << "returnMode";
  EXPECT_EQ(Uint32At(block, 0x00D08), 41u) << "variables[0]";
  SYSTEMTIME now{};
  GetLocalTime(&now);
  // The year is the first 16-bit value of the stamp, low byte first. The finer parts are left out
  // because the clock runs on between the write and this check.
  EXPECT_EQ(block[0x416E2] | block[0x416E3] << 8, now.wYear) << "saveTime's year";

  auto read = std::make_unique<SaveBlock>();
  Layer* shown = nullptr;
  ASSERT_TRUE(ReadSlot(read.get(), &shown));
  EXPECT_EQ(savetest::BytesOf(*read), block);
  EXPECT_EQ(shown->head.width, 120);
  EXPECT_EQ(shown->head.height, 90);
}

// The block starts at the offset in bytes 2-5 and must lie whole in the
// file, which may be longer.
TEST_F(SaveFileTest, TheBlockMustLieWholeInTheFile) {
  const auto good = UsableBlock();
  struct Case {
    const char* name;
    uint32_t offset;
    int64_t sizeChange;
    bool usable;
  };
  // The limit is offset + 268016 <= file size. As written that is 311270 of 311270 bytes; one byte
  // less and the block's last byte is missing. A larger picture moves the block along with it, so
  // the offset has to be read from the file and not assumed. At 54 there are headers and no
  // pixels, which shows that the block's use does not hang on the picture.
  const Case cases[] = {
      {"as written", kOffset, 0, true},
      {"one byte short", kOffset, -1, false},
      {"longer", kOffset, 100, true},
      {"a larger picture", kOffset + 4000, 0, true},
      {"a larger picture, one byte short", kOffset + 4000, -1, false},
      {"the smallest picture", 54, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = savetest::Bitmap(120, 90, c.offset);
    const std::vector<uint8_t> tail = savetest::BytesOf(*good);
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    // The change is applied at the end of the file, so it cuts the block's tail or adds zeros
    // behind it; the picture and the offset in its header stay as they were.
    bytes.resize(size_t(int64_t(bytes.size()) + c.sizeChange));
    folder->Write(kSlot, bytes);
    auto block = std::make_unique<SaveBlock>();
    EXPECT_EQ(ReadSlot(block.get()), c.usable);
    // A refused slot must give a block of zeros, not the 0xAB filling and not the part that could
    // be read.
    EXPECT_EQ(savetest::BytesOf(*block), c.usable ? tail : std::vector<uint8_t>(sizeof(SaveBlock), 0));
  }
}

// Values at the edge of what a save can hold are accepted.
TEST_F(SaveFileTest, EdgeValuesAreUsable) {
  // Each change goes into a fresh usable block, so one rule at a time is at its edge. Many cases
  // have a partner one step further in HostileFilesAreUnusableSlots: backlogCount 250 and 251,
  // chatCount 100 and 101, speakerPlate 15 and 16. The count limits are below the room in the
  // block, which has 256 backlog lines and 128 chat lines, so they can't be derived from the array
  // sizes.
  const std::vector<std::pair<const char*, std::function<void(SaveBlock&)>>> cases = {
      {"resume at the start", [](SaveBlock& b) { b.resumeOffset = 0; }},
      {"resume at the end command", [](SaveBlock& b) { b.resumeOffset = 16; }},
      {"the last mode", [](SaveBlock& b) { b.returnMode = 32; }},
      {"a full backlog", [](SaveBlock& b) { b.backlogCount = 250; }},
      {"a full chat log", [](SaveBlock& b) { b.chatCount = 100; }},
      {"the last speaker", [](SaveBlock& b) { b.speakerPlate = 15; }},
      {"the last topic round", [](SaveBlock& b) { b.topicRound = 2; }},
      {"the second map in the map", [](SaveBlock& b) { b.returnMode = 6, b.mapNumber = 2; }},
      {"a mail shown", [](SaveBlock& b) { b.mailState = 2; }},
      {"the last effect", [](SaveBlock& b) { b.effectKind[9] = 35; }},
      // Opcode 176 keeps any kind, opcodes 34 and 40 any sound name (the
      // channel refuses to open a name outside its folder), and a story may
      // end in a message without an end command: the game saves all of them.
      {"an effect kind past the last", [](SaveBlock& b) { b.effectKind[4] = 255; }},
      {"music through a backslash", [](SaveBlock& b) { std::strcpy(b.bgmName, "a\\b"); }},
      {"sound with a drive", [](SaveBlock& b) { std::strcpy(b.seNames[0], "c:x"); }},
      {"resume at the end of the file", [](SaveBlock& b) { b.resumeOffset = savetest::kScriptSize; }},
      {"the last place", [](SaveBlock& b) { b.place = 32; }},
      {"all flags set", [](SaveBlock& b) { b.chatMode = b.colorBackground = b.effectActive[0] = b.topicMarks[2][9] = 1; }},
      {"a leap day", [](SaveBlock& b) { b.saveTime[0] = 2024, b.saveTime[1] = 2, b.saveTime[2] = 29; }},
      {"the first year", [](SaveBlock& b) { b.saveTime[0] = 1601, b.saveTime[1] = 1, b.saveTime[2] = 1; }},
      {"the last moment", [](SaveBlock& b) {
         // The order is year, month, day, hour, minute, second. 1601 and 30827 are the first and
         // last years that a SYSTEMTIME can hold.
         const uint16_t t[6] = {30827, 12, 31, 23, 59, 59};
         std::memcpy(b.saveTime, t, sizeof t);
       }},
      {"names filling their fields", [](SaveBlock& b) {
         // 255 characters and the closing zero are the most a 256-byte field can take; the same
         // field with 256 characters is refused as unterminated.
         std::memset(b.backgroundName, 'a', 255);
         std::memset(b.chatText[127], 'c', 255);
         // Clears the whole field first, so nothing of an earlier name stays behind the new one's
         // zero.
         std::memset(b.scriptName, 0, 128);
         std::strcpy(b.scriptName, "start.s");
       }},
  };
  for (const auto& [name, change] : cases) {
    SCOPED_TRACE(name);
    auto good = UsableBlock();
    change(*good);
    folder->Write(kSlot, savetest::SaveFileOf(*good));
    auto block = std::make_unique<SaveBlock>();
    EXPECT_TRUE(ReadSlot(block.get()));
    // Compares the whole block, so a reader that clamps or repairs a value while accepting it
    // fails here.
    EXPECT_EQ(savetest::BytesOf(*block), savetest::BytesOf(*good));
  }
}

// A game resumes at a whole command of a known opcode (its text, in
// whichever operand an opcode keeps its length, inside the file) or at the
// file's end; what lies before it is not looked at.
TEST_F(SaveFileTest, ResumeOffsetsAreCommandStartsOfTheScenario) {
  // A command here takes 4 bytes, 4 more for each operand, then its text. The first is 4 + 4 + 3 =
  // 11 bytes, so the second starts at 11; that one takes 4 + 4 + 5 = 13 and the third starts at
  // 24. The script ends after byte 53, which makes 54 the end of the file and a valid place to
  // resume, while 55 is past it.
  scenetest::ScenarioScript()
      .Op(29, 3, 0, {0}, "abc")              // text length in A: 0-10
      .Op(34, 0, 0, {5 << 24}, "BGM01")      // in the top byte of D1: 11-23
      .Op(37, 0, 0, {0, 4}, "BGM2")          // in the low byte of D2: 24-39
      .Op(0, 0, 2, {0}, "hi", 8)             // a fixed part longer than the opcode's: 40-49
      .Op(1)                                 // 50-53
      .Put(u"walk.s");
  // The raw bytes sit at 4-7. Offset 4 is refused because 0xFF is no known opcode, but 8 is
  // accepted: a walk from the start of the script would stop at the raw bytes and wrongly refuse
  // it.
  scenetest::ScenarioScript()
      .Op(1)
      .Raw({0xFF, 4, 0, 0})                  // not a command: data the story jumps over
      .Op(1)
      .Put(u"unknown.s");
  // The second command starts at 4 and its text at 8. With a length of 200 the text would end at
  // 208, but the file ends at 11, so 4 is no place to resume although its opcode is known.
  scenetest::ScenarioScript()
      .Op(1)
      .Op(0, 0, 200, {}, "cut")              // its text runs past the end of the file
      .Put(u"cut.s");
  struct Case {
    const char* script;
    std::vector<int32_t> starts, others;
  };
  // gone.s is not written above, so even offset 0 must be refused: a missing script has no command
  // starts.
  const Case cases[] = {
      {"walk.s", {0, 11, 24, 40, 50, 54}, {-1, 1, 3, 8, 10, 12, 23, 28, 39, 44, 48, 49, 52, 55, 1000}},
      {"unknown.s", {0, 8, 12}, {4, 2, 13}},
      {"cut.s", {0}, {4, 8, 9}},
      {"gone.s", {}, {0, 4}},
  };
  for (const Case& c : cases) {
    for (int32_t at : c.starts) EXPECT_TRUE(IsScenarioCommandStart(c.script, at)) << c.script << " at " << at;
    for (int32_t at : c.others) EXPECT_FALSE(IsScenarioCommandStart(c.script, at)) << c.script << " at " << at;
  }
  // Covers the refusals too: each path out of the check has to close the script it opened.
  EXPECT_EQ(fakeengine::OpenStreamCount(), 0);
}

// Each hostile file is an unusable slot: false, the block zero, the
// thumbnail untouched, no message and no stream left open.
TEST_F(SaveFileTest, HostileFilesAreUnusableSlots) {
  using Bytes = std::vector<uint8_t>;
  // Changes one thing in a usable block, so the refusal can be put down to that change.
  auto file = [](std::function<void(SaveBlock&)> change) {
    auto block = UsableBlock();
    change(*block);
    return savetest::SaveFileOf(*block);
  };
  // Works on the bytes of the file and fills a whole field with 'x', leaving no closing zero.
  // offset counts from the start of the block: spriteNames[9] is at 0x00105 + 9 * 256 = 2565,
  // which is byte 45819 of the file.
  auto unterminated = [&](size_t offset, size_t size) {
    Bytes bytes = savetest::SaveFileOf(*UsableBlock());
    std::memset(bytes.data() + kOffset + offset, 'x', size);
    return bytes;
  };
  // The two offsets near 0xFFFFFFFF are there for 32-bit sums: 0xFFFFFFFF - 268015 + 268016 wraps
  // to 0 and would seem to fit, so the check needs wider numbers or a subtraction. Offset 53 would
  // leave room for the block, but not for the 54 bytes of headers before it. mailState accepts 2
  // but neither 1 nor 3, so it is no plain range. 1900 divides by 100 and not by 400, so it has no
  // February 29.
  const std::vector<std::pair<const char*, std::function<Bytes()>>> cases = {
      {"6 bytes", [] { return Bytes{'B', 'M', 0x36, 0, 0, 0}; }},
      {"7 bytes", [] { return Bytes{'B', 'M', 0x36, 0, 0, 0, 0}; }},
      {"empty", [] { return Bytes{}; }},
      {"offset 0xFFFFFFFF", [&] { Bytes b = savetest::SaveFileOf(*UsableBlock()); PutUint32(b, 2, 0xFFFFFFFF); return b; }},
      {"offset 0xFFFFFFFF - 268015", [&] { Bytes b = savetest::SaveFileOf(*UsableBlock()); PutUint32(b, 2, 0xFFFFFFFFu - 268015u); return b; }},
      {"offset 53", [&] { Bytes b = savetest::SaveFileOf(*UsableBlock()); PutUint32(b, 2, 53); return b; }},
      {"offset 0", [&] { Bytes b = savetest::SaveFileOf(*UsableBlock()); PutUint32(b, 2, 0); return b; }},
      {"bytes 2-5 one too many", [&] { Bytes b = savetest::SaveFileOf(*UsableBlock()); PutUint32(b, 2, kOffset + 1); return b; }},
      {"truncated in the block", [&] { Bytes b = savetest::SaveFileOf(*UsableBlock()); b.resize(kOffset + 1000); return b; }},
      {"truncated in the picture", [&] { Bytes b = savetest::SaveFileOf(*UsableBlock()); b.resize(100); return b; }},
      {"over 1 MiB", [&] { Bytes b = savetest::SaveFileOf(*UsableBlock()); b.resize(1024 * 1024 + 1); return b; }},
      {"backgroundName", [&] { return unterminated(0x00005, 256); }},
      {"spriteNames[9]", [&] { return unterminated(0x00105 + 9 * 256, 256); }},
      {"scriptName", [&] { return unterminated(0x00B05, 128); }},
      {"messageText", [&] { return unterminated(0x00B85, 256); }},
      {"chatText[127]", [&] { return unterminated(0x0110C + 127 * 256, 256); }},
      {"chatNames[0]", [&] { return unterminated(0x0910C, 256); }},
      {"backlogText[255]", [&] { return unterminated(0x113AC + 255 * 256, 256); }},
      {"backlogSpeaker[100]", [&] { return unterminated(0x213AC + 100 * 256, 256); }},
      {"backlogVoice[0]", [&] { return unterminated(0x313AC, 256); }},
      {"bgmName", [&] { return unterminated(0x413B6, 256); }},
      {"seNames[1]", [&] { return unterminated(0x414B6 + 256, 256); }},
      {"background up a folder", [&] { return file([](SaveBlock& b) { std::strcpy(b.backgroundName, "../x.png"); }); }},
      {"sprite from the root", [&] { return file([](SaveBlock& b) { std::strcpy(b.spriteNames[0], "/etc/passwd"); }); }},
      {"scenario up a folder", [&] { return file([](SaveBlock& b) { std::strcpy(b.scriptName, "../start.s"); }); }},
      {"no scenario name", [&] { return file([](SaveBlock& b) { b.scriptName[0] = 0; }); }},
      {"missing scenario", [&] { return file([](SaveBlock& b) { std::strcpy(b.scriptName, "gone.s"); }); }},
      {"resume inside a command", [&] { return file([](SaveBlock& b) { b.resumeOffset = 9; }); }},
      {"resume inside a text", [&] { return file([](SaveBlock& b) { b.resumeOffset = 12; }); }},
      {"resume before the start", [&] { return file([](SaveBlock& b) { b.resumeOffset = -8; }); }},
      {"returnMode 33", [&] { return file([](SaveBlock& b) { b.returnMode = 33; }); }},
      {"backlogCount 251", [&] { return file([](SaveBlock& b) { b.backlogCount = 251; }); }},
      {"backlogCount -1", [&] { return file([](SaveBlock& b) { b.backlogCount = -1; }); }},
      {"chatCount 101", [&] { return file([](SaveBlock& b) { b.chatCount = 101; }); }},
      {"chatCount -1", [&] { return file([](SaveBlock& b) { b.chatCount = -1; }); }},
      {"chatMode 2", [&] { return file([](SaveBlock& b) { b.chatMode = 2; }); }},
      {"colorBackground 2", [&] { return file([](SaveBlock& b) { b.colorBackground = 2; }); }},
      {"windowVisible 2", [&] { return file([](SaveBlock& b) { b.windowVisible = 2; }); }},
      {"timePanelVisible 255", [&] { return file([](SaveBlock& b) { b.timePanelVisible = 255; }); }},
      {"pendingWindowVisible 2", [&] { return file([](SaveBlock& b) { b.pendingWindowVisible = 2; }); }},
      {"pendingTimePanelVisible 2", [&] { return file([](SaveBlock& b) { b.pendingTimePanelVisible = 2; }); }},
      {"effectActive[7] 2", [&] { return file([](SaveBlock& b) { b.effectActive[7] = 2; }); }},
      {"topicMarks[2][9] 2", [&] { return file([](SaveBlock& b) { b.topicMarks[2][9] = 2; }); }},
      {"speakerPlate 16", [&] { return file([](SaveBlock& b) { b.speakerPlate = 16; }); }},
      {"topicRound 3", [&] { return file([](SaveBlock& b) { b.topicRound = 3; }); }},
      {"mapNumber 3", [&] { return file([](SaveBlock& b) { b.mapNumber = 3; }); }},
      {"no map in the map", [&] { return file([](SaveBlock& b) { b.returnMode = 6, b.mapNumber = 0; }); }},
      {"mailState 1", [&] { return file([](SaveBlock& b) { b.mailState = 1; }); }},
      {"mailState 3", [&] { return file([](SaveBlock& b) { b.mailState = 3; }); }},
      {"place 33", [&] { return file([](SaveBlock& b) { b.place = 33; }); }},
      {"month 0", [&] { return file([](SaveBlock& b) { b.saveTime[1] = 0; }); }},
      {"month 13", [&] { return file([](SaveBlock& b) { b.saveTime[1] = 13; }); }},
      {"day 0", [&] { return file([](SaveBlock& b) { b.saveTime[2] = 0; }); }},
      {"April 31", [&] { return file([](SaveBlock& b) { b.saveTime[1] = 4, b.saveTime[2] = 31; }); }},
      {"February 29 of 2025", [&] { return file([](SaveBlock& b) { b.saveTime[0] = 2025, b.saveTime[1] = 2, b.saveTime[2] = 29; }); }},
      {"February 29 of 1900", [&] { return file([](SaveBlock& b) { b.saveTime[0] = 1900, b.saveTime[1] = 2, b.saveTime[2] = 29; }); }},
      {"hour 24", [&] { return file([](SaveBlock& b) { b.saveTime[3] = 24; }); }},
      {"minute 60", [&] { return file([](SaveBlock& b) { b.saveTime[4] = 60; }); }},
      {"second 60", [&] { return file([](SaveBlock& b) { b.saveTime[5] = 60; }); }},
      {"year 1600", [&] { return file([](SaveBlock& b) { b.saveTime[0] = 1600; }); }},
      {"year 30828", [&] { return file([](SaveBlock& b) { b.saveTime[0] = 30828; }); }},
      {"never saved", [&] { return file([](SaveBlock& b) { std::memset(b.saveTime, 0, sizeof b.saveTime); }); }},
  };
  for (const auto& [name, make] : cases) {
    SCOPED_TRACE(name);
    folder->Write(kSlot, make());
    // Forgets the engine calls of the case before, so the check for image loading below looks at
    // this file alone.
    fakeengine::ClearCalls();
    auto block = std::make_unique<SaveBlock>();
    Layer* thumbnail = nullptr;
    EXPECT_FALSE(ReadSlot(block.get(), &thumbnail));
    EXPECT_EQ(savetest::BytesOf(*block), std::vector<uint8_t>(sizeof(SaveBlock), 0));
    EXPECT_EQ(thumbnail->head.width, 32);
    // Fixes the order inside the reader: the block is judged first, and the engine gets the
    // picture only when the block is usable. Loading first would change the layer of a slot that
    // is then refused.
    EXPECT_TRUE(fakeengine::CallsWith("LoadImageLayerFromStream").empty());
    EXPECT_EQ(fakeengine::OpenStreamCount(), 0);
    // An unusable slot is silent, unlike a failed write, which shows one message.
    EXPECT_TRUE(WinportTestMessageBoxes().empty());
  }
  // A missing file and a folder in the file's place.
  ASSERT_EQ(std::remove(folder->Path(kSlot).c_str()), 0);
  auto block = std::make_unique<SaveBlock>();
  EXPECT_FALSE(ReadSlot(block.get()));
  folder->MakeFolder(kSlot);
  // Differs from the missing file because POSIX lets a folder be opened for reading and fails at
  // the read, so a successful open proves nothing yet.
  EXPECT_FALSE(ReadSlot(block.get()));
}

// The picture at the head of a usable file is the engine's to decode: one
// that does not decode leaves the thumbnail layer as it was.
TEST_F(SaveFileTest, AThumbnailThatDoesNotDecodeLeavesTheLayer) {
  // A case overwrites the 32-bit value at byte at of a good file; at and value both 0 mean no
  // change. width and height are the layer's size afterwards, 32 x 32 when it was left alone.
  struct Case {
    const char* name;
    size_t at;
    uint32_t value;
    int width, height;
  };
  // The bytes follow the bitmap headers: 14 is the information header's size, 18 the width, 22 the
  // height, 28 the bits per pixel. A height of 0x7FFF asks for 32767 rows of 480 bytes, over 15
  // million, far more than the file has. At 24 bits the pixels would fit, so that case turns on
  // the format and not on the size.
  const Case cases[] = {
      {"as written", 0, 0, 120, 90},
      {"too wide", 18, 100000, 32, 32},
      {"24 bits", 28, 24 | ('B' << 16), 32, 32},  // bytes 28-31: 24 bits, no compression
      {"pixels past the end of the file", 22, 0x7FFF, 32, 32},
      {"another information header", 14, 12, 32, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = savetest::SaveFileOf(*UsableBlock());
    if (c.at != 0 || c.value != 0) PutUint32(bytes, c.at, c.value);
    if (c.at == 28) bytes[30] = bytes[31] = 0;
    folder->Write(kSlot, bytes);
    auto block = std::make_unique<SaveBlock>();
    Layer* thumbnail = nullptr;
    // The result speaks for the block alone: a slot with a broken picture can still be loaded.
    EXPECT_TRUE(ReadSlot(block.get(), &thumbnail)) << "the block is usable";
    EXPECT_EQ(thumbnail->head.width, c.width);
    EXPECT_EQ(thumbnail->head.height, c.height);
  }
}

TEST_F(SaveFileTest, HasQuickSaveWhenTheFileCanBeOpened) {
  EXPECT_FALSE(HasQuickSave());
  // Goes through the states one by one: no quick save at first, then an empty save folder, then a
  // folder with the file's own name, then a real file.
  folder->MakeFolder("save");
  EXPECT_FALSE(HasQuickSave());
  folder->MakeFolder("save/q_savedata.dat");
  EXPECT_FALSE(HasQuickSave()) << "a folder of that name";
  // The folder has to go before the write, since a file can't be renamed over a folder.
  ASSERT_EQ(rmdir(folder->Path("save/q_savedata.dat").c_str()), 0);
  PrepareGame();
  ASSERT_TRUE(WriteSaveFile(kQuickSavePath, game.get(), scenario, MakeLayer(120, 90)));
  EXPECT_TRUE(HasQuickSave());
  EXPECT_EQ(SaveSlotPath(0), u"save/savedata00.dat");
  EXPECT_EQ(SaveSlotPath(99), u"save/savedata99.dat");
  // Slot numbers below 10 are padded to two digits.
  EXPECT_EQ(SaveSlotPath(7), u"save/savedata07.dat");
}

// A write that fails keeps the old file, removes the temporary one and
// shows exactly one message naming the file.
TEST_F(SaveFileTest, AFailedWriteKeepsTheOldFileAndSaysSo) {
  PrepareGame();
  Layer* thumbnail = MakeLayer(120, 90);
  ASSERT_TRUE(WriteSaveFile(kSlotPath, game.get(), scenario, thumbnail));
  const std::vector<uint8_t> old = folder->Read(kSlot);
  // Makes the new content differ from the old, so a write that got through by mistake would show
  // in the comparison with old.
  game->variables[0] = 42;

  struct Case {
    // before puts an obstacle in the way of the write and after takes it away again.
    const char* name;
    std::function<void()> before, after;
    bool withThumbnail = true;
  };
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct sigaction previous {};
  const Case cases[] = {
      {"disk full",
       [&] {
         // Going past the file size limit sends SIGXFSZ, which by default ends the process. With
         // the signal ignored the write call fails with an error instead, much as it does on a
         // full disk.
         struct sigaction ignore {};
         ignore.sa_handler = SIG_IGN;
         sigaction(SIGXFSZ, &ignore, &previous);
         struct rlimit small = saved;
         // 100000 bytes hold the picture and part of the block, so the write fails midway. Only
         // the soft limit is lowered, which lets the process raise it again afterwards.
         small.rlim_cur = 100000;
         setrlimit(RLIMIT_FSIZE, &small);
       },
       [&] {
         setrlimit(RLIMIT_FSIZE, &saved);
         sigaction(SIGXFSZ, &previous, nullptr);
       }},
      {"the temporary name taken by a folder", [&] { folder->MakeFolder("save/savedata00.dat.tmp"); },
       [&] { rmdir(folder->Path("save/savedata00.dat.tmp").c_str()); }},
      {"no thumbnail", [] {}, [] {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WinportTestClearMessageBoxes();
    c.before();
    const bool written = WriteSaveFile(kSlotPath, game.get(), scenario, c.withThumbnail ? thumbnail : nullptr);
    // Runs before the checks: a failing ASSERT leaves the test at once, and the lowered limit and
    // the ignored signal would then stay in force for later tests.
    c.after();
    EXPECT_FALSE(written);
    // The new bytes go to the temporary file first, so the slot's own file is not touched when a
    // step before the rename fails.
    EXPECT_EQ(folder->Read(kSlot), old);
    EXPECT_FALSE(folder->Exists("save/savedata00.dat.tmp"));
    const auto boxes = WinportTestMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find(u"save/savedata00.dat"), std::u16string::npos);
  }

  // "save" a file: nothing can be written, nothing is lost.
  WinportTestClearMessageBoxes();
  // Writing this file brings the folder "other" into being, which the chdir below needs.
  folder->Write("other/keep.txt", "x");
  // The game's save paths are relative, so from here "save" means other/save, which the next line
  // makes a plain file.
  ASSERT_EQ(chdir(folder->Path("other").c_str()), 0);
  folder->Write("other/save", "not a folder");
  EXPECT_FALSE(WriteSaveFile(kSlotPath, game.get(), scenario, thumbnail));
  EXPECT_EQ(folder->Read("other/save"), std::vector<uint8_t>({'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'l', 'd', 'e', 'r'}));
  EXPECT_EQ(WinportTestMessageBoxes().size(), 1u);
  // The checks since the first chdir are EXPECTs, which let the test go on when they fail, so the
  // working folder is put back either way.
  ASSERT_EQ(chdir(folder->path().c_str()), 0);
}

// A child writing a save is killed after n bytes of the temporary file, n
// across the whole file, and once just before the rename: the slot holds the
// old file whole and stays usable; a write left to finish replaces it.
using SaveWrite = SaveFileTest;
// The alias keeps the fixture and gives this test a suite name of its own, SaveWrite.
TEST_F(SaveWrite, KillMidWrite) {
  PrepareGame();
  Layer* thumbnail = MakeLayer(120, 90);
  ASSERT_TRUE(WriteSaveFile(kSlotPath, game.get(), scenario, thumbnail));
  const std::vector<uint8_t> old = folder->Read(kSlot);
  ASSERT_EQ(old.size(), kFileSize);
  // Tells the two saves apart: 41 on disk is the old one, 99 the new one.
  game->variables[0] = 99;

  // The cuts fall where the file's parts meet: after "BM", after the offset field, after the
  // headers, after the picture, one byte into the block and one byte before the end. The full size
  // is left out because a write that just reaches the limit raises no signal. -1 stands for the
  // kill before the rename.
  const int64_t limits[] = {1, 2, 6, 54, 4096, kOffset, kOffset + 1, 200000, int64_t(kFileSize) - 1, -1};
  // A killed child can't clean up, so a round may start with the temporary file of the round
  // before, and the write has to cope with it.
  for (int64_t limit : limits) {
    SCOPED_TRACE(limit < 0 ? std::string("at the rename") : "after " + std::to_string(limit) + " bytes");
    // The child works on its own copy of memory and limits. What it sets below, the lowered limit
    // and the rename hook, does not reach the parent or the next round.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (limit >= 0) {
        struct rlimit small {};
        getrlimit(RLIMIT_FSIZE, &small);
        small.rlim_cur = rlim_t(limit);
        setrlimit(RLIMIT_FSIZE, &small);
        // Restores the default action, so the first write past the limit ends the child on the
        // spot, with no error path run.
        signal(SIGXFSZ, SIG_DFL);
      } else {
        // By then the temporary file is complete and the slot still has its old name. SIGKILL
        // can't be caught, so no cleanup follows.
        AtomicFileBeforeRename = [] { raise(SIGKILL); };
      }
      WriteSaveFile(kSlotPath, game.get(), scenario, thumbnail);
      // _exit skips the exit handlers and the rest of the test run, which belong to the parent. A
      // child that gets here ends without a signal, and the WIFSIGNALED check reports it.
      _exit(0);  // not reached when the kill works
    }
    int status = 0;
    pid_t done = 0;
    // Bounded: only catches a child that hangs.
    for (int i = 0; i < 3000 && done == 0; ++i) {
      // WNOHANG gives 0 while the child still runs. 3000 rounds of 10 ms make a wait of at most
      // about 30 seconds.
      done = waitpid(child, &status, WNOHANG);
      if (done == 0) usleep(10000);
    }
    // Ends and reaps a child that hangs. done stays 0, so the next check still fails the test.
    if (done == 0) kill(child, SIGKILL), waitpid(child, &status, 0);
    ASSERT_EQ(done, child);
    ASSERT_TRUE(WIFSIGNALED(status));
    // The signal tells that the child died where it was meant to and not of a crash elsewhere.
    EXPECT_EQ(WTERMSIG(status), limit < 0 ? SIGKILL : SIGXFSZ);
    EXPECT_EQ(folder->Read(kSlot), old);
    auto block = std::make_unique<SaveBlock>();
    // The thumbnail layer may be null: the block is then read without a picture.
    EXPECT_TRUE(ReadSaveFile(kSlotPath, block.get(), nullptr));
    EXPECT_EQ(block->variables[0], 41);
  }
  // The next save replaces the old file and the leftover temporary file.
  ASSERT_TRUE(WriteSaveFile(kSlotPath, game.get(), scenario, thumbnail));
  EXPECT_FALSE(folder->Exists("save/savedata00.dat.tmp"));
  auto block = std::make_unique<SaveBlock>();
  EXPECT_TRUE(ReadSaveFile(kSlotPath, block.get(), nullptr));
  // Shows that the checks above did not pass merely because new saves can't reach the slot.
  EXPECT_EQ(block->variables[0], 99);
}

}  // namespace
