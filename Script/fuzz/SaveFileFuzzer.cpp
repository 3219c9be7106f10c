// Reads a save file as the save and load screens do, on the recording fake
// engine: the input is the file "save/savedata00.dat" of a private game
// folder. It is read with its thumbnail like a page reader; a file found
// usable is then loaded (the scene, the mode's screen) and resumed, and a
// few frames of the module run on from there. The fake engine holds a small
// scenario, "script/start.s", with commands at 0, 8 and 16, and the
// pictures and sounds a save may name.
//
// Checked on every input besides what AddressSanitizer sees: an unusable
// file leaves the block zero and the thumbnail as it was; no message box is
// shown by reading; every stream is closed again; the command pointer stays
// inside the loaded scenario; no layer or sound is used after it was
// destroyed, and no sound outlives the channels.
//
// When the first corpus folder of the command line exists and holds no
// seed yet, one usable save file is put there at start-up.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>


#include <windows.h>
#include <winport_test.h>

#include <velmoria/Layers.h>

#include "FakeEngine.h"
#include "core/GameContext.h"
#include "host/Host.h"
#include "core/Input.h"
#include "core/ModeNumbers.h"
#include "saves/SaveGame.h"
#include "scenario/Scenario.h"
#include "scenario/ScenarioContext.h"
#include "scenario/ScenarioTransform.h"
#include "core/ScreenObjects.h"
#include "ScratchFolder.h"
#include "core/Settings.h"
#include "scenario/SoundChannel.h"

namespace {

constexpr int kFrames = 20;
constexpr DWORD kFrameMs = 16;
constexpr size_t kMaxInput = 1024 * 1024 + 64;
constexpr char kSeedName[] = "usable-save";

void Check(bool condition, const char* what) { fuzzscratch::Check(condition, "fuzz_savefile", what); }

// "start.s" as stored: set variable (8 bytes), a message of 4 bytes of text
// (8 bytes), the end command (4 bytes).
std::vector<uint8_t> StoredScenario() {
  std::vector<uint8_t> bytes = {4, 8, 0, 0, 7, 0, 0, 0, 0, 4, 0, 4, 'H', 'i', '!', '!', 1, 4, 0, 0};
  EncodeScenarioBytes(bytes.data(), bytes.size());
  return bytes;
}

// A usable save: the 120 x 90 thumbnail, then a block resuming "start.s" at
// its message in the message mode, with a scene, music and a backlog.
std::vector<uint8_t> UsableSave() {
  std::vector<uint8_t> bytes(kThumbnailFileSize, 0);
  auto put = [&](size_t at, uint32_t value, int n) {
    for (int i = 0; i < n; ++i) bytes[at + i] = uint8_t(value >> (8 * i));
  };
  bytes[0] = 'B';
  bytes[1] = 'M';
  put(2, kThumbnailFileSize, 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, kThumbnailWidth, 4);
  put(22, kThumbnailHeight, 4);
  put(26, 1, 2);
  put(28, 32, 2);
  auto block = std::make_unique<SaveBlock>();
  std::memset(block.get(), 0, sizeof(SaveBlock));
  block->resumeOffset = 8;
  block->returnMode = kModeMessage;
  std::strcpy(block->scriptName, "start.s");
  std::strcpy(block->backgroundName, "bg01.png");
  std::strcpy(block->spriteNames[0], "aoi01.png");
  std::strcpy(block->bgmName, "bgm01");
  std::strcpy(block->seNames[1], "rain");
  std::strcpy(block->messageText, "Hi!!");
  std::strcpy(block->chatText[0], "post");
  std::strcpy(block->chatNames[0], "Mika");
  block->backlogCount = 1;
  block->speakerPlate = 15;
  block->windowVisible = block->timePanelVisible = 1;
  const uint16_t when[6] = {2026, 12, 17, 20, 15, 30};
  std::memcpy(block->saveTime, when, sizeof when);
  const auto* tail = reinterpret_cast<const uint8_t*>(block.get());
  bytes.insert(bytes.end(), tail, tail + sizeof(SaveBlock));
  return bytes;
}

// The seed goes into the first corpus folder when it has none.
void PutSeed(const std::string& corpus) {
  std::error_code error;
  if (!std::filesystem::is_directory(corpus, error)) return;
  const std::filesystem::path seed = std::filesystem::path(corpus) / kSeedName;
  if (std::filesystem::exists(seed, error)) return;
  const std::vector<uint8_t> bytes = UsableSave();
  std::ofstream out(seed, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

bool AllZero(const SaveBlock& block) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&block);
  for (size_t i = 0; i < sizeof block; ++i)
    if (bytes[i] != 0) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // The game folder is a private temporary folder; the first corpus folder
  // gets a usable save as its seed.
  const std::string corpus = fuzzscratch::EnterScratchFolder("fuzz_savefile", argc, argv);
  if (!corpus.empty()) PutSeed(corpus);
  std::filesystem::create_directory("save");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  {
    std::ofstream out("save/savedata00.dat", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    Check(out.good(), "the input could not be written");
  }

  fakeengine::Reset();
  ResetConfig();
  ClearInput();
  fakeengine::PutFile(u"script/start.s", StoredScenario());
  for (const char16_t* picture : {u"bgimage/bg01.png", u"fgimage/aoi01.png", u"system/mail001.png",
                                  u"system/topics.bmp", u"system/topics_p.png", u"system/map_base01.png",
                                  u"system/map_base02.png", u"system/map_p.png", u"system/save_sam.png"})
    fakeengine::PutPicture(picture, 64, 48);
  for (const char16_t* sound : {u"bgm/bgm01.ogg", u"se/rain.ogg", u"se/click.ogg", u"voice/aoi0001.ogg"})
    fakeengine::PutSound(sound, 1500);

  auto game = std::make_unique<GameContext>();
  ConstructGameContext(game.get());
  ScenarioContext* scenario = CreateScenarioContext();
  Check(scenario != nullptr, "no scenario context");
  HostState& host = Host();
  host.rootLayer = fakeengine::RootLayer();
  host.game = game.get();
  host.scenario = scenario;
  ResetScene(game.get(), scenario);

  // The page reader's view of the slot.
  Layer* thumbnail = CreateLayer(u"Prismet", 0, 0, 32, 32);
  auto page = std::make_unique<SaveBlock>();
  const bool usable = ReadSaveFile(u"save/savedata00.dat", page.get(), thumbnail);
  if (!usable) {
    Check(AllZero(*page), "an unusable file left bytes in the block");
    Check(thumbnail->head.width == 32 && thumbnail->head.height == 32, "an unusable file changed the thumbnail");
  }
  Check(WinportTestMessageBoxes().empty(), "reading showed a message");
  Check(fakeengine::OpenStreamCount() == 0, "a stream left open by the read");

  // The loader's: into the game's block, then loaded and resumed.
  if (ReadSaveFile(u"save/savedata00.dat", &TheSaveBlock, nullptr)) {
    Check(usable, "the same file read differently");
    RestoreSavedGame(game.get(), scenario);
    ResumeSavedGame(game.get(), scenario);
    for (int frame = 0; frame < kFrames; ++frame) {
      WinportTestAdvanceTime(kFrameMs);
      HostUpdateFrame();
      if (game->mode == kModeTitle) break;
      const char* at = scenario->commandPointer;
      const char* base = scenario->scriptBase;
      Check(at != nullptr && base != nullptr && at >= base && at <= base + LoadedScenarioSize(scenario),
            "the next command lies outside the loaded file");
    }
    Check(fakeengine::OpenStreamCount() == 0, "a stream left open by the load");
  }

  DestroyLayer(thumbnail);
  DeleteAllSoundChannels();
  FreeAllScreenObjects();
  host.game = nullptr;
  host.scenario = nullptr;
  host.rootLayer = nullptr;
  DestroyScenarioContext(scenario);
  ClearInput();
  Check(fakeengine::Misuses() == 0, "a destroyed layer or sound was used");
  Check(fakeengine::LiveSoundCount() == 0, "a sound outlived its channel");
  return 0;
}
