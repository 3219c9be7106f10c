#pragma once
// The save and load screens and the quick dialogs on the recording fake
// engine and the virtual clock. Save files are real files: each test runs
// in a fresh temporary folder as the current directory, where the module
// writes and reads "save/" through the platform's file calls; pictures,
// sounds and scenarios come from the fake engine.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <windows.h>
#include <winport/test_core.h>

#include "FakeEngine.h"
#include "LayerRules.h"
#include "ModuleTest.h"
#include "SaveBlock.h"
#include "SaveGame.h"
#include "SavePages.h"
#include "ScreenObjects.h"
#include "Settings.h"

namespace savetest {

using List = std::vector<std::string>;
using Script = scenetest::ScenarioScript;

constexpr POINT kNowhere = {20, 20};
constexpr uint32_t kThumbnailBytes = 43254;

inline POINT Centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// Shift-JIS of a few hiragana and of the full-width letters.
inline std::string Sjis(std::initializer_list<uint16_t> characters) {
  std::string out;
  for (uint16_t c : characters) {
    out += char(c >> 8);
    out += char(c & 0xFF);
  }
  return out;
}

class SaveScreensTest : public scenetest::ModuleTest {
 protected:
  // One folder for the whole test, so a restart (Fresh) finds the files the
  // run before it wrote.
  SaveScreensTest() {
    char pattern[] = "/tmp/savescreens-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
      ADD_FAILURE() << "no temporary folder";
      return;
    }
    folder_ = pattern;
    home_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_);
  }
  ~SaveScreensTest() override {
    if (folder_.empty()) return;
    std::filesystem::current_path(home_);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // The screens' objects, then the layer slots they left, go before the
  // engine's layers do.
  void TearDown() override {
    FreeAllScreenObjects();
    for (Layer*& slot : LayerSlots) DestroyLayerPointer(&slot);
    ModuleTest::TearDown();
  }

  void PutAssets() override {
    const struct {
      const char16_t* path;
      int width, height;
    } pictures[] = {
        {u"system/save_base.bmp", 800, 600}, {u"system/load_base.bmp", 800, 600},
        {u"system/q_save_base.png", 800, 600}, {u"system/save_p.png", 544, 279},
        {u"system/load_p.png", 544, 279},    {u"system/q_save_p.png", 544, 174},
        {u"system/q_load_p.png", 544, 174},  {u"system/save_no.png", 1900, 92},
        {u"system/number01.png", 214, 18},   {u"system/save_sam.png", 1200, 1260},
        {u"bgimage/school.png", 800, 600},   {u"bgimage/ev03b.png", 800, 600},
    };
    for (const auto& p : pictures) fakeengine::PutPicture(p.path, p.width, p.height);
    for (const char* name : {"sys_a002", "sys_c001", "click", "sva0001", "sva0002", "sva0003", "svb0001",
                             "svb0002", "svb0003", "lda0001", "lda0002", "lda0003"}) {
      const std::string path = std::string("se/") + name + ".ogg";
      fakeengine::PutSound(std::u16string(path.begin(), path.end()), 400);
    }
    Story().Put(u"story.s");
  }
  // The cursor glide is a setting the settings' reset keeps: off unless a
  // test turns it on.
  void Configure() override {
    MoveTo(kNowhere);
    Settings.cursorGlide = 0;
  }

  // The story saves are made in: a message, then the end.
  static std::string StoryMessage() { return Sjis({0x82A0, 0x82A2, 0x82A4}); }  // あいう
  static Script Story() {
    Script s;
    s.Op(0, 0, int(StoryMessage().size()), {}, StoryMessage());
    s.Op(1);
    return s;
  }
  // Runs the story up to its message waiting for the player.
  void PlayToMessage() {
    LoadScript(Story(), u"story.s");
    ASSERT_TRUE(RunUntil([&] { return game->mode == kModeMessage && scenario->messagePhase == 3; }));
  }

  // A block the readers take: the story at its start, saved in a message.
  static SaveBlock UsableBlock(const std::string& message, std::initializer_list<uint16_t> time = {2026, 7, 4, 9,
                                                                                                    5, 30}) {
    SaveBlock block{};
    std::strcpy(block.scriptName, "story.s");
    block.resumeOffset = 0;
    block.returnMode = kModeMessage;
    std::memcpy(block.messageText, message.data(), std::min(message.size(), sizeof block.messageText));
    int i = 0;
    for (uint16_t t : time) block.saveTime[i++] = t;
    return block;
  }
  // A save file: a 120 x 90 32-bit bitmap (black) with the block behind it.
  static std::vector<uint8_t> SaveFileBytes(const SaveBlock& block) {
    std::vector<uint8_t> bytes(kThumbnailBytes, 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    const auto put = [&](size_t at, uint32_t value, int width) {
      for (int k = 0; k < width; ++k) bytes[at + k] = uint8_t(value >> (8 * k));
    };
    put(2, kThumbnailBytes, 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, 120, 4);
    put(22, 90, 4);
    put(26, 1, 2);
    put(28, 32, 2);
    bytes.resize(kThumbnailBytes + sizeof block);
    std::memcpy(bytes.data() + kThumbnailBytes, &block, sizeof block);
    return bytes;
  }
  static void WriteFile(const std::u16string& path, const std::vector<uint8_t>& bytes) {
    const std::string narrow(path.begin(), path.end());
    std::filesystem::create_directories(std::filesystem::path(narrow).parent_path());
    std::ofstream out(narrow, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  static std::vector<uint8_t> ReadFile(const std::u16string& path) {
    const std::string narrow(path.begin(), path.end());
    std::ifstream in(narrow, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static bool Exists(const std::u16string& path) {
    return std::filesystem::exists(std::string(path.begin(), path.end()));
  }
  static void PutSave(int number, const SaveBlock& block) { WriteFile(SaveSlotPath(number), SaveFileBytes(block)); }

  // Opens a screen as the window menu does from the current mode.
  void OpenFromScene(uint8_t mode) {
    game->returnMode = game->mode;
    if (mode == kModeSave) {
      scenario->savedWindowVisible = scenario->windowVisible;
      scenario->savedTimePanelVisible = scenario->timePanelVisible;
      scenario->windowVisible = scenario->timePanelVisible = 0;
    }
    if (mode == kModeLoad) scenario->openedFromScene = 1;
    game->mode = mode;
  }
  ScreenObject* Object(uint8_t mode) const { return ScreenObjectOf(ScreenKindOfMode(mode)); }
  int State(uint8_t mode) const {
    const ScreenObject* object = Object(mode);
    return object != nullptr ? object->state : -1;
  }
  // Frames until the screen of `mode` waits for input.
  void RunToInput(uint8_t mode) {
    ASSERT_TRUE(RunUntil([&] { return State(mode) == kInputState; }));
  }
  // Points at a spot, lets a frame latch it, and clicks there.
  void ClickAt(POINT p, int buttons = kButtonLeft) {
    MoveTo(p);
    Frame();
    Click(buttons);
  }

  static int Count(const List& calls, const std::string& part) {
    int n = 0;
    for (const std::string& call : calls) n += call.find(part) != std::string::npos ? 1 : 0;
    return n;
  }
  static List DrawsOf(Layer* layer) {
    return fakeengine::CallsWith("DrawLayerXYWHAlpha root " + fakeengine::NameOf(layer) + " ");
  }
  // The sounds started since the calls were cleared, by file.
  static List SoundsStarted() {
    List out;
    for (const std::string& call : fakeengine::CallsWith("CreateSound ")) {
      const size_t end = call.find(" -> ");
      out.push_back(call.substr(12, end - 12));
    }
    return out;
  }

 private:
  std::filesystem::path folder_;
  std::filesystem::path home_;
};

}  // namespace savetest
