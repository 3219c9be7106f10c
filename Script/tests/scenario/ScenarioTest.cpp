// The scenario interpreter on the recording fake engine: small scenarios
// assembled in the test, stepped one frame at a time, with the variables,
// flags, settings bytes, mode and next command checked after every frame;
// a chain across two files; hostile files that must end cleanly with one
// message however many frames follow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <windows.h>
#include <testsupport/TempFolder.h>
#include <winport/test_core.h>

#include "FakeEngine.h"
#include "core/GameContext.h"
#include "core/Settings.h"
#include "core/SettingsWriter.h"
#include "fixtures/ScenarioScript.h"
#include "scenario/OpcodeTable.h"
#include "scenario/Scenario.h"
#include "host/CommandTable.h"
#include "scenario/ScenarioContext.h"
#include "scenario/ScenarioTransform.h"
#include "scenario/SoundChannel.h"

namespace {

using Script = scenetest::ScenarioScript;

// Names are given without their folder, as LoadScenario takes them: "case.s" here is the
// script/case.s that the expected messages below speak of.
void Put(const std::u16string& name, const Script& script) { script.Put(name); }

// Fixture for stepping the interpreter by hand. StepScenario is called directly, so one call is
// one frame and nothing else of the game runs in between; sound fades, for one, do not move here.
class ScenarioTest : public testing::Test {
 protected:
  // The engine and the settings block are reset before the contexts are made. The mode is set
  // last, after ConstructGameContext has filled the game context, because Run and the frame loops
  // step only while the mode is kModeScenario.
  void SetUp() override {
    fakeengine::Reset();
    ResetConfig();
    game = std::make_unique<GameContext>();
    ConstructGameContext(game.get());
    scenario = CreateScenarioContext();
    ASSERT_NE(scenario, nullptr);
    game->mode = kModeScenario;
  }
  // The context has to go first: the counts after it are leak checks, and a stream or sound still
  // held by a live context would spoil them.
  void TearDown() override {
    DestroyScenarioContext(scenario);
    EXPECT_EQ(fakeengine::OpenStreamCount(), 0);
    EXPECT_EQ(fakeengine::Misuses(), 0);
  }
  // A new engine, settings block and contexts for the next case of a table.
  void Fresh() {
    // The old context is destroyed before the engine is reset, so that it gives back its sounds to
    // the engine state that made them. The GameContext object is kept and constructed again in
    // place.
    DestroyScenarioContext(scenario);
    fakeengine::Reset();
    ResetConfig();
    ConstructGameContext(game.get());
    scenario = CreateScenarioContext();
    game->mode = kModeScenario;
  }
  // Position of the next command counted from the start of the loaded file, the same unit as the
  // jump targets in the scripts, so the two can be compared directly.
  int Offset() const { return int(scenario->commandPointer - scenario->scriptBase); }
  // Steps while the game stays in the scenario mode, up to `frames` frames.
  int Run(int frames) {
    // Counts the steps made, including the one that leaves the scenario mode. A script of two
    // commands that ends in opcode 1 gives 2 even when 10 frames are allowed, which lets a caller
    // check how many commands ran.
    int ran = 0;
    for (; ran < frames && game->mode == kModeScenario; ++ran) StepScenario(game.get(), scenario);
    return ran;
  }

  std::unique_ptr<GameContext> game;
  // Raw pointer owned by the fixture: it comes from CreateScenarioContext and must go back through
  // DestroyScenarioContext. A test that destroys it early has to create another for TearDown.
  ScenarioContext* scenario = nullptr;
};

// Lays the struct over 20 raw bytes: four single bytes, then four little-endian signed dwords. FF
// FF FF FF must read as -1 and 00 00 00 80 as INT32_MIN; unsigned fields would break the signed
// comparisons and the checks for negative indexes.
TEST_F(ScenarioTest, TheCommandLayoutMatchesTheFiles) {
  const uint8_t bytes[20] = {6, 16, 7, 9, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x10, 0, 0, 0, 0, 0, 0, 0x80};
  ScenarioCommand command;
  // The copy takes its size from the struct, so a ScenarioCommand grown beyond 20 bytes would read
  // past the array here.
  std::memcpy(&command, bytes, sizeof command);
  EXPECT_EQ(command.opcode, 6);
  EXPECT_EQ(command.length, 16);
  EXPECT_EQ(command.a, 7);
  EXPECT_EQ(command.b, 9);
  EXPECT_EQ(command.d1, 1);
  EXPECT_EQ(command.d2, -1);
  EXPECT_EQ(command.d3, 16);
  EXPECT_EQ(command.d4, INT32_MIN);
}

// ---- Frame by frame ----

struct Frame {
  // Mode after the frame as a plain number: 2 is kModeScenario, 1 is kModeTitle, and 25 is the
  // mode opcode 177 switches to.
  int mode;
  int next;  // offset of the next command
};

// One row of the frame table. FrameByFrame builds and loads the script, runs prepare, makes one
// step per entry of frames and then runs check on the final state.
struct StepCase {
  const char* name;
  std::function<void(Script&)> build;
  // Runs after the load and before the first step, for state that the script itself does not set
  // up.
  std::function<void(GameContext*)> prepare;  // may be null
  std::vector<Frame> frames;
  // May be null too, when the modes and offsets already tell the whole result.
  std::function<void(const GameContext*, const ScenarioContext*)> check;
};

// The offsets follow from the command sizes: four bytes for opcode, L, A and B, four more for each
// dword, then the text, which L does not count. Opcode 4 with one dword takes 8 bytes and opcode 1
// takes 4, so the first case runs 8, 16, 24, 32, 36.
std::vector<StepCase> StepCases() {
  return {
      {"set and add address A + 256 x B",
       [](Script& s) { s.Op(4, 3, 0, {-7}).Op(4, 0x10, 0, {5}).Op(5, 3, 0, {10}).Op(5, 255, 0, {-1}).Op(1); },
       nullptr,
       {{2, 8}, {2, 16}, {2, 24}, {2, 32}, {1, 36}},
       [](const GameContext* g, const ScenarioContext*) {
         // -7 is set first and 10 added, so 3 also shows that the operand is signed. Index 255 is
         // the highest that is accepted; 256 is among the hostile cases.
         EXPECT_EQ(g->variables[3], 3);
         EXPECT_EQ(g->variables[16], 5);
         EXPECT_EQ(g->variables[255], -1);
       }},
      {"jump if less compares signed (-1 < 0 jumps)",
       [](Script& s) { s.Op(4, 1, 0, {-1}).Op(9, 0, 0, {1, 0, 32}).Op(4, 2, 0, {99}).Op(1); },
       nullptr,
       {{2, 8}, {2, 32}, {1, 36}},
       [](const GameContext* g, const ScenarioContext*) { EXPECT_EQ(g->variables[2], 0); }},
      {"jump if greater compares signed (0 > -1 jumps)",
       [](Script& s) { s.Op(8, 0, 0, {1, -1, 32}).Op(1).Op(1).Op(1).Op(1).Op(4, 2, 0, {1}).Op(1); },
       nullptr,
       {{2, 32}, {2, 40}, {1, 44}},
       [](const GameContext* g, const ScenarioContext*) { EXPECT_EQ(g->variables[2], 1); }},
      {"each comparison falls through when it does not hold",
       [](Script& s) {
         // Variable 0 is 0 throughout, and each operand is picked so that the comparison fails: 0
         // = 1, 0 <> 0, 0 > 0, 0 < 0, 0 >= 1, 0 <= -1. The jump targets are 0, so a wrongly taken
         // jump would show as next offset 0 instead of the following multiple of 16.
         s.Op(6, 0, 0, {0, 1, 0}).Op(7, 0, 0, {0, 0, 0}).Op(8, 0, 0, {0, 0, 0}).Op(9, 0, 0, {0, 0, 0})
             .Op(10, 0, 0, {0, 1, 0}).Op(11, 0, 0, {0, -1, 0}).Op(1);
       },
       nullptr,
       {{2, 16}, {2, 32}, {2, 48}, {2, 64}, {2, 80}, {2, 96}, {1, 100}},
       nullptr},
      {"equal, greater-equal and less-equal jump on equality",
       [](Script& s) { s.Op(6, 0, 0, {0, 0, 16}).Op(10, 0, 0, {0, 0, 32}).Op(11, 0, 0, {0, 0, 48}).Op(1); },
       nullptr,
       {{2, 16}, {2, 32}, {2, 48}, {1, 52}},
       nullptr},
      {"a flag of 2 is not set; a flag of 1 jumps",
       [](Script& s) { s.Op(59, 4, 0, {16}).Op(33, 5).Op(4, 0, 0, {0}).Op(59, 5, 0, {0}); },
       [](GameContext*) { Settings.flags[4] = 2; },
       {{2, 8}, {2, 12}, {2, 20}, {2, 0}},
       [](const GameContext*, const ScenarioContext*) {
         // Opcode 59 jumps on exactly 1, so the 2 put there by prepare falls through to offset 8,
         // and the test leaves the value as it was. Opcode 33 then sets flag 5 to 1, and the last
         // command jumps back to 0.
         EXPECT_EQ(Settings.flags[4], 2);
         EXPECT_EQ(Settings.flags[5], 1);
       }},
      {"L = 4 without text is followed four bytes later",
       [](Script& s) { s.Op(35).Op(28).Op(63, 0, 0).Op(13, 0, 0, {20}).Op(1); },
       nullptr,
       {{2, 4}, {2, 8}, {2, 12}, {2, 20}, {1, 24}},
       nullptr},
      {"commands of other parts are passed over with their text",
       [](Script& s) {
         // Where the text length sits depends on the opcode: B for 63, the top byte of D1 for 34
         // (0x04000000 is 4), the low byte of D2 for 37 (0x1E03 is 3). The sizes are therefore 4 +
         // 5 = 9, 8 + 4 = 12, 12 + 3 = 15 and 28 bytes, which gives 9, 21, 36 and 64.
         s.Op(63, 0, 5, {}, "bg001").Op(34, 0, 0, {0x04000000}, "BGM1").Op(37, 0, 0, {2000, 0x1E03}, "abc")
             .Op(178, 0, 0, {1, 2, 3, 4, 5, 6}).Op(1);
       },
       nullptr,
       {{2, 9}, {2, 21}, {2, 36}, {2, 64}, {1, 68}},
       nullptr},
      {"the opening movie plays, then the next command follows",
       [](Script& s) { s.Op(177).Op(1); },
       nullptr,
       {{25, 4}},
       nullptr},
      {"message number",
       [](Script& s) { s.Op(12, 0, 0, {65535}).Op(1); },
       nullptr,
       {{2, 8}, {1, 12}},
       [](const GameContext*, const ScenarioContext* c) { EXPECT_EQ(c->messageNumber, 65535); }},
      {"unlock replay sets route A scene B",
       [](Script& s) { s.Op(30, 3, 29).Op(30, 0, 0).Op(1); },
       nullptr,
       {{2, 4}, {2, 8}, {1, 12}},
       [](const GameContext*, const ScenarioContext*) {
         // A = 3 and B = 29 are the highest route and scene accepted. The entry [1][0] is looked
         // at to show that a neighbouring route stays locked.
         EXPECT_EQ(Settings.replayUnlocked[3][29], 1);
         EXPECT_EQ(Settings.replayUnlocked[0][0], 1);
         EXPECT_EQ(Settings.replayUnlocked[1][0], 0);
       }},
  };
}

TEST_F(ScenarioTest, FrameByFrame) {
  for (const StepCase& c : StepCases()) {
    SCOPED_TRACE(c.name);
    // The cases share one test body, so variables, flags and settings of one case would otherwise
    // leak into the next.
    Fresh();
    Script script;
    c.build(script);
    Put(u"case.s", script);
    LoadScenario(game.get(), scenario, "case.s");
    if (c.prepare) c.prepare(game.get());
    for (size_t i = 0; i < c.frames.size(); ++i) {
      SCOPED_TRACE("frame " + std::to_string(i + 1));
      // Stops the case when an earlier frame has already left the scenario mode; stepping further
      // would report misleading offsets.
      ASSERT_EQ(game->mode, kModeScenario);
      StepScenario(game.get(), scenario);
      EXPECT_EQ(int(game->mode), c.frames[i].mode);
      EXPECT_EQ(Offset(), c.frames[i].next);
    }
    if (c.check) c.check(game.get(), scenario);
    // A refused command ends in the title mode just as opcode 1 does, so the mode alone cannot
    // tell them apart. The absent message box can.
    EXPECT_TRUE(WinportTestMessageBoxes().empty());
  }
}

// The settings file is written in the game folder (the current directory).
TEST_F(ScenarioTest, UnlockReplayIsNotSavedButExtraVariantIs) {
  testsupport::TempFolder folder("scenario-test");
  char* previous = getcwd(nullptr, 0);
  ASSERT_NE(previous, nullptr);
  // getcwd with a null buffer allocates the string, so it is copied and freed at once. That way no
  // later failed assertion can leak it.
  const std::string back = previous;
  free(previous);
  ASSERT_EQ(chdir(folder.path().c_str()), 0);

  Script script;
  script.Op(30, 1, 2).Op(1);
  Put(u"a.s", script);
  LoadScenario(game.get(), scenario, "a.s");
  Run(10);
  // Waits for pending writes before the folder is looked at; without it a missing file could
  // merely mean a write that has not happened yet.
  FlushSettingsWrites();
  EXPECT_FALSE(folder.Exists("save/config.dat"));
  EXPECT_EQ(Settings.replayUnlocked[1][2], 1);

  Script variant;
  variant.Op(87, 1).Op(1);
  Put(u"b.s", variant);
  // The first script ended in the title mode. Without this line Run would make no step at all and
  // opcode 87 would never be reached.
  game->mode = kModeScenario;
  LoadScenario(game.get(), scenario, "b.s");
  Run(10);
  EXPECT_TRUE(FlushSettingsWrites());
  const std::vector<uint8_t> saved = folder.Read("save/config.dat");
  // Goes back before the assertions that can leave the test, so the process does not stay in a
  // folder that is removed when the test ends.
  EXPECT_EQ(chdir(back.c_str()), 0);
  ASSERT_GT(saved.size(), offsetof(SettingsBlock, replayUnlocked) + 32);
  EXPECT_EQ(saved[offsetof(SettingsBlock, extraVariant)], 1);
  // Opcode 87 writes the whole settings block, so the unlock made by the first script is saved
  // along with it. Route 1, scene 2 lies at 1 * 30 + 2 = 32, which is why the size is checked
  // against offset 32 first.
  EXPECT_EQ(saved[offsetof(SettingsBlock, replayUnlocked) + 1 * 30 + 2], 1);
  EXPECT_TRUE(WinportTestMessageBoxes().empty());
}

TEST_F(ScenarioTest, EndGoesToTheTitle) {
  Script script;
  script.Op(1).Op(4, 0, 0, {1});
  Put(u"start.s", script);
  LoadScenario(game.get(), scenario, "start.s");
  // Drops the calls made while loading, so the exact comparison below sees just those of opcode 1.
  fakeengine::ClearCalls();
  StepScenario(game.get(), scenario);
  EXPECT_EQ(game->mode, kModeTitle);
  EXPECT_EQ(Offset(), 4);
  // The set command after opcode 1 must not run: the step ends at offset 4, with the variable
  // untouched.
  EXPECT_EQ(game->variables[0], 0);
  const std::vector<std::string> expected{"SetTransitionType 0", "BeginTransition 3000"};
  EXPECT_EQ(fakeengine::Calls(), expected) << "a fade of three seconds to the title";
}

TEST_F(ScenarioTest, ReplaySkipsTheChainAndEndsAtTheReplayScreen) {
  Script script;
  script.Op(2, 0, 6, {}, "next.s").Op(4, 0, 0, {1}).Op(1);
  Put(u"scene.s", script);
  LoadScenario(game.get(), scenario, "scene.s");
  // Set after the load and before the first step. In this mode opcode 2 is stepped over (4 bytes
  // plus 6 of text gives offset 10), and opcode 1 leads to the replay screen instead of the title.
  // next.s is never stored, so following the chain would end in an error.
  scenario->replayMode = 1;
  fakeengine::ClearCalls();
  StepScenario(game.get(), scenario);
  EXPECT_EQ(Offset(), 10);
  EXPECT_STREQ(game->scriptName, "scene.s");
  StepScenario(game.get(), scenario);
  EXPECT_EQ(game->variables[0], 1);
  Settings.bgmVolume = 40;
  StepScenario(game.get(), scenario);
  EXPECT_EQ(game->mode, kModeSceneReplay);
  EXPECT_EQ(scenario->replayMode, 1);
  EXPECT_EQ(game->variables[0], 0) << "the scene reset clears the variables";
  // CallsWith matches anywhere in the call text, so "Transition" finds both SetTransitionType and
  // BeginTransition.
  const std::vector<std::string> fade = fakeengine::CallsWith("Transition");
  EXPECT_EQ(fade, (std::vector<std::string>{"SetTransitionType 0", "BeginTransition 1000"}));
  EXPECT_TRUE(fakeengine::CallsWith("OpenStream").empty());
  const std::vector<std::string> music = fakeengine::CallsWith("CreateSound");
  ASSERT_EQ(music.size(), 1u);
  EXPECT_EQ(music[0].rfind("CreateSound bgm/BGM12.ogg", 0), 0u) << music[0];
  EXPECT_EQ(Settings.musicHeard[17], 1) << "bgm12, track 18: heard marks ignore case";
}

TEST_F(ScenarioTest, ChainReplacesTheFileAndKeepsTheVariables) {
  Script first;
  // Sets a variable (8 bytes) and then chains (4 + 8 bytes), 20 in all. The file name has no
  // closing zero in the file; its length comes from B.
  first.Op(4, 7, 0, {42}).Op(2, 0, 8, {}, "second.s");
  Script second;
  second.Op(5, 7, 0, {1}).Op(1);
  Put(u"start.s", first);
  Put(u"second.s", second);
  char* start = LoadScenario(game.get(), scenario, "start.s");
  EXPECT_EQ(start, scenario->scriptBase);
  EXPECT_EQ(LoadedScenarioSize(scenario), 20u);
  StepScenario(game.get(), scenario);
  StepScenario(game.get(), scenario);
  EXPECT_STREQ(game->scriptName, "second.s");
  EXPECT_EQ(LoadedScenarioSize(scenario), 12u);
  // The chain leaves the interpreter at the first command of the new file. The buffer is replaced,
  // so a pointer kept from the first file would be stale; that is why commandPointer, resumePoint
  // and scriptBase are each checked again.
  EXPECT_EQ(scenario->commandPointer, scenario->scriptBase);
  EXPECT_EQ(scenario->resumePoint, scenario->scriptBase);
  EXPECT_EQ(scenario->scriptBase, scenario->scriptBuffer.get());
  EXPECT_EQ(game->mode, kModeScenario);
  // Two steps, the add and the end. The 42 set in the first file becomes 43, so the variables
  // outlive the chain.
  EXPECT_EQ(Run(10), 2);
  EXPECT_EQ(game->variables[7], 43);
  EXPECT_EQ(game->mode, kModeTitle);
}

TEST_F(ScenarioTest, LoadingDecodesEveryByteAndAppendsAZero) {
  Script script;
  script.Op(4, 1, 0, {0x5C5C5C5C});
  Put(u"x.s", script);
  LoadScenario(game.get(), scenario, "x.s");
  // The eight decoded bytes of the command, then the appended zero. That zero is not part of
  // LoadedScenarioSize: the chain test above gets 20 for a file of 20 bytes.
  const uint8_t expected[] = {4, 8, 1, 0, 0x5C, 0x5C, 0x5C, 0x5C, 0};
  EXPECT_EQ(std::memcmp(scenario->scriptBuffer.get(), expected, sizeof expected), 0);
}

TEST_F(ScenarioTest, LongNamesAreCutTo127Bytes) {
  const std::string name(200, 'n');
  LoadScenario(game.get(), scenario, name.c_str());
  // No such file exists; what counts is that the stored name is cut and still closed by a zero,
  // since strlen has to find the end.
  EXPECT_EQ(std::strlen(game->scriptName), 127u);
}

// With skipUnread 1 an unread message is skipped; with 0 the read mark of the current message
// decides; 2 counts as neither, so even a read message is not skipped. A message number outside 0
// to 65535 has no mark and gives false.
TEST_F(ScenarioTest, SkipFollowsTheUnreadSettingAndTheReadMarks) {
  struct Case {
    int skipMode, skipUnread, read;
    int32_t number;
    bool active;
  } cases[] = {
      {1, 1, 0, 5, true},  {0, 1, 1, 5, false}, {1, 0, 1, 5, true}, {1, 0, 0, 5, false},
      {1, 2, 1, 5, false}, {1, 0, 1, -1, false}, {1, 0, 1, 70000, false},
  };
  for (const Case& c : cases) {
    ResetConfig();
    scenario->skipMode = uint8_t(c.skipMode);
    Settings.skipUnread = uint8_t(c.skipUnread);
    scenario->messageNumber = c.number;
    // The marks cover 0 to 65535, so the test must not write one for -1 or 70000.
    if (c.number >= 0 && c.number < 65536) Settings.readMarks[c.number] = uint8_t(c.read);
    EXPECT_EQ(IsSkipActive(scenario), c.active) << c.skipMode << " " << c.skipUnread << " " << c.number;
  }
}

TEST_F(ScenarioTest, SoundCommandsRunOnTheirChannels) {
  for (const char16_t* path : {u"bgm/bgm05.ogg", u"se/door.ogg", u"voice/rin0001.ogg"}) fakeengine::PutSound(path, 500);
  Settings.bgmVolume = 30;
  Settings.seVolume = 40;
  Settings.voiceVolume[2] = 60;
  Script script;
  script.Op(34, 0, 0, {int32_t(5u << 24)}, "bgm05")   // 0: music, name length in D1's top byte
      .Op(45, 0, 1, {0, 4}, "door")                   // 13: effect channel from B, name length in D2's low byte
      .Op(39, 0, 0, {int32_t(7u << 24)}, "rin0001")   // 29: a voice of group 2
      .Op(41, 1, 0)                                   // 44: stop effect channel A = 1
      .Op(35)                                         // 48
      .Op(1);                                         // 52
  Put(u"sound.s", script);
  LoadScenario(game.get(), scenario, "sound.s");
  // Offsets after each step, with the text added to each size: 8 + 5 = 13, 12 + 4 more is 29, 8 +
  // 7 more is 44, then three commands of 4 bytes.
  const int next[] = {13, 29, 44, 48, 52, 56};
  for (int expected : next) {
    StepScenario(game.get(), scenario);
    EXPECT_EQ(Offset(), expected);
    if (expected == 13) {
      ASSERT_NE(BgmChannel, nullptr);
      EXPECT_STREQ(scenario->bgmName, "bgm05");
      EXPECT_EQ(Settings.musicHeard[5], 1);
    } else if (expected == 29) {
      ASSERT_NE(ScenarioSeChannels[1], nullptr);
      EXPECT_EQ(ScenarioSeChannels[0], nullptr);
      EXPECT_STREQ(scenario->seNames[1], "door");
      // Still fading in although the duration is 0: StepScenario starts the fade, and a fade moves
      // on only in StepSoundFades.
      EXPECT_EQ(ScenarioSeChannels[1]->fadingIn, 1);
    } else if (expected == 44) {
      ASSERT_NE(VoiceChannel, nullptr);
      EXPECT_STREQ(scenario->voiceName, "rin0001");
    } else if (expected == 48) {
      EXPECT_EQ(ScenarioSeChannels[1], nullptr);
    } else if (expected == 52) {
      EXPECT_EQ(BgmChannel, nullptr);
    }
  }
  EXPECT_EQ(game->mode, kModeTitle);
  EXPECT_TRUE(WinportTestMessageBoxes().empty());
  const std::vector<std::string> volumes = fakeengine::CallsWith("SetVolume");
  // The voice is the third sound made, after the music and the effect, hence V3. Its 60 comes from
  // voiceVolume[2].
  EXPECT_NE(std::find(volumes.begin(), volumes.end(), "SetVolume V3 60"), volumes.end()) << fakeengine::CallText();
}

TEST_F(ScenarioTest, TheSceneResetAndTeardownFreeTheScenarioSounds) {
  fakeengine::PutSound(u"bgm/bgm05.ogg", 500);
  fakeengine::PutSound(u"se/door.ogg", 500);
  StartSoundChannel(&BgmChannel, SoundFolder::Bgm, "bgm05", 1, 30);
  StartSoundChannel(&ScenarioSeChannels[0], SoundFolder::Se, "door", 1, 30);
  StartSoundChannel(&SystemSeChannel, SoundFolder::Se, "door", 0, 30);
  // The scene reset frees the music and the scenario's effects but leaves SystemSeChannel, so one
  // live sound remains. Destroying the context frees that one too.
  ResetScenarioContext(scenario);
  EXPECT_EQ(BgmChannel, nullptr);
  EXPECT_EQ(ScenarioSeChannels[0], nullptr);
  EXPECT_NE(SystemSeChannel, nullptr) << "the screens' channels stay";
  EXPECT_EQ(fakeengine::LiveSoundCount(), 1);
  DestroyScenarioContext(scenario);
  // A new context is needed because TearDown destroys one as well.
  scenario = CreateScenarioContext();
  EXPECT_EQ(SystemSeChannel, nullptr);
  EXPECT_EQ(fakeengine::LiveSoundCount(), 0);
}

// ---- Hostile files ----

struct HostileCase {
  const char* name;
  std::function<void(Script&)> build;
  const char16_t* expectedText;  // start of the box's text
  // Left out in the rows, so it stays true; the last row sets it to false to load a file that was
  // never stored.
  bool put = true;               // false: no file at all
};

// Each row breaks one rule: sizes, jump targets, index ranges, file names, or a file that is empty
// or absent. Op's last argument overrides L, so a header can contradict its operands. The
// bracketed part of a message holds the opcode and the offset in hex, as in [       3][0x000008]
// for opcode 3 after one command of 8 bytes.
std::vector<HostileCase> HostileCases() {
  return {
      {"truncated command", [](Script& s) { s.Op(4, 0, 0, {1}).Raw({6, 16, 0, 0, 1}); }, u"Scenario command cut short"},
      {"text past the end", [](Script& s) { s.Op(0, 0, 200, {}, "abc"); }, u"Scenario text past the end"},
      {"L below 4", [](Script& s) { s.Op(35, 0, 0, {}, "", 2).Op(1); }, u"Scenario command shorter"},
      {"L of 0 would loop", [](Script& s) { s.Op(35, 0, 0, {}, "", 0).Op(1); }, u"Scenario command shorter"},
      {"L shorter than the operands", [](Script& s) { s.Op(4, 0, 0, {7}, "", 4).Op(1); },
       u"Scenario command shorter than its operands"},
      {"pan command of 24 bytes", [](Script& s) { s.Op(126, 0, 0, {1, 2, 3, 4, 5}).Op(1); },
       u"Scenario command shorter than its operands"},
      {"huge L", [](Script& s) { s.Op(35, 0, 0, {}, "", 255).Op(1); }, u"Scenario command cut short"},
      {"jump past the end", [](Script& s) { s.Op(13, 0, 0, {1000}); }, u"Jump target outside"},
      {"negative jump", [](Script& s) { s.Op(6, 0, 0, {0, 0, -8}); }, u"Jump target outside"},
      {"flag jump out of range", [](Script& s) { s.Op(33, 1).Op(59, 1, 0, {0x7FFFFFFF}); }, u"Jump target outside"},
      {"variable 256", [](Script& s) { s.Op(4, 0, 1, {1}); }, u"Variable index out of range"},
      {"compared variable 256", [](Script& s) { s.Op(9, 0, 0, {256, 0, 0}); }, u"Variable index out of range"},
      {"negative variable", [](Script& s) { s.Op(10, 0, 0, {-1, 0, 0}); }, u"Variable index out of range"},
      {"flag 10", [](Script& s) { s.Op(33, 10); }, u"Flag index out of range"},
      {"flag -1", [](Script& s) { s.Op(59, 0xFF, 0, {0}); }, u"Flag index out of range"},
      {"replay route 4", [](Script& s) { s.Op(30, 4, 0); }, u"Replay index out of range"},
      {"replay scene 30", [](Script& s) { s.Op(30, 0, 30); }, u"Replay index out of range"},
      {"message number 65536", [](Script& s) { s.Op(12, 0, 0, {65536}); }, u"Message number out of range"},
      {"negative message number", [](Script& s) { s.Op(12, 0, 0, {-1}); }, u"Message number out of range"},
      {"sound effect channel 2 (A)", [](Script& s) { s.Op(40, 2, 0, {int32_t(4u << 24)}, "door"); },
       u"Sound effect channel out of range\n[      40][0x000000]"},
      {"sound effect channel 255 (A)", [](Script& s) { s.Op(41, 255, 0); }, u"Sound effect channel out of range"},
      {"sound effect channel 2 (B)", [](Script& s) { s.Op(44, 0, 2, {100}); }, u"Sound effect channel out of range"},
      {"sound effect channel 9 (B)", [](Script& s) { s.Op(45, 0, 9, {100, 4}, "door"); },
       u"Sound effect channel out of range"},
      {"unknown opcode", [](Script& s) { s.Op(4, 0, 0, {0}).Op(3); }, u"Not Found ScrNo\n[       3][0x000008]"},
      {"opcode above the table", [](Script& s) { s.Op(255); }, u"Not Found ScrNo\n[     255][0x000000]"},
      {"running off the end", [](Script& s) { s.Op(4, 0, 0, {0}); }, u"Scenario ended without"},
      {"chain with ..", [](Script& s) { s.Op(2, 0, 11, {}, "../save.dat"); }, u"Bad scenario file name"},
      {"chain with a leading /", [](Script& s) { s.Op(2, 0, 6, {}, "/etc.s"); }, u"Bad scenario file name"},
      {"chain with a backslash", [](Script& s) { s.Op(2, 0, 5, {}, "a\\b.s"); }, u"Bad scenario file name"},
      {"chain with a colon", [](Script& s) { s.Op(2, 0, 5, {}, "c:x.s"); }, u"Bad scenario file name"},
      {"chain to an empty name", [](Script& s) { s.Op(2, 0, 0); }, u"Bad scenario file name"},
      {"chain to a missing file", [](Script& s) { s.Op(2, 0, 6, {}, "gone.s"); }, u"The scenario file \"script/gone.s\""},
      {"empty file", [](Script&) {}, u"The scenario file \"script/case.s\""},
      {"missing file", [](Script&) {}, u"The scenario file \"script/case.s\"", false},
  };
}

TEST_F(ScenarioTest, HostileFilesShowOneMessageAndEnd) {
  for (const HostileCase& c : HostileCases()) {
    SCOPED_TRACE(c.name);
    Fresh();
    Script script;
    c.build(script);
    if (c.put) Put(u"case.s", script);
    LoadScenario(game.get(), scenario, "case.s");
    // Many frames: the scenario ends, and the box is not shown again.
    for (int frame = 0; frame < 200; ++frame) {
      // Steps only in the scenario mode, as the game would; once the error has led to the title,
      // the remaining turns do nothing.
      if (game->mode == kModeScenario) StepScenario(game.get(), scenario);
    }
    EXPECT_EQ(game->mode, kModeTitle);
    const auto boxes = WinportTestMessageBoxes();
    // Exactly one: none would mean a silent failure, two that the error was raised again on a
    // later frame. The assertion also guards the boxes[0] below.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, u"Erorr");
    EXPECT_EQ(boxes[0].owner, nullptr);
    // rfind with position 0 is a test for a prefix, so a row can give just the start of the text
    // and leave out changing details.
    EXPECT_EQ(boxes[0].text.rfind(c.expectedText, 0), 0u) << std::string(boxes[0].text.begin(), boxes[0].text.end());
  }
}

TEST_F(ScenarioTest, AnOversizedFileIsNotLoaded) {
  // One byte over the limit, stored directly instead of through Script. The bytes decode to opcode
  // 35 with L 35, commands that are acceptable in themselves, so the size is what gets the file
  // refused.
  fakeengine::PutFile(u"script/big.s", std::vector<uint8_t>(kMaxScenarioBytes + 1, EncodeScenarioByte(35)));
  LoadScenario(game.get(), scenario, "big.s");
  EXPECT_EQ(LoadedScenarioSize(scenario), 0u);
  Run(5);
  EXPECT_EQ(game->mode, kModeTitle);
  EXPECT_EQ(WinportTestMessageBoxes().size(), 1u);
}

}  // namespace
