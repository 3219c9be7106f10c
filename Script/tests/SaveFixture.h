#pragma once
// The module on the fake engine with a temporary game folder as the current
// directory, where save files are written and read; a small scenario in the
// fake engine's "script/" folder; and save files built byte by byte.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <testsupport/TempFolder.h>
#include <velmoria/Layers.h>

#include "ModuleTest.h"
#include "SaveBlock.h"
#include "SaveGame.h"

namespace savetest {

// "start.s": commands at 0 (set variable, 8 bytes), 8 (a message of 4
// bytes of text, 8 bytes in all) and 16 (the end).
constexpr char kScriptName[] = "start.s";
constexpr int32_t kCommandStarts[] = {0, 8, 16};
constexpr int32_t kScriptSize = 20;

// A BMP header of a 32-bit picture of `width` x `height` whose bytes 2-5
// hold `fileSize`, followed by zero pixels up to `fileSize` bytes.
inline std::vector<uint8_t> Bitmap(int width, int height, uint32_t fileSize) {
  std::vector<uint8_t> bytes(fileSize < 54 ? 54 : fileSize, 0);
  auto put = [&](size_t at, uint32_t value, int n) {
    for (int i = 0; i < n; ++i) bytes[at + i] = uint8_t(value >> (8 * i));
  };
  bytes[0] = 'B';
  bytes[1] = 'M';
  put(2, fileSize, 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, uint32_t(width), 4);
  put(22, uint32_t(height), 4);
  put(26, 1, 2);
  put(28, 32, 2);
  return bytes;
}

inline std::vector<uint8_t> BytesOf(const SaveBlock& block) {
  const auto* p = reinterpret_cast<const uint8_t*>(&block);
  return std::vector<uint8_t>(p, p + sizeof block);
}

// A block every check accepts: resuming "start.s" at its second command in
// the scenario mode, saved on a real date.
inline std::unique_ptr<SaveBlock> UsableBlock() {
  auto block = std::make_unique<SaveBlock>();
  std::memset(block.get(), 0, sizeof(SaveBlock));
  std::strcpy(block->scriptName, kScriptName);
  block->resumeOffset = kCommandStarts[1];
  block->returnMode = 2;
  std::strcpy(block->backgroundName, "bg01.png");
  std::strcpy(block->spriteNames[2], "chara/aoi01.png");
  std::strcpy(block->bgmName, "BGM03");
  std::strcpy(block->seNames[1], "rain");
  std::strcpy(block->messageText, "Hello");
  block->backlogCount = 3;
  block->chatCount = 2;
  block->windowVisible = 1;
  block->timePanelVisible = 1;
  const uint16_t when[6] = {2026, 12, 17, 20, 15, 30};
  std::memcpy(block->saveTime, when, sizeof when);
  return block;
}

// A save file as the game writes it: the 120 x 90 thumbnail, then the block.
inline std::vector<uint8_t> SaveFileOf(const SaveBlock& block) {
  std::vector<uint8_t> bytes = Bitmap(120, 90, kThumbnailFileSize);
  const std::vector<uint8_t> tail = BytesOf(block);
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  return bytes;
}

class SaveTest : public scenetest::ModuleTest {
 public:
  void SetUp() override {
    char* current = getcwd(nullptr, 0);
    ASSERT_NE(current, nullptr);
    oldDirectory = current;
    free(current);
    folder = std::make_unique<testsupport::TempFolder>("dawnlace-save");
    ASSERT_EQ(chdir(folder->path().c_str()), 0);
    ModuleTest::SetUp();
    PutScript();
  }
  void TearDown() override {
    for (Layer* layer : made) DestroyLayer(layer);
    made.clear();
    ModuleTest::TearDown();
    EXPECT_EQ(chdir(oldDirectory.c_str()), 0);
    folder.reset();
  }

  static void PutScript() {
    scenetest::ScenarioScript()
        .Op(4, 0, 0, {7})
        .Named(0, 0, "Hi!!")
        .Op(1)
        .Put(u"start.s");
  }

  // A layer of the fake engine, destroyed at the end of the test.
  Layer* MakeLayer(int width, int height) {
    Layer* layer = CreateLayer(u"Prismet", 0, 0, width, height);
    made.push_back(layer);
    return layer;
  }

  std::unique_ptr<testsupport::TempFolder> folder;
  std::string oldDirectory;
  std::vector<Layer*> made;
};

}  // namespace savetest
