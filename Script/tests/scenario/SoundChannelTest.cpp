// Sound channels and the scenario's sound opcodes on the recording fake
// engine, with fades on the platform's virtual clock.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <winport_test.h>

#include "FakeEngine.h"
#include "core/GameContext.h"
#include "core/Settings.h"
#include "fixtures/ModuleTest.h"
#include "host/Host.h"
#include "scenario/ScenarioContext.h"
#include "scenario/SoundChannel.h"
#include "scenario/SoundCommands.h"
#include "screens/ScreenModes.h"
#include "SoundInstance.h"

namespace {

// A command as the interpreter hands it over: opcode, L, A, B, the dwords the
// opcode uses, then the text.
std::vector<uint8_t> Command(uint8_t opcode, uint8_t a, uint8_t b, std::vector<uint32_t> dwords,
                             const std::string& text = "") {
  // L counts the header and the dwords but not the text. Opcode 45 with two dwords and "door" has
  // L = 12 and is 16 bytes long.
  std::vector<uint8_t> bytes{opcode, uint8_t(4 + 4 * dwords.size()), a, b};
  for (uint32_t d : dwords) {
    // Lowest byte first, as in the files. A length of 5 in the top byte therefore ends up as the
    // fourth byte of its dword.
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(d >> (8 * i)));
  }
  bytes.insert(bytes.end(), text.begin(), text.end());
  return bytes;
}
// Opcodes 34, 39 and 40 carry the length of their name in the top byte of D1: "bgm05" gives
// 0x05000000. One byte limits a name to 255 characters.
uint32_t TopByteLength(const std::string& text) { return uint32_t(text.size()) << 24; }

using Handler = bool (*)(GameContext*, ScenarioContext*, const ScenarioCommand*);

// Calls the opcode handlers directly, without the interpreter, and moves the fades by setting the
// clock. The channels are globals, so they have to be emptied after each test.
class SoundTest : public testing::Test {
 protected:
  void SetUp() override {
    // The virtual clock starts at 1000 ms. Times given to FadeAt are clock times, so a fade begun
    // at the start of a test is 1000 ms old at 2000.
    fakeengine::Reset(1000);
    game_ = std::make_unique<GameContext>();
    scenario_ = std::make_unique<ScenarioContext>();
    std::memset(&Settings, 0, sizeof(Settings));
    Settings.bgmVolume = 30;
    Settings.seVolume = 40;
    // A different volume per voice group, 50 to 54, so the volume set on a voice tells which group
    // was chosen.
    for (int g = 0; g < 5; ++g) Settings.voiceVolume[g] = 50 + g;
    for (const char16_t* path : {u"bgm/bgm03a.ogg", u"bgm/bgm05.ogg", u"bgm/theme.ogg", u"se/rain.ogg",
                                 u"se/door.ogg", u"voice/KEI_001.ogg", u"voice/aoi_002.ogg",
                                 u"voice/extra_01.ogg"}) {
      fakeengine::PutSound(path, 500);
    }
  }
  void TearDown() override {
    // Must come before the count of live sounds, since the global channels would still hold
    // theirs.
    DeleteAllSoundChannels();
    EXPECT_EQ(fakeengine::LiveSoundCount(), 0);
    EXPECT_EQ(fakeengine::Misuses(), 0) << fakeengine::CallText();
  }
  bool Run(Handler handler, const std::vector<uint8_t>& bytes) {
    // Starts from mode 0 so that a handler's own change can be seen: a command that was carried
    // out leaves 2, a refused one leaves 0.
    game_->mode = 0;
    const bool done = handler(game_.get(), scenario_.get(), reinterpret_cast<const ScenarioCommand*>(bytes.data()));
    if (done) {
      EXPECT_EQ(game_->mode, 2);
    }
    return done;
  }
  // The volume a frame's fade step sets on the sound at `at` ms.
  std::string FadeAt(DWORD at) {
    // Time first, then an empty call list, then one step, so the result belongs to that step
    // alone. An empty string means the step set nothing, which is how a finished fade is
    // recognised.
    WinportTestSetTime(at);
    fakeengine::ClearCalls();
    StepSoundFades();
    const auto calls = fakeengine::Calls();
    return calls.empty() ? "" : calls.back();
  }
  std::unique_ptr<GameContext> game_;
  std::unique_ptr<ScenarioContext> scenario_;
};

TEST_F(SoundTest, TheStartSequenceReplacesTheChannelAndSetsTheVolumeAfterPlay) {
  ASSERT_TRUE(Run(OpPlayBgm, Command(34, 0, 0, {TopByteLength("bgm05")}, "bgm05")));
  SoundChannel* first = BgmChannel;
  ASSERT_TRUE(Run(OpPlayBgm, Command(34, 0, 0, {TopByteLength("theme")}, "theme")));
  // The old sound is stopped and destroyed before the new one is created, so two pieces of music
  // never exist together. The volume follows Play in both starts; swapping the two calls would
  // fail this exact comparison.
  const std::vector<std::string> expected{
      "CreateSound bgm/bgm05.ogg -> V1", "Play V1 1", "SetVolume V1 30",
      "Stop V1", "Stop V1", "DestroySound V1",
      "CreateSound bgm/theme.ogg -> V2", "Play V2 1", "SetVolume V2 30"};
  EXPECT_EQ(fakeengine::Calls(), expected);
  EXPECT_NE(BgmChannel, nullptr);
  EXPECT_EQ(BgmChannel->volume, 30);
  EXPECT_EQ(fakeengine::NameOf(BgmChannel->instance), "V2");
  EXPECT_STREQ(scenario_->bgmName, "theme");
  EXPECT_EQ(scenario_->soundFade.bgmOn, 1);
  (void)first;

  ASSERT_TRUE(Run(OpStopBgm, Command(35, 0, 0, {})));
  EXPECT_EQ(BgmChannel, nullptr);
  // Stopping clears the name and the bgmOn mark as well as the channel, so the context no longer
  // reports any music.
  EXPECT_EQ(scenario_->bgmName[0], 0);
  EXPECT_EQ(scenario_->soundFade.bgmOn, 0);
  EXPECT_TRUE(fakeengine::IsDestroyed(fakeengine::SoundWithPath(u"bgm/theme.ogg")));
}

TEST_F(SoundTest, HeardMarksIgnoreCaseAndUnknownTracksMarkNothing) {
  // "BGM03A" must find track 3 in spite of its capitals, while "bgm0" is merely the beginning of
  // table names and must not match. An unknown name is no error: the handler still returns true.
  struct Case {
    const char* name;
    int heardIndex;  // -1: nothing marked
  } cases[] = {{"bgm05", 5}, {"BGM03A", 3}, {"theme", -1}, {"bgm0", -1}};
  for (const Case& c : cases) {
    std::memset(Settings.musicHeard, 0, sizeof(Settings.musicHeard));
    ASSERT_TRUE(Run(OpPlayBgm, Command(34, 0, 0, {TopByteLength(c.name)}, c.name))) << c.name;
    // Goes through the whole table, so a mark set on a wrong track is noticed as well as a missing
    // one.
    for (int i = 0; i < kMusicTrackCount; ++i) {
      EXPECT_EQ(Settings.musicHeard[i], i == c.heardIndex ? 1 : 0) << c.name << " " << i;
    }
  }
  EXPECT_STREQ(MusicTrackTable[3], "bgm03a");
}

TEST_F(SoundTest, VoicesPlayOnceAtTheirGroupsVolumeUnlessVoicesAreOff) {
  struct Case {
    const char* name;
    uint8_t voiceOff;
    std::string expectedPlay;  // "" when nothing plays
  } cases[] = {
      {"KEI_001", 0, "SetVolume V1 51"},  // group 1 by prefix, any case
      {"aoi_002", 0, "SetVolume V1 50"},
      {"extra_01", 0, "SetVolume V1 54"},  // no group: voiceVolume[4]
      {"aoi_002", 1, ""},
  };
  for (const Case& c : cases) {
    // The channels are emptied before the engine is reset, so none keeps a sound from the previous
    // case. The reset also starts the numbering again at V1.
    DeleteAllSoundChannels();
    fakeengine::Reset(1000);
    for (const char16_t* p : {u"voice/KEI_001.ogg", u"voice/aoi_002.ogg", u"voice/extra_01.ogg"}) {
      fakeengine::PutSound(p, 500);
    }
    // A voice already playing is stopped and deleted first in every case.
    StartSoundChannel(&VoiceChannel, SoundFolder::Voice, "aoi_002", 0, 50);
    // The voice started above is V1. Dropping its calls makes the list begin with what opcode 39
    // does to it: two stops and the destroy.
    fakeengine::ClearCalls();
    Settings.voiceOff = c.voiceOff;
    ASSERT_TRUE(Run(OpPlayVoice, Command(39, 0, 0, {TopByteLength(c.name)}, c.name)));
    // The name is recorded even when voices are off, and the old voice is still removed; just the
    // new sound is left out.
    EXPECT_STREQ(scenario_->voiceName, c.name);
    const auto calls = fakeengine::Calls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[2], "DestroySound V1") << c.name;
    if (c.expectedPlay.empty()) {
      EXPECT_EQ(VoiceChannel, nullptr);
      EXPECT_EQ(calls.size(), 3u);
    } else {
      ASSERT_EQ(calls.size(), 6u) << fakeengine::CallText();
      EXPECT_EQ(calls[4], "Play V2 0");
      // The table writes its volumes with V1, but the new voice is V2, because the old one took
      // the first number. Only the number after the prefix is used, "51" for example.
      EXPECT_EQ(calls[5], "SetVolume V2 " + c.expectedPlay.substr(std::strlen("SetVolume V1 ")));
    }
  }
}

TEST_F(SoundTest, IsVoiceFinishedOnlyForAStoppedOrFinishedInstance) {
  EXPECT_FALSE(IsVoiceFinished());  // no channel
  // A file that cannot be found still gives a channel, with a null instance. Code that reads the
  // instance has to expect that; IsVoiceFinished answers false.
  StartSoundChannel(&VoiceChannel, SoundFolder::Voice, "missing", 0, 50);
  EXPECT_FALSE(IsVoiceFinished());  // no instance
  StartSoundChannel(&VoiceChannel, SoundFolder::Voice, "aoi_002", 0, 50);
  EXPECT_FALSE(IsVoiceFinished());  // playing
  fakeengine::FinishSound(VoiceChannel->instance);
  EXPECT_TRUE(IsVoiceFinished());
}

TEST_F(SoundTest, TheEffectChannelComesFromAIn40And41AndFromBIn44And45) {
  ASSERT_TRUE(Run(OpPlaySe, Command(40, 1, 1, {TopByteLength("rain")}, "rain")));
  ASSERT_NE(ScenarioSeChannels[1], nullptr);
  EXPECT_EQ(ScenarioSeChannels[0], nullptr);
  EXPECT_STREQ(scenario_->seNames[1], "rain");
  EXPECT_EQ(fakeengine::CallsWith("Play"), std::vector<std::string>{"Play V1 1"});
  ASSERT_TRUE(Run(OpPlaySe, Command(40, 0, 0, {TopByteLength("door")}, "door")));
  // Asking for "Play V2" leaves out the earlier start of rain on V1.
  EXPECT_EQ(fakeengine::CallsWith("Play V2"), std::vector<std::string>{"Play V2 0"});

  // 44 with A = 1, B = 0 fades channel 0; with B = 1 channel 1.
  ASSERT_TRUE(Run(OpFadeOutSe, Command(44, 1, 0, {1000})));
  // The fade touches just the channel given by B. Its name is cleared at once, while the sound
  // itself is still fading.
  EXPECT_EQ(ScenarioSeChannels[0]->fadingOut, 1);
  EXPECT_EQ(ScenarioSeChannels[1]->fadingOut, 0);
  EXPECT_EQ(scenario_->seNames[0][0], 0);
  EXPECT_STREQ(scenario_->seNames[1], "rain");
  ASSERT_TRUE(Run(OpFadeOutSe, Command(44, 0, 1, {1000})));
  EXPECT_EQ(ScenarioSeChannels[1]->fadingOut, 1);
  // The volume field keeps the full 40 during the fade out; the falling level goes to the sound,
  // not into this field.
  EXPECT_EQ(ScenarioSeChannels[1]->volume, 40);
  EXPECT_EQ(scenario_->soundFade.seFadeTime, 1000);

  // 45 starts on channel B looping from volume 0.
  fakeengine::ClearCalls();
  ASSERT_TRUE(Run(OpFadeInSe, Command(45, 0, 1, {500, 4}, "door")));
  EXPECT_STREQ(scenario_->seNames[1], "door");
  // V3 replaces rain on channel 1. It begins at volume 0, and the 40 from the settings is kept as
  // the target for the fade steps.
  EXPECT_EQ(fakeengine::CallsWith("Play"), std::vector<std::string>{"Play V3 1"});
  EXPECT_EQ(fakeengine::CallsWith("SetVolume"), std::vector<std::string>{"SetVolume V3 0"});
  EXPECT_EQ(ScenarioSeChannels[1]->fadingIn, 1);
  EXPECT_EQ(ScenarioSeChannels[1]->target, 40);
  EXPECT_EQ(scenario_->soundFade.seOn, 1);

  // 41 stops channel A.
  ASSERT_TRUE(Run(OpStopSe, Command(41, 1, 0, {})));
  EXPECT_EQ(ScenarioSeChannels[1], nullptr);
  EXPECT_NE(ScenarioSeChannels[0], nullptr);
  EXPECT_EQ(scenario_->seNames[1][0], 0);
  // One mark serves both effect channels: it is 0 after channel 1 is stopped, although channel 0
  // still exists.
  EXPECT_EQ(scenario_->soundFade.seOn, 0);
}

TEST_F(SoundTest, AnEffectChannelOtherThanZeroOrOneIsRefusedAndChangesNothing) {
  // The bad number sits where each opcode reads its channel, A for 40 and 41, B for 44 and 45. The
  // other byte is 0 or 1, so reading the wrong one would let the command through.
  struct Case {
    Handler handler;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {OpPlaySe, Command(40, 2, 0, {TopByteLength("rain")}, "rain")},
      {OpPlaySe, Command(40, 255, 1, {TopByteLength("rain")}, "rain")},
      {OpStopSe, Command(41, 2, 0, {})},
      {OpFadeOutSe, Command(44, 0, 2, {1000})},
      {OpFadeInSe, Command(45, 0, 200, {1000, 4}, "rain")},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(Run(c.handler, c.bytes)) << int(c.bytes[0]);
    EXPECT_EQ(game_->mode, 0);
  }
  // The number has to be checked before anything else happens: no engine call, no name copied, no
  // mode changed.
  EXPECT_TRUE(fakeengine::Calls().empty()) << fakeengine::CallText();
  ScenarioContext empty{};
  EXPECT_EQ(std::memcmp(scenario_->seNames, empty.seNames, sizeof(empty.seNames)), 0);
}

TEST_F(SoundTest, NamesThatLeaveTheirFolderOpenNothing) {
  // Parent steps at the start and in the middle, leading slashes of both kinds and a drive letter.
  // The command still counts as done and the scenario goes on with a channel that has no instance.
  for (const char* name : {"../save/config", "/bgm05", "\\bgm05", "c:bgm05", "a/../../x"}) {
    fakeengine::ClearCalls();
    ASSERT_TRUE(Run(OpPlayBgm, Command(34, 0, 0, {TopByteLength(name)}, name)));
    EXPECT_EQ(BgmChannel->instance, nullptr) << name;
    EXPECT_TRUE(fakeengine::CallsWith("CreateSound").empty()) << name;
  }
}

TEST_F(SoundTest, FadeInOf37ReachesItsTargetOnTheClock) {
  ASSERT_TRUE(Run(OpFadeInBgm, Command(37, 0, 0, {2000, 5}, "bgm05")));
  EXPECT_EQ(fakeengine::CallsWith("SetVolume"), std::vector<std::string>{"SetVolume V1 0"});
  EXPECT_EQ(scenario_->soundFade.bgmFadeTime, 2000);
  EXPECT_EQ(scenario_->soundFade.bgmOn, 1);
  // 1000 of 2000 ms towards 30 gives 1000 * 30 / 2000 = 15.
  EXPECT_EQ(FadeAt(2000), "SetVolume V1 15");
  EXPECT_EQ(FadeAt(3000), "SetVolume V1 30");
  EXPECT_EQ(BgmChannel->fadingIn, 1);  // ends at the first level past the target
  // At 2100 ms the sum gives 31, past the target, so the level is held at 30 and the fade ends. At
  // exactly 2000 ms it gives 30, which is not yet past it.
  EXPECT_EQ(FadeAt(3100), "SetVolume V1 30");
  EXPECT_EQ(BgmChannel->fadingIn, 0);
  EXPECT_EQ(BgmChannel->volume, 30);
  EXPECT_EQ(FadeAt(4000), "");  // nothing more to do
}

TEST_F(SoundTest, FadeOutOf36LeavesTheMusicPlayingSilently) {
  ASSERT_TRUE(Run(OpPlayBgm, Command(34, 0, 0, {TopByteLength("bgm05")}, "bgm05")));
  ASSERT_TRUE(Run(OpFadeOutBgm, Command(36, 0, 0, {1000})));
  EXPECT_EQ(scenario_->bgmName[0], 0);
  EXPECT_EQ(scenario_->soundFade.bgmOn, 0);
  EXPECT_EQ(FadeAt(1500), "SetVolume V1 15");
  EXPECT_EQ(FadeAt(2000), "SetVolume V1 0");
  EXPECT_EQ(FadeAt(2500), "SetVolume V1 0");
  EXPECT_EQ(BgmChannel->fadingOut, 0);
  // The channel keeps its volume and its instance after the fade, so the music goes on unheard
  // until a later stop or start frees it.
  EXPECT_EQ(BgmChannel->volume, 30);
  EXPECT_EQ(BgmChannel->instance->GetStatus(BgmChannel->instance), 2);
  EXPECT_FALSE(fakeengine::IsDestroyed(BgmChannel->instance));
}

TEST_F(SoundTest, FadeOutWithoutMusicOrAtVolumeZeroOnlyClearsTheName) {
  std::strcpy(scenario_->bgmName, "bgm05");
  // Without a channel there is nothing to fade, yet the name is cleared all the same.
  ASSERT_TRUE(Run(OpFadeOutBgm, Command(36, 0, 0, {1000})));
  EXPECT_EQ(scenario_->bgmName[0], 0);
  EXPECT_EQ(BgmChannel, nullptr);
  ASSERT_TRUE(Run(OpPlayBgm, Command(34, 0, 0, {TopByteLength("bgm05")}, "bgm05")));
  Settings.bgmVolume = 0;
  ASSERT_TRUE(Run(OpFadeOutBgm, Command(36, 0, 0, {1000})));
  EXPECT_EQ(BgmChannel->fadingOut, 0);
  // With the volume setting at 0 no fade begins and bgmOn stays 1, although the name is gone. The
  // two do not always change together.
  EXPECT_EQ(scenario_->soundFade.bgmOn, 1);
  EXPECT_EQ(scenario_->bgmName[0], 0);
}

TEST_F(SoundTest, FadesOfDurationZeroEndAtOnceAndLongFadesNeverWrap) {
  // Duration 0: the first step gives the final level.
  ASSERT_TRUE(Run(OpFadeInBgm, Command(37, 0, 0, {0, 5}, "bgm05")));
  // No time has passed and the duration is 0, so dividing one by the other has to be avoided. The
  // step goes straight to 30 and ends the fade.
  EXPECT_EQ(FadeAt(1000), "SetVolume V1 30");
  EXPECT_EQ(BgmChannel->fadingIn, 0);
  ASSERT_TRUE(Run(OpFadeOutBgm, Command(36, 0, 0, {0})));
  EXPECT_EQ(FadeAt(1000), "SetVolume V1 0");
  EXPECT_EQ(BgmChannel->fadingOut, 0);

  // A fade of 100 000 000 ms to 100 %, 50 000 000 ms in: elapsed x target
  // passes 2^32 and must not wrap back to a low level.
  Settings.seVolume = 100;
  ASSERT_TRUE(Run(OpFadeInSe, Command(45, 0, 0, {100000000, 4}, "rain")));
  // 50 000 000 * 100 is 5 000 000 000, above 2^32 = 4 294 967 296. Kept in 32 bits it would wrap
  // to 705 032 704 and give a level of 7 instead of 50.
  EXPECT_EQ(FadeAt(1000 + 50000000), "SetVolume V2 50");
  ASSERT_TRUE(Run(OpFadeOutSe, Command(44, 0, 0, {100000000})));
  // Three quarters of the fade out have passed, which leaves 25 of 100. It counts down from the
  // full setting, not from the 50 the fade in had reached.
  EXPECT_EQ(FadeAt(1000 + 50000000 + 75000000), "SetVolume V2 25");
}

// The frame itself steps the fades: music faded in by opcode 37 grows
// louder frame by frame through UpdateFrame, and the scenario's effects
// fade out the same way.
class SoundFrameTest : public scenetest::ModuleTest {
 public:
  void PutAssets() override {
    fakeengine::PutSound(u"bgm/bgm05.ogg", 60000);
    fakeengine::PutSound(u"se/rain.ogg", 60000);
  }
  void Configure() override {
    // 30 is the level the music has to reach, 40 the one the effect starts from before it falls to
    // 0.
    Settings.bgmVolume = 30;
    Settings.seVolume = 40;
  }
  // The last volume set on the sound made from `path`.
  static std::string LastVolume(const std::u16string& path) {
    // The space after the name keeps V1 from also matching V10 and the like. The number is then
    // whatever follows the last space of the last such call.
    const std::vector<std::string> calls =
        fakeengine::CallsWith("SetVolume " + fakeengine::NameOf(fakeengine::SoundWithPath(path)) + " ");
    return calls.empty() ? "none" : calls.back().substr(calls.back().rfind(' ') + 1);
  }
};

TEST_F(SoundFrameTest, WholeFramesStepTheMusicAndEffectFades) {
  // Opcode 40 takes its channel from A and opcode 44 from B, so both name channel 1 here. The
  // message stops the scenario once the three sound commands have run.
  LoadScript(scenetest::ScenarioScript()
                 .Op(40, 1, 1, {int32_t(4u << 24)}, "rain")  // channel 1, looping
                 .Op(44, 0, 1, {1000})                      // faded out over 1 s
                 .Op(37, 0, 0, {2000, 5}, "bgm05")          // faded in over 2 s
                 .Named(0, 0, "Hi")
                 .Op(1),
             u"fade.s");
  ASSERT_TRUE(RunUntil([&] { return game->mode == kModeMessage; }));
  // The commands ran at or shortly before this time, so the fades may be slightly older than it
  // says. That is why the half-way level is compared with a tolerance of 1.
  const DWORD begun = now;
  ASSERT_EQ(LastVolume(u"bgm/bgm05.ogg"), "0") << "opcode 37 starts the music silent";
  FrameAt(begun + 1000);
  EXPECT_NEAR(std::stoi(LastVolume(u"bgm/bgm05.ogg")), 15, 1);
  EXPECT_EQ(LastVolume(u"se/rain.ogg"), "0");
  // 100 ms beyond the duration, enough for the level to pass the target and be held at 30.
  FrameAt(begun + 2100);
  EXPECT_EQ(LastVolume(u"bgm/bgm05.ogg"), "30");
}

}  // namespace
