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
  const fs::path game = fs::path(folder.path()) / "game";
  fs::create_directories(game);
  fs::copy(DAWNLACE_GAME_DIR, game, fs::copy_options::recursive);
  fs::remove_all(game / "save");
  fs::create_directories(fs::path(folder.path()) / "run");

  // The story takes one command a frame; long before the close request it
  // has reached its end. Then the quit confirmation's yes button.
  const std::string text = "16000 close\n"
                           "17000 move 333 323\n"
                           "18000 down left 333 323\n"
                           "18300 up left 333 323\n";
  const std::string script = folder.Write("story.input", std::vector<uint8_t>(text.begin(), text.end()));

  testsupport::ChildOptions options;
  options.name = "Dawnlace";
  options.env = {{"WINPORT_BACKEND", "headless"},
                 {"WINPORT_HEADLESS_SCRIPT", script},
                 {"WINPORT_HEADLESS_SECONDS", std::nullopt},
                 {"XDG_RUNTIME_DIR", folder.Path("run")},
                 {"DISPLAY", std::nullopt},
                 {"WAYLAND_DISPLAY", std::nullopt}};
  options.workingFolder = game.string();
  options.outputFile = folder.Path("output.txt");
  testsupport::ChildProcess child((game / "Dawnlace").string(), options);
  const std::optional<int> code = child.Wait(180000);  // only a hang reaches it
  const std::vector<uint8_t> bytes = testsupport::ReadWholeFile(options.outputFile);
  const std::string output(bytes.begin(), bytes.end());
  ASSERT_TRUE(code.has_value()) << "the program did not end\n" << output;
  EXPECT_EQ(*code, 0) << output;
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
