// The real program saves at the sample story's first choice and a later run
// loads that save, headless on the virtual clock:
//  - The first run reaches the choice (Control held passes every message:
//    the starting settings let skip pass unread ones), keeps its frame,
//    saves through the window menu (the save screen's first slot, or the
//    quick save), comes back to the same frame and quits.
//  - A second run of the same game folder starts the story afresh, loads
//    through the window menu (the load screen's first slot, or the quick
//    load) at its first message: once the choice is back, the frame equals
//    the one kept in the first run, bit for bit. Saving again there (the
//    second slot, or the quick save over the first) gives the same file
//    but for the time of saving.
// The save file itself is read here byte by byte: a 120 x 90 thumbnail
// whose size (bytes 2-5) is where the block starts, then the block of the
// choice's scene.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <testsupport/TempFolder.h>

#include "fixtures/GameRun.h"
#include "core/ModeNumbers.h"
#include "saves/SaveBlock.h"
#include "core/Settings.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kThumbnailBytes = 54 + 120 * 90 * 4;               // 43,254
constexpr size_t kSaveFileBytes = kThumbnailBytes + sizeof(SaveBlock);  // 311,270

// The window menu's buttons (their hit rectangles' middles) and the
// screens' controls.
struct Point {
  int x, y;
};
constexpr Point kQuickSaveButton{157, 580};
constexpr Point kQuickLoadButton{229, 580};
constexpr Point kSaveButton{292, 580};
constexpr Point kLoadButton{346, 580};
constexpr Point kFirstSlot{710, 67};
constexpr Point kSecondSlot{554, 177};
constexpr Point kYes{333, 323};
// Off the choice's panels and the window menu: nothing there lights up.
constexpr Point kRest{400, 120};

// A left click at `ms`: the pointer first, then a press and a release, each
// a good many frames apart.
std::string Click(int ms, Point p) {
  const std::string at = " " + std::to_string(p.x) + " " + std::to_string(p.y) + "\n";
  return std::to_string(ms) + " move" + at + std::to_string(ms + 150) + " down left" + at +
         std::to_string(ms + 250) + " up left" + at;
}

std::string RightClick(int ms, Point p) {
  const std::string at = " " + std::to_string(p.x) + " " + std::to_string(p.y) + "\n";
  return std::to_string(ms) + " down right" + at + std::to_string(ms + 100) + " up right" + at;
}

std::string Frame(int ms, Point rest, const std::string& path) {
  return std::to_string(ms - 500) + " move " + std::to_string(rest.x) + " " + std::to_string(rest.y) + "\n" +
         std::to_string(ms) + " png " + path + "\n";
}

// One way of saving and loading: `save` gives the input steps from `ms` on
// that save through the window menu, the screen's confirmation and back to
// the game (into the first file, or with `second` into the second one);
// `load` those that load the first file through the window menu. Each sets
// *end to a time well after its last step.
struct Way {
  const char* name;
  const char* firstFile;   // written in the first run
  const char* secondFile;  // written after the load
  std::string (*save)(int ms, bool second, int* end);
  std::string (*load)(int ms, int* end);
};

std::string SaveInSlot(int ms, bool second, int* end) {
  // The save screen (its fades end at once with the starting settings),
  // a slot, yes; the right button then leaves the screen.
  *end = ms + 3000;
  return Click(ms, kSaveButton) + Click(ms + 600, second ? kSecondSlot : kFirstSlot) + Click(ms + 1200, kYes) +
         RightClick(ms + 2000, kRest);
}

std::string LoadFirstSlot(int ms, int* end) {
  *end = ms + 2000;
  return Click(ms, kLoadButton) + Click(ms + 600, kFirstSlot) + Click(ms + 1200, kYes);
}

std::string QuickSave(int ms, bool, int* end) {
  *end = ms + 2000;
  return Click(ms, kQuickSaveButton) + Click(ms + 600, kYes);
}

std::string QuickLoad(int ms, int* end) {
  *end = ms + 2000;
  return Click(ms, kQuickLoadButton) + Click(ms + 600, kYes);
}

void PrintTo(const Way& way, std::ostream* out) { *out << way.name; }

const Way kWays[] = {
    {"Slot", "save/savedata00.dat", "save/savedata01.dat", &SaveInSlot, &LoadFirstSlot},
    {"Quick", "save/q_savedata.dat", "save/q_savedata.dat", &QuickSave, &QuickLoad},
};

// Control held from the story's start reaches the first choice in about
// five seconds of the story; it is released well after.
constexpr int kControlUpMs = 5500;
constexpr int kChoiceFrameMs = 6000;
constexpr uint16_t kBackdatedYear = 2001;
// The first message waits in the window by then.
constexpr int kFirstMessageMs = 1000;

// The settings the runs start from: text at once, skip passing unread
// messages, no voices, short fades.
void WriteStartingSettings(const fs::path& game) {
  ResetConfig();
  Settings.textSpeed = 100;
  Settings.autoSpeed = 100;
  Settings.skipUnread = 1;
  Settings.voiceOff = 1;
  Settings.shortFades = 1;
  ASSERT_TRUE(gamerun::WriteSettingsFile(game, &Settings, sizeof Settings));
}

// The story's steps (times from the story's start; Control held at the
// start until they let it go) after the title's start button.
std::string FromLaunch(const std::string& story) {
  return gamerun::FromLaunchThroughTitleStart() + gamerun::Shifted(story, gamerun::kStoryStartMs);
}

void RunGame(const testsupport::TempFolder& folder, const fs::path& game, const std::string& input) {
  const gamerun::Result run = gamerun::Run(folder, game, input);
  ASSERT_TRUE(run.exitCode.has_value()) << "the program did not end\n" << run.output;
  EXPECT_EQ(*run.exitCode, 0) << run.output;
  EXPECT_EQ(run.output.find("[MessageBox]"), std::string::npos) << run.output;
}

std::vector<uint8_t> Pixels(const std::string& path) {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels = gamerun::ReadFrame(path, &width, &height);
  EXPECT_FALSE(pixels.empty()) << path << " was not saved";
  EXPECT_EQ(width, 800);
  EXPECT_EQ(height, 600);
  return pixels;
}

// Frames compared whole; on a difference the first differing pixel and how
// many differ.
void ExpectSameFrame(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& actual, const char* what) {
  ASSERT_EQ(expected.size(), actual.size()) << what;
  size_t differing = 0, first = expected.size();
  for (size_t i = 0; i < expected.size(); i += 4)
    if (std::memcmp(&expected[i], &actual[i], 4) != 0) {
      if (first == expected.size()) first = i / 4;
      ++differing;
    }
  EXPECT_EQ(differing, 0u) << what << ": first at (" << first % 800 << ", " << first / 800 << ")";
}

uint32_t LittleEndian32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// A save file of the choice's scene: its layout, and in its block (copied
// to *out) the scene, the music and the backlog of the story up to the
// choice.
void CheckSaveFile(const std::vector<uint8_t>& file, SaveBlock* out) {
  ASSERT_EQ(file.size(), kSaveFileBytes);
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(file[1], 'M');
  ASSERT_EQ(LittleEndian32(&file[2]), kThumbnailBytes);
  SaveBlock& block = *out;
  std::memcpy(&block, &file[kThumbnailBytes], sizeof block);
  EXPECT_EQ(block.returnMode, kModeChoice);
  EXPECT_STREQ(block.scriptName, "flow.s");
  EXPECT_STREQ(block.backgroundName, "bg01a.png");
  EXPECT_STREQ(block.spriteNames[0], "ch01a.png");
  EXPECT_STRNE(block.bgmName, "") << "music plays at the choice";
  EXPECT_GT(block.backlogCount, 10) << "the story's messages so far";
  EXPECT_GE(block.saveTime[0], 2000);
  EXPECT_TRUE(block.saveTime[1] >= 1 && block.saveTime[1] <= 12);
}

// Two saves of the same scene: equal but for the time of saving.
void ExpectSameSaveButTime(std::vector<uint8_t> first, std::vector<uint8_t> second) {
  ASSERT_EQ(first.size(), kSaveFileBytes);
  ASSERT_EQ(second.size(), kSaveFileBytes);
  const size_t time = kThumbnailBytes + offsetof(SaveBlock, saveTime);
  std::memset(&first[time], 0, sizeof SaveBlock::saveTime);
  std::memset(&second[time], 0, sizeof SaveBlock::saveTime);
  size_t at = 0;
  while (at < first.size() && first[at] == second[at]) ++at;
  EXPECT_EQ(at, first.size()) << "the files differ first at byte " << at
                              << (at < kThumbnailBytes ? " (the thumbnail)" : " (the block)");
}

// The save's thumbnail shows `frame`, the scene it was saved from: each of
// its pixels against the mean of the frame's pixels it stands for, on
// average within 25 steps of 255 (the scaling's sampling makes about 10;
// a blank or black picture makes over 100). Only the frame's upper right part is compared, above the
// message window and right of the time panel: the save screen grabs the
// scene without those two.
void ExpectThumbnailShows(const std::vector<uint8_t>& file, const std::vector<uint8_t>& frame) {
  ASSERT_GE(file.size(), kThumbnailBytes);
  ASSERT_EQ(frame.size(), 800u * 600u * 4u);
  ASSERT_EQ(LittleEndian32(&file[10]), 54u) << "the pixels follow the headers";
  ASSERT_EQ(LittleEndian32(&file[18]), 120u);
  const int32_t height = static_cast<int32_t>(LittleEndian32(&file[22]));
  ASSERT_EQ(height < 0 ? -height : height, 90);
  double difference = 0, sceneLevel = 0;
  constexpr int kLeft = 30, kBottom = 57;  // 200 and 380 frame pixels
  for (int ty = 0; ty < kBottom; ++ty) {
    const int row = height > 0 ? 89 - ty : ty;  // a positive height stores the rows bottom up
    for (int tx = kLeft; tx < 120; ++tx) {
      const uint8_t* pixel = &file[54 + (size_t(row) * 120 + tx) * 4];  // B, G, R, A
      for (int c = 0; c < 3; ++c) {
        double sum = 0;
        int count = 0;
        for (int y = ty * 600 / 90; y < (ty + 1) * 600 / 90; ++y)
          for (int x = tx * 800 / 120; x < (tx + 1) * 800 / 120; ++x, ++count)
            sum += frame[(size_t(y) * 800 + x) * 4 + c];  // R, G, B, A
        const double mean = sum / count;
        difference += std::abs(mean - pixel[2 - c]);
        sceneLevel += mean;
      }
    }
  }
  const double pixels = (120.0 - kLeft) * kBottom * 3.0;
  ASSERT_GT(sceneLevel / pixels, 30.0) << "the scene itself is not black";
  EXPECT_LT(difference / pixels, 25.0) << "the thumbnail does not show the scene it was saved from";
}

class SaveRun : public ::testing::TestWithParam<Way> {};

TEST_P(SaveRun, ALoadInANewRunBringsBackTheChoiceAsItWasSaved) {
  const Way& way = GetParam();
  testsupport::TempFolder folder("script-save-run");
  const fs::path game = gamerun::CopyGame(folder);
  ASSERT_NO_FATAL_FAILURE(WriteStartingSettings(game));
  const std::string choice = folder.Path("choice.png");
  const std::string afterSave = folder.Path("after-save.png");
  const std::string loaded = folder.Path("loaded.png");

  // The first run: the choice, its frame, a save, the same frame again.
  int end = 0;
  std::string input = std::to_string(kControlUpMs) + " keyup control\n" + Frame(kChoiceFrameMs, kRest, choice) +
                      way.save(kChoiceFrameMs + 500, false, &end);
  input += Frame(end + 500, kRest, afterSave) + gamerun::QuitWithYesAt(end + 600);
  ASSERT_NO_FATAL_FAILURE(RunGame(folder, game, FromLaunch(input)));
  const std::vector<uint8_t> choiceFrame = Pixels(choice);
  ExpectSameFrame(choiceFrame, Pixels(afterSave), "back from saving");
  const std::vector<uint8_t> firstSave = testsupport::ReadWholeFile((game / way.firstFile).string());
  auto block = std::make_unique<SaveBlock>();
  {
    SCOPED_TRACE(way.firstFile);
    ASSERT_NO_FATAL_FAILURE(CheckSaveFile(firstSave, block.get()));
    ExpectThumbnailShows(firstSave, choiceFrame);  // the frame of the choice, before the save
  }
  // The first save's year set back (still a real date), so that the second
  // save is told from it also where it replaces the same file.
  std::vector<uint8_t> backdated = firstSave;
  const size_t year = kThumbnailBytes + offsetof(SaveBlock, saveTime);
  backdated[year] = kBackdatedYear & 0xFF;
  backdated[year + 1] = kBackdatedYear >> 8;
  {
    std::ofstream out(game / way.firstFile, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(backdated.data()), static_cast<std::streamsize>(backdated.size()));
    ASSERT_TRUE(out.good());
  }

  // The second run: the story from its start, a load at its first message,
  // the choice's frame, a second save.
  input = way.load(kFirstMessageMs, &end);
  const int loadedMs = end + 1000;
  input += Frame(loadedMs, kRest, loaded);
  input += way.save(loadedMs + 500, true, &end);
  input += gamerun::QuitWithYesAt(end);
  ASSERT_NO_FATAL_FAILURE(RunGame(folder, game, FromLaunch("0 keyup control\n" + input)));
  ExpectSameFrame(choiceFrame, Pixels(loaded), "after the load");
  const std::vector<uint8_t> secondSave = testsupport::ReadWholeFile((game / way.secondFile).string());
  {
    SCOPED_TRACE(way.secondFile);
    ASSERT_NO_FATAL_FAILURE(CheckSaveFile(secondSave, block.get()));
    EXPECT_NE(block->saveTime[0], kBackdatedYear) << "the second save was not written";
  }
  ExpectSameSaveButTime(firstSave, secondSave);
}

INSTANTIATE_TEST_SUITE_P(Ways, SaveRun, ::testing::ValuesIn(kWays),
                         [](const ::testing::TestParamInfo<Way>& info) { return std::string(info.param.name); });

}  // namespace
