// The module's exports and SoundInstance slots over files of a game folder,
// on the manual audio device.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include <testsupport/TempFolder.h>
#include <winport/test_audio.h>
#include <winport/test_core.h>

#include "ACMStream.h"
#include "BufferFixture.h"
#include "SoundData.h"
#include "SoundInstance.h"
#include "SoundManager.h"
#include "VorbisStream.h"
#include "WaveStream.h"
#include "velmoria/Stream.h"

extern "C" {
int Initialize(HWND window);
void Terminate();
int UpdateFrame();
SoundInstance* CreateSoundInstance(const WCHAR* path);
int DestroySoundInstance(SoundInstance* sound);
}

using namespace soundtest;

namespace {

std::unique_ptr<testsupport::TempFolder> Game;
const std::string LongFolder(140, 'x');

class GameFolder : public ::testing::Environment {
 public:
  void SetUp() override {
    Game = std::make_unique<testsupport::TempFolder>("corvane-game");
    Game->Write("se/two.wav", PcmWave(2, 44100, 16, 88200));
    Game->Write("se/other.wav", PcmWave(1, 22050, 16, 2205));
    Game->Write("se/three.wav", PcmWave(1, 8000, 8, 800));
    Game->Write("bgm/tune.ogg", EncodeVorbis(Sine(2, 44100, 22050, 440), 2, 44100));
    Game->Write(LongFolder + "/1.wav", PcmWave(1, 8000, 8, 800));
    Game->Write(LongFolder + "/2.wav", PcmWave(1, 8000, 8, 1600));
    ASSERT_EQ(chdir(Game->path().c_str()), 0);
    ASSERT_EQ(InitializeStream(), 1);
  }
  void TearDown() override {
    TerminateStream();
    ASSERT_EQ(chdir("/"), 0);
    Game.reset();
  }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new GameFolder);

class SoundModuleTest : public ManualDeviceTest {
 protected:
  void SetUp() override {
    ManualDeviceTest::SetUp();
    ASSERT_EQ(Initialize(window_), 1);
  }
  void TearDown() override {
    Terminate();
    ManualDeviceTest::TearDown();
  }
  static uint16_t Id(SoundInstance* s) { return s->id; }
};

TEST_F(SoundModuleTest, InitializeNeedsAWindowAndHappensOnce) {
  EXPECT_EQ(Initialize(window_), 0);
  Terminate();
  EXPECT_EQ(CurrentSoundManager(), nullptr);
  EXPECT_EQ(CreateSoundInstance(u"se/two.wav"), nullptr);
  EXPECT_EQ(Initialize(nullptr), 0);
  EXPECT_EQ(CurrentSoundManager(), nullptr);
  EXPECT_EQ(Initialize(window_), 1);
  EXPECT_EQ(UpdateFrame(), 1);
}

TEST_F(SoundModuleTest, SlotsOfANewSound) {
  SoundInstance* s = CreateSoundInstance(u"se/two.wav");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Reserved0(), 0);
  EXPECT_EQ(s->Reserved4(s), 0);
  EXPECT_EQ(s->GetStatus(s), -1);
  EXPECT_EQ(s->GetLength(s), 2000);
  EXPECT_EQ(std::u16string(s->GetName(s)), u"se/two.wav");
  EXPECT_EQ(s->Play(s, 0), 1);
  EXPECT_EQ(s->GetStatus(s), 2);
  EXPECT_EQ(s->Play(s, 0), 0);  // not restarted
  EXPECT_EQ(s->Stop(s), 1);
  EXPECT_EQ(s->GetStatus(s), 1);
  s->SetVolume(s, 75);
  EXPECT_EQ(s->GetVolume(s), 75);
  EXPECT_EQ(DestroySoundInstance(s), 1);
  EXPECT_EQ(CurrentSoundManager()->OpenSounds(), 0u);
}

TEST_F(SoundModuleTest, NullRecordGetsDefaults) {
  SoundInstance* s = CreateSoundInstance(u"se/two.wav");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Play(nullptr, 1), 0);
  EXPECT_EQ(s->Stop(nullptr), 0);
  EXPECT_EQ(s->GetStatus(nullptr), -1);
  EXPECT_EQ(s->GetPosition(nullptr), 0);
  EXPECT_EQ(s->GetVolume(nullptr), 0);
  s->SetVolume(nullptr, 50);
  EXPECT_EQ(s->GetLength(nullptr), 0);
  EXPECT_EQ(s->GetName(nullptr), nullptr);
  EXPECT_EQ(DestroySoundInstance(nullptr), 0);
  EXPECT_EQ(DestroySoundInstance(s), 1);
}

TEST_F(SoundModuleTest, MissingOrUnreadableFilesGiveNoSound) {
  EXPECT_EQ(CreateSoundInstance(u"se/none.wav"), nullptr);
  EXPECT_EQ(CreateSoundInstance(u"se/two"), nullptr);  // no such file for the compressed decoder either
  EXPECT_EQ(CreateSoundInstance(nullptr), nullptr);
  EXPECT_EQ(CurrentSoundManager()->OpenSounds(), 0u);
}

TEST_F(SoundModuleTest, SamePathInAnotherCaseSharesTheSound) {
  SoundInstance* a = CreateSoundInstance(u"se/two.wav");
  SoundInstance* b = CreateSoundInstance(u"SE/Two.WAV");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(Id(a), Id(b));
  EXPECT_EQ(CurrentSoundManager()->OpenSounds(), 1u);
  ASSERT_EQ(b->Play(b, 1), 1);
  // Destroying one record leaves the sound playing for the other.
  EXPECT_EQ(DestroySoundInstance(a), 1);
  EXPECT_EQ(b->GetStatus(b), 2);
  EXPECT_EQ(CurrentSoundManager()->OpenSounds(), 1u);
  const int before = WinportTestAudioBufferCount();
  EXPECT_EQ(DestroySoundInstance(b), 1);
  EXPECT_EQ(CurrentSoundManager()->OpenSounds(), 0u);
  EXPECT_EQ(WinportTestAudioBufferCount(), before - 1);
}

TEST_F(SoundModuleTest, LongPathsAreComparedWhole) {
  const std::u16string folder(LongFolder.begin(), LongFolder.end());
  SoundInstance* one = CreateSoundInstance((folder + u"/1.wav").c_str());
  SoundInstance* two = CreateSoundInstance((folder + u"/2.wav").c_str());
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  EXPECT_NE(Id(one), Id(two));
  EXPECT_EQ(one->GetLength(one), 100);
  EXPECT_EQ(two->GetLength(two), 200);
  DestroySoundInstance(one);
  DestroySoundInstance(two);
}

TEST_F(SoundModuleTest, NewSoundTakesTheLowestFreeId) {
  SoundInstance* a = CreateSoundInstance(u"se/two.wav");
  SoundInstance* b = CreateSoundInstance(u"se/other.wav");
  SoundInstance* c = CreateSoundInstance(u"se/three.wav");
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(Id(a), 0);
  EXPECT_EQ(Id(b), 1);
  EXPECT_EQ(Id(c), 2);
  DestroySoundInstance(b);
  SoundInstance* d = CreateSoundInstance(u"bgm/tune.ogg");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(Id(d), 1);
  EXPECT_EQ(d->GetLength(d), 500);
  for (SoundInstance* s : {a, c, d}) DestroySoundInstance(s);
}

TEST(SoundDecoderChoice, ByTheWholeExtensionIgnoringCase) {
  struct Case {
    const char16_t* path;
    const char* kind;
  } cases[] = {
      {u"a.wav", "wave"}, {u"A.WAV", "wave"}, {u"a.Ogg", "vorbis"}, {u"a.wavx", "acm"}, {u"a.mp3", "acm"},
      {u"noext", "acm"},  {u"d.ogg/x", "acm"}, {u"a.ogg.wav", "wave"}, {u"a.", "acm"},
  };
  for (const Case& c : cases) {
    std::unique_ptr<ISoundStream> stream = MakeStreamForPath(c.path);
    const char* kind = dynamic_cast<WaveStream*>(stream.get())     ? "wave"
                       : dynamic_cast<VorbisStream*>(stream.get()) ? "vorbis"
                       : dynamic_cast<ACMStream*>(stream.get())    ? "acm"
                                                                   : "?";
    EXPECT_STREQ(kind, c.kind);
  }
}

TEST_F(SoundModuleTest, PositionIsInsideTheThreeSecondRing) {
  SoundInstance* s = CreateSoundInstance(u"se/two.wav");
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->Play(s, 1), 1);
  WinportTestAudioAdvance(4 * 44100);
  EXPECT_NEAR(s->GetPosition(s), 1000, 2);
  DestroySoundInstance(s);
}

TEST_F(SoundModuleTest, OneShotSoundEndsAsStopped) {
  SoundInstance* s = CreateSoundInstance(u"se/other.wav");  // 0.1 s
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->Play(s, 0), 1);
  WinportTestAudioAdvance(44100 / 4);
  EXPECT_TRUE(WaitFor([&] { return s->GetStatus(s) == 1; }));
  DestroySoundInstance(s);
}

TEST_F(ManualDeviceTest, WithoutADeviceSoundsOpenButNeverPlay) {
  WinportTestFailNext("DirectSoundCreate8");
  EXPECT_EQ(Initialize(window_), 0);
  SoundInstance* s = CreateSoundInstance(u"se/two.wav");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->GetLength(s), 2000);
  EXPECT_EQ(s->Play(s, 0), 0);
  EXPECT_EQ(s->GetStatus(s), -1);
  EXPECT_EQ(DestroySoundInstance(s), 1);
  Terminate();
}

}  // namespace

namespace {

// Without a sound card (the headless backend has none) the null output
// consumes the sound as the clock runs: the game is told once, and a wait
// for a sound to end still ends.
TEST(SoundModuleWithoutSoundCard, PlaysSilentlyAndSoundsStillEnd) {
  WinportTestReset();
  WinportTestAudioSetManual(false);
  WinportTestSetVirtualClock(true, 1000);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = &DefWindowProcW;
  windowClass.lpszClassName = u"CorvaneSilent";
  RegisterClassExW(&windowClass);
  HWND window = CreateWindowExW(0, u"CorvaneSilent", u"", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr, nullptr,
                                nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(Initialize(window), 1);
  EXPECT_STREQ(WinportTestAudioDeviceName(), "null");
  SoundInstance* s = CreateSoundInstance(u"se/other.wav");  // 0.1 s
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->Play(s, 0), 1);
  EXPECT_EQ(s->GetStatus(s), 2);
  WinportTestAdvanceTime(1000);
  EXPECT_TRUE(WaitFor([&] { return s->GetStatus(s) == 1; }));
  EXPECT_EQ(DestroySoundInstance(s), 1);
  Terminate();
  const std::u16string output = WinportTestDebugOutput();
  size_t told = 0;
  for (size_t at = output.find(u"no audio device"); at != std::u16string::npos;
       at = output.find(u"no audio device", at + 1)) {
    ++told;
  }
  EXPECT_EQ(told, 1u);
  DestroyWindow(window);
  WinportTestSetVirtualClock(false);
}

}  // namespace
