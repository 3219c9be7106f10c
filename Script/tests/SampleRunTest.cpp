// The real program plays the sample game headless from its start: the story
// runs through both scenario files to its end with its music and without a
// single message box, and what it marked on the way (the music heard, the
// replay scene unlocked at the end) is in the settings file that the quit
// confirmation writes.
#include <gtest/gtest.h>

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

// The tracks the sample story plays (sample/script/*.s.txt).
const char* const kStoryMusic[] = {"bgm01", "bgm05"};

int TrackIndex(const std::string& name) {
  for (int i = 0; i < kMusicTrackCount; ++i)
    if (name == MusicTrackTable[i]) return i;
  return -1;
}

TEST(SampleRun, TheStoryPlaysToItsEndWithItsMusicAndNoMessage) {
  testsupport::TempFolder folder("script-sample-run");
  const fs::path game = gamerun::CopyGame(folder);
  // The story takes one command a frame; long before the close request it
  // has reached its end.
  const gamerun::Result run = gamerun::Run(folder, game, gamerun::QuitWithYesAt(16000));
  const std::string& output = run.output;
  ASSERT_TRUE(run.exitCode.has_value()) << "the program did not end\n" << output;
  EXPECT_EQ(*run.exitCode, 0) << output;
  EXPECT_EQ(output.find("[MessageBox]"), std::string::npos) << output;

  const std::vector<uint8_t> saved = testsupport::ReadWholeFile((game / "save" / "config.dat").string());
  ASSERT_EQ(saved.size(), sizeof(SettingsBlock)) << output;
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

}  // namespace
