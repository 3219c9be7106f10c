// The real program plays the sample story headless from its start on the
// virtual clock, and answers the quit confirmation with yes when the story
// is over.
//  - The story runs through its scenario files to its end with its music and
//    without a single message box; what it marked on the way (the music
//    heard, the replay scene unlocked at the end) is in the settings file
//    that the quit confirmation writes.
//  - Frames of the scenes saved at set times (a scene change half way, the
//    time panel, the sprites, a quake, a sliding sprite, a flash, the pan)
//    are compared by their hash with the one recorded when the frame was
//    last looked at: the same input gives the same frames bit for bit. The
//    frames are kept (SCENE_FRAMES_DIR) to be looked at again when one
//    changes on purpose.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include <testsupport/ChildProcess.h>
#include <testsupport/TempFolder.h>

#include "GameRun.h"
#include "Settings.h"
#include "SoundChannel.h"

namespace fs = std::filesystem;

namespace {

struct ExpectedFrame {
  int timeMs;
  const char* name;
  uint64_t hash;  // of the 800 x 600 RGBA pixels
};

// Looked at as PNG when recorded.
const ExpectedFrame kFrames[] = {
    {1020, "first-scene-mid-fade", 0xb7707dea70f61c60ull},
    {1700, "morning-time-panel", 0x9502d352b7541ae6ull},
    {2500, "two-sprites", 0x66ece695e5331d21ull},
    {2950, "quake", 0x2d9bdd4fa48dfd7bull},
    {3600, "teacher-sliding-in", 0xd3a07d6fbf3608c6ull},
    {5300, "half-flash", 0x5fe8a6e69ec306afull},
    {9600, "half-pan", 0xa66c425682b866f6ull},
};

// The tracks the sample story plays (sample/script/*.s.txt).
const char* const kStoryMusic[] = {"bgm01", "bgm05"};

int TrackIndex(const std::string& name) {
  for (int i = 0; i < kMusicTrackCount; ++i)
    if (name == MusicTrackTable[i]) return i;
  return -1;
}

uint64_t Fnv1a(const std::vector<uint8_t>& bytes) {
  uint64_t hash = 1469598103934665603ull;
  for (uint8_t b : bytes) hash = (hash ^ b) * 1099511628211ull;
  return hash;
}

std::string KeptFrame(const ExpectedFrame& f) { return (fs::path(SCENE_FRAMES_DIR) / (std::string(f.name) + ".png")).string(); }

// What the settings file says the story did.
void CheckTheStoryMarks(const fs::path& game) {
  const std::vector<uint8_t> saved = testsupport::ReadWholeFile((game / "save" / "config.dat").string());
  ASSERT_EQ(saved.size(), sizeof(SettingsBlock));
  SettingsBlock block;
  std::memcpy(&block, saved.data(), sizeof block);
  EXPECT_EQ(block.replayUnlocked[0][0], 1) << "the story's last commands ran";
  for (const char* track : kStoryMusic) {
    const int index = TrackIndex(track);
    ASSERT_GE(index, 0) << track;
    EXPECT_EQ(block.musicHeard[index], 1) << track;
  }
  int heard = 0;
  for (uint8_t mark : block.musicHeard) heard += mark;
  EXPECT_EQ(heard, static_cast<int>(std::size(kStoryMusic)));
}

void CheckTheFrames() {
  for (const ExpectedFrame& f : kFrames) {
    SCOPED_TRACE(f.name);
    const std::string path = KeptFrame(f);
    int width = 0, height = 0;
    const std::vector<uint8_t> pixels = gamerun::ReadFrame(path, &width, &height);
    ASSERT_FALSE(pixels.empty()) << path << " was not saved";
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
    char actual[32];
    std::snprintf(actual, sizeof actual, "0x%016llxull", static_cast<unsigned long long>(Fnv1a(pixels)));
    EXPECT_EQ(Fnv1a(pixels), f.hash) << "the frame at " << f.timeMs << " ms changed: look at " << path
                                     << " (its hash is " << actual << ")";
  }
}

// One run of the whole story serves both checks: it is the slowest test.
TEST(SampleStory, PlaysToItsEndWithItsMusicAndItsScenesAndNoMessage) {
  testsupport::TempFolder folder("script-sample-story");
  const fs::path game = gamerun::CopyGame(folder);
  fs::create_directories(SCENE_FRAMES_DIR);
  std::string input;
  for (const ExpectedFrame& f : kFrames) {
    fs::remove(KeptFrame(f));
    input += std::to_string(f.timeMs) + " png " + KeptFrame(f) + "\n";
  }
  // The story takes one command a frame; before the close request it has
  // reached its end.
  input += gamerun::QuitWithYesAt(16000);
  const gamerun::Result run = gamerun::Run(folder, game, input);
  ASSERT_TRUE(run.exitCode.has_value()) << "the program did not end\n" << run.output;
  EXPECT_EQ(*run.exitCode, 0) << run.output;
  EXPECT_EQ(run.output.find("[MessageBox]"), std::string::npos) << run.output;
  {
    SCOPED_TRACE("the settings file");
    CheckTheStoryMarks(game);
  }
  {
    SCOPED_TRACE("the frames");
    CheckTheFrames();
  }
}

}  // namespace
