// The real program plays the sample story headless from its start on the
// virtual clock, and answers the quit confirmation with yes when the story
// is over. The settings file it starts from has the first two messages
// read, fast text and the voices on.
//  - A held Control (a key-down and a key-up in the input script: the
//    module sees it only as the engine's button mask) passes the two read
//    messages and stops at the first unread one until it is released.
//  - A click on the window menu's auto button then plays the rest of the
//    story: every message is typed and advanced by itself, through its
//    scenario files to its end, with its music and without a single
//    message box. The player picks at the choices (one met twice), the
//    topic board and the two maps; the waits, the mail, the message image,
//    the eye-catches and the chat screen go by on their own. What the story
//    marked on the way (every message it showed read, the music heard, the
//    replay scenes unlocked at the end) is in the settings file that the
//    quit confirmation writes. The credits that end the story are passed
//    with Control (the story set their route's flag before they roll).
//  - Frames saved at set times (the scenes, a half-typed line under its
//    name plate, the click-wait icon, the lit and highlighted menu buttons,
//    the effect sprites, the story-flow screens) are compared by their hash
//    with the one recorded when the frame was last looked at: the same
//    input gives the same frames bit for bit. The frames are kept
//    (SCENE_FRAMES_DIR) to be looked at again when one changes on purpose.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include <testsupport/ChildProcess.h>
#include <testsupport/TempFolder.h>

#include "fixtures/GameRun.h"
#include "core/Settings.h"
#include "scenario/SoundChannel.h"

namespace fs = std::filesystem;

namespace {

struct ExpectedFrame {
  int timeMs;
  const char* name;
  uint64_t hash;  // of the 800 x 600 RGBA pixels
};

// The player's input: Control held over the first messages, then the auto
// button (the pointer rests on it, then on the skip button, then leaves the
// window menu); later the picks of the choices, the topic board and the maps
// (auto mode does not pick), each well after its screen opened, and the quit
// confirmation once the story is over.
// Times are from the story's start: the title's start button is pressed
// with Control held (gamerun::FromLaunchThroughTitleStart).
const char* const kInput =
    "3000 keyup control\n"
    "4400 move 90 580\n"
    "4600 down left 90 580\n"
    "4700 up left 90 580\n"
    "4800 move 40 580\n"
    "5200 move 400 300\n"
    // the roof (two-way choice)
    "38200 move 140 250\n"
    "38400 down left 140 250\n"
    "38500 up left 140 250\n"
    "38800 move 400 560\n"
    // the right way (three-way choice)
    "41800 move 660 250\n"
    "42000 down left 660 250\n"
    "42100 up left 660 250\n"
    "42400 move 400 560\n"
    // straight on (the same choice, met again)
    "44500 move 400 336\n"
    "44700 down left 400 336\n"
    "44800 up left 400 336\n"
    "45100 move 400 560\n"
    // topic 3 (round 1)
    "47000 move 367 206\n"
    "47200 down left 367 206\n"
    "47300 up left 367 206\n"
    "47600 move 400 560\n"
    // topic 5 (round 1 again)
    "50000 move 636 206\n"
    "50200 down left 636 206\n"
    "50300 up left 636 206\n"
    "50600 move 400 560\n"
    // topic 3 (round 2)
    "53000 move 367 206\n"
    "53200 down left 367 206\n"
    "53300 up left 367 206\n"
    "53600 move 400 560\n"
    // destination 1 of map 1
    "56000 move 146 447\n"
    "56200 down left 146 447\n"
    "56300 up left 146 447\n"
    "56600 move 400 560\n"
    // destination 3 of map 2
    "59300 move 285 194\n"
    "59500 down left 285 194\n"
    "59600 up left 285 194\n"
    "59900 move 400 560\n"
    // the first route's credits, which roll at the story's end (77.9 s):
    // its flag is set, so Control passes them
    "78700 keydown control\n"
    "78900 keyup control\n";
constexpr int kQuitAtMs = 81000;

// Looked at as PNG when recorded.
const ExpectedFrame kFrames[] = {
    {450, "unread-line-typing-under-name-plate", 0x2e523a750e89bde3ull},
    {2500, "unread-line-waiting-with-control-held", 0x546533d4b18b9e86ull},
    {4500, "auto-button-highlighted", 0x411cf56fa1c4098bull},
    {5000, "auto-lit-skip-highlighted", 0xf34c129a190565c8ull},
    {6200, "first-scene-mid-fade", 0x910c2f61365261ddull},
    {8000, "second-speaker-typing", 0x1aeabbffe90c013bull},
    {9140, "quake", 0xf587cb4e7e87c537ull},
    {9540, "teacher-sliding-in", 0x5f73de7edf35ecb1ull},
    {11340, "half-flash", 0x4329fc9b6ae19addull},
    {15940, "half-pan", 0x097419a40d08ca5cull},
    {24340, "speaker-named-in-ascii", 0xfcc8ffe8c7d81288ull},
    {24620, "speaker-without-plate", 0xac1ac066cfedcfb6ull},
    {29000, "ten-effect-slots", 0xc1e11659bd7168ffull},
    {31400, "effect-balloons", 0x577246d92e811316ull},
    {38350, "choice-with-sparkles", 0xba2e703cf6a907dfull},
    {44400, "choice-taken-before-in-grey", 0x0307b8108936683bull},
    {49900, "topics-with-a-taken-mark", 0x6e8ca4424e47e41cull},
    {59200, "map-2-with-levels", 0x5e333e91fae5a1f7ull},
    {63300, "phone-with-mail", 0x72a4494d512c2897ull},
    {64800, "message-image", 0x0328341cd0a1eaf1ull},
    {69600, "time-eye-catch", 0xb03d0ca8b24abb42ull},
    {72700, "four-chat-posts", 0x99235a118513d1e7ull},
};

// The messages the story shows on its way (by message number): the read
// ones of the settings file it starts from, and those of the branches its
// variables and flag take. The others stay unread.
const int kReadAtStart[] = {1, 2};
const int kStoryMessages[] = {1,  2,  3,  4,  20, 21, 22, 23, 24, 25, 26, 27, 40, 41, 42, 43, 44, 45,
                              46, 47, 60, 61, 62, 63, 64, 65, 66, 67, 80, 81, 83, 85, 86, 88, 89, 90,
                              92, 93, 94, 95, 96, 11, 13};
const int kMessagesNotTaken[] = {10, 12, 82, 84, 87, 91};

// The tracks the sample story plays (sample/script/*.s.txt), the title's
// and the opening movie's.
const char* const kStoryMusic[] = {"bgm01", "bgm05", "bgm12", "bgm24"};

int TrackIndex(const std::string& name) {
  for (int i = 0; i < kMusicTrackCount; ++i)
    if (name == MusicTrackTable[i]) return i;
  return -1;
}

std::string KeptFrame(const ExpectedFrame& f) { return (fs::path(SCENE_FRAMES_DIR) / (std::string(f.name) + ".png")).string(); }

// The settings file the run starts from: the first messages read, text
// typed quickly and auto mode advancing at once, skip-unread off, voices
// on. Auto mode goes on after a voiced line once the sound module's own
// thread has seen the voice end, which on the virtual clock happens at a
// fixed time.
void WriteStartingSettings(const fs::path& game) {
  ResetConfig();
  Settings.textSpeed = 90;
  Settings.autoSpeed = 100;
  Settings.skipUnread = 0;
  Settings.voiceOff = 0;
  for (int number : kReadAtStart) Settings.readMarks[number] = 1;
  ASSERT_TRUE(gamerun::WriteSettingsFile(game, &Settings, sizeof Settings));
}

// What the settings file says the story did.
void CheckTheStoryMarks(const fs::path& game) {
  const std::vector<uint8_t> saved = testsupport::ReadWholeFile((game / "save" / "config.dat").string());
  ASSERT_EQ(saved.size(), sizeof(SettingsBlock));
  SettingsBlock block;
  std::memcpy(&block, saved.data(), sizeof block);
  for (int route = 0; route < 4; ++route)
    EXPECT_EQ(block.replayUnlocked[route][0], 1) << "the story's last commands ran: route " << route + 1;
  EXPECT_EQ(block.flags[0], 1);
  for (const char* track : kStoryMusic) {
    const int index = TrackIndex(track);
    ASSERT_GE(index, 0) << track;
    EXPECT_EQ(block.musicHeard[index], 1) << track;
  }
  int heard = 0;
  for (uint8_t mark : block.musicHeard) heard += mark;
  EXPECT_EQ(heard, static_cast<int>(std::size(kStoryMusic)));
  for (int number : kStoryMessages) EXPECT_EQ(block.readMarks[number], 1) << "message " << number;
  for (int number : kMessagesNotTaken) EXPECT_EQ(block.readMarks[number], 0) << "message " << number;
  int read = 0;
  for (uint8_t mark : block.readMarks) read += mark;
  EXPECT_EQ(read, static_cast<int>(std::size(kStoryMessages)));
}

void CheckTheFrames() {
  for (const ExpectedFrame& f : kFrames) {
    SCOPED_TRACE(f.name);
    if (!gamerun::ExpectFrame(KeptFrame(f), f.hash, "the frame at " + std::to_string(f.timeMs) + " ms")) return;
  }
}

// One run of the whole story serves every check: it is the slowest test.
TEST(SampleStory, PlaysToItsEndWithItsMusicAndItsScenesAndNoMessage) {
  testsupport::TempFolder folder("script-sample-story");
  const fs::path game = gamerun::CopyGame(folder);
  ASSERT_NO_FATAL_FAILURE(WriteStartingSettings(game));
  fs::create_directories(SCENE_FRAMES_DIR);
  std::string input = kInput;
  for (const ExpectedFrame& f : kFrames) {
    fs::remove(KeptFrame(f));
    input += std::to_string(f.timeMs) + " png " + KeptFrame(f) + "\n";
  }
  // In auto mode the story has reached its end before the close request.
  input += gamerun::QuitWithYesAt(kQuitAtMs);
  input = gamerun::FromLaunchThroughTitleStart() + gamerun::Shifted(input, gamerun::kStoryStartMs);
  const gamerun::Result run = gamerun::Run(folder, game, input, 280000, true);
  ASSERT_TRUE(run.exitCode.has_value()) << "the program did not end\n" << run.output;
  EXPECT_EQ(*run.exitCode, 0) << run.output;
  EXPECT_EQ(run.output.find("[MessageBox]"), std::string::npos) << run.output;
  // The credits rolled and were passed, and the story's end faded to the
  // title: the last modes the debugger output tells.
  const size_t credits = run.output.rfind("Script: mode 32 at ");
  ASSERT_NE(credits, std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Script: mode 1 at ", credits), std::string::npos) << run.output;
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
